#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/autostitch_sides.h"
#include "editor/stitch/autostitch_sizes.h"
#include "editor/stitch/build_panorama.h"
#include "editor/stitch/engine_steps.h"
#include "tests/editor_stitch/autostitch_fixture.h"

namespace {

PhotoRing Ring8()
{
    return EvenRing(8, 320, 240, 60);
}

// What the pass asked of the step that applies changes.
struct Pass {
    std::vector<int> seams;   // nSeam at each apply
    std::vector<int> builds;  // bNeedsBuild at each apply
};

AutoStitchHooks RecordingHooks(Pass *pass)
{
    AutoStitchHooks hooks = SearchHooks(4);
    hooks.pUser = pass;
    hooks.pfnApplyChanges = [](EditorContext *ctx, void *user) {
        auto *p = static_cast<Pass *>(user);
        p->seams.push_back(ctx->nSeam);
        p->builds.push_back(ctx->bNeedsBuild);
        ctx->bNeedsBuild = 0;
    };
    return hooks;
}

void UseSettings(EditorContext *ctx, int32_t range, int32_t pattern)
{
    ctx->nSearchMode = range;
    ctx->nPatternMode = pattern;
}

TEST(SeamSearchSizes, TablesOfRangesAndPatterns)
{
    SvrImageInfo image{};
    image.nHeight = 1632;   // W
    image.nWidth = 1224;    // H
    ImageSlot slot{};
    slot.pImage = &image;
    slot.nRangeX = 7;
    slot.nRangeY = 9;
    slot.nPatternWidth = 11;
    slot.nPatternHeight = 13;
    struct Row {
        int32_t range, pattern;
        SeamSearch want;
    };
    const Row rows[] = {
        {kSearchBroad, kPatternLarge, {816, 76, 204, 816}},
        {kSearchNarrow, kPatternMedium, {40, 12, 136, 408}},
        {kSearchTweak, kPatternSmall, {2, 2, 102, 204}},
        {kSeamCustomRange, kSeamCustomPattern, {7, 9, 11, 13}},
        {kSeamDisable, kPatternMedium, {0, 0, 136, 408}},
    };
    for (const Row &row : rows) {
        SeamSearch s = SeamSearchSizes(slot, row.range, row.pattern);
        EXPECT_EQ(s.nRangeX, row.want.nRangeX) << row.range;
        EXPECT_EQ(s.nRangeY, row.want.nRangeY) << row.range;
        EXPECT_EQ(s.nPatternWidth, row.want.nPatternWidth) << row.pattern;
        EXPECT_EQ(s.nPatternHeight, row.want.nPatternHeight) << row.pattern;
    }
}

TEST(AlignAllSides, FirstSideOnlyWhenTheEndsWrap)
{
    for (int32_t wrap : {0, 1}) {
        SCOPED_TRACE(wrap);
        PhotoRing ring = Ring8();
        BuildContextPtr ctx = DetailRingContext(ring);
        ctx->bWrapEnds = wrap;
        UseSettings(ctx.get(), kSearchTweak, kPatternMedium);
        Pass pass;
        AutoStitchHooks hooks = RecordingHooks(&pass);
        AlignAllSides(ctx.get(), ctx->aSlot, ctx->nSlots, 3, &hooks);
        EXPECT_EQ(ctx->aSlot[0].fMatchScore >= 0, wrap == 1);
        for (int i = 1; i < 8; ++i)
            EXPECT_GE(ctx->aSlot[i].fMatchScore, 0.0f) << i;
        // The pass runs 3 .. 7, 0, 1, 2; only its last seam rebuilds.
        std::vector<int> order = {3, 4, 5, 6, 7, 1, 2};
        if (wrap == 1)
            order.insert(order.begin() + 5, 0);
        EXPECT_EQ(pass.seams, order);
        std::vector<int> builds(order.size(), 0);
        builds.back() = 1;
        EXPECT_EQ(pass.builds, builds);
        EXPECT_EQ(ctx->nSeam, 3);
    }
}

TEST(AlignAllSides, WideSettingsRebuildAfterEverySeam)
{
    struct Setting {
        int32_t range, pattern;
        bool everySeam;
    };
    for (Setting s : {Setting{kSearchBroad, kPatternLarge, true},
                      Setting{kSearchBroad, kPatternMedium, true},
                      Setting{kSearchNarrow, kPatternLarge, true},
                      Setting{kSearchNarrow, kPatternMedium, false},
                      Setting{kSearchBroad, kPatternSmall, false}}) {
        SCOPED_TRACE(testing::Message() << s.range << "/" << s.pattern);
        PhotoRing ring = EvenRing(4, 160, 120, 100);
        BuildContextPtr ctx = DetailRingContext(ring);
        UseSettings(ctx.get(), s.range, s.pattern);
        Pass pass;
        AutoStitchHooks hooks = RecordingHooks(&pass);
        AlignAllSides(ctx.get(), ctx->aSlot, ctx->nSlots, 1, &hooks);
        ASSERT_EQ(pass.builds.size(), 4u);
        std::vector<int> want = {s.everySeam ? 1 : 0, s.everySeam ? 1 : 0, s.everySeam ? 1 : 0, 1};
        EXPECT_EQ(pass.builds, want);
    }
}

TEST(AlignAllSides, DisabledSeamsAreSkippedByTheirOwnSetting)
{
    PhotoRing ring = Ring8();
    BuildContextPtr ctx = DetailRingContext(ring);
    UseSettings(ctx.get(), kSearchBySeam, kPatternBySeam);
    for (int i = 0; i < 8; ++i) {
        ctx->aSlot[i].nSearchRange = kSearchTweak;
        ctx->aSlot[i].nPatternSize = kPatternSmall;
    }
    ctx->aSlot[4].nSearchRange = kSeamDisable;
    AutoStitchHooks hooks = SearchHooks(4);
    AlignAllSides(ctx.get(), ctx->aSlot, ctx->nSlots, 0, &hooks);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ctx->aSlot[i].fMatchScore >= 0, i != 4) << i;
}

