/*
 * Wraps the engine's optional hooks for the blend. A caller takes the mutex, has its tilted sides
 * levelled while the preparation is told whether the mutex is held, and hands the same pointer
 * back at the end. A null from the take means nothing is held, and the release then does nothing.
 */
#include "editor/stitch/blend_hooks.h"

#include "editor/project/stitch_state.h"

namespace {

constexpr int kArrowCursor = 0;
constexpr int kWaitCursor = 1;

}  // namespace

void *TakeStitchMutex(EditorContext *ctx, const BlendHooks *hooks)
{
    void *mutex = StitchMutex(*ctx).load();
    if (mutex == nullptr || hooks == nullptr || hooks->pfnLockMutex == nullptr ||
        hooks->pfnUnlockMutex == nullptr)
        return nullptr;
    // The cursor is cosmetic: a display that cannot show it changes nothing.
    if (hooks->pfnWinCursor != nullptr)
        hooks->pfnWinCursor(ctx->pDspyInfo, kWaitCursor);
    hooks->pfnLockMutex(mutex);
    if (hooks->pfnWinCursor != nullptr)
        hooks->pfnWinCursor(ctx->pDspyInfo, kArrowCursor);
    if (GuardsTheWorker(*ctx, mutex))
        return mutex;
    hooks->pfnUnlockMutex(mutex);
    return nullptr;
}

void ReleaseStitchMutex(const BlendHooks *hooks, void *held)
{
    // A non-null held means the take found both lock hooks, so they are not tested again; pass the
    // same hooks to both calls.
    if (held != nullptr)
        hooks->pfnUnlockMutex(held);
}

const ProgressSink *SinkOf(const BlendHooks *hooks)
{
    return hooks != nullptr ? hooks->pSink : nullptr;
}

bool LevelTiltedSides(EditorContext *ctx, ImageSlot *slots, const SideSpan *spans, int32_t n,
                      const BlendHooks *hooks, bool holdsMutex)
{
    for (int32_t i = 0; i < n; ++i) {
        if (!spans[i].bSide || slots[i].nElevShift == 0)
            continue;
        if (hooks == nullptr || hooks->pfnPrepareForAlignment == nullptr)
            return false;
        if (hooks->pfnPrepareForAlignment(ctx, &slots[i], holdsMutex ? 1 : 0) != 0 ||
            !IsFourByteRaster(slots[i].pProjected))
            return false;
    }
    return true;
}
