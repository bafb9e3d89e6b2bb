// SvrWinCursor: the mouse cursor over a display window, from the kernel's
// cursor resources with standard shapes to fall back on.

#include "kernel/api/orb32.h"
#include "platform/cursor.h"
#include "platform/window.h"

namespace {

// Per shape: the kernel's cursor resource (0 for none: the standard shape
// itself) and the standard shape when the resource is missing. The editor
// shows 0 normally, 1 while busy, and a pair per kind of hot spot under the
// mouse: 2 and 3 another panorama, 4 and 5 a sound, 6 and 7 anything else.
struct ShapeCursor {
    int nResource;
    int nFallback;
};

constexpr ShapeCursor kShapes[] = {
    {101, PLAT_CURSOR_ARROW},   {0, PLAT_CURSOR_WAIT},      {102, PLAT_CURSOR_SIZE_WE},
    {103, PLAT_CURSOR_SIZE_WE}, {104, PLAT_CURSOR_SIZE_WE}, {105, PLAT_CURSOR_SIZE_WE},
    {114, PLAT_CURSOR_SIZE_WE}, {115, PLAT_CURSOR_SIZE_WE}, {114, PLAT_CURSOR_SIZE_WE},
    {115, PLAT_CURSOR_SIZE_WE}, {114, PLAT_CURSOR_SIZE_WE}, {115, PLAT_CURSOR_SIZE_WE},
    {116, PLAT_CURSOR_ARROW},
};

constexpr int kShapeCount = sizeof kShapes / sizeof kShapes[0];

PlatCursor CursorOf(const ShapeCursor &shape)
{
    PlatCursor cursor = nullptr;
    if (shape.nResource == 0 || PlatLoadCursorResource(shape.nResource, &cursor) != PLAT_OK)
        PlatStandardCursor(shape.nFallback, &cursor);
    return cursor;
}

} // namespace

extern "C" SVR_API int SvrWinCursor(SvrWinInfo *window, int shape)
{
    if (window == nullptr || window->hWnd == nullptr)
        return SVR_MISSING;
    if (shape < 0 || shape >= kShapeCount)
        return SVR_RANGE;
    const PlatCursor cursor = CursorOf(kShapes[shape]);
    if (PlatSetCursor(static_cast<PlatWindow>(window->hWnd), cursor) != PLAT_OK)
        return SVR_NULL_HANDLE;
    return SVR_OK;
}
