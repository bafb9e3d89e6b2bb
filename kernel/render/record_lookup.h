/*
 * The calling frame as the view and object exports apply it: a failed lookup
 * gives its status's low byte, a null record 7.
 */
#ifndef KERNEL_RENDER_RECORD_LOOKUP_H
#define KERNEL_RENDER_RECORD_LOOKUP_H

#include "kernel/control/handle_lookup.h"

// 0 with *record set to a live record, else the status byte to return.
template <typename Record>
int LookUpLiveRecord(SvrHandle handle, Record **record)
{
    int status = LookUpRecord(handle, record);
    if (status != SVR_OK)
        return svr_status_byte(status);
    return *record != nullptr ? SVR_OK : SVR_NULL_HANDLE;
}

#endif
