#include "editor/stitch/autostitch_search.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

// Candidates per block: as many as the sums take at once
// (ComputeCandidateSums), still few enough that a stop request is seen soon.
constexpr int32_t kBlock = 32;

// The candidates of several offsets, in blocks: block b belongs to the
// first offset whose blocks reach past it.
struct CandidateJob {
    const PlanarStrip *pBuffer;
    const OffsetCandidates *pOffsets;
    double fFloor;
    int32_t *pStop;
    std::atomic<bool> bStopped{false};
};

int32_t BlocksOf(const OffsetCandidates &offset)
{
    return (offset.nCount + kBlock - 1) / kBlock;
}

void CandidateBlock(void *context, int32_t block)
{
    auto *job = static_cast<CandidateJob *>(context);
    if (job->bStopped.load(std::memory_order_relaxed))
        return;
    if (std::atomic_ref<int32_t>(*job->pStop).load(std::memory_order_relaxed) != 0) {
        job->bStopped.store(true);
        return;
    }
    const OffsetCandidates *offset = job->pOffsets;
    while (block >= BlocksOf(*offset)) {
        block -= BlocksOf(*offset);
        ++offset;
    }
    int32_t from = block * kBlock;
    int32_t n = std::min(kBlock, offset->nCount - from);
    int32_t skippable = from + n < offset->nCount ? n : n - 1;
    ComputeCandidateSums(*offset->pPattern, *job->pBuffer, offset->nFirst + from, n,
                         job->fFloor, skippable, offset->pOut + from);
}

}  // namespace

bool SearchCandidates(WorkPool *pool, const PlanarStrip &buffer,
                      const OffsetCandidates *offsets, int32_t n, double floor,
                      int32_t *stopFlag)
{
    CandidateJob job;
    job.pBuffer = &buffer;
    job.pOffsets = offsets;
    job.fFloor = floor;
    job.pStop = stopFlag;
    int32_t blocks = 0;
    for (int32_t i = 0; i < n; ++i)
        blocks += BlocksOf(offsets[i]);
    RunOnPool(pool, blocks, CandidateBlock, &job);
    return !job.bStopped.load();
}
