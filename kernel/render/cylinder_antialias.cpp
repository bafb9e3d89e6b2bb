// The anti-aliased path: each output pixel is the mean of four samples
// from two sub-columns half an output column apart, each sampled twice per
// output row at half the plain step, the second sub-column half a row
// lower.

#include <cmath>

#include "kernel/render/column_walk.h"
#include "kernel/render/cylinder_paths.h"
#include "kernel/render/cylinder_samplers.h"

namespace {

// One sub-column's walk: its source column, its cap directions and its
// 16.16 source position and vertical coordinate.
struct SubColumn {
    int32_t nSource;
    double fCos;
    CapColumn capColumn[2];
    int64_t nPos;
    int64_t nStep;
    int64_t nCoordinate;
};

struct AntialiasContext {
    const CylinderFrame &frame;
    const CapFrame (&caps)[2];
    const ColourSampler &sampler;
    int64_t nCoordinateStep;
};

SubColumn StartSubColumn(const AntialiasContext &context, double t, double lowered)
{
    const CylinderFrame &frame = context.frame;
    double theta = std::atan(t);
    double c = std::cos(theta);
    double ray = frame.fAzimuth + theta;
    double start = lowered - frame.fTopOffset; // vertical coordinate of the first sample
    SubColumn sub;
    sub.nSource = SourceColumnAt(frame.fPixelsPerRadian * ray, frame.nColumns);
    sub.fCos = c;
    for (int side = 0; side < 2; ++side)
        sub.capColumn[side] = CapColumnOf(context.caps[side], ray);
    constexpr int64_t kLimit = int64_t{1} << 52;
    sub.nStep = TruncClamped(frame.fRowStep / 2 * c * kFixedOne, 0, kLimit);
    sub.nPos = TruncClamped((frame.fUp + start * c) * kFixedOne, -kLimit, kLimit);
    sub.nCoordinate = TruncClamped(start * kFixedOne, -kLimit, kLimit);
    return sub;
}

uint32_t TakeSample(const AntialiasContext &context, SubColumn *sub)
{
    int64_t entry = sub->nPos >> 16;
    int64_t coordinate = sub->nCoordinate;
    sub->nPos += sub->nStep;
    sub->nCoordinate += context.nCoordinateStep;
    CapSide side = CapSide::kTop;
    if (entry >= context.frame.nEntries)
        side = CapSide::kBottom;
    else if (entry >= 0)
        return context.sampler.Raster(sub->nSource, static_cast<int32_t>(entry));
    const CapFrame &cap = context.caps[static_cast<int>(side)];
    if (cap.pImage == nullptr)
        return 0;
    return context.sampler.Cap(
        side, CapIndexAt(cap, sub->capColumn[static_cast<int>(side)], sub->fCos, coordinate));
}

void RenderColumn(const AntialiasContext &context, int32_t k, uint8_t *top, int64_t stride)
{
    const CylinderFrame &frame = context.frame;
    double t = -frame.fTangent + k * frame.fTangentStep;
    SubColumn a = StartSubColumn(context, t, 0);
    SubColumn b =
        StartSubColumn(context, t + frame.fTangent / frame.nOutWidth, frame.fRowStep / 2);
    uint8_t *at = top + static_cast<int64_t>(k) * 4;
    for (int32_t r = 0; r < frame.nOutHeight; ++r, at -= stride) {
        uint32_t a0 = TakeSample(context, &a);
        uint32_t b0 = TakeSample(context, &b);
        uint32_t a1 = TakeSample(context, &a);
        uint32_t b1 = TakeSample(context, &b);
        StorePixel(at, MeanOfFour(a0, b0, a1, b1));
    }
}

} // namespace

int RenderCylinderAntialiased(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out,
                              int flags, CylinderFrame *frame)
{
    OutputClaim claim;
    int status =
        BeginCylinderRender(pano, view, out, flags, CylinderPath::kAntialiased, frame, &claim);
    if (status != SVR_OK)
        return status;

    const CapFrame caps[2] = {CapFrameOf(pano, *frame, CapSide::kTop),
                              CapFrameOf(pano, *frame, CapSide::kBottom)};
    ColourSampler sampler;
    LoadColourSampler(pano, caps, (flags & SVR_RENDER_STEREO) != 0, &sampler);

    const AntialiasContext context{*frame, caps, sampler,
                                   static_cast<int64_t>(frame->fRowStep / 2 * kFixedOne)};
    const int64_t stride = out->nStride;
    uint8_t *top = out->pBits + stride * (out->nHeight - 1);
    for (int32_t k = 0; k < frame->nOutWidth; ++k)
        RenderColumn(context, k, top, stride);
    out->bDisplayStale = 1;
    return SVR_OK;
}
