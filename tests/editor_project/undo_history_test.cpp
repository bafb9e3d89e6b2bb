// The undo history: what a snapshot keeps, undo and redo over many builds,
// the pointer fields a restore keeps, and undo after a deletion.
#include <gtest/gtest.h>

#include "editor/project/undo_history.h"
#include "tests/editor_project/project_fixture.h"

namespace {

// Counts the rebuilds a restore asks for and what the history said then.
struct RebuildLog {
    int calls = 0;
    int32_t depthSeen = 0;
};

void LogRebuild(EditorContext *ctx, void *user)
{
    auto *log = static_cast<RebuildLog *>(user);
    ++log->calls;
    log->depthSeen = ctx->nUndoDepth;
}

class UndoHistoryTest : public testing::Test {
protected:
    void SetUp() override { PlaceImages(ctx.get(), {kKindSide, kKindSide, kKindSide}); }

    // A build: the snapshot at its start, with the scene's resolution and
    // the first slot's gain telling builds apart.
    void Build(int number)
    {
        ctx->nResolution = number;
        ctx->aSlot[0].fGain = static_cast<float>(number);
        RecordUndo(ctx.get());
    }

    int Undo() { return UndoProject(ctx.get(), &host); }
    int Redo() { return RedoProject(ctx.get(), &host); }

    LeakGuard leaks;
    ContextPtr ctx = NewContext();
    RebuildLog log;
    ProjectHost host = {nullptr, LogRebuild, &log};
};

} // namespace

TEST_F(UndoHistoryTest, UndoRightAfterTheFirstBuildDoesNothing)
{
    Build(1);
    EXPECT_EQ(ctx->nUndoDepth, 1);
    ctx->nResolution = 50;
    EXPECT_EQ(Undo(), 0);
    EXPECT_EQ(ctx->nResolution, 50);
    EXPECT_EQ(ctx->nRedoDepth, 0);
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(Redo(), 0);
}

TEST_F(UndoHistoryTest, ThirtyBuildsKeepTwentyFourStates)
{
    for (int build = 1; build <= 30; ++build)
        Build(build);
    EXPECT_EQ(ctx->nUndoDepth, kUndoMaxDepth);

    // The newest state is the current one; 23 undos reach the oldest kept.
    for (int expected = 29; expected >= 7; --expected) {
        SCOPED_TRACE(expected);
        ASSERT_EQ(Undo(), 1);
        EXPECT_EQ(ctx->nResolution, expected);
        EXPECT_EQ(ctx->aSlot[0].fGain, static_cast<float>(expected));
    }
    EXPECT_EQ(ctx->nUndoDepth, 1);
    EXPECT_EQ(Undo(), 0);
    EXPECT_EQ(ctx->nResolution, 7);
    EXPECT_EQ(ctx->nRedoDepth, 23);

    for (int expected = 8; expected <= 30; ++expected) {
        SCOPED_TRACE(expected);
        ASSERT_EQ(Redo(), 1);
        EXPECT_EQ(ctx->nResolution, expected);
    }
    EXPECT_EQ(Redo(), 0);
    EXPECT_EQ(ctx->nRedoDepth, 0);
    EXPECT_EQ(log.calls, 46);
    ASSERT_EQ(Undo(), 1);
    EXPECT_EQ(ctx->nResolution, 29);
}

TEST_F(UndoHistoryTest, RebuildRunsWithRecordingSuspended)
{
    Build(1);
    Build(2);
    ctx->bNeedsBuild = 1;
    ASSERT_EQ(Undo(), 1);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.depthSeen, -1);
    EXPECT_EQ(ctx->nUndoDepth, 1);
    EXPECT_EQ(ctx->bNeedsBuild, 0);

    // While suspended, a build records nothing.
    ctx->nUndoDepth = -1;
    Build(3);
    EXPECT_EQ(ctx->nUndoDepth, -1);
}

TEST_F(UndoHistoryTest, RestoreKeepsThePointerFieldsAndSkipsTheAnnularFlag)
{
    Build(1);
    ImageSlot before = ctx->aSlot[1];
    ctx->aSlot[1].nClipLeft = 12;
    ctx->aSlot[1].fMatchScore = 0.5f;
    ctx->fMaxAzimuth = 200;
    ctx->nBlueHigh = 40;
    ctx->bHasAnnular = 1;
    Build(2);

    ASSERT_EQ(Undo(), 1);
    const ImageSlot &after = ctx->aSlot[1];
    EXPECT_EQ(after.nClipLeft, 0);
    EXPECT_EQ(after.fMatchScore, before.fMatchScore);
    EXPECT_EQ(after.pColorFile, before.pColorFile);
    EXPECT_EQ(after.pImage, before.pImage);
    EXPECT_EQ(after.pProjected, before.pProjected);
    EXPECT_EQ(ctx->fMaxAzimuth, 0);
    EXPECT_EQ(ctx->nBlueHigh, 0);
    EXPECT_EQ(ctx->bHasAnnular, 1) << "not part of a snapshot";

    ASSERT_EQ(Redo(), 1);
    EXPECT_EQ(ctx->aSlot[1].nClipLeft, 12);
    EXPECT_EQ(ctx->aSlot[1].pImage, before.pImage);
    EXPECT_EQ(ctx->fMaxAzimuth, 200);
}

TEST_F(UndoHistoryTest, UndoAfterADeletionKeepsTheDeletedImageOut)
{
    ctx->aSlot[2].nClipTop = 33;
    RecomputePresence(ctx.get());
    Build(1);
    // The sides dialog deletes slot 1: the slots after it move down and
    // the last is cleared.
    SvrImageInfo *kept = ctx->aSlot[2].pImage;
    ReleaseSlot(&ctx->aSlot[1]);
    ctx->aSlot[1] = ctx->aSlot[2];
    ctx->aSlot[2] = {};
    ctx->nSlots = 2;
    ctx->nCurSlot = 2;
    Build(2);

    ASSERT_EQ(Undo(), 1);
    EXPECT_EQ(ctx->nSlots, 2);
    EXPECT_EQ(ctx->aSlot[1].pImage, kept);
    EXPECT_EQ(ctx->aSlot[1].nClipTop, 0) << "position 1 takes the parameters recorded for it";
    EXPECT_EQ(ctx->aSlot[2].pImage, nullptr);
    EXPECT_EQ(ctx->aSlot[2].nClipTop, 0) << "the empty position takes none";
    EXPECT_LT(ctx->nCurSlot, ctx->nSlots);
    EXPECT_EQ(ctx->bHasSides, 1);
}

TEST_F(UndoHistoryTest, UndoToFewerImagesSetsTheOthersAsideUntilRedo)
{
    ctx->nSlots = 2;
    Build(1);
    ctx->nSlots = 3;
    Build(2);
    ASSERT_EQ(Undo(), 1);
    EXPECT_EQ(ctx->nSlots, 2);
    ASSERT_EQ(Redo(), 1);
    EXPECT_EQ(ctx->nSlots, 3);
    EXPECT_NE(ctx->aSlot[2].pImage, nullptr);
}
