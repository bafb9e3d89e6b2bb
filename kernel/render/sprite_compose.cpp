// SvrImageAdd: plan, window colours where needed, span, draw.

#include "kernel/render/sprite_compose.h"

namespace {

int AddSprite(const SpriteRequest &request)
{
    SpritePlan plan;
    int status = PlanSprite(request, &plan);
    if (status != SVR_OK || plan.mode == PaintMode::kHidden)
        return status;
    WindowColours colours;
    if (plan.bWindowColours) {
        status = ReadWindowColours(request.pWindow, &colours);
        if (status != SVR_OK)
            return status;
    }
    SpriteSpan span;
    status = BuildSpriteSpan(request, plan, &span);
    if (status != SVR_OK)
        return status;
    if (span.nColumns > 0 && span.nRows > 0)
        DrawSprite(request, plan, span, colours);
    ReleaseSpriteSpan(&span);
    return SVR_OK;
}

} // namespace

// Composites sprite into target, centred on column x and row y (from the
// top), scale times its size; depth stands for a sprite without depth map;
// window serves 8-bit targets, palette kind-0 sprites. Returns the low byte:
// 0 (also when nothing lands in the target), else the plan's statuses, 17
// for a window palette that cannot be read, 1 out of memory; on failure the
// target is left as it was.
extern "C" SVR_API int SvrImageAdd(SvrImageInfo *sprite, SvrImageInfo *target, int x, int y,
                                   float scale, int, int depth, SvrWinInfo *window,
                                   const SvrPaletteEntry *palette)
{
    return svr_status_byte(AddSprite({sprite, target, x, y, scale, depth, window, palette}));
}
