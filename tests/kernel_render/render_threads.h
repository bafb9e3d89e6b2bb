// The render threads as the renderer tests set them: a thread count fixed
// for the life of a scope, with bands as small as the renderers cut them,
// so that even small outputs are split among the threads.
#ifndef TESTS_KERNEL_RENDER_RENDER_THREADS_H
#define TESTS_KERNEL_RENDER_RENDER_THREADS_H

#include <cstdint>

#include "kernel/render/render_bands.h"

// One thread, counts that split the work unevenly, and more threads than
// bands in most outputs here.
constexpr int32_t kThreadCounts[] = {1, 2, 3, 7, 16};

class RenderThreadsScope {
public:
    explicit RenderThreadsScope(int32_t threads)
    {
        SetRenderThreads(threads);
        SetRenderBandPixels(1);
    }
    ~RenderThreadsScope()
    {
        SetRenderThreads(0);
        SetRenderBandPixels(0);
    }
    RenderThreadsScope(const RenderThreadsScope &) = delete;
    RenderThreadsScope &operator=(const RenderThreadsScope &) = delete;
};

#endif