// Stops the pass half-way through its third seam.
struct StopThird {
    EditorContext *ctx;
    int finished = 0;
    int last = -1;
};

TEST(AlignAllSides, StopKeepsTheSeamsDoneAndLeavesTheCurrentOne)
{
    PhotoRing ring = Ring8();
    BuildContextPtr ctx = DetailRingContext(ring);
    for (int i = 1; i < 8; ++i)
        SetSeamAngles(&ctx->aSlot[i], 23.5, 22.5);
    UseSettings(ctx.get(), kSearchNarrow, kPatternMedium);
    std::vector<AlignedFields> before = AllFields(*ctx);
    StopThird stop{ctx.get()};
    ProgressSink sink{[](StitchStage, int percent, void *user) {
                          auto *s = static_cast<StopThird *>(user);
                          if (percent == 100 && s->last != 100)
                              ++s->finished;
                          s->last = percent;
                          if (s->finished == 2 && percent == 50)
                              SetStopRequest(s->ctx, true);
                      },
                      &stop};
    Pass pass;
    AutoStitchHooks hooks = RecordingHooks(&pass);
    hooks.pSink = &sink;
    AlignAllSides(ctx.get(), ctx->aSlot, ctx->nSlots, 2, &hooks);
    std::vector<AlignedFields> after = AllFields(*ctx);
    // Seams 2 and 3 aligned (slots 1 to 3 changed); seam 4 and the rest as
    // they were.
    for (int i : {2, 3})
        EXPECT_GE(after[i].fMatchScore, 0.0f) << i;
    for (int i : {0, 4, 5, 6, 7})
        EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_NE(after[1].fRightAngle, before[1].fRightAngle);
    // The seams done are rebuilt all the same.
    ASSERT_FALSE(pass.builds.empty());
    EXPECT_EQ(pass.builds.back(), 1);
    EXPECT_EQ(ctx->nSeam, 2);
}

// The ring with its sixth camera tilted.
PhotoRing WrongRing()
{
    PhotoRing ring = Ring8();
    ring.photos[5].nElevShift = 4;
    return ring;
}

