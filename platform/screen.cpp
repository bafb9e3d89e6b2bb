/*
 * Answers questions about the display by passing them to the active backend; an entry the backend
 * leaves null gives PLAT_E_UNSUPPORTED. The environment's depth is applied only after the backend
 * has succeeded, so it cannot hide a failure. PlatScreenBits goes through PlatGetScreen and
 * therefore reports the overridden depth too.
 */
#include "screen.h"

#include <cstdlib>
#include <cstring>

#include "backend.h"

namespace {

// The depth STITCHDESK_SCREEN_BITS asks for, or 0 when it asks for none
// that a display has.
int DepthSetting()
{
    const char *setting = std::getenv("STITCHDESK_SCREEN_BITS");
    if (setting == nullptr)
        return 0;
    static const char *const kDepths[] = {"8", "16", "24", "32"};
    for (const char *depth : kDepths) {
        // The whole string must match: "16" gives 16, while "016" or "15" falls through to 0 and
        // keeps the backend's depth.
        if (std::strcmp(setting, depth) == 0)
            return std::atoi(depth);
    }
    return 0;
}

} // namespace

extern "C" {

int PlatGetScreen(PlatScreen *screen)
{
    if (screen == nullptr)
        return PLAT_E_ARGUMENT;
    const PlatBackend *backend = PlatActiveBackend();
    if (backend->GetScreen == nullptr)
        return PLAT_E_UNSUPPORTED;
    int status = backend->GetScreen(screen);
    if (status != PLAT_OK)
        return status;
    int depth = DepthSetting();
    if (depth != 0)
        screen->nBitsPerPixel = depth;
    return PLAT_OK;
}

int PlatScreenBits(void)
{
    PlatScreen screen = {};
    return PlatGetScreen(&screen) == PLAT_OK ? screen.nBitsPerPixel : 0;
}

int PlatGetFrameMetrics(PlatFrameMetrics *metrics)
{
    if (metrics == nullptr)
        return PLAT_E_ARGUMENT;
    *metrics = {};
    const PlatBackend *backend = PlatActiveBackend();
    if (backend->GetFrameMetrics == nullptr)
        return PLAT_E_UNSUPPORTED;
    int status = backend->GetFrameMetrics(metrics);
    // Clears whatever a failing backend had already filled in.
    if (status != PLAT_OK)
        *metrics = {};
    return status;
}

} // extern "C"
