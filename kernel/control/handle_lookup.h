/*
 * The calling frame's handle lookup, typed: every export turns its handles
 * into records through the exported lookup, so that a later table behind it
 * serves all of them.
 */
#ifndef KERNEL_CONTROL_HANDLE_LOOKUP_H
#define KERNEL_CONTROL_HANDLE_LOOKUP_H

#include "kernel/api/orb32.h"

// Looks handle up into *record; returns the lookup's whole status.
template <typename Record>
int LookUpRecord(SvrHandle handle, Record **record)
{
    void *found = nullptr;
    int status = _SvrHandleToPanorama(handle, &found);
    *record = static_cast<Record *>(found);
    return status;
}

#endif
