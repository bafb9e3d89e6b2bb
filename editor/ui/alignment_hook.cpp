/*
 * Forwards to PrepareForAlignment; any nonzero holdsMutex counts as owning hMutex.
 */
#include "editor/ui/alignment_hook.h"

#include "editor/stitch/prepare_side.h"

int32_t PrepareSideForBlend(EditorContext *ctx, ImageSlot *slot, int32_t holdsMutex)
{
    return PrepareForAlignment(ctx, slot, holdsMutex != 0);
}
