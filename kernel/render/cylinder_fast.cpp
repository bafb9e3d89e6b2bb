// The fast path: four-byte raster into a four-byte output with nothing but
// the nearest-sample copy, two columns per step of the inner loop.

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
    const int32_t pairs = ColumnPairCount(*frame);
    for (int32_t k = 0; k < pairs; ++k) {
        ColumnPair pair;
        WalkColumnPair(*frame, k, &pair);
        uint8_t *left = top + static_cast<int64_t>(pair.nLeft) * 4;
        uint8_t *right = top + static_cast<int64_t>(pair.nRight) * 4;
        WriteBlack(left, right, stride, pair.nRowsAbove);
        left -= stride * pair.nRowsAbove;
        right -= stride * pair.nRowsAbove;
        int32_t sampled = pair.nRowsEnd - pair.nRowsAbove;
        CopySampledRows(color->pBits + pair.nSourceLeft * static_cast<int64_t>(color->nStride),
                        color->pBits + pair.nSourceRight * static_cast<int64_t>(color->nStride),
                        pair.nFirstPos, pair.nStep, left, right, stride, sampled);
        left -= stride * sampled;
        right -= stride * sampled;
        WriteBlack(left, right, stride, height - pair.nRowsEnd);
    }
    out->bDisplayStale = 1;
    return SVR_OK;
}
