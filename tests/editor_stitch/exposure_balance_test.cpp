// Exposure balancing on rings of flat-coloured sides, whose brightness ratios
// are known exactly, and the exposure table it shares with the blend.
#include "editor/stitch/exposure_balance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/exposure_table.h"
#include "tests/editor_stitch/blend_fixture.h"
#include "tests/support/memory_check.h"

namespace {

// Four sides of 90 degrees each between their clipped edges (45 either side
// of a 24-pixel focal distance), cropped 2 columns so that each reaches 6.3
// degrees into its neighbours.
SideSetup QuarterSide(const Painter &paint)
{
    // The arithmetic depends on the picture's centre being at column 32. Clipping 8 columns leaves
    // 24 from centre to edge, and atan(24/24) is 45 degrees. Cropping only 2 leaves 30, and
    // atan(30/24) is 51.3 degrees.
    SideSetup setup;
    setup.paint = paint;
    setup.dist = 24.0f;
    setup.clip = 8;
    setup.crop = 2;
    return setup;
}

// Side 0 is 121 left of its centre and 100 right of it: it matches side 1
// and is 1.21 times as bright as side 3 where the turn closes.
Painter SplitFirst()
{
    // k is the byte within a pixel. Bytes 0 to 2 carry the grey, and the fourth stays 0. The split
    // at column 32 gives the two seams of side 0 different brightness ratios.
    return [](int x, int, int k) -> uint8_t { return k == 3 ? 0 : x < 32 ? 121 : 100; };
}

// Side i is painted by paints[i], the sides past the list by its last entry.
void QuarterRing(TestScene &scene, int sides, const std::vector<Painter> &paints)
{
    // The list must hold at least one painter: with an empty one, size() - 1 wraps round and the
    // clamp no longer keeps the index inside the list.
    for (int i = 0; i < sides; ++i)
        PlaceSide(scene.ctx.get(), i,
                  QuarterSide(paints[std::min(static_cast<size_t>(i), paints.size() - 1)]));
}

// Runs the balance over the scene's own slots and count. An index equal to the slot count balances
// all of them, while a smaller one names a single slot.
int32_t Balance(TestScene &scene, int32_t index, const BlendHooks *hooks = nullptr)
{
    return BalanceExposures(scene.ctx.get(), scene.pano.get(), index, scene.ctx->aSlot,
                            scene.ctx->nSlots, hooks);
}

TEST(BalanceAll, AClosedRingSpreadsTheRatioLeftAfterAFullTurn)
{
    TestScene scene;
    QuarterRing(scene, 4, {SplitFirst(), Flat(100, 100, 100)});
    ASSERT_EQ(Balance(scene, 4), 0);
    // A gain divides the colour, so a smaller gain brightens. Here q is about 0.9535, and the
    // sides show 100, 104.9, 110 and 115.4 at their right seams. The step from side 3 to the 121
    // of side 0 is then also 1.0488, so all four seams share the leftover ratio equally.
    double q = std::pow(1.0 / 1.21, 1.0 / 4.0);
    const ImageSlot *slots = scene.ctx->aSlot;
    EXPECT_NEAR(slots[0].fGain, 1.0, 1e-6);
    EXPECT_NEAR(slots[1].fGain, q, 1e-6);
    EXPECT_NEAR(slots[2].fGain, q * q, 1e-6);
    EXPECT_NEAR(slots[3].fGain, q * q * q, 1e-6);
    // The layout's axes: 45 degrees from each side's left clipped edge.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(slots[i].fAzimuth, 45.0 + 90.0 * i, 1e-3);
}

TEST(BalanceAll, AnOpenSceneMakesNoExtraPassAndNoClosingCorrection)
{
    // These are the sides of the closed ring, and only the scene's extent differs. The seams from
    // 0 to 3 compare 100 with 100, so every gain is 1. The ratio of 1.21 between side 3 and side 0
    // is not spread.
    TestScene scene(360, 40, 180.0f);
    QuarterRing(scene, 4, {SplitFirst(), Flat(100, 100, 100)});
    ASSERT_EQ(Balance(scene, 4), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(scene.ctx->aSlot[i].fGain, 1.0, 1e-6) << i;
}

TEST(BalanceAll, TheFirstSidesGainIsFoldedIntoItsGamma)
{
    TestScene scene;
    QuarterRing(scene, 4, {Flat(100, 100, 100)});
    // Side 0 has no earlier side to be measured against, so after folding its gain stays at the
    // neutral 1.
    scene.ctx->aSlot[0].fGain = 2.0f;
    scene.ctx->aSlot[0].fGamma = 1.0f;
    ASSERT_EQ(Balance(scene, 4), 0);
    EXPECT_FLOAT_EQ(scene.ctx->aSlot[0].fGamma, 2.0f);
    EXPECT_FLOAT_EQ(scene.ctx->aSlot[0].fGain, 1.0f);
}

struct PairCase {
    const char *name;
    int crop;           // 8 = the clip: the extents only touch
    float expectedGain; // of the second side, twice as bright
};

// In the first case side 0 keeps gamma 1 and its tone 100. Side 1 becomes 200^3 / 255^2 = 123.03,
// cut to 123, which gives 123 / 100. Without the fold the measured gain would be 2.
const PairCase kPairs[] = {
    // The folded gain 3 becomes gamma 3: the tone of 200 is 123.
    {"OverlappingSidesMeasureThroughTheirFoldedGamma", 2, 1.23f},
    {"SidesThatDoNotOverlapGetGainOne", 8, 1.0f},
};

class BalancePair : public testing::TestWithParam<PairCase> {};

TEST_P(BalancePair, SecondSidesGain)
{
    TestScene scene(360, 40, 180.0f);
    SideSetup first = QuarterSide(Flat(100, 100, 100));
    SideSetup second = QuarterSide(Flat(200, 200, 200));
    // Both sides take the same crop, since the shared strip depends on how far each reaches past
    // the seam. With 8 there is no common column to measure, yet the gamma check below still
    // expects the fold.
    first.crop = second.crop = GetParam().crop;
    PlaceSide(scene.ctx.get(), 0, first);
    PlaceSide(scene.ctx.get(), 1, second);
    scene.ctx->aSlot[1].fGain = 3.0f;   // folded away before measuring
    ASSERT_EQ(Balance(scene, 2), 0);
    EXPECT_FLOAT_EQ(scene.ctx->aSlot[1].fGain, GetParam().expectedGain);
    EXPECT_FLOAT_EQ(scene.ctx->aSlot[1].fGamma, 3.0f);
}

// GoogleTest builds each test's name from this string, so the case names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pairs, BalancePair, testing::ValuesIn(kPairs),
                         [](const testing::TestParamInfo<PairCase> &param) { return param.param.name; });

// ---- "Balance" of one image ----

struct OneCase {
    const char *name;
    // The one slot to balance, always below the slot count here, so that it doesn't select the
    // whole ring.
    int index;
    std::vector<float> gains;   // after the run
    std::vector<float> gammas;
};

// Sides 0 to 3 start with gains 0.8, 1.25, 2 and 1.6 (gamma 1); side 2 is
// twice as bright as the others; slot 4 is a top.
const OneCase kOnes[] = {
    {"SideZeroOnlyFolds", 0, {1, 1, 1, 1}, {0.8f, 1.25f, 2.0f, 1.6f}},
    // Through the folded gammas 2 and 1.25, the tones of 200 and 100 are 156
    // and 79.
    {"SideTwoAgainstSideOne", 2, {1, 1, 156.0f / 79.0f, 1.6f}, {0.8f, 1.25f, 2.0f, 1.0f}},
    {"ATopOnlyFolds", 4, {1, 1, 1, 1}, {0.8f, 1.25f, 2.0f, 1.6f}},
};

class BalanceOne : public testing::TestWithParam<OneCase> {};

// For index 2, the old gain of side 2 moves into its gamma, and the measured 156 / 79, about 1.97,
// takes its place. Side 3 keeps gain 1.6 and gamma 1 in that case, whereas indices 0 and 4 fold it
// as well.
TEST_P(BalanceOne, GainsAndGammas)
{
    TestScene scene(360, 40, 180.0f);
    QuarterRing(scene, 4, {Flat(100, 100, 100), Flat(100, 100, 100), Flat(200, 200, 200)});
    const float start[] = {0.8f, 1.25f, 2.0f, 1.6f};
    for (int i = 0; i < 4; ++i)
        scene.ctx->aSlot[i].fGain = start[i];
    // The fifth slot makes index 4 name a picture. With only four slots the same index would ask
    // for the whole ring.
    PlaceSide(scene.ctx.get(), 4, QuarterSide(Flat(1, 1, 1)));
    scene.ctx->aSlot[4].nKind = kKindTop;
    ASSERT_EQ(Balance(scene, GetParam().index), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(scene.ctx->aSlot[i].fGain, GetParam().gains[i]) << "gain of " << i;
        EXPECT_FLOAT_EQ(scene.ctx->aSlot[i].fGamma, GetParam().gammas[i]) << "gamma of " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(One, BalanceOne, testing::ValuesIn(kOnes),
                         [](const testing::TestParamInfo<OneCase> &param) { return param.param.name; });

// ---- Bad input, the mutex, progress and allocation failure ----

TEST(BalanceBadInput, ArgumentsOutOfRangeChangeNothing)
{
    TestScene scene;
    QuarterRing(scene, 2, {Flat(100, 100, 100), Flat(200, 200, 200)});
    scene.ctx->aSlot[1].fGain = 1.5f;
    // The calls below bypass Balance because they need slot pointers and counts that don't match
    // the scene. Index 3 with 2 slots is the first one past the value that means all slots.
    ImageSlot *slots = scene.ctx->aSlot;
    EXPECT_EQ(BalanceExposures(scene.ctx.get(), scene.pano.get(), -1, slots, 2, nullptr), 0);
    EXPECT_EQ(BalanceExposures(scene.ctx.get(), scene.pano.get(), 3, slots, 2, nullptr), 0);
    EXPECT_EQ(BalanceExposures(scene.ctx.get(), scene.pano.get(), 0, slots, 0, nullptr), 0);
    EXPECT_EQ(BalanceExposures(scene.ctx.get(), scene.pano.get(), 2, slots, kMaxSlots + 1, nullptr), 0);
    EXPECT_EQ(BalanceExposures(scene.ctx.get(), scene.pano.get(), 2, nullptr, 2, nullptr), 0);
    EXPECT_EQ(BalanceExposures(nullptr, scene.pano.get(), 2, slots, 2, nullptr), 0);
    EXPECT_EQ(BalanceExposures(scene.ctx.get(), nullptr, 2, slots, 2, nullptr), 0);
    scene.ctx->fUpperFov = NAN;
    EXPECT_EQ(Balance(scene, 2), 0);
    // A finite angle again, so that NaN isn't what stops the next call and the absent colour
    // record is tested by itself.
    scene.ctx->fUpperFov = 10.0f;
    SvrImageInfo *color = Record(scene.pano)->pColor;
    Record(scene.pano)->pColor = nullptr;
    EXPECT_EQ(Balance(scene, 2), 0);
    // Put back before the scene ends, so that the colour record is reachable from its panorama
    // again.
    Record(scene.pano)->pColor = color;
    // The return value is 0 for success and for refusal alike, so only the fields can tell. A run
    // that went ahead would have moved the 1.5 into the gamma.
    EXPECT_FLOAT_EQ(slots[1].fGain, 1.5f);
    EXPECT_FLOAT_EQ(slots[1].fGamma, 1.0f);
    EXPECT_EQ(slots[1].fAzimuth, 0.0f);
}

TEST(BalanceBadInput, AFoldedGammaThatIsNotPositiveMeasuresAsGammaOne)
{
    TestScene scene(360, 40, 180.0f);
    QuarterRing(scene, 2, {Flat(100, 100, 100), Flat(200, 200, 200)});
    // Starting from a gamma other than 1 shows the folding rule: the new gamma is gamma + gain -
    // 1, here 0.5 + 0.25 - 1 = -0.25. A product would give 0.125. The tones then stay 200 and 100,
    // hence the gain of 2.
    scene.ctx->aSlot[1].fGamma = 0.5f;
    scene.ctx->aSlot[1].fGain = 0.25f;   // folds to gamma -0.25
    ASSERT_EQ(Balance(scene, 2), 0);
    EXPECT_FLOAT_EQ(scene.ctx->aSlot[1].fGamma, -0.25f);
    EXPECT_FLOAT_EQ(scene.ctx->aSlot[1].fGain, 2.0f);
}

TEST(BalanceMutex, HeldForTheWholeRunWheneverItExists)
{
    int token = 0;
    TestScene scene;
    QuarterRing(scene, 3, {Flat(100, 100, 100)});
    scene.ctx->aSlot[1].nElevShift = 2;
    // The address of a plain int is enough for a mutex handle, because the counting hooks take the
    // lock and unlock calls.
    scene.ctx->hMutex = &token;
    CountingHooks hooks;
    ASSERT_EQ(Balance(scene, 3, &hooks.hooks), 0);
    EXPECT_EQ(hooks.log.locks, 1);
    EXPECT_EQ(hooks.log.unlocks, 1);
    EXPECT_EQ(hooks.log.prepares, 1);
    // The one tilted side is levelled while the balance holds the mutex, and the hook must be told
    // so. Otherwise the levelling would wait for a mutex its own caller keeps.
    EXPECT_EQ(hooks.log.lastHoldsMutex, 1);
    scene.ctx->hMutex = nullptr;
}

TEST(BalanceMutex, ATiltedSideThatCannotBeLevelledChangesNothing)
{
    int token = 0;
    TestScene scene;
    QuarterRing(scene, 3, {Flat(100, 100, 100), Flat(150, 150, 150)});
    scene.ctx->aSlot[2].nElevShift = 2;
    scene.ctx->aSlot[1].fGain = 1.5f;
    scene.ctx->hMutex = &token;
    CountingHooks hooks;
    hooks.log.prepareFails = true;
    // The failure of side 2 must not leave side 1 folded or side 0 with a new azimuth. The mutex
    // is still given back once.
    ASSERT_EQ(Balance(scene, 3, &hooks.hooks), 0);
    EXPECT_FLOAT_EQ(scene.ctx->aSlot[1].fGain, 1.5f);
    EXPECT_FLOAT_EQ(scene.ctx->aSlot[1].fGamma, 1.0f);
    EXPECT_EQ(scene.ctx->aSlot[0].fAzimuth, 0.0f);
    EXPECT_EQ(hooks.log.unlocks, 1);
    scene.ctx->hMutex = nullptr;
}

TEST(BalanceProgress, ReportsTheBalanceStageFromZeroTo100)
{
    std::vector<int> seen;
    // A lambda without captures converts to the plain function pointer the sink needs, so the
    // vector travels through the user pointer.
    ProgressSink sink{[](StitchStage stage, int percent, void *user) {
                          EXPECT_EQ(stage, STAGE_BALANCE);
                          static_cast<std::vector<int> *>(user)->push_back(percent);
                      },
                      &seen};
    TestScene scene;
    QuarterRing(scene, 4, {Flat(100, 100, 100)});
    BlendHooks hooks{};
    hooks.pSink = &sink;
    ASSERT_EQ(Balance(scene, 4, &hooks), 0);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(BalanceMemory, EveryAllocationFailureChangesNoGain)
{
    // Declared first so that it is destroyed last, after the scene has released its memory.
    LeakGuard guard;
    TestScene scene;
    QuarterRing(scene, 4, {SplitFirst(), Flat(100, 100, 100)});
    scene.ctx->aSlot[1].nElevShift = 1;
    scene.ctx->aSlot[3].nElevShift = -1;
    CountingHooks hooks;
    // The tilted sides get their alignment copies here, outside the runs below, so that these
    // allocations are not among those made to fail.
    for (int i : {1, 3})
        ASSERT_EQ(CopyForAlignment(scene.ctx.get(), &scene.ctx->aSlot[i], 0), 0);
    ForEachAllocationFailure(
        [&] {
            // Every run starts from the same values, since a successful one changes them. A fold
            // alone would show as gain 1 and gamma 1.25.
            for (int i = 0; i < 4; ++i) {
                scene.ctx->aSlot[i].fGain = 1.25f;
                scene.ctx->aSlot[i].fGamma = 1.0f;
            }
            EXPECT_EQ(Balance(scene, 4, &hooks.hooks), 0);
        },
        [&](long) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_FLOAT_EQ(scene.ctx->aSlot[i].fGain, 1.25f);
                EXPECT_FLOAT_EQ(scene.ctx->aSlot[i].fGamma, 1.0f);
            }
        });
}

// ---- The exposure table ----

TEST(ExposureTable, GainDividesAndGammaCurvesWithoutLimits)
{
    double table[kExposureEntries];
    MakeExposureTable(0.5f, 1.0f, table);
    // 200 / 0.5 is 400: the table holds unrounded doubles and doesn't stop at 255. Cutting to a
    // byte is left to its users.
    EXPECT_EQ(table[200], 400.0);
    EXPECT_EQ(table[255], 510.0);
    MakeExposureTable(1.0f, 2.0f, table);
    EXPECT_DOUBLE_EQ(table[255], 255.0);
    EXPECT_DOUBLE_EQ(table[51], 0.04 * 255.0);
    // Factors that are not positive count as 1.
    MakeExposureTable(0.0f, -3.0f, table);
    for (int v : {0, 17, 255})
        EXPECT_EQ(table[v], v);
    // NaN is neither positive nor negative, so a plain test for values at or below zero would let
    // it through.
    MakeExposureTable(NAN, NAN, table);
    EXPECT_EQ(table[99], 99.0);
}

TEST(ExposureTable, ToneTableTruncatesTheGammaCurve)
{
    int32_t tone[kExposureEntries];
    MakeToneTable(2.0f, tone);
    EXPECT_EQ(tone[255], 255);
    EXPECT_EQ(tone[128], 64);   // 128^2 / 255 = 64.25
    EXPECT_EQ(tone[1], 0);
    // Entry 0 matters here: a negative power of zero is infinite, so the gamma has to be replaced
    // by 1 before the curve is worked out.
    MakeToneTable(-0.25f, tone);
    EXPECT_EQ(tone[0], 0);
    EXPECT_EQ(tone[200], 200);
}

}  // namespace
