/*
 * Exercises two edits of a ring of side pictures: evening out the elevation shifts and skews of
 * all sides, and the tilt and roll buttons, which change the two sides of a seam or the whole
 * ring. Each test takes a fresh ring from FourSides, alters a few slot fields, makes one call and
 * reads the fields back. Where a rebuild matters, a hook takes the place of the build, counting
 * the request and clearing it. Both edits must leave the slots untouched while bStitching is set.
 */
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/autostitch_adjust.h"
#include "tests/editor_stitch/build_fixture.h"

namespace {

// Four level sides of 100 x 80 pixels, optical centres in the middle.
BuildContextPtr FourSides()
{
    BuildContextPtr ctx = NewBuildContext();
    AddRingSides(ctx.get(), 4, 100, 100, 80);
    // A step of 3 is the unit of each button press, so it reappears in the expected tilts and
    // rolls.
    for (int i = 0; i < ctx->nSlots; ++i)
        ctx->aSlot[i].nStepSize = 3;
    return ctx;
}

struct Applied {
    int calls = 0;
    int withBuild = 0;
};

// The hook adds bNeedsBuild to withBuild and then clears it, so a second call without a new
// request would add nothing. The hooks keep only a pointer to the counter, which must outlive
// them.
AutoStitchHooks CountingHooks(Applied *applied)
{
    AutoStitchHooks hooks{};
    hooks.pUser = applied;
    hooks.pfnApplyChanges = [](EditorContext *ctx, void *user) {
        auto *a = static_cast<Applied *>(user);
        ++a->calls;
        a->withBuild += ctx->bNeedsBuild;
        ctx->bNeedsBuild = 0;
    };
    return hooks;
}

TEST(MinimizeAdjustments, EqualSkewsLoseOnlyTheMeanElevation)
{
    BuildContextPtr ctx = FourSides();
    // The mean is (3 + 5 + 1 + 3) / 4 = 3, leaving 0, 2, -2 and 0.
    const int elevations[4] = {3, 5, 1, 3};
    for (int i = 0; i < 4; ++i) {
        ctx->aSlot[i].nElevShift = elevations[i];
        ctx->aSlot[i].fSkew = 2;
    }
    MinimizeAdjustments(ctx.get(), ctx->aSlot, ctx->nSlots, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ctx->aSlot[i].nElevShift, elevations[i] - 3) << i;
        EXPECT_EQ(ctx->aSlot[i].fSkew, 2.0f);
    }
    EXPECT_EQ(ctx->bModified, 1);
}

TEST(MinimizeAdjustments, MeanSkewKeepsTheSeamsAndCarriesTheRemainder)
{
    BuildContextPtr ctx = FourSides();
    ctx->nSlots = 2;
    ctx->aSlot[0].fSkew = 0;
    ctx->aSlot[1].fSkew = 4;
    ctx->aSlot[1].nElevShift = 3;
    // Centres displaced by 1 each; mean 2.5 removed; -1.5 rounds away to -2
    // and the half left over lifts the second side's -1.5 to -1.
    MinimizeAdjustments(ctx.get(), ctx->aSlot, ctx->nSlots, nullptr);
    EXPECT_EQ(ctx->aSlot[0].fSkew, 2.0f);
    EXPECT_EQ(ctx->aSlot[1].fSkew, 2.0f);
    // Displaced by 1, the elevations 0 and 3 become 1 and 4, and without the mean -1.5 and 1.5.
    // The first is stored as -2; the 0.5 it lost is added to the second, giving 2, so the sum
    // stays 0.
    EXPECT_EQ(ctx->aSlot[0].nElevShift, -2);
    EXPECT_EQ(ctx->aSlot[1].nElevShift, 2);
}

TEST(MinimizeAdjustments, ClippedWidthWeighsTheMeanSkew)
{
    BuildContextPtr ctx = FourSides();
    ctx->nSlots = 2;
    ctx->aSlot[0].fSkew = 0;
    ctx->aSlot[1].fSkew = 6;
    ctx->aSlot[1].nClipLeft = 25;
    ctx->aSlot[1].nClipRight = 25;   // half the width: half the weight
    MinimizeAdjustments(ctx.get(), ctx->aSlot, ctx->nSlots, nullptr);
    // The weights are 100 and 50 visible pixels: (0 x 100 + 6 x 50) / 150 = 2. An unweighted mean
    // would give 3.
    EXPECT_FLOAT_EQ(ctx->aSlot[0].fSkew, 2.0f);
}

TEST(MinimizeAdjustments, RefusedWhileAWorkerRuns)
{
    BuildContextPtr ctx = FourSides();
    // Without the refusal the mean of 1 would be taken off and leave 3.
    ctx->aSlot[0].nElevShift = 4;
    ctx->bStitching = 1;
    MinimizeAdjustments(ctx.get(), ctx->aSlot, ctx->nSlots, nullptr);
    EXPECT_EQ(ctx->aSlot[0].nElevShift, 4);
    EXPECT_EQ(ctx->bModified, 0);
}

