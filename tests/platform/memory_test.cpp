/*
 * Checks the allocation layer: a chosen allocation can be made to fail, live blocks are counted,
 * and sizes that overflow are refused. The failure setting and the block count are shared by the
 * process, so tests turn the failure off again and compare counts with an earlier reading.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "tests/support/memory_check.h"

TEST(Memory, NthAllocationFailsAndOnlyThatOne)
{
    // PlatMalloc and PlatCalloc share one count that starts here, so the second request fails
    // whichever function makes it; 0 switches the failure off.
    PlatMemFailAt(2);
    void *first = PlatMalloc(8);
    void *second = PlatCalloc(1, 8);
    void *third = PlatMalloc(8);
    PlatMemFailAt(0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    PlatFree(first);
    PlatFree(third);
}

TEST(Memory, LiveBlocksFollowAllocationAndRelease)
{
    long live = PlatMemLiveBlocks();
    char *copy = PlatStrdup("hot spot");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "hot spot");
    EXPECT_EQ(PlatMemLiveBlocks(), live + 1);
    PlatFree(copy);
    PlatFree(nullptr);
    EXPECT_EQ(PlatMemLiveBlocks(), live);
}

TEST(Memory, OverflowingSizesAreRefused)
{
    LeakGuard guard;
    size_t product = 0;
    // The product is SIZE_MAX + 1, which would wrap round to 0.
    EXPECT_EQ(PlatSizeMul(SIZE_MAX / 2 + 1, 2, &product), 0);
    EXPECT_EQ(PlatSizeMul(3, 5, &product), 1);
    EXPECT_EQ(product, 15u);
    EXPECT_EQ(PlatCalloc(SIZE_MAX / 4, 8), nullptr);
    EXPECT_EQ(PlatMallocArray(SIZE_MAX / 4, 8), nullptr);
    EXPECT_EQ(PlatMalloc(0), nullptr);
    EXPECT_EQ(PlatStrdup(nullptr), nullptr);
}

TEST(Memory, FailureSweepVisitsEveryAllocation)
{
    std::vector<long> failed;
    void *blocks[3] = {};
    auto op = [&] {
        for (void *&block : blocks)
            block = PlatMalloc(4);
        for (void *&block : blocks) {
            // A failed run leaves a null among the blocks, which PlatFree accepts.
            PlatFree(block);
            block = nullptr;
        }
    };
    ForEachAllocationFailure(op, [&](long n) { failed.push_back(n); });
    EXPECT_EQ(failed, (std::vector<long>{1, 2, 3}));
}
