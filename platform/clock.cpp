/*
 * Forwards to the active backend's clock; without one, reports 0.
 */
#include "clock.h"

#include "backend.h"

extern "C" uint32_t PlatMilliseconds(void)
{
    const PlatBackend *backend = PlatActiveBackend();
    return backend->Milliseconds != nullptr ? backend->Milliseconds() : 0;
}