struct ButtonCase {
    const char *name;
    CameraButton button;
    bool all;
    int elevR, shiftYR, elevL, shiftYL;   // changes of the seam's right and left sides
    float skewR, skewL;
    int elevOther;                        // change of a side away from the seam
    float skewOther;
};

class CameraButtons : public testing::TestWithParam<ButtonCase> {};

TEST_P(CameraButtons, ChangeTheSeamOrEverySide)
{
    const ButtonCase &c = GetParam();
    BuildContextPtr ctx = FourSides();
    ctx->nSeam = 2;
    ctx->bAlignAll = c.all ? 1 : 0;
    // Right side: 20 pixels right of its centre are clipped, 30 remain;
    // left side: 50 left of its centre.
    ctx->aSlot[2].nClipRight = 20;
    Applied applied;
    AutoStitchHooks hooks = CountingHooks(&applied);
    PressCameraButton(ctx.get(), c.button, &hooks);
    // Seam 2 joins slot 2, its right side, to slot 1, its left side. Slot 3 touches neither and
    // may change only when all sides are aligned.
    const ImageSlot &r = ctx->aSlot[2], &l = ctx->aSlot[1], &other = ctx->aSlot[3];
    EXPECT_EQ(r.nElevShift, c.elevR);
    EXPECT_EQ(r.nShiftY, c.shiftYR);
    EXPECT_EQ(l.nElevShift, c.elevL);
    EXPECT_EQ(l.nShiftY, c.shiftYL);
    EXPECT_FLOAT_EQ(r.fSkew, c.skewR);
    EXPECT_FLOAT_EQ(l.fSkew, c.skewL);
    EXPECT_EQ(other.nElevShift, c.elevOther);
    EXPECT_FLOAT_EQ(other.fSkew, c.skewOther);
    // The build must be requested before the hook runs, otherwise the hook would add 0.
    EXPECT_EQ(applied.withBuild, 1);
    EXPECT_EQ(ctx->bModified, 1);
}

// At a seam the two sides move in opposite directions, and a tilt changes nShiftY by the opposite
// of nElevShift. A roll scales the step by width over the pixels left beside the centre: 3 x 100 /
// 30 = 10 for the right side and 3 x 100 / 50 = 6 for the left. With all sides aligned, each side
// gets the plain step and nShiftY stays.
INSTANTIATE_TEST_SUITE_P(
    Buttons, CameraButtons,
    testing::Values(ButtonCase{"tilt_plus", kTiltPlus, false, -3, 3, 3, -3, 0, 0, 0, 0},
                    ButtonCase{"tilt_minus", kTiltMinus, false, 3, -3, -3, 3, 0, 0, 0, 0},
                    ButtonCase{"roll_plus", kRollPlus, false, -3, 0, 3, 0, 3 * 100 / 30.0f,
                               3 * 100 / 50.0f, 0, 0},
                    ButtonCase{"roll_minus", kRollMinus, false, 3, 0, -3, 0, -3 * 100 / 30.0f,
                               -3 * 100 / 50.0f, 0, 0},
                    ButtonCase{"tilt_all", kTiltMinus, true, 3, 0, 3, 0, 0, 0, 3, 0},
                    ButtonCase{"roll_all", kRollMinus, true, 0, 0, 0, 0, -3, -3, 0, -3}),
    [](const testing::TestParamInfo<ButtonCase> &p) { return std::string(p.param.name); });

TEST(CameraButtons, RollOfASideWithLittleRightOfItsCentreIsLimited)
{
    BuildContextPtr ctx = FourSides();
    ctx->nSeam = 2;
    ctx->bAlignAll = 0;
    ctx->aSlot[2].nClipRight = 47;   // 3 pixels: 100 >= 16 x 3
    PressCameraButton(ctx.get(), kRollPlus, nullptr);
    // Unlimited, the skew would be 3 x 100 / 3 = 100; the factor stops at 16, giving 3 x 16 = 48.
    EXPECT_FLOAT_EQ(ctx->aSlot[2].fSkew, 48.0f);
}

TEST(CameraButtons, RefusedWhileAWorkerRuns)
{
    BuildContextPtr ctx = FourSides();
    ctx->nSeam = 2;
    ctx->bStitching = 1;
    // Hooks may be null, so the refusal is read from the slot and from the build flag, which stays
    // 0.
    PressCameraButton(ctx.get(), kTiltPlus, nullptr);
    EXPECT_EQ(ctx->aSlot[2].nElevShift, 0);
    EXPECT_EQ(ctx->bNeedsBuild, 0);
}

}  // namespace
