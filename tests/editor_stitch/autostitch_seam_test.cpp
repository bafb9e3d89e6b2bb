/*
 * Runs AlignSeam on photographs rendered from a known ring, so the right seam angle, tilt and
 * exposure are known before the search starts. A test renders a context, disturbs slots or
 * photographs, aligns one seam in place and then reads the slots back. The returned flags tell
 * which end of the search range the best match lay on. The refusal, failed allocation and stop
 * tests instead compare a snapshot of the slots taken just before the call with one taken after
 * it, since a search that does not finish must return 0 and change nothing.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/editor_stitch/autostitch_fixture.h"
#include "tests/support/memory_check.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Eight sides of 60 degrees, 15 degrees of overlap at each seam.
PhotoRing Ring8()
{
    // The axes are 360 / 8 = 45 degrees apart, so a true seam takes 22.5 degrees from each of its
    // two sides and totals 45.
    return EvenRing(8, kWidth, kHeight, 60);
}

// Medium pattern of the picture height, as "All Sides" sizes it.
SeamSearch Search(int32_t rangeX, int32_t rangeY)
{
    // Integer division makes the last two sizes 26 and 80 for a height of 240. The ranges reach
    // both ways from the present seam: a rangeY of 3 tries the vertical offsets -3 to 3.
    return SeamSearch{rangeX, rangeY, kHeight / 9, kHeight / 3};
}

// Degrees per buffer column of a seam whose left side is level and uncropped.
double ColumnStep(const ImageSlot &left)
{
    // For a 320-pixel picture of 60 degrees, f is 160 / tan 30, about 277, and the right edge lies
    // at 30 degrees. The step is then 57.3 / (277 * 0.866), about 0.24 degrees, which the tests
    // use both as a tolerance and to place seams a given number of columns off.
    double f = left.fDist;
    double cx = left.nCenterX + left.nShiftX;
    // The raster is stored column by column, so its nHeight is the picture's width and the
    // difference is the number of columns right of the centre.
    double right = std::atan2(left.pImage->nHeight - cx, f);
    return 57.29577951308232 / (f * std::cos(right));
}

// Takes the index of the seam's right side; the left side is the neighbour AlignSeam finds for it,
// the last side when right is 0. The slots are changed in place, so a second call on the same
// context starts from the first one's result.
int32_t Align(EditorContext *ctx, int right, const SeamSearch &search, int32_t threads = 1,
              const ProgressSink *sink = nullptr)
{
    AutoStitchHooks hooks = SearchHooks(threads, sink);
    return AlignSeam(ctx, ctx->aSlot, right, search, &hooks);
}

TEST(AlignSeam, TrueSeamStaysWithinAColumn)
{
    PhotoRing ring = Ring8();
    BuildContextPtr ctx = DetailRingContext(ring);
    double q = ColumnStep(ctx->aSlot[0]);
    EXPECT_EQ(Align(ctx.get(), 1, Search(20, 4)), 0);
    EXPECT_NEAR(SeamTotal(*ctx, 0, 1), 45.0, q);
    EXPECT_GE(ctx->aSlot[1].fMatchScore, 0.0f);
    // The match score runs from 0 for a perfect match to 256 for none, so a limit of 2 asks for a
    // nearly perfect one while leaving room for resampling.
    EXPECT_LT(ctx->aSlot[1].fMatchScore, 2.0f);
    EXPECT_EQ(ctx->aSlot[0].nElevShift, 0);
    EXPECT_EQ(ctx->aSlot[1].nElevShift, 0);
}

TEST(AlignSeam, WrongSeamAngleIsRecoveredBothWays)
{
    // Half of the error goes to each side, so the seam starts at 43 or 47 degrees. Two degrees are
    // about 8 columns, well within the range of 20.
    for (double error : {-2.0, 2.0}) {
        SCOPED_TRACE(error);
        PhotoRing ring = Ring8();
        BuildContextPtr ctx = DetailRingContext(ring);
        SetSeamAngles(&ctx->aSlot[3], 22.5 + error / 2, 22.5);
        SetSeamAngles(&ctx->aSlot[2], 22.5, 22.5 + error / 2);
        double q = ColumnStep(ctx->aSlot[2]);
        EXPECT_EQ(Align(ctx.get(), 3, Search(20, 2)), 0);
        EXPECT_NEAR(SeamTotal(*ctx, 2, 3), 45.0, q);
        // Both halves of the seam move alike, and the clipping follows them.
        const ImageSlot &l = ctx->aSlot[2];
        const ImageSlot &r = ctx->aSlot[3];
        EXPECT_FLOAT_EQ(l.fRightAngle, r.fLeftAngle);
        // Repeats the arithmetic of SetSeamAngles: the half-width on the picture plane is f *
        // tan(angle), rounded by adding 0.5 and truncating. It leaves out nShiftX, so it holds
        // only while the picture is not shifted.
        double u = l.fDist * std::tan(l.fRightAngle * kAsPi / 180);
        EXPECT_EQ(l.nClipRight, kWidth - static_cast<int>(u + 0.5) - l.nCenterX);
        EXPECT_NEAR(r.nCenterX - r.nClipLeft, r.fDist * std::tan(r.fLeftAngle * kAsPi / 180), 1.0);
    }
}

TEST(AlignSeam, IdenticalPicturesMatchPerfectly)
{
    // Two photographs taken in the same direction: R lies on L exactly when
    // the seam closes to nothing, 2 × 20 columns from where it is put.
    PhotoRing ring = EvenRing(2, kWidth, kHeight, 60);
    // An even ring of two would face opposite ways and share no view; turning the second
    // photograph to azimuth 0 makes it show what the first one does.
    ring.photos[1].fAzimuth = 0;
    BuildContextPtr ctx = DetailRingContext(ring);
    double q = ColumnStep(ctx->aSlot[0]);
    SetSeamAngles(&ctx->aSlot[0], 20 * q, 20 * q);
    SetSeamAngles(&ctx->aSlot[1], 20 * q, 20 * q);
    // The seam starts 40 columns wide, so the range has to exceed 40 for the search to reach the
    // place where the pictures coincide; 60 does.
    EXPECT_EQ(Align(ctx.get(), 1, Search(60, 0)), 0);
    // Exact equality is meant: identical bytes score the full 256 inside the search, which leaves
    // a match score of exactly 0.
    EXPECT_EQ(ctx->aSlot[1].fMatchScore, 0.0f);
    // The seam angle closes to its least, 0.1 degrees, split evenly.
    EXPECT_FLOAT_EQ(ctx->aSlot[1].fLeftAngle, 0.05f);
    EXPECT_FLOAT_EQ(ctx->aSlot[0].fRightAngle, 0.05f);
    EXPECT_EQ(ctx->aSlot[1].fGain, 1.0f);
}

TEST(AlignSeam, TweakMovesAtMostTwoColumnsAndTwoRows)
{
    PhotoRing ring = Ring8();
    ring.photos[5].nElevShift = 4;
    BuildContextPtr ctx = DetailRingContext(ring);
    double q = ColumnStep(ctx->aSlot[4]);
    // The true seam is 3 columns away and the true tilt 4 rows, both beyond the ranges of 2, so
    // the search can only go as far as its ends.
    SetSeamAngles(&ctx->aSlot[5], 22.5 + 3 * q, 22.5);
    double before = SeamTotal(*ctx, 4, 5);
    int32_t flags = Align(ctx.get(), 5, Search(2, 2));
    // The small extra allowance covers the rounding of the seam angles to float.
    EXPECT_LE(std::fabs(SeamTotal(*ctx, 4, 5) - before), 2 * q + 1e-4);
    // A vertical offset of at most 2 is shared between the two sides, which leaves at most 1 for
    // each.
    EXPECT_LE(std::abs(ctx->aSlot[5].nElevShift), 1);
    EXPECT_LE(std::abs(ctx->aSlot[4].nElevShift), 1);
    // Both searches hit the end of their ranges.
    EXPECT_EQ(flags, kSeamAtFirstK | kSeamAtHighestV);
}

struct FlagCase {
    const char *name;
    double seamError;   // columns added to the seam angle
    int32_t tilt;       // R's camera tilt, nElevShift pixels
    // The exact flags AlignSeam returns, one for each direction whose best offset is an end of its
    // range; 0 when both lie inside.
    int32_t expected;
};

class AlignSeamFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(AlignSeamFlags, EndOfRangeIsReported)
{
    const FlagCase &c = GetParam();
    PhotoRing ring = Ring8();
    ring.photos[1].nElevShift = c.tilt;
    BuildContextPtr ctx = DetailRingContext(ring);
    // Only the right side's angle is widened, which is enough because the search works on the
    // seam's total. With a range of 3, an error of 1 column can be undone and one of 5 cannot.
    SetSeamAngles(&ctx->aSlot[1], 22.5 + c.seamError * ColumnStep(ctx->aSlot[0]), 22.5);
    EXPECT_EQ(Align(ctx.get(), 1, Search(3, 3)), c.expected);
    // A best vertical offset at an end, v = -3 or 3, is split between the
    // two sides' elevations and taken off both skews.
    int v = (c.expected & kSeamAtHighestV) != 0 ? 3 : (c.expected & kSeamAtLowestV) != 0 ? -3 : 0;
    // With v at 0 the best offset was not at a vertical end, so the exact split below is not known
    // in advance and only the flags are checked.
    if (v == 0)
        return;
    const ImageSlot &l = ctx->aSlot[0], &r = ctx->aSlot[1];
    // Halving 3 as an integer gives 1, so the sides move by 1 each in opposite directions and the
    // odd row is dropped.
    EXPECT_EQ(l.nElevShift, v > 0 ? -1 : 1);
    EXPECT_EQ(r.nElevShift, v > 0 ? 1 : -1);
    for (const ImageSlot *s : {&l, &r}) {
        double clipped = kWidth - s->nClipLeft - s->nClipRight;
        // The skew is scaled from the columns kept to the full picture. With about 115 columns
        // kept on either side of the centre, clipped is 230, and v = 3 gives -(320 / 230) * 3 *
        // 0.25, about -1.04. Both sides get the same sign, unlike their elevations.
        EXPECT_FLOAT_EQ(s->fSkew, static_cast<float>(-(kWidth / clipped) * v * 0.25));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AlignSeamFlags,
    testing::Values(FlagCase{"inside", 1, 1, 0}, FlagCase{"seam_too_wide", 5, 0, kSeamAtFirstK},
                    FlagCase{"seam_too_narrow", -5, 0, kSeamAtLastK},
                    FlagCase{"tilted_up", 0, 5, kSeamAtHighestV},
                    FlagCase{"tilted_down", 0, -5, kSeamAtLowestV},
                    FlagCase{"both_ends", -5, -5, kSeamAtLastK | kSeamAtLowestV}),
    [](const testing::TestParamInfo<FlagCase> &p) { return std::string(p.param.name); });

TEST(AlignSeam, BrighterRightSideTakesTheLeftSidesExposure)
{
    PhotoRing ring = Ring8();
    ring.photos[2].fExposure = 0.7;
    ring.photos[0].fExposure = 0.7;
    BuildContextPtr ctx = DetailRingContext(ring);
    Align(ctx.get(), 2, Search(4, 0));
    // The gain comes from the ratio of the strips' brightness, so it is only near 0.7: the
    // photographs' bytes are rounded and the strips do not match exactly.
    EXPECT_NEAR(ctx->aSlot[2].fGain, 0.7, 0.03);
    // The first side's left neighbour is the last side: no exposure change.
    Align(ctx.get(), 0, Search(4, 0));
    // Side 0 differs in exposure from side 7 just as side 2 does from side 1, so a gain of exactly
    // 1 shows that the correction is left out here, not that it was unnecessary.
    EXPECT_EQ(ctx->aSlot[0].fGain, 1.0f);
    // The match is still good without a gain, because the score divides by both strips' sums of
    // squares and a common brightness factor cancels out.
    EXPECT_LT(ctx->aSlot[0].fMatchScore, 2.0f);
}

TEST(AlignSeam, TextureAndSaturationGiveDefinedScores)
{
    struct Fill {
        const char *name;
        int value;
        float score;
    };
    // Black strips compare nothing (256); flat grey and white ones match any
    // candidate perfectly, and the first of equal candidates is kept.
    for (Fill fill : {Fill{"black", 0, 256.0f}, Fill{"grey", 128, 0.0f}, Fill{"white", 255, 0.0f}}) {
        SCOPED_TRACE(fill.name);
        PhotoRing ring = Ring8();
        BuildContextPtr ctx = DetailRingContext(ring);
        // Both sides of the seam get the same value, so their brightness ratio is 1 and the gain
        // must stay 1.
        for (int i : {0, 1}) {
            SvrImageInfo &image = *ctx->aSlot[i].pImage;
            std::memset(image.pBits, fill.value, static_cast<size_t>(image.nSize));
        }
        std::vector<AlignedFields> before = AllFields(*ctx);
        Align(ctx.get(), 1, Search(5, 2));
        EXPECT_EQ(ctx->aSlot[1].fMatchScore, fill.score);
        EXPECT_EQ(ctx->aSlot[1].fGain, 1.0f);
        // The score is the only field allowed to change. The seam starts at offset 0 both ways and
        // equal candidates settle on 0, so angles, clipping and elevations stay where they were.
        before[1].fMatchScore = fill.score;
        EXPECT_EQ(AllFields(*ctx), before);
    }
}

struct Unchanged {
    const char *name;
    // Spoils one precondition in the context, the hooks or the search before AlignSeam is called.
    std::function<void(EditorContext *, AutoStitchHooks *, SeamSearch *)> setUp;
};

class AlignSeamRefuses : public testing::TestWithParam<Unchanged> {};

TEST_P(AlignSeamRefuses, LeavesEverySlotUnchanged)
{
    PhotoRing ring = Ring8();
    BuildContextPtr ctx = DetailRingContext(ring);
    AutoStitchHooks hooks = SearchHooks();
    SeamSearch search = Search(20, 2);
    // One case clears this pointer, so it is kept here and put back at the end, before the context
    // is released.
    uint8_t *bits = ctx->aSlot[1].pImage->pBits;
    GetParam().setUp(ctx.get(), &hooks, &search);
    // Taken after setUp, so that the case's own change to the slots does not count as a
    // difference.
    std::vector<AlignedFields> before = AllFields(*ctx);
    EXPECT_EQ(AlignSeam(ctx.get(), ctx->aSlot, 1, search, &hooks), 0);
    EXPECT_EQ(AllFields(*ctx), before);
    ctx->aSlot[1].pImage->pBits = bits;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AlignSeamRefuses,
    testing::Values(
        Unchanged{"stop_requested", [](EditorContext *c, AutoStitchHooks *, SeamSearch *) { c->bStopStitch = 1; }},
        Unchanged{"right_not_a_side", [](EditorContext *c, AutoStitchHooks *, SeamSearch *) { c->aSlot[1].nKind = kKindTop; }},
        Unchanged{"right_without_pixels", [](EditorContext *c, AutoStitchHooks *, SeamSearch *) { c->aSlot[1].pImage->pBits = nullptr; }},
        Unchanged{"no_other_side", [](EditorContext *c, AutoStitchHooks *, SeamSearch *) {
            // With every other slot a sprite, no side is left to be the right side's neighbour.
            for (int i = 0; i < c->nSlots; ++i)
                if (i != 1)
                    c->aSlot[i].nKind = kKindSprite;
        }},
        Unchanged{"right_narrower_than_a_degree", [](EditorContext *c, AutoStitchHooks *, SeamSearch *) {
            // Cropping 158 columns from each edge leaves 4 of 320, about 0.8 degrees at an f of
            // 277.
            c->aSlot[1].nCropLeft = kWidth / 2 - 2;
            c->aSlot[1].nCropRight = kWidth / 2 - 2;
        }},
        Unchanged{"left_narrower_than_a_degree", [](EditorContext *c, AutoStitchHooks *, SeamSearch *) {
            c->aSlot[0].nCropLeft = kWidth / 2 - 2;
            c->aSlot[0].nCropRight = kWidth / 2 - 2;
        }},
        Unchanged{"left_seam_past_its_edge", [](EditorContext *c, AutoStitchHooks *, SeamSearch *) { c->aSlot[0].fRightAngle = 80; }},
        Unchanged{"left_rows_all_cropped", [](EditorContext *c, AutoStitchHooks *, SeamSearch *) { c->aSlot[0].nCropTop = kHeight; }},
        Unchanged{"no_pattern", [](EditorContext *, AutoStitchHooks *, SeamSearch *s) { s->nPatternWidth = 0; }},
        Unchanged{"negative_range", [](EditorContext *, AutoStitchHooks *, SeamSearch *s) { s->nRangeX = -1; }},
        Unchanged{"tilted_left_without_preparation", [](EditorContext *c, AutoStitchHooks *h, SeamSearch *) {
            // A side with an elevation has to be levelled before it can be searched; without the
            // hook that prepares this, the seam is refused.
            c->aSlot[0].nElevShift = 4;
            h->pfnPrepareForAlignment = nullptr;
        }}),
    [](const testing::TestParamInfo<Unchanged> &p) { return std::string(p.param.name); });

TEST(AlignSeam, EveryFailedAllocationLeavesTheSlotsUnchanged)
{
    // Declared first so that it is destroyed last, after the contexts made below are gone.
    LeakGuard guard;
    PhotoRing ring = Ring8();
    ring.photos[1].nElevShift = 6;
    auto fresh = [&] {
        BuildContextPtr ctx = DetailRingContext(ring);
        ctx->aSlot[0].nElevShift = 2;   // both sides levelled for the search
        SetSeamAngles(&ctx->aSlot[1], 23.5, 22.5);
        return ctx;
    };
    long total = 0;
    std::vector<AlignedFields> aligned;
    {
        BuildContextPtr ctx = fresh();
        // Counts only what the alignment itself allocates. The search runs on one thread, so the
        // allocations come in the same order on each pass and failing number n reaches each of
        // them in turn.
        total = CountAllocations([&] { Align(ctx.get(), 1, Search(6, 2)); });
        aligned = AllFields(*ctx);
    }
    // Guards against a loop that would test next to nothing because the count came out too low.
    ASSERT_GT(total, 3);
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        BuildContextPtr ctx = fresh();
        std::vector<AlignedFields> before = AllFields(*ctx);
        // Armed only once the context and the snapshot exist, so that n counts from the
        // alignment's first allocation, and disarmed straight after it so that the next context
        // can be built.
        PlatMemFailAt(n);
        int32_t flags = Align(ctx.get(), 1, Search(6, 2));
        PlatMemFailAt(0);
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(AllFields(*ctx), before);
    }
    // Shows that the undisturbed alignment does change the slots; otherwise the comparisons in the
    // loop would pass without proving anything.
    EXPECT_NE(aligned, AllFields(*fresh()));
}

// Asks the search to stop once it has reported percent.
struct StopAt {
    EditorContext *ctx;
    int percent;
    int reports = 0;
    int last = -1;
};

void StopWhenReached(StitchStage stage, int percent, void *user)
{
    auto *stop = static_cast<StopAt *>(user);
    EXPECT_EQ(stage, STAGE_ALIGN);
    ++stop->reports;
    stop->last = percent;
    // Uses at least rather than equal, so a report that jumps past the wanted percentage still
    // asks for the stop.
    if (percent >= stop->percent)
        SetStopRequest(stop->ctx, true);
}

TEST(AlignSeam, StopInTheMiddleLeavesTheSlotsUnchanged)
{
    PhotoRing ring = Ring8();
    BuildContextPtr ctx = DetailRingContext(ring);
    SetSeamAngles(&ctx->aSlot[1], 24, 22.5);
    std::vector<AlignedFields> before = AllFields(*ctx);
    for (int threads : {1, 4}) {
        // The request from the pass before is still set in the shared context and would end this
        // search before it began.
        SetStopRequest(ctx.get(), false);
        StopAt stop{ctx.get(), 50};
        ProgressSink sink{StopWhenReached, &stop};
        EXPECT_EQ(Align(ctx.get(), 1, Search(20, 3), threads, &sink), 0);
        EXPECT_EQ(AllFields(*ctx), before);
        // Nothing is reported after the stop, neither a higher percentage nor the 0 that closes a
        // finished search.
        EXPECT_EQ(stop.last, 50);
    }
}

TEST(AlignSeam, ProgressRisesToAHundredAndEndsAtZero)
{
    PhotoRing ring = Ring8();
    BuildContextPtr ctx = DetailRingContext(ring);
    std::vector<int> seen;
    // A lambda without captures converts to the plain function pointer the sink holds, so the
    // vector has to travel through the user pointer.
    ProgressSink sink{[](StitchStage, int percent, void *user) {
                          static_cast<std::vector<int> *>(user)->push_back(percent);
                      },
                      &seen};
    Align(ctx.get(), 1, Search(10, 2), 1, &sink);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.back(), 0);
    EXPECT_EQ(seen[seen.size() - 2], 100);
    // Leaves out the last report, the closing 0, which is the one permitted fall. Equal neighbours
    // are allowed.
    for (size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]);
}

// The threads share the candidates of each offset; every seam comes out the
// same, field for field, whatever their number.
TEST(AlignSeam, ThreadsGiveTheSameSeams)
{
    struct SeamCase {
        const char *name;
        // Changes the ring before it is photographed, whereas slots changes the finished context,
        // so a case can alter what the pictures show or only where the seam is put.
        std::function<void(PhotoRing *)> photos;
        std::function<void(EditorContext *)> slots;
        SeamSearch search;
    };
    // The cases differ in how much work there is to share: a vertical range of 2 gives 5 offsets,
    // while the 20 of the last case gives 41.
    const SeamCase cases[] = {
        {"true", [](PhotoRing *) {}, [](EditorContext *) {}, Search(20, 2)},
        {"shifted", [](PhotoRing *) {}, [](EditorContext *c) { SetSeamAngles(&c->aSlot[1], 24.5, 22.5); }, Search(20, 2)},
        {"tilted", [](PhotoRing *r) { r->photos[1].nElevShift = 5; }, [](EditorContext *) {}, Search(10, 6)},
        {"rolled", [](PhotoRing *r) { r->photos[1].fSkew = 6; }, [](EditorContext *c) { c->aSlot[0].nElevShift = -3; }, Search(10, 4)},
        {"exposure", [](PhotoRing *r) { r->photos[1].fExposure = 1.4; }, [](EditorContext *) {}, Search(10, 2)},
        {"textureless", [](PhotoRing *) {}, [](EditorContext *c) {
             std::memset(c->aSlot[1].pImage->pBits, 90, static_cast<size_t>(c->aSlot[1].pImage->nSize));
         }, Search(10, 2)},
        {"range_end", [](PhotoRing *) {}, [](EditorContext *c) { SetSeamAngles(&c->aSlot[1], 26, 22.5); }, Search(3, 1)},
        // More offsets than one round of the threads takes: alone they go one
        // at a time, so every round sees another floor.
        {"rounds", [](PhotoRing *r) { r->photos[1].nElevShift = 3; }, [](EditorContext *) {}, Search(4, 20)},
    };
    for (const SeamCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AlignedFields> results[2];
        int32_t flags[2];
        int32_t threads[2] = {1, 7};
        for (int t = 0; t < 2; ++t) {
            // The ring and context are rebuilt for each number of threads because aligning changes
            // the slots; reusing them would start the second search from the first one's answer.
            PhotoRing ring = Ring8();
            c.photos(&ring);
            BuildContextPtr ctx = DetailRingContext(ring);
            c.slots(ctx.get());
            flags[t] = Align(ctx.get(), 1, c.search, threads[t]);
            results[t] = AllFields(*ctx);
        }
        EXPECT_EQ(flags[0], flags[1]);
        // Compares the fields for equality, with no tolerance, so the outcome may not depend on
        // which thread finishes first or on which candidates were left out.
        EXPECT_EQ(results[0], results[1]);
    }
}

}  // namespace
