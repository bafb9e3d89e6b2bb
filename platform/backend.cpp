/*
 * Keeps the active backend in one atomic pointer, where null stands for the headless backend's
 * table.
 */
#include "backend.h"

#include <atomic>

namespace {
std::atomic<const PlatBackend *> g_active{nullptr};
}

extern "C" {

void PlatSetBackend(const PlatBackend *backend)
{
    g_active = backend;
}

const PlatBackend *PlatActiveBackend(void)
{
    const PlatBackend *backend = g_active.load();
    return backend != nullptr ? backend : PlatHeadlessBackend();
}

} // extern "C"
