// The seam search reads a tilted right image through a description of its
// levelling; every pixel it can read is the one the alignment preparation
// writes.
#include <cstring>

#include <gtest/gtest.h>

#include "editor/stitch/levelled_view.h"
#include "editor/stitch/prepare_side.h"
#include "tests/editor_stitch/autostitch_fixture.h"
#include "tests/support/memory_check.h"

namespace {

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
