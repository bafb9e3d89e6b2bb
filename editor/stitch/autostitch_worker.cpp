/*
 * Runs one seam, cap or "All Sides" alignment on its own thread and manages that thread from start
 * to release. StartAutoStitch checks the selection, fixes the settings in a run block, publishes
 * the mutex and the stitching flag in the context, then launches Work. Work aligns, reports
 * through the hooks and withdraws flag and mutex again. A successful start must be paired with
 * FinishAutoStitch, which joins the thread and frees the block.
 */
#include "editor/stitch/autostitch_worker.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "editor/project/stitch_state.h"
#include "editor/stitch/autostitch_cap.h"
#include "editor/stitch/autostitch_seam.h"
#include "editor/stitch/autostitch_sides.h"
#include "editor/stitch/autostitch_sizes.h"
#include "platform/memory.h"
#include "platform/mutex.h"

// The worker's argument block and its thread.
struct AutoStitchRun {
    EditorContext *pCtx;
    AutoStitchHooks hooks;
    int32_t nSeam;
    bool bAllSides;
    bool bCap;
    SeamSearch search;
    CapSearch cap;
    std::thread thread;
};

namespace {

void RunState(AutoStitchRun *run, int32_t running)
{
    if (run->hooks.pfnRunState != nullptr)
        run->hooks.pfnRunState(run->pCtx, running, run->hooks.pUser);
}

void Work(AutoStitchRun *run)
{
    EditorContext *ctx = run->pCtx;
    const AutoStitchHooks *hooks = &run->hooks;
    SetStopRequest(ctx, false);
    RunState(run, 1);
    if (run->bAllSides) {
        AlignAllSides(ctx, ctx->aSlot, ctx->nSlots, run->nSeam, hooks);
    } else {
        if (run->bCap)
            AlignCap(ctx, ctx->hPanorama, &ctx->aSlot[run->nSeam], run->cap, hooks);
        else
            AlignSeam(ctx, ctx->aSlot, run->nSeam, run->search, hooks);
        if (hooks->pfnRefresh != nullptr)
            hooks->pfnRefresh(ctx, hooks->pUser);
        // Set whatever the alignment returned, so a stopped or unsuccessful search also goes
        // through the apply hook.
        ctx->bNeedsBuild = 1;
        if (hooks->pfnApplyChanges != nullptr)
            hooks->pfnApplyChanges(ctx, hooks->pUser);
    }
    // No build may hold the mutex when it goes.
    StitchingFlag(*ctx).store(0);
    // With the flag already 0, new builds no longer take the mutex; locking it here waits out one
    // that still holds it.
    auto mutex = static_cast<PlatMutex>(StitchMutex(*ctx).load());
    PlatLockMutex(mutex);
    RunState(run, 0);
    StitchMutex(*ctx).store(nullptr);
    PlatUnlockMutex(mutex);
    // A caller that took the mutex after this unlock finds that it no longer
    // guards a worker and lets it go at once; the destroy waits for that.
    while (PlatDestroyMutex(mutex) == PLAT_E_FAILED)
        std::this_thread::yield();
}

}  // namespace

int32_t StartAutoStitch(EditorContext *ctx, const AutoStitchHooks &hooks, AutoStitchRun **run)
{
    if (run != nullptr)
        *run = nullptr;
    if (ctx == nullptr || run == nullptr)
        return kStartNoSeam;
    // Both are tested because Work clears the flag before it withdraws the mutex: a worker that is
    // just ending still counts as busy.
    if (StitchingFlag(*ctx).load() != 0 || StitchMutex(*ctx).load() != nullptr)
        return kStartBusy;
    int32_t seam = ctx->nSeam;
    if (seam < 0 || seam >= ctx->nSlots)
        return kStartNoSeam;
    const ImageSlot &right = ctx->aSlot[seam];
    bool cap = right.nKind == kKindTop || right.nKind == kKindBottom;
    if (right.nKind != kKindSide && !cap)
        return kStartNoSeam;

    void *block = PlatMalloc(sizeof(AutoStitchRun));
    if (block == nullptr)
        return kStartFailed;
    PlatMutex mutex = nullptr;
    if (PlatCreateMutex(&mutex) != PLAT_OK) {
        PlatFree(block);
        return kStartFailed;
    }
    // Both size sets are computed here, on the caller's thread, but Work uses at most one: cap for
    // a cap, search for a single seam, neither for "All Sides".
    auto *r = new (block) AutoStitchRun{ctx,
                                        hooks,
                                        seam,
                                        !cap && ctx->bAlignAll != 0,
                                        cap,
                                        SeamSearchSizes(right, right.nSearchRange,
                                                        right.nPatternSize),
                                        CapSearchSizes(*ctx, right),
                                        std::thread()};
    // The mutex goes in before the flag, since whoever sees the flag set expects a mutex to lock,
    // and both before the thread, which loads the mutex when it ends.
    StitchMutex(*ctx).store(mutex);
    StitchingFlag(*ctx).store(1);
    try {
        r->thread = std::thread(Work, r);
    } catch (const std::system_error &) {
        StitchingFlag(*ctx).store(0);
        StitchMutex(*ctx).store(nullptr);
        PlatDestroyMutex(mutex);
        r->~AutoStitchRun();
        PlatFree(block);
        return kStartFailed;
    }
    *run = r;
    return 0;
}

void StopAutoStitch(EditorContext *ctx)
{
    if (ctx != nullptr && AutoStitchRunning(ctx))
        SetStopRequest(ctx, true);
}

bool AutoStitchRunning(EditorContext *ctx)
{
    return StitchingFlag(*ctx).load() != 0;
}

void FinishAutoStitch(AutoStitchRun *run)
{
    if (run == nullptr)
        return;
    // The flag drops before the thread has ended, so only the join shows that the block is no
    // longer in use; destroying a joinable std::thread would also terminate the program.
    if (run->thread.joinable())
        run->thread.join();
    run->~AutoStitchRun();
    PlatFree(run);
}
