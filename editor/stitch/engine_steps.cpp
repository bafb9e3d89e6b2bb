/*
 * Binds the platform mutex, the wait cursor, the alignment preparation and the core count into one
 * hook record, and runs the seam blend and the exposure balance with it on the context's own
 * panorama and slots.
 */
#include "editor/stitch/engine_steps.h"

#include "editor/stitch/blend_seams.h"
#include "editor/stitch/exposure_balance.h"
#include "editor/stitch/prepare_side.h"
#include "editor/stitch/work_pool.h"
#include "platform/mutex.h"

namespace {

void LockMutex(void *mutex)
{
    PlatLockMutex(static_cast<PlatMutex>(mutex));
}

void UnlockMutex(void *mutex)
{
    PlatUnlockMutex(static_cast<PlatMutex>(mutex));
}

int32_t PrepareTiltedSide(EditorContext *ctx, ImageSlot *slot, int32_t holdsMutex)
{
    return PrepareForAlignment(ctx, slot, holdsMutex != 0);
}

} // namespace

BlendHooks EngineHooks(const ProgressSink *sink)
{
    // The values fill BlendHooks by position, so their order must follow the order of its fields.
    return {LockMutex, UnlockMutex, SvrWinCursor, PrepareTiltedSide, sink, MachineThreads()};
}

int32_t BlendProject(EditorContext *ctx, const ProgressSink *sink)
{
    if (ctx == nullptr)
        return SVR_OK;
    const BlendHooks hooks = EngineHooks(sink);
    return BlendSeams(ctx, ctx->hPanorama, ctx->aSlot, ctx->nSlots, &hooks);
}

int32_t BalanceProject(EditorContext *ctx, int32_t index, const ProgressSink *sink)
{
    if (ctx == nullptr)
        return SVR_OK;
    // The record lives in this stack frame, so the pointer is good only until BalanceExposures
    // returns.
    const BlendHooks hooks = EngineHooks(sink);
    return BalanceExposures(ctx, ctx->hPanorama, index, ctx->aSlot, ctx->nSlots, &hooks);
}

RebuildSteps EngineRebuildSteps(const ProgressSink *sink)
{
    return {BlendProject, sink};
}
