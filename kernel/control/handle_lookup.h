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

// The frame as the exports apply it: 0 with *record set to a live record,
// else the status byte to return (a failed lookup's low byte, nullStatus for
// a null record: 7 for most exports, 6 for the sprite queries and the hot
// spot preview, which answer it as an invalid argument).
template <typename Record>
int LookUpLiveRecord(SvrHandle handle, Record **record, int nullStatus = SVR_NULL_HANDLE)
{
    int status = LookUpRecord(handle, record);
    if (status != SVR_OK)
        return svr_status_byte(status);
    return *record != nullptr ? SVR_OK : nullStatus;
}

#endif
