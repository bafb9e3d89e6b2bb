#include "editor/stitch/work_pool.h"

#include <atomic>
#include <new>
#include <thread>
#include <vector>

namespace {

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

void RunPoolBlocks(void *user, int32_t count, void (*job)(void *context, int32_t index),
                   void *context);

}  // namespace

struct WorkPool {
    // Handed over without a lock: a helper that wakes to a new generation
    // counts itself busy before it looks at pJob, and the caller clears pJob
    // before it waits for no helper to be busy, so a job is never read after
    // its run returned. Every helper wakes in one broadcast and none waits on
    // another's turn at a lock.
    std::atomic<SharedJob *> pJob{nullptr};     // the work being shared, or null
    std::atomic<uint32_t> nGeneration{0};       // counts the jobs handed out
    std::atomic<int32_t> nBusy{0};              // helpers that may be on pJob
    std::atomic<bool> bQuit{false};
    int32_t nThreads = 0;                       // the threads it was asked for
    std::vector<std::thread> threads;
};

namespace {

// Pauses a helper polls for the next job before it sleeps (some tens of
// microseconds): a build hands out its loops that close together, and waking
// a sleeping thread costs more than that. Longer would take the cores from
// the machine's other work while the caller does its own.
constexpr int32_t kSpinsBeforeSleep = 1000;

void WaitForJobAfter(WorkPool *pool, uint32_t seen)
{
    for (int32_t spin = 0; spin < kSpinsBeforeSleep; ++spin) {
        if (pool->nGeneration.load(std::memory_order_relaxed) != seen)
            return;
        __builtin_ia32_pause();
    }
    pool->nGeneration.wait(seen);
}

void Serve(WorkPool *pool)
{
    uint32_t seen = 0;
    for (;;) {
        WaitForJobAfter(pool, seen);
        seen = pool->nGeneration.load();
        if (pool->bQuit.load())
            return;
        pool->nBusy.fetch_add(1);
        SharedJob *job = pool->pJob.load();
        if (job != nullptr)   // null when the job was over before this thread woke
            TakeIndexes(job);
        if (pool->nBusy.fetch_sub(1) == 1)
            pool->nBusy.notify_all();
    }
}

// The pool last released, kept for the next loop that asks for as many
// threads: an AutoStitch pass runs a search and a build after every seam,
// and starting and ending the threads each time costs more than their
// idle wait. Taken and put back whole, so two loops never share a pool.
std::atomic<WorkPool *> g_parked{nullptr};

void Broadcast(WorkPool *pool)
{
    pool->nGeneration.fetch_add(1);
    pool->nGeneration.notify_all();
}

void EndPool(WorkPool *pool)
{
    if (pool == nullptr)
        return;
    pool->bQuit.store(true);
    Broadcast(pool);
    for (std::thread &t : pool->threads)
        t.join();
    delete pool;
}

}  // namespace

int32_t MachineThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int32_t>(cores) : 1;
}

WorkPool *NewWorkPool(int32_t threads)
{
    if (threads < 2)
        return nullptr;
    WorkPool *parked = g_parked.exchange(nullptr);
    if (parked != nullptr && parked->nThreads == threads)
        return parked;
    EndPool(parked);
    // Not from the counted allocator: a pool that cannot be made costs speed,
    // never a result, so an operation's injected allocation failures must
    // land on its own buffers, whatever the number of threads.
    auto *pool = new (std::nothrow) WorkPool;
    if (pool == nullptr)
        return nullptr;
    pool->nThreads = threads;
    try {
        pool->threads.reserve(static_cast<size_t>(threads - 1));
        for (int32_t i = 1; i < threads; ++i)
            pool->threads.emplace_back(Serve, pool);
    } catch (const std::exception &) {
        // Fewer helpers (down to none) give the same result.
    }
    return pool;
}

void FreeWorkPool(WorkPool *pool)
{
    if (pool != nullptr)
        EndPool(g_parked.exchange(pool));
}

void RunOnPool(WorkPool *pool, int32_t count, void (*job)(void *context, int32_t index),
               void *context)
{
    SharedJob shared;
    shared.pfnJob = job;
    shared.pContext = context;
    shared.nCount = count;
    bool helped = pool != nullptr && !pool->threads.empty() && count > 1;
    if (helped) {
        pool->pJob.store(&shared);
        Broadcast(pool);
    }
    TakeIndexes(&shared);
    if (helped) {
        pool->pJob.store(nullptr);
        for (int32_t busy = pool->nBusy.load(); busy != 0; busy = pool->nBusy.load())
            pool->nBusy.wait(busy);
    }
}

namespace {

void RunPoolBlocks(void *user, int32_t count, void (*job)(void *context, int32_t index),
                   void *context)
{
    RunOnPool(static_cast<WorkPool *>(user), count, job, context);
}

}  // namespace

BlockRunner PoolRunner(WorkPool *pool)
{
    return BlockRunner{RunPoolBlocks, pool};
}
