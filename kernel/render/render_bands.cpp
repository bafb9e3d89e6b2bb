#include "kernel/render/render_bands.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

namespace {

// A band of a few tens of microseconds on the slowest path: enough to
// repay waking a thread for it.
constexpr int64_t kDefaultBandPixels = 16384;
// Bands per thread, so that a thread the shared machine holds up leaves
// its share to the others instead of delaying the whole render.
constexpr int32_t kBandsPerThread = 4;

int32_t g_threads = 0;     // set by SetRenderThreads; 0: g_machineThreads
int32_t g_machineThreads = 0; // the machine's count, settled when first asked for
int64_t g_bandPixels = kDefaultBandPixels;

// One render's bands, on the calling thread's stack while it runs.
struct BandJob {
    BandDraw draw;
    const void *context;
    int32_t nCount;
    int32_t nGrain;
    int32_t nUnits;   // ceil(count / grain)
    int32_t nBands;
    int32_t nHelpers; // workers 0 to nHelpers - 1 take part
    std::atomic<int32_t> next{0};
};

void DrawBandsOf(BandJob *job)
{
    for (;;) {
        const int32_t band = job->next.fetch_add(1, std::memory_order_relaxed);
        if (band >= job->nBands)
            return;
        const int64_t units = job->nUnits;
        const auto from = static_cast<int32_t>(units * band / job->nBands * job->nGrain);
        const auto to = static_cast<int32_t>(
            std::min<int64_t>(units * (band + 1) / job->nBands * job->nGrain, job->nCount));
        job->draw(job->context, from, to);
    }
}

// The waiting workers. Everything but the thread list is guarded by mutex.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;     // a job was posted, or the pool stops
    std::condition_variable finished; // the last worker left the job
    std::thread aWorker[kMaxRenderThreads - 1];
    int32_t nWorkers = 0;
    BandJob *pJob = nullptr;
    uint64_t nGeneration = 0; // counts the jobs posted
    int32_t nBusy = 0;        // workers inside pJob
    bool bStopping = false;
    pid_t nOwner = 0; // the process whose threads these are
};

Pool *g_pool = nullptr;
bool g_stopped = false;

void WorkerLoop(Pool *pool, int32_t index)
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        pool->wake.wait(lock, [&] { return pool->bStopping || pool->nGeneration != seen; });
        if (pool->bStopping)
            return;
        seen = pool->nGeneration;
        BandJob *job = pool->pJob;
        if (job == nullptr || index >= job->nHelpers)
            continue;
        ++pool->nBusy;
        lock.unlock();
        DrawBandsOf(job);
        lock.lock();
        if (--pool->nBusy == 0)
            pool->finished.notify_one();
    }
}

int32_t MachineThreads()
{
    if (g_machineThreads == 0) {
        int32_t threads = static_cast<int32_t>(std::thread::hardware_concurrency());
        if (const char *given = std::getenv("ORB_RENDER_THREADS")) {
            char *end = nullptr;
            long value = std::strtol(given, &end, 10);
            if (end != given && *end == '\0' && value > 0)
                threads = static_cast<int32_t>(std::min<long>(value, kMaxRenderThreads));
        }
        g_machineThreads = std::clamp(threads, 1, kMaxRenderThreads);
    }
    return g_machineThreads;
}

// The pool with at least `workers` workers where they can be started; null
// in a process forked from the one that started it, or after exit began.
Pool *PoolWith(int32_t workers)
{
    if (g_stopped)
        return nullptr;
    if (g_pool == nullptr) {
        g_pool = new (std::nothrow) Pool;
        if (g_pool == nullptr)
            return nullptr;
        g_pool->nOwner = getpid();
    }
    Pool *pool = g_pool;
    if (pool->nOwner != getpid())
        return nullptr;
    while (pool->nWorkers < workers) {
        try {
            pool->aWorker[pool->nWorkers] = std::thread(WorkerLoop, pool, pool->nWorkers);
        } catch (...) {
            break; // fewer threads, the same bands
        }
        ++pool->nWorkers;
    }
    return pool;
}

// Stops and joins the workers when the process exits. In a forked child
// the threads are not its own: the pool is left as it is.
struct PoolStopper {
    ~PoolStopper()
    {
        g_stopped = true;
        Pool *pool = g_pool;
        if (pool == nullptr || pool->nOwner != getpid())
            return;
        {
            std::lock_guard<std::mutex> lock(pool->mutex);
            pool->bStopping = true;
        }
        pool->wake.notify_all();
        for (int32_t i = 0; i < pool->nWorkers; ++i)
            pool->aWorker[i].join();
        g_pool = nullptr;
        delete pool;
    }
} g_stopper;

void RunJob(Pool *pool, BandJob *job)
{
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        job->nHelpers = std::min(job->nHelpers, pool->nWorkers);
        pool->pJob = job;
        ++pool->nGeneration;
    }
    pool->wake.notify_all();
    DrawBandsOf(job);
    std::unique_lock<std::mutex> lock(pool->mutex);
    // Every band is taken; those still being drawn are the busy workers'.
    pool->finished.wait(lock, [&] { return pool->nBusy == 0; });
    pool->pJob = nullptr;
}

} // namespace

void DrawBands(int32_t count, int32_t grain, int64_t pixels, BandDraw draw, const void *context)
{
    if (count <= 0)
        return;
    grain = std::max(grain, 1);
    const int32_t units = count / grain + (count % grain != 0 ? 1 : 0);
    const int32_t threads = RenderThreads();
    int64_t bands = std::min<int64_t>(int64_t{threads} * kBandsPerThread, units);
    bands = threads == 1 ? 1 : std::min(bands, pixels / g_bandPixels);
    Pool *pool = bands > 1 ? PoolWith(threads - 1) : nullptr;
    if (pool == nullptr || pool->nWorkers == 0) {
        draw(context, 0, count);
        return;
    }
    BandJob job{draw, context, count, grain, units, static_cast<int32_t>(bands),
                std::min<int32_t>(threads, static_cast<int32_t>(bands)) - 1};
    RunJob(pool, &job);
}

void SetRenderThreads(int32_t threads)
{
    g_threads = std::clamp(threads, 0, kMaxRenderThreads);
}

int32_t RenderThreads()
{
    return g_threads > 0 ? g_threads : MachineThreads();
}

void SetRenderBandPixels(int64_t pixels)
{
    g_bandPixels = pixels > 0 ? pixels : kDefaultBandPixels;
}
