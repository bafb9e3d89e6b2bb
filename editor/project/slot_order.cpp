// Deleting and exchanging slots.

#include "editor/project/slot_order.h"

#include <utility>

#include "editor/project/project_model.h"

namespace {

bool InUse(const EditorContext &ctx, int index)
{
    return index >= 0 && index < ctx.nSlots && index < kMaxSlots;
}

// An index above the deleted slot moves down with its slot.
void DropAbove(int32_t *index, int deleted)
{
    // An index equal to the deleted one stays and then names the slot that moves into the gap:
    // deleting 2 turns 5 into 4 but leaves 2.
    if (*index > deleted)
        --*index;
}

} // namespace

bool IsOnlySide(const EditorContext &ctx, int index)
{
    if (!InUse(ctx, index) || ctx.aSlot[index].nKind != kKindSide)
        return false;
    for (int i = 0; i < ctx.nSlots && i < kMaxSlots; ++i) {
        if (i != index && ctx.aSlot[i].nKind == kKindSide)
            return false;
    }
    return true;
}

int DeleteSlot(EditorContext *ctx, int index)
{
    if (!InUse(*ctx, index))
        return kSlotOrderRange;
    // Must come before the shift, which overwrites this slot's pointers without freeing them.
    ReleaseSlot(&ctx->aSlot[index]);
    for (int i = index; i + 1 < ctx->nSlots; ++i)
        ctx->aSlot[i] = ctx->aSlot[i + 1];
    ctx->aSlot[ctx->nSlots - 1] = {}; // its pointers now belong to the slot below
    --ctx->nSlots;
    DropAbove(&ctx->nCurSlot, index);
    DropAbove(&ctx->nFirstSide, index);
    DropAbove(&ctx->nSeam, index);
    DropAbove(&ctx->nSelection, index);
    // Needed when the last slot was current: with 3 slots, deleting 2 leaves nCurSlot at 2, which
    // becomes 1.
    if (ctx->nCurSlot >= ctx->nSlots)
        ctx->nCurSlot = ctx->nSlots > 0 ? ctx->nSlots - 1 : 0;

    // Saved because RecomputePresence overwrites nFirstSide; put back only if it still names a
    // side.
    const int32_t shownSide = ctx->nFirstSide;
    RecomputePresence(ctx);
    if (InUse(*ctx, shownSide) && ctx->aSlot[shownSide].nKind == kKindSide)
        ctx->nFirstSide = shownSide;
    return 0;
}

int SwapSlots(EditorContext *ctx, int a, int b)
{
    if (!InUse(*ctx, a) || !InUse(*ctx, b))
        return kSlotOrderRange;
    // Whole records change places, pointers included, so each name and image keeps a single owner.
    std::swap(ctx->aSlot[a], ctx->aSlot[b]);
    return 0;
}
