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

extern "C" SVR_API int SvrImageAdd(SvrImageInfo *sprite, SvrImageInfo *target, int x, int y,
                                   float scale, int, int depth, SvrWinInfo *window,
                                   const SvrPaletteEntry *palette)
{
    return svr_status_byte(AddSprite({sprite, target, x, y, scale, depth, window, palette}));
}
