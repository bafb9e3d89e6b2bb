// Test helpers around the allocation wrapper: counting what an operation
// allocates, making one allocation fail, and proving nothing was left behind.
#ifndef TESTS_SUPPORT_MEMORY_CHECK_H
#define TESTS_SUPPORT_MEMORY_CHECK_H

#include <functional>

#include <gtest/gtest.h>

#include "platform/memory.h"

// Allocations one run of op attempts, with no failure injected.
inline long CountAllocations(const std::function<void()> &op)
{
    PlatMemFailAt(0);
    op();
    long attempts = PlatMemAttempts();
    PlatMemFailAt(0);
    return attempts;
}

// Runs op once for every allocation it makes, with that allocation failing;
// check(n) runs after each. Between runs the live blocks must come back to
// where they were: a failing run leaves nothing behind.
inline void ForEachAllocationFailure(const std::function<void()> &op,
                                     const std::function<void(long failing)> &check)
{
    long total = CountAllocations(op);
    ASSERT_GT(total, 0) << "the operation allocates nothing";
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << total << " fails");
        long live = PlatMemLiveBlocks();
        PlatMemFailAt(n);
        op();
        PlatMemFailAt(0);
        check(n);
        EXPECT_EQ(PlatMemLiveBlocks(), live);
    }
}

// Fails the test when the live blocks at destruction differ from those at
// construction.
class LeakGuard {
public:
    LeakGuard() : m_live(PlatMemLiveBlocks()) {}
    ~LeakGuard() { EXPECT_EQ(PlatMemLiveBlocks(), m_live) << "blocks leaked or freed twice"; }
    LeakGuard(const LeakGuard &) = delete;
    LeakGuard &operator=(const LeakGuard &) = delete;

private:
    long m_live;
};

#endif
