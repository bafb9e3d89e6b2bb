/*
 * Flags the project for a rebuild and, when blending goes on, derives missing crops from the
 * clips.
 */
#include "editor/project/blend_setting.h"

namespace {

void FillCrop(int32_t *crop, int32_t clip)
{
    // A clip of 5 gives 2; a clip of 1 gives 0, still unset.
    if (*crop == 0 && clip > 0)
        *crop = clip / 2;
}

} // namespace

void SetBlending(EditorContext *ctx, int on)
{
    ctx->bModified = 1;
    ctx->bBlend = on != 0 ? 1 : 0;
    ctx->bNeedsBuild = 1;
    // Crops filled earlier stay when blending goes off.
    if (ctx->bBlend == 0)
        return;
    for (int i = 0; i < ctx->nSlots; ++i) {
        ImageSlot &slot = ctx->aSlot[i];
        if (slot.nKind == kKindSprite)
            continue;
        FillCrop(&slot.nCropLeft, slot.nClipLeft);
        FillCrop(&slot.nCropRight, slot.nClipRight);
        FillCrop(&slot.nCropTop, slot.nClipTop);
        FillCrop(&slot.nCropBottom, slot.nClipBottom);
    }
}
