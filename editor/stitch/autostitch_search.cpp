#include "editor/stitch/autostitch_search.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Candidates per block: small enough that a stop request is seen soon.
constexpr int32_t kBlock = 8;

struct SharedSearch {
    const PlanarStrip *pPattern;
    const PlanarStrip *pBuffer;
    int32_t nFirst;
    int32_t nCount;
    int32_t *pStop;
    CandidateSums *pOut;
    std::atomic<int32_t> nNext{0};
    std::atomic<bool> bStopped{false};
};

bool StopSet(int32_t *flag)
{
    return std::atomic_ref<int32_t>(*flag).load(std::memory_order_relaxed) != 0;
}

void TakeBlocks(SharedSearch *shared)
{
    for (;;) {
        if (shared->bStopped.load(std::memory_order_relaxed))
            return;
        if (StopSet(shared->pStop)) {
            shared->bStopped.store(true);
            return;
        }
        int32_t from = shared->nNext.fetch_add(kBlock);
        if (from >= shared->nCount)
            return;
        int32_t n = std::min(kBlock, shared->nCount - from);
        ComputeCandidateSums(*shared->pPattern, *shared->pBuffer, shared->nFirst + from, n,
                             shared->pOut + from);
    }
}

}  // namespace

bool SearchCandidates(const PlanarStrip &pattern, const PlanarStrip &buffer, int32_t first,
                      int32_t count, int32_t threads, int32_t *stopFlag, CandidateSums *out)
{
    SharedSearch shared;
    shared.pPattern = &pattern;
    shared.pBuffer = &buffer;
    shared.nFirst = first;
    shared.nCount = count;
    shared.pStop = stopFlag;
    shared.pOut = out;
    int32_t helpers = std::min(threads, (count + kBlock - 1) / kBlock) - 1;
    std::vector<std::thread> pool;
    try {
        pool.reserve(static_cast<size_t>(std::max(helpers, 0)));
        for (int32_t i = 0; i < helpers; ++i)
            pool.emplace_back(TakeBlocks, &shared);
    } catch (const std::exception &) {
        // Fewer threads (down to the caller's alone) give the same sums.
    }
    TakeBlocks(&shared);
    for (std::thread &t : pool)
        t.join();
    return !shared.bStopped.load();
}
