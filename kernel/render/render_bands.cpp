#include "kernel/render/render_bands.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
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

// How long an idle thread keeps looking for the next render before it
// sleeps, and the caller for the last band before it does: long enough
// that renders in a loop find their threads awake, short enough that a
// preview's threads sleep between frames.
constexpr std::chrono::microseconds kSpinTime{100};

// Spins until ready() holds or the spin time is over; returns ready().
template <typename Ready>
bool SpinUntil(const Ready &ready)
{
    const auto end = std::chrono::steady_clock::now() + kSpinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
            __builtin_ia32_pause();
        }
        if (std::chrono::steady_clock::now() >= end)
            return ready();
    }
}

// One render's bands. The job lives in the pool, so that a thread that
// comes late to it finds the bands all taken rather than a stale record;
// draw and context are the caller's and are used only for bands taken.
struct BandJob {
    BandDraw draw = nullptr;
    const void *context = nullptr;
    int32_t nCount = 0;
    int32_t nGrain = 1;
    int32_t nUnits = 0; // ceil(count / grain)
    int32_t nBands = 0;
    int32_t nHelpers = 0; // workers 0 to nHelpers - 1 take part
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> done{0};
};

// Takes and draws bands until none is left.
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
        if (job->done.fetch_add(1, std::memory_order_acq_rel) + 1 == job->nBands)
            job->done.notify_one();
    }
}

// The workers and the job they serve. The generation is odd while the
// job's record is being written and even while it is open; a worker joins
// an open job by counting itself in active and finding the generation
// unchanged, and the record is not rewritten while any worker is active.
struct Pool {
    std::thread aWorker[kMaxRenderThreads - 1];
    int32_t nWorkers = 0;
    BandJob job;
    std::atomic<uint32_t> generation{0};
    std::atomic<int32_t> active{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> posting{false}; // a render has the job record
    pid_t nOwner = 0; // the process whose threads these are
};

Pool *g_pool = nullptr;
bool g_stopped = false;

// Waits until the generation moves on from seen: spinning a while, then
// asleep. Returns the new generation.
uint32_t AwaitGeneration(Pool *pool, uint32_t seen)
{
    if (!SpinUntil([&] { return pool->generation.load(std::memory_order_acquire) != seen; }))
        pool->generation.wait(seen, std::memory_order_acquire);
    return pool->generation.load(std::memory_order_acquire);
}

// seen: the generation when the worker was started, so that one that
// starts late still joins the job it was started for.
void WorkerLoop(Pool *pool, int32_t index, uint32_t seen)
{
    for (;;) {
        seen = AwaitGeneration(pool, seen);
        if (pool->stopping.load(std::memory_order_acquire))
            return;
        if ((seen & 1) != 0)
            continue; // being written: wait for it to open
        pool->active.fetch_add(1);
        if (pool->generation.load() == seen && index < pool->job.nHelpers)
            DrawBandsOf(&pool->job);
        pool->active.fetch_sub(1, std::memory_order_release);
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
            pool->aWorker[pool->nWorkers] = std::thread(WorkerLoop, pool, pool->nWorkers,
                                                    pool->generation.load());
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
        pool->stopping.store(true);
        pool->generation.fetch_add(2);
        pool->generation.notify_all();
        for (int32_t i = 0; i < pool->nWorkers; ++i)
            pool->aWorker[i].join();
        g_pool = nullptr;
        delete pool;
    }
} g_stopper;

// Posts the bands, draws its share and waits until every band is drawn.
void RunJob(Pool *pool, BandDraw draw, const void *context, int32_t count, int32_t grain,
            int32_t units, int32_t bands, int32_t helpers)
{
    // Closed first, so that no worker joins it from now on; those still in
    // the last job have found its bands taken and leave it at once.
    pool->generation.fetch_add(1);
    while (pool->active.load() != 0)
        __builtin_ia32_pause();
    BandJob &job = pool->job;
    job.draw = draw;
    job.context = context;
    job.nCount = count;
    job.nGrain = grain;
    job.nUnits = units;
    job.nBands = bands;
    job.nHelpers = std::min(helpers, pool->nWorkers);
    job.next.store(0, std::memory_order_relaxed);
    job.done.store(0, std::memory_order_relaxed);
    pool->generation.fetch_add(1); // open
    pool->generation.notify_all();
    DrawBandsOf(&job);
    SpinUntil([&] { return job.done.load(std::memory_order_acquire) == bands; });
    int32_t done = job.done.load(std::memory_order_acquire);
    while (done != bands) {
        job.done.wait(done, std::memory_order_acquire);
        done = job.done.load(std::memory_order_acquire);
    }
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
    // Renders come one at a time; one that came alongside another all the
    // same draws on its own thread rather than disturb the other's job.
    if (pool == nullptr || pool->nWorkers == 0 || pool->posting.exchange(true)) {
        draw(context, 0, count);
        return;
    }
    RunJob(pool, draw, context, count, grain, units, static_cast<int32_t>(bands),
           std::min<int32_t>(threads, static_cast<int32_t>(bands)) - 1);
    pool->posting.store(false, std::memory_order_release);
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
