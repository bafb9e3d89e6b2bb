#include "editor/stitch/autostitch_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/memory.h"

namespace {

// Candidates per block: small enough that a stop request is seen soon.
constexpr int32_t kBlock = 8;

// Work shared by the threads: job(context, i) for every i below nCount.
struct SharedJob {
    void (*pfnJob)(void *context, int32_t index);
    void *pContext;
    int32_t nCount;
    std::atomic<int32_t> nNext{0};
};

void TakeIndexes(SharedJob *job)
{
    for (int32_t i = job->nNext.fetch_add(1); i < job->nCount; i = job->nNext.fetch_add(1))
        job->pfnJob(job->pContext, i);
}

// The candidates of several offsets, in blocks: block b belongs to the
// first offset whose blocks reach past it.
struct CandidateJob {
    const PlanarStrip *pBuffer;
    const OffsetCandidates *pOffsets;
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
    ComputeCandidateSums(*offset->pPattern, *job->pBuffer, offset->nFirst + from, n,
                         offset->pOut + from);
}

}  // namespace

struct SearchPool {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    SharedJob *pJob = nullptr;      // the work being shared, or null
    uint64_t nGeneration = 0;       // counts the jobs handed out
    int32_t nBusy = 0;              // helpers working on pJob
    bool bQuit = false;
    std::vector<std::thread> threads;
};

namespace {

void Serve(SearchPool *pool)
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        pool->wake.wait(lock, [&] { return pool->bQuit || pool->nGeneration != seen; });
        if (pool->bQuit)
            return;
        seen = pool->nGeneration;
        SharedJob *job = pool->pJob;
        if (job == nullptr)
            continue;   // the job was over before this thread woke
        ++pool->nBusy;
        lock.unlock();
        TakeIndexes(job);
        lock.lock();
        if (--pool->nBusy == 0)
            pool->idle.notify_all();
    }
}

}  // namespace

SearchPool *NewSearchPool(int32_t threads)
{
    if (threads < 2)
        return nullptr;
    void *block = PlatMalloc(sizeof(SearchPool));
    if (block == nullptr)
        return nullptr;
    auto *pool = new (block) SearchPool;
    try {
        pool->threads.reserve(static_cast<size_t>(threads - 1));
        for (int32_t i = 1; i < threads; ++i)
            pool->threads.emplace_back(Serve, pool);
    } catch (const std::exception &) {
        // Fewer helpers (down to none) give the same sums.
    }
    return pool;
}

void FreeSearchPool(SearchPool *pool)
{
    if (pool == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(pool->mutex);
        pool->bQuit = true;
    }
    pool->wake.notify_all();
    for (std::thread &t : pool->threads)
        t.join();
    pool->~SearchPool();
    PlatFree(pool);
}

void RunOnPool(SearchPool *pool, int32_t count, void (*job)(void *context, int32_t index),
               void *context)
{
    SharedJob shared;
    shared.pfnJob = job;
    shared.pContext = context;
    shared.nCount = count;
    bool helped = pool != nullptr && !pool->threads.empty() && count > 1;
    if (helped) {
        {
            std::lock_guard<std::mutex> guard(pool->mutex);
            pool->pJob = &shared;
            ++pool->nGeneration;
        }
        pool->wake.notify_all();
    }
    TakeIndexes(&shared);
    if (helped) {
        std::unique_lock<std::mutex> lock(pool->mutex);
        pool->pJob = nullptr;
        pool->idle.wait(lock, [&] { return pool->nBusy == 0; });
    }
}

bool SearchCandidates(SearchPool *pool, const PlanarStrip &buffer,
                      const OffsetCandidates *offsets, int32_t n, int32_t *stopFlag)
{
    CandidateJob job;
    job.pBuffer = &buffer;
    job.pOffsets = offsets;
    job.pStop = stopFlag;
    int32_t blocks = 0;
    for (int32_t i = 0; i < n; ++i)
        blocks += BlocksOf(offsets[i]);
    RunOnPool(pool, blocks, CandidateBlock, &job);
    return !job.bStopped.load();
}
