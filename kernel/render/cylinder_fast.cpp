// The fast path: four-byte raster into a four-byte output with nothing but
// the nearest-sample copy, two columns per step of the inner loop.

#include <algorithm>

#include "kernel/render/column_walk.h"
#include "kernel/render/cylinder_paths.h"

namespace {

constexpr int32_t kSite = 7400;

bool FastPathApplies(const SvrPanoramaInfo *pano, const SvrImageInfo *out, int flags)
{
    auto hasPixels = [](const SvrImageInfo *image) {
        return image != nullptr && image->pBits != nullptr;
    };
    return out != nullptr && out->nBytesPerPixel == 4 && pano->pColor != nullptr &&
           pano->pColor->nBytesPerPixel == 4 && !hasPixels(pano->pTop) &&
           !hasPixels(pano->pBottom) && (flags & (SVR_RENDER_BLEND | SVR_RENDER_STEREO)) == 0;
}

void WriteBlack(uint8_t *left, uint8_t *right, int64_t stride, int32_t rows)
{
    for (int32_t r = 0; r < rows; ++r, left -= stride, right -= stride) {
        StorePixel(left, 0);
        StorePixel(right, 0);
    }
}

// Rows of one pair of columns sharing their 16.16 walk down the source.
void CopySampledRows(const uint8_t *sourceLeft, const uint8_t *sourceRight, int64_t pos,
                     int64_t step, uint8_t *left, uint8_t *right, int64_t stride, int32_t rows)
{
    int32_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        int64_t e0 = (pos >> 16) * 4;
        int64_t e1 = ((pos + step) >> 16) * 4;
        int64_t e2 = ((pos + 2 * step) >> 16) * 4;
        int64_t e3 = ((pos + 3 * step) >> 16) * 4;
        StorePixel(left, LoadPixel(sourceLeft + e0));
        StorePixel(right, LoadPixel(sourceRight + e0));
        StorePixel(left - stride, LoadPixel(sourceLeft + e1));
        StorePixel(right - stride, LoadPixel(sourceRight + e1));
        StorePixel(left - 2 * stride, LoadPixel(sourceLeft + e2));
        StorePixel(right - 2 * stride, LoadPixel(sourceRight + e2));
        StorePixel(left - 3 * stride, LoadPixel(sourceLeft + e3));
        StorePixel(right - 3 * stride, LoadPixel(sourceRight + e3));
        pos += 4 * step;
        left -= 4 * stride;
        right -= 4 * stride;
    }
    for (; r < rows; ++r, pos += step, left -= stride, right -= stride) {
        int64_t e = (pos >> 16) * 4;
        StorePixel(left, LoadPixel(sourceLeft + e));
        StorePixel(right, LoadPixel(sourceRight + e));
    }
}

// The rows [from, to) of one pair: black above the top edge, sampled, then
// black below the bottom edge.
void WritePairRows(const SvrImageInfo *color, const ColumnPair &pair, uint8_t *top,
                   int64_t stride, int32_t from, int32_t to)
{
    uint8_t *left = top + static_cast<int64_t>(pair.nLeft) * 4 - stride * from;
    uint8_t *right = top + static_cast<int64_t>(pair.nRight) * 4 - stride * from;
    int32_t above = std::clamp(pair.nRowsAbove, from, to);
    int32_t end = std::clamp(pair.nRowsEnd, above, to);
    WriteBlack(left, right, stride, above - from);
    left -= stride * (above - from);
    right -= stride * (above - from);
    int64_t pos = pair.nFirstPos + (above - pair.nRowsAbove) * pair.nStep;
    CopySampledRows(color->pBits + pair.nSourceLeft * static_cast<int64_t>(color->nStride),
                    color->pBits + pair.nSourceRight * static_cast<int64_t>(color->nStride),
                    pos, pair.nStep, left, right, stride, end - above);
    left -= stride * (end - above);
    right -= stride * (end - above);
    WriteBlack(left, right, stride, to - end);
}

} // namespace

int RenderCylinderFast(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out, int flags,
                       CylinderFrame *frame)
{
    if (!FastPathApplies(pano, out, flags))
        return svr_status_code(kSite, SVR_FORMAT);
    OutputClaim claim;
    int status =
        BeginCylinderRender(pano, view, out, flags, CylinderPath::kFast, frame, &claim);
    if (status != SVR_OK)
        return status;

    const SvrImageInfo *color = pano->pColor;
    const int64_t stride = out->nStride;
    const int32_t height = out->nHeight;
    uint8_t *top = out->pBits + stride * (height - 1);
    // Output rows lie a stride apart: the walk goes down a block of pairs a
    // strip of rows at a time, so that each block fills whole cache lines
    // of its strip on both sides before moving down.
    constexpr int32_t kBlockPairs = 32;
    constexpr int32_t kStripRows = 64;
    const int32_t pairs = ColumnPairCount(*frame);
    ColumnPair block[kBlockPairs];
    for (int32_t k0 = 0; k0 < pairs; k0 += kBlockPairs) {
        int32_t count = std::min(kBlockPairs, pairs - k0);
        for (int32_t j = 0; j < count; ++j)
            WalkColumnPair(*frame, k0 + j, &block[j]);
        for (int32_t r0 = 0; r0 < height; r0 += kStripRows) {
            int32_t r1 = std::min(r0 + kStripRows, height);
            for (int32_t j = 0; j < count; ++j)
                WritePairRows(color, block[j], top, stride, r0, r1);
        }
    }
    out->bDisplayStale = 1;
    return SVR_OK;
}
