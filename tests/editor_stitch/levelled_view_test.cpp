// The seam search reads a tilted right image through a description of its
// levelling; every pixel it can read is the one the alignment preparation
// writes.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/levelled_view.h"
#include "editor/stitch/prepare_side.h"
#include "tests/editor_stitch/autostitch_fixture.h"
#include "tests/support/memory_check.h"

namespace {

// Rounding half away from zero by choosing the step: the plain form the
// sampling's RoundHalfAway must equal, bit for bit (a zero result is +0).
double ChosenRound(double x)
{
    if (!(std::fabs(x) < 4503599627370496.0))
        return x;
    auto t = static_cast<double>(static_cast<int64_t>(x));
    double rest = x - t;
    return rest >= 0.5 ? t + 1 : rest <= -0.5 ? t - 1 : t;
}

uint64_t BitsOf(double x)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Both signs of the halves and their neighbours, zeros, the 2^52 and 2^53
// ends, the int32 ends the columns never reach, infinities and NaN.
std::vector<double> RoundingEdges()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> edges = {0.0,
                                 0.5,
                                 1.5,
                                 2.5,
                                 0.49999999999999994,
                                 1.0,
                                 1e-300,
                                 std::numeric_limits<double>::denorm_min(),
                                 1631.5,
                                 2147483647.5,
                                 2251799813685247.5,   // 2^51 - 0.5: the last halves
                                 4503599627370495.0,
                                 4503599627370496.0,
                                 4503599627370497.0,
                                 9007199254740993.0,
                                 1e300,
                                 std::numeric_limits<double>::max(),
                                 inf};
    for (double half = 0.5; half < 4096; half = half * 2 + 0.5) {
        edges.push_back(std::nextafter(half, 0.0));
        edges.push_back(std::nextafter(half, inf));
    }
    size_t count = edges.size();
    for (size_t i = 0; i < count; ++i)
        edges.push_back(-edges[i]);
    edges.push_back(std::numeric_limits<double>::quiet_NaN());
    edges.push_back(-std::numeric_limits<double>::quiet_NaN());
    return edges;
}

TEST(RoundHalfAway, EqualsTheChosenStepBitForBit)
{
    std::vector<double> values = RoundingEdges();
    std::mt19937_64 random(12);
    std::uniform_real_distribution<double> columns(-4000.0, 4000.0);
    for (int i = 0; i < 100000; ++i)
        values.push_back(columns(random));
    for (double x : values) {
        SCOPED_TRACE(x);
        EXPECT_EQ(BitsOf(RoundHalfAway(x)), BitsOf(ChosenRound(x)));
        if (std::isnan(x))
            EXPECT_TRUE(std::isnan(RoundHalfAway(x)));
        else
            EXPECT_EQ(RoundHalfAway(x), std::round(x));   // as a value: -0 == +0
    }
    EXPECT_EQ(BitsOf(RoundHalfAway(-0.0)), BitsOf(0.0));
    EXPECT_EQ(BitsOf(RoundHalfAway(-0.3)), BitsOf(0.0));
    EXPECT_EQ(RoundHalfAway(-0.5), -1.0);
    EXPECT_EQ(RoundHalfAway(-1.5), -2.0);
    EXPECT_EQ(RoundHalfAway(std::nextafter(-0.5, 0.0)), 0.0);
}

TEST(LevelledView, ReadsWhatThePreparationWrites)
{
    PhotoRing ring = EvenRing(2, 200, 150, 60);
    BuildContextPtr ctx = DetailRingContext(ring);
    ImageSlot &slot = ctx->aSlot[1];
    slot.nShiftX = 7;
    slot.nShiftY = -5;
    // Up, down, a little, and so far that the limits of 81 degrees apply.
    for (int32_t elevation : {-300, -40, -3, 1, 17, 90, 400}) {
        SCOPED_TRACE(elevation);
        slot.nElevShift = elevation;
        ASSERT_EQ(PrepareForAlignment(ctx.get(), &slot, false), 0);
        const SvrImageInfo &made = *slot.pProjected;
        LevelledView view{};
        ASSERT_EQ(DescribeLevelling(slot, &view), 0);
        ASSERT_EQ(view.nRows, made.nWidth);
        ASSERT_EQ(view.nCols, made.nHeight);
        long differing = 0;
        for (int32_t col = 0; col < view.nCols; ++col)
            for (int32_t row = 0; row < view.nRows; ++row) {
                const uint8_t *want =
                    made.pBits + static_cast<size_t>(col) * made.nStride + row * 4;
                differing += std::memcmp(LevelledPixel(view, col, row), want, 4) != 0;
            }
        EXPECT_EQ(differing, 0);
        ReleaseLevelledView(&view);
    }
}

// The seam search describes only the rows its pattern reads: each of them
// as the whole description has it, bit for bit.
TEST(LevelledView, RowsDescribedAloneAreThoseOfTheWhole)
{
    PhotoRing ring = EvenRing(2, 200, 150, 60);
    BuildContextPtr ctx = DetailRingContext(ring);
    ImageSlot &slot = ctx->aSlot[1];
    slot.nShiftY = 4;
    for (int32_t elevation : {-40, 3, 90}) {
        SCOPED_TRACE(elevation);
        slot.nElevShift = elevation;
        LevelledView whole{}, part{};
        ASSERT_EQ(DescribeLevelling(slot, &whole), 0);
        ASSERT_EQ(MeasureLevelling(slot, &part), 0);
        ASSERT_EQ(ReserveLevelledRows(&part), 0);
        ASSERT_EQ(part.nRows, whole.nRows);
        ASSERT_EQ(part.nCols, whole.nCols);
        const int32_t from = whole.nRows / 3, to = whole.nRows - 5;
        DescribeLevelledRows(from, to, &part);
        EXPECT_EQ(std::memcmp(part.pRows + from, whole.pRows + from,
                              static_cast<size_t>(to - from) * sizeof(LevelledRow)),
                  0);
        ReleaseLevelledView(&whole);
        ReleaseLevelledView(&part);
    }
}

TEST(LevelledView, FailedTableLeavesNothing)
{
    PhotoRing ring = EvenRing(2, 200, 150, 60);
    BuildContextPtr ctx = DetailRingContext(ring);
    ImageSlot &slot = ctx->aSlot[1];
    slot.nElevShift = 12;
    int32_t status = 0;
    LevelledView failed{};
    ForEachAllocationFailure(
        [&] {
            LevelledView view{};
            status = DescribeLevelling(slot, &view);
            failed = view;
            ReleaseLevelledView(&view);
        },
        [&](long) {
            EXPECT_EQ(status, kLevelMemory);
            EXPECT_EQ(failed.pRows, nullptr);
            EXPECT_EQ(failed.nCapacity, 0u);
        });
}

}  // namespace
