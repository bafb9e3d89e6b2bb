#include "kernel/api/orb32.h"

// Handles are raw record addresses: the lookup cannot fail, and only a null
// record is told apart by the callers.
extern "C" SVR_API int _SvrHandleToPanorama(SvrHandle handle, void **record)
{
    if (record != nullptr)
        *record = handle;
    return SVR_OK;
}

// One function under two exported names.
extern "C" SVR_API int _SvrHandleToObject(SvrHandle handle, void **record)
    __attribute__((alias("_SvrHandleToPanorama")));
