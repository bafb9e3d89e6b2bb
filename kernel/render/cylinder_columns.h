/*
 * The column walk as the general, 8-bit and depth paths draw it: for each
 * pair of output columns, the rows above the cylinder's top edge (top cap
 * or black), the sampled rows (nearest entry of the pair's source columns)
 * and the rows below its bottom edge (bottom cap or black). Output rows are
 * written from the top of the picture down, the top row being the last
 * raster row. The middle column of an odd width, in the last pair twice,
 * is written once, by the right half, so that a blend averages it once.
 * Pairs are independent of each other and drawn in bands on the render
 * threads.
 */
#ifndef KERNEL_RENDER_CYLINDER_COLUMNS_H
#define KERNEL_RENDER_CYLINDER_COLUMNS_H

#include <cstdint>

#include "kernel/render/cap_lookup.h"
#include "kernel/render/column_walk.h"
#include "kernel/render/render_bands.h"
#include "kernel/render/render_output.h"

// Where a path writes: the first byte of the top output row, and the bytes
// from one raster row to the next.
struct OutputPlane {
    uint8_t *pTopRow;
    int64_t nStride;
};

inline OutputPlane OutputPlaneOf(uint8_t *pixels, int64_t stride, int32_t height)
{
    return OutputPlane{pixels + stride * (height - 1), stride};
}

template <typename Pixel>
struct PlainStore {
    void operator()(uint8_t *at, Pixel value) const { std::memcpy(at, &value, sizeof value); }
};

// Averages with the pixel already there: the blend with the previous frame.
struct BlendStore {
    void operator()(uint8_t *at, uint32_t value) const
    {
        StorePixel(at, AverageBytes(LoadPixel(at), value));
    }
};

namespace column_detail {

template <typename Sampler, typename Store>
void WriteBeyondEdge(const CapFrame &cap, CapSide side, const ColumnPair &pair,
                     const Sampler &sampler, const Store &store, double rowStart,
                     double rowStep, uint8_t *left, uint8_t *right, int64_t stride,
                     int32_t from, int32_t to)
{
    using Pixel = typename Sampler::Pixel;
    left -= stride * from;
    right -= stride * from;
    if (cap.pImage == nullptr) {
        for (int32_t r = from; r < to; ++r, left -= stride, right -= stride) {
            if (pair.nLeft != pair.nRight)
                store(left, Pixel{0});
            store(right, Pixel{0});
        }
        return;
    }
    CapColumn capLeft = CapColumnOf(cap, pair.fRayLeft);
    CapColumn capRight = CapColumnOf(cap, pair.fRayRight);
    const bool both = pair.nLeft != pair.nRight;
    for (int32_t r = from; r < to; ++r, left -= stride, right -= stride) {
        double k = rowStart + r * rowStep;
        if (both)
            store(left, sampler.Cap(side, CapIndexAt(cap, capLeft, pair.fCos, k)));
        store(right, sampler.Cap(side, CapIndexAt(cap, capRight, pair.fCos, k)));
    }
}

} // namespace column_detail

namespace column_detail {

// Column pairs [from, to) of the frame.
template <typename Sampler, typename Store>
void DrawColumnPairs(const CylinderFrame &frame, const CapFrame (&caps)[2],
                     const Sampler &sampler, OutputPlane plane, const Store &store,
                     int32_t from, int32_t to)
{
    using Pixel = typename Sampler::Pixel;
    const double rowStart = CapRowStart(frame);
    const double rowStep = CapRowStep(frame);
    const int64_t stride = plane.nStride;
    for (int32_t k = from; k < to; ++k) {
        ColumnPair pair;
        WalkColumnPair(frame, k, &pair);
        uint8_t *left = plane.pTopRow + static_cast<int64_t>(pair.nLeft) * sizeof(Pixel);
        uint8_t *right = plane.pTopRow + static_cast<int64_t>(pair.nRight) * sizeof(Pixel);
        WriteBeyondEdge(caps[0], CapSide::kTop, pair, sampler, store, rowStart, rowStep, left,
                        right, stride, 0, pair.nRowsAbove);
        int64_t pos = pair.nFirstPos;
        uint8_t *atLeft = left - stride * pair.nRowsAbove;
        uint8_t *atRight = right - stride * pair.nRowsAbove;
        const bool both = pair.nLeft != pair.nRight;
        for (int32_t r = pair.nRowsAbove; r < pair.nRowsEnd; ++r) {
            auto entry = static_cast<int32_t>(pos >> 16);
            if (both)
                store(atLeft, sampler.Raster(pair.nSourceLeft, entry));
            store(atRight, sampler.Raster(pair.nSourceRight, entry));
            pos += pair.nStep;
            atLeft -= stride;
            atRight -= stride;
        }
        WriteBeyondEdge(caps[1], CapSide::kBottom, pair, sampler, store, rowStart, rowStep,
                        left, right, stride, pair.nRowsEnd, frame.nOutHeight);
    }
}

} // namespace column_detail

// Every column pair of the frame, in bands on the render threads: each
// pair writes its own two columns only.
template <typename Sampler, typename Store>
void RenderColumnPairs(const CylinderFrame &frame, const CapFrame (&caps)[2],
                       const Sampler &sampler, OutputPlane plane, const Store &store)
{
    using Pixel = typename Sampler::Pixel;
    // Columns are written a pixel per row: bands at least 256 bytes wide on
    // each side, so that neighbouring bands share few of the output's cache
    // lines (a line written by two threads at once goes back and forth).
    constexpr int32_t kBandBytes = 256;
    DrawInBands(ColumnPairCount(frame), kBandBytes / static_cast<int32_t>(sizeof(Pixel)),
                static_cast<int64_t>(frame.nOutWidth) * frame.nOutHeight,
                [&](int32_t from, int32_t to) {
                    column_detail::DrawColumnPairs(frame, caps, sampler, plane, store, from,
                                                   to);
                });
}

#endif
