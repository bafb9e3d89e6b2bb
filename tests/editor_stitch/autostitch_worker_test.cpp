/*
 * Runs the alignment on its background thread and checks the hand-over between that thread and the
 * code that started it. StartAutoStitch either refuses with a status or hands back a run, which
 * must be given to FinishAutoStitch before the results are read. The hooks write what they see
 * into an Events record, and the tests compare that record, the slots and the bStitching and
 * hMutex fields of the context with what a finished, refused or stopped run should leave.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/autostitch_sizes.h"
#include "editor/stitch/autostitch_worker.h"
#include "tests/editor_stitch/autostitch_fixture.h"
#include "tests/support/memory_check.h"

namespace {

PhotoRing Ring8()
{
    // Sides of 60 degrees set 45 degrees apart overlap by 15, and a true seam totals 45.
    return EvenRing(8, 320, 240, 60);
}

// What the worker told the dialog, in order.
struct Events {
    std::vector<int> states;     // pfnRunState's running values
    std::vector<int> builds;     // bNeedsBuild at each apply
    // Both starting values are the opposite of what the test expects, so an end that is never
    // reported fails the checks.
    bool stitchingAtEnd = true;  // bStitching when the end was shown
    bool mutexAtEnd = false;     // hMutex existed when the end was shown
};

// The Events record has no lock, so a test that starts a run reads it after FinishAutoStitch has
// returned. The record and the sink must outlive the run.
AutoStitchHooks WorkerHooks(Events *events, const ProgressSink *sink = nullptr)
{
    AutoStitchHooks hooks = SearchHooks(2, sink);
    hooks.pUser = events;
    hooks.pfnRunState = [](EditorContext *ctx, int32_t running, void *user) {
        auto *e = static_cast<Events *>(user);
        e->states.push_back(running);
        if (running == 0) {
            e->stitchingAtEnd = ctx->bStitching != 0;
            e->mutexAtEnd = ctx->hMutex != nullptr;
        }
    };
    hooks.pfnApplyChanges = [](EditorContext *ctx, void *user) {
        static_cast<Events *>(user)->builds.push_back(ctx->bNeedsBuild);
        // Cleared as a rebuild would clear it, so that the next apply records a fresh request and
        // not this one again.
        ctx->bNeedsBuild = 0;
    };
    return hooks;
}

TEST(AutoStitchWorker, AlignsTheSelectedSeamAndEndsCleanly)
{
    LeakGuard guard;
    PhotoRing ring = Ring8();
    BuildContextPtr ctx = DetailRingContext(ring);
    ctx->bAlignAll = 0;
    ctx->nSeam = 2;
    ctx->aSlot[2].nSearchRange = kSearchNarrow;
    ctx->aSlot[2].nPatternSize = kPatternMedium;
    // The seam starts at 24 + 22.5 = 46.5 degrees, 1.5 too wide, so the search has something to
    // correct.
    SetSeamAngles(&ctx->aSlot[2], 24, 22.5);
    // Starting must clear this, or the run would end before it aligned the seam.
    ctx->bStopStitch = 1;   // a stop left over from an earlier run
    Events events;
    AutoStitchRun *run = nullptr;
    ASSERT_EQ(StartAutoStitch(ctx.get(), WorkerHooks(&events), &run), 0);
    ASSERT_NE(run, nullptr);
    FinishAutoStitch(run);
    EXPECT_EQ(events.states, (std::vector<int>{1, 0}));
    // The order at the end matters: bStitching is already clear when the end is shown, while the
    // mutex still exists and goes afterwards.
    EXPECT_FALSE(events.stitchingAtEnd);
    EXPECT_TRUE(events.mutexAtEnd);
    EXPECT_EQ(events.builds, std::vector<int>{1});
    EXPECT_EQ(ctx->bStitching, 0);
    EXPECT_EQ(ctx->hMutex, nullptr);
    EXPECT_GE(ctx->aSlot[2].fMatchScore, 0.0f);
    // The tolerance is a little over one column, which is about 0.24 degrees here.
    EXPECT_NEAR(SeamTotal(*ctx, 1, 2), 45.0, 0.3);
}

TEST(AutoStitchWorker, StartIsRefusedWhileBusyOrWithoutASide)
{
    PhotoRing ring = Ring8();
    BuildContextPtr ctx = DetailRingContext(ring);
    Events events;
    AutoStitchRun *run = nullptr;
    ctx->bStitching = 1;
    EXPECT_EQ(StartAutoStitch(ctx.get(), WorkerHooks(&events), &run), kStartBusy);
    ctx->bStitching = 0;
    int dummy = 0;
    // Any non-null pointer will do: a mutex that still exists means busy even when bStitching is
    // clear.
    ctx->hMutex = &dummy;
    EXPECT_EQ(StartAutoStitch(ctx.get(), WorkerHooks(&events), &run), kStartBusy);
    ctx->hMutex = nullptr;
    ctx->nSeam = 3;
    ctx->aSlot[3].nKind = kKindSprite;
    EXPECT_EQ(StartAutoStitch(ctx.get(), WorkerHooks(&events), &run), kStartNoSeam);
    // An index beyond the slots is refused with the same status as a slot that is not a side.
    ctx->nSeam = 99;
    EXPECT_EQ(StartAutoStitch(ctx.get(), WorkerHooks(&events), &run), kStartNoSeam);
    EXPECT_EQ(run, nullptr);
    EXPECT_TRUE(events.states.empty());
}

TEST(AutoStitchWorker, NothingStartsWhenItsRecordsCannotBeMade)
{
    PhotoRing ring = Ring8();
    BuildContextPtr ctx = DetailRingContext(ring);
    // A seam too narrow to search: the worker itself allocates nothing.
    ctx->bAlignAll = 0;
    ctx->nSeam = 1;
    // Leaves 320 - 2 * 158 = 4 columns, less than a degree, so the allocations made to fail belong
    // to the start and not to the search.
    ctx->aSlot[1].nCropLeft = ctx->aSlot[1].nCropRight = 158;
    Events events;
    AutoStitchHooks hooks = WorkerHooks(&events);
    ForEachAllocationFailure(
        [&] {
            AutoStitchRun *run = nullptr;
            int32_t status = StartAutoStitch(ctx.get(), hooks, &run);
            // A run exists only when the status is 0, and then it must be finished before the next
            // attempt uses the same context.
            if (status == 0)
                FinishAutoStitch(run);
        },
        [&](long) {
            // This holds after each attempt, so a start that fails half-way has to undo what it
            // had already set.
            EXPECT_EQ(ctx->bStitching, 0);
            EXPECT_EQ(ctx->hMutex, nullptr);
        });
}

// Holds the worker in its second seam until the test has asked it to stop.
struct Hold {
    // Only reached is atomic, because the test thread polls it while the progress callback sets
    // it. The two counters are used by the callback alone.
    EditorContext *ctx;
    std::atomic<bool> reached{false};
    int finished = 0;
    int last = -1;
};

TEST(AutoStitchWorker, StopDuringAllSidesKeepsTheSeamsDone)
{
    PhotoRing ring = Ring8();
    BuildContextPtr ctx = DetailRingContext(ring);
    for (int i = 1; i < 8; ++i)
        SetSeamAngles(&ctx->aSlot[i], 23.5, 22.5);
    ctx->bAlignAll = 1;
    ctx->nSeam = 1;
    ctx->nSearchMode = kSearchNarrow;
    ctx->nPatternMode = kPatternMedium;
    std::vector<AlignedFields> before = AllFields(*ctx);
    Hold hold{ctx.get()};
    ProgressSink sink{[](StitchStage, int percent, void *user) {
                          auto *h = static_cast<Hold *>(user);
                          // Comparing with the previous report counts a seam once even if 100 is
                          // reported several times in a row.
                          if (percent == 100 && h->last != 100)
                              ++h->finished;
                          h->last = percent;
                          if (h->finished == 1 && percent == 30) {
                              h->reached = true;
                              // Waiting here until the request is visible makes sure that the stop
                              // lands inside the second seam, however the two threads are
                              // scheduled.
                              while (!StopRequested(h->ctx))
                                  std::this_thread::yield();
                          }
                      },
                      &hold};
    Events events;
    AutoStitchRun *run = nullptr;
    ASSERT_EQ(StartAutoStitch(ctx.get(), WorkerHooks(&events, &sink), &run), 0);
    while (!hold.reached)
        std::this_thread::yield();
    // The worker is held in the callback at this point, so the run cannot have ended yet.
    EXPECT_TRUE(AutoStitchRunning(ctx.get()));
    StopAutoStitch(ctx.get());
    FinishAutoStitch(run);
    std::vector<AlignedFields> after = AllFields(*ctx);
    EXPECT_GE(after[1].fMatchScore, 0.0f);
    // The pass starts at seam 1 and is stopped in seam 2, so slot 2 and those after it keep their
    // old fields.
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(ctx->hMutex, nullptr);
    EXPECT_FALSE(AutoStitchRunning(ctx.get()));
}

}  // namespace
