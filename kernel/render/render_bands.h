/*
 * The kernel's render threads: one render's output drawn in bands side by
 * side. A band is a range [from, to) of work items a renderer draws
 * independently of each other (column pairs, output columns or output
 * rows), each exactly as a single thread draws it, so that the output does
 * not depend on how many threads drew it or where the bands fell.
 *
 * Whatever the bands read of kernel-wide state (the blend flags, the
 * stereo table, the triangular numbers, the vector-code choice) is settled
 * before the split and only read inside it. Renders themselves still come
 * one at a time: the threads serve the render in progress.
 *
 * The threads are started on first use, as many as the machine has cores
 * (or as the environment variable ORB_RENDER_THREADS says when the first
 * one starts), wait between renders, and are stopped and joined when the
 * process exits. Outputs of fewer than two bands' worth of pixels are drawn
 * by the calling thread alone.
 */
#ifndef KERNEL_RENDER_RENDER_BANDS_H
#define KERNEL_RENDER_RENDER_BANDS_H

#include <cstdint>

// Draws items [from, to) of one render.
using BandDraw = void (*)(const void *context, int32_t from, int32_t to);

// Draws items [0, count) in bands of whole multiples of grain items (the
// last band takes what is left), on the render threads and the calling
// thread; returns when every band is drawn. pixels is the size of what the
// render writes, which bounds how many bands it is worth.
void DrawBands(int32_t count, int32_t grain, int64_t pixels, BandDraw draw, const void *context);

template <typename Draw>
void DrawInBands(int32_t count, int32_t grain, int64_t pixels, const Draw &draw)
{
    DrawBands(
        count, grain, pixels,
        [](const void *context, int32_t from, int32_t to) {
            (*static_cast<const Draw *>(context))(from, to);
        },
        &draw);
}

// Settings for benchmarks and tests, kept inside the kernel. The thread
// count a render uses (the caller included): 0 goes back to the machine's
// (or ORB_RENDER_THREADS's), anything above kMaxRenderThreads is cut to it.
constexpr int32_t kMaxRenderThreads = 64;
void SetRenderThreads(int32_t threads);
int32_t RenderThreads();

// The fewest pixels worth a band of their own; 0 goes back to the default.
void SetRenderBandPixels(int64_t pixels);

#endif
