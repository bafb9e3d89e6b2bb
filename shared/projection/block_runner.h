/*
 * How a loop of independent blocks is shared among threads by code that has
 * none of its own: the kernel runs the blocks in order on its one thread,
 * the editor hands them to its work pool. A block writes nothing that
 * another reads, so the result never depends on who ran which block.
 */
#ifndef SHARED_PROJECTION_BLOCK_RUNNER_H
#define SHARED_PROJECTION_BLOCK_RUNNER_H

#include <cstdint>

// Runs job(context, i) for every i of 0 .. count - 1, each once, in any
// order, all done on return.
struct BlockRunner {
    void (*pfnRun)(void *user, int32_t count, void (*job)(void *context, int32_t index),
                   void *context);
    void *pUser;
};

// The blocks on runner, or in order on this thread when runner is null.
inline void RunBlocks(const BlockRunner *runner, int32_t count,
                      void (*job)(void *context, int32_t index), void *context)
{
    if (runner != nullptr && runner->pfnRun != nullptr && count > 1) {
        runner->pfnRun(runner->pUser, count, job, context);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        job(context, i);
}

#endif
