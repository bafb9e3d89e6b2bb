#include "editor/stitch/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

// How often each index of a run was taken.
struct Tally {
    std::vector<std::atomic<int32_t>> aRuns;
    explicit Tally(int32_t count) : aRuns(static_cast<size_t>(count)) {}
};

void CountIndex(void *context, int32_t index)
{
    static_cast<Tally *>(context)->aRuns[static_cast<size_t>(index)].fetch_add(1);
}

void ExpectEachOnce(const Tally &tally)
{
    for (size_t i = 0; i < tally.aRuns.size(); ++i)
        ASSERT_EQ(tally.aRuns[i].load(), 1) << "index " << i;
}

// Back-to-back runs of every size, so that helpers still waking from one run
// meet the next (or none), and each run's tally is read only after it
// returned: an index run twice, missed, or run after its run returned shows.
TEST(WorkPool, EveryIndexRunsOnceInBackToBackRuns)
{
    for (int32_t threads : {1, 2, 5, 15}) {
        SCOPED_TRACE(threads);
        WorkPool *pool = NewWorkPool(threads);
        for (int32_t round = 0; round < 300; ++round) {
            int32_t count = round % 40;
            Tally tally(count);
            RunOnPool(pool, count, CountIndex, &tally);
            ExpectEachOnce(tally);
        }
        FreeWorkPool(pool);
    }
}

// A freed pool is handed out again to a loop of as many threads, another
// count ends it; both still run every index.
TEST(WorkPool, AKeptPoolServesTheNextLoop)
{
    for (int32_t threads : {4, 4, 3}) {
        SCOPED_TRACE(threads);
        WorkPool *pool = NewWorkPool(threads);
        ASSERT_NE(pool, nullptr);
        Tally tally(100);
        RunOnPool(pool, 100, CountIndex, &tally);
        ExpectEachOnce(tally);
        FreeWorkPool(pool);
    }
}

}  // namespace
