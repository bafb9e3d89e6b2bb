/*
 * Threads that share the independent steps of one loop: the seam search's
 * candidates and strips, the build's prepared and projected columns. The
 * caller's thread takes part; a job's steps run in any order, each once,
 * and all are done when the run returns, so a loop whose steps write
 * nothing that another step reads gives the same result on any number of
 * threads.
 */
#ifndef EDITOR_STITCH_WORK_POOL_H
#define EDITOR_STITCH_WORK_POOL_H

#include <cstdint>

#include "shared/projection/block_runner.h"

// Helper threads of a loop.
struct WorkPool;

// The machine's cores (at least 1).
int32_t MachineThreads();

// A pool that, with the caller's thread, works on threads threads; null for
// fewer than two threads, or when none could be made (the caller then works
// alone, with the same result). The pool last freed is handed out again
// when it was made for as many threads.
WorkPool *NewWorkPool(int32_t threads);

// Gives the pool up; accepts null. It is kept, its threads waiting, for the
// next NewWorkPool, and the one kept before it is ended.
void FreeWorkPool(WorkPool *pool);

// Runs job(context, i) for every i of 0 .. count - 1 on the caller's thread
// and the pool's (pool may be null), each i once, in any order.
void RunOnPool(WorkPool *pool, int32_t count, void (*job)(void *context, int32_t index),
               void *context);

// The pool as a runner of the shared projection's loops (pool may be null).
BlockRunner PoolRunner(WorkPool *pool);

#endif
