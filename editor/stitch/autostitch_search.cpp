#include "editor/stitch/autostitch_search.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

// Candidates per block: as many as the sums take at once
// (ComputeCandidateSums), still few enough that a stop request is seen soon.
constexpr int32_t kBlock = 32;

// Columns per block of a strip.
constexpr int32_t kStripBlock = 8;

// One run of the threads: the blocks of the strips first, then those of the
// candidates; block b of either belongs to the first strip or offset whose
// blocks reach past it. A candidate block whose pattern is still being
// sampled waits for it: every strip block was handed out before it, to a
// thread that is working on it.
struct RoundJob {
    const StripJob *pStrips = nullptr;
    int32_t nStrips = 0;
    int32_t nStripBlocks = 0;
    std::atomic<int32_t> aPending[kRoundOffsets]{};   // strip i's blocks not yet sampled
    std::atomic<int32_t> aSampled[kRoundOffsets]{};   // 1 once strip i and its sums are made
    const PlanarStrip *pBuffer = nullptr;
    const OffsetCandidates *pOffsets = nullptr;
    double fFloor = 0;
    int32_t *pStop = nullptr;
    std::atomic<bool> bStopped{false};
};

int32_t BlocksOf(const StripJob &strip)
{
    return (strip.pPlanar->nCols + kStripBlock - 1) / kStripBlock;
}

int32_t BlocksOf(const OffsetCandidates &offset)
{
    return (offset.nCount + kBlock - 1) / kBlock;
}

void StripBlock(RoundJob *job, int32_t block)
{
    int32_t i = 0;
    while (block >= BlocksOf(job->pStrips[i])) {
        block -= BlocksOf(job->pStrips[i]);
        ++i;
    }
    const StripJob &strip = job->pStrips[i];
    int32_t from = block * kStripBlock;
    SampleColumns(strip, from, std::min(strip.pPlanar->nCols, from + kStripBlock));
    if (job->aPending[i].fetch_sub(1) != 1)
        return;
    SumPlanarStrip(strip.pPlanar);
    job->aSampled[i].store(1);
    job->aSampled[i].notify_all();
}

void CandidateBlock(RoundJob *job, int32_t block)
{
    if (job->bStopped.load(std::memory_order_relaxed))
        return;
    if (std::atomic_ref<int32_t>(*job->pStop).load(std::memory_order_relaxed) != 0) {
        job->bStopped.store(true);
        return;
    }
    int32_t i = 0;
    while (block >= BlocksOf(job->pOffsets[i])) {
        block -= BlocksOf(job->pOffsets[i]);
        ++i;
    }
    if (i < job->nStrips)
        job->aSampled[i].wait(0);
    const OffsetCandidates &offset = job->pOffsets[i];
    int32_t from = block * kBlock;
    int32_t n = std::min(kBlock, offset.nCount - from);
    int32_t skippable = from + n < offset.nCount ? n : n - 1;
    ComputeCandidateSums(*offset.pPattern, *job->pBuffer, offset.nFirst + from, n, job->fFloor,
                         skippable, offset.pOut + from);
}

void RoundBlock(void *context, int32_t block)
{
    auto *job = static_cast<RoundJob *>(context);
    if (block < job->nStripBlocks)
        StripBlock(job, block);
    else
        CandidateBlock(job, block - job->nStripBlocks);
}

// Runs the strips of strips[0 .. nStrips) and the candidates of
// offsets[0 .. nOffsets); false when a stop request was found.
bool RunRound(WorkPool *pool, const StripJob *strips, int32_t nStrips, const PlanarStrip *buffer,
              const OffsetCandidates *offsets, int32_t nOffsets, double floor,
              int32_t *stopFlag)
{
    RoundJob job;
    job.pStrips = strips;
    job.nStrips = nStrips;
    for (int32_t i = 0; i < nStrips; ++i) {
        job.aPending[i].store(BlocksOf(strips[i]));
        job.nStripBlocks += BlocksOf(strips[i]);
    }
    job.pBuffer = buffer;
    job.pOffsets = offsets;
    job.fFloor = floor;
    job.pStop = stopFlag;
    int32_t blocks = job.nStripBlocks;
    for (int32_t i = 0; i < nOffsets; ++i)
        blocks += BlocksOf(offsets[i]);
    RunOnPool(pool, blocks, RoundBlock, &job);
    return !job.bStopped.load();
}

}  // namespace

void SampleOnPool(WorkPool *pool, const StripJob *strips, int32_t n)
{
    RunRound(pool, strips, n, nullptr, nullptr, 0, 0, nullptr);
}

bool SearchCandidates(WorkPool *pool, const PlanarStrip &buffer,
                      const OffsetCandidates *offsets, int32_t n, double floor,
                      int32_t *stopFlag)
{
    return RunRound(pool, nullptr, 0, &buffer, offsets, n, floor, stopFlag);
}

bool SearchRound(WorkPool *pool, const PlanarStrip &buffer, const StripJob *patterns,
                 const OffsetCandidates *offsets, int32_t n, double floor, int32_t *stopFlag)
{
    return RunRound(pool, patterns, n, &buffer, offsets, n, floor, stopFlag);
}