// The ring imported with its seams off by two degrees either way (every
// other side placed two degrees off), built.
BuildContextPtr WrongRingContext(const PhotoRing &ring)
{
    BuildContextPtr ctx = DetailRingContext(ring);
    for (int i = 0; i < 8; ++i) {
        double error = (i % 2 == 0 ? 2.0 : -2.0) / 2;
        SetSeamAngles(&ctx->aSlot[i], 22.5 + error, 22.5 - error);
    }
    EXPECT_EQ(Build(ctx.get()), 0);
    return ctx;
}

// The project's rebuild as the program runs it, blending.
void RebuildBlended(EditorContext *ctx)
{
    ctx->bBlend = 1;
    RebuildSteps steps = EngineRebuildSteps(nullptr);
    RebuildPanorama(ctx, &steps);
}

// The blended panorama compared with the scene: rows within 15 degrees of
// the horizon, columns more than 2 degrees from a true seam (so most of each
// 15-degree overlap that the blend mixes is compared). Bounds: the texture
// changes by up to about 40 levels a pixel, so nearest-pixel sampling alone
// gives the true ring worst 45, mean 7.6 (every side under 8); seams within a
// column leave whole sides up to half a column off, and one pass splits the
// tilted camera's correction over it and its neighbours, which stay up to
// two rows off. Measured after "All Sides": worst 83, mean 12.0, the worst
// side (the tilted one) 17.4.
constexpr double kSeamMargin = 2;
constexpr double kElevation = 15;
constexpr int kWorstBound = 100;
constexpr double kMeanBound = 14;
constexpr double kSideMeanBound = 20;

DetailError CompareBlended(const EditorContext &ctx, const PhotoRing &ring)
{
    return CompareWithDetail(ctx, ring, kSeamMargin, kElevation);
}

void Print(const char *name, const DetailError &e)
{
    std::printf("%s: %ld pixels compared, worst %d, mean %.3f, sides", name, e.whole.nCompared,
                e.whole.nWorst, e.whole.fMean);
    for (const SceneError &side : e.sides)
        std::printf(" %.2f", side.fMean);
    std::printf("\n");
}

// One pass of "All Sides" with the engine's own rebuild puts every seam of
// the wrong ring within a column of its true angle.
TEST(AlignAllSides, RecoversEverySeamOfAWrongRing)
{
    PhotoRing ring = WrongRing();
    BuildContextPtr ctx = WrongRingContext(ring);
    UseSettings(ctx.get(), kSearchNarrow, kPatternMedium);
    AutoStitchHooks hooks = EngineAutoStitchHooks(nullptr, 4);
    AlignAllSides(ctx.get(), ctx->aSlot, ctx->nSlots, 0, &hooks);
    for (int i = 0; i < 8; ++i) {
        int left = (i + 7) % 8;
        double q = 57.29577951308232 / (ctx->aSlot[left].fDist * std::cos(kAsPi / 6));
        EXPECT_NEAR(SeamTotal(*ctx, left, i), 45.0, q) << "seam " << i;
    }

    // Rebuilt and blended, it shows the scene away from the seams.
    RebuildBlended(ctx.get());
    DetailError error = CompareBlended(*ctx, ring);
    Print("aligned ring, blended", error);
    ASSERT_GT(error.whole.nCompared, 200000);
    EXPECT_LE(error.whole.nWorst, kWorstBound);
    EXPECT_LE(error.whole.fMean, kMeanBound);
    for (size_t i = 0; i < error.sides.size(); ++i)
        EXPECT_LE(error.sides[i].fMean, kSideMeanBound) << "side " << i;
}

// The control: blended as imported, the wrong ring is beyond every bound,
// and so is each of the sides placed two degrees off.
TEST(AlignAllSides, UnalignedWrongRingIsFarFromTheScene)
{
    PhotoRing ring = WrongRing();
    BuildContextPtr ctx = WrongRingContext(ring);
    RebuildBlended(ctx.get());
    DetailError error = CompareBlended(*ctx, ring);
    Print("wrong ring, blended", error);
    EXPECT_GT(error.whole.nWorst, kWorstBound);
    EXPECT_GT(error.whole.fMean, kMeanBound);
    for (size_t i : {1, 3, 5, 7})
        EXPECT_GT(error.sides[i].fMean, kSideMeanBound) << "side " << i;
}

}  // namespace
