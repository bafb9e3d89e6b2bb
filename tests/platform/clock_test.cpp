/*
 * Checks that a virtual clock started at 1000 stands still between reads and shows 1250 after an
 * advance of 250.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/headless.h"

TEST(Clock, VirtualClockMovesOnlyWhenAdvanced)
{
    PlatHeadlessUseVirtualClock(1, 1000);
    EXPECT_EQ(PlatMilliseconds(), 1000u);
    EXPECT_EQ(PlatMilliseconds(), 1000u);
    PlatHeadlessAdvanceClock(250);
    EXPECT_EQ(PlatMilliseconds(), 1250u);
    PlatHeadlessUseVirtualClock(0, 0);
}
