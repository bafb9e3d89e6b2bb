// The general path: one- or four-byte raster and caps into a four-byte
// output, with the blend with the previous frame and the stereo eye.

#include "kernel/render/cylinder_columns.h"
#include "kernel/render/cylinder_paths.h"
#include "kernel/render/cylinder_samplers.h"

namespace {

// Kernel-wide: whether the next general-path render averages with the
// pixels already in its output. Cleared when a render allocates fresh
// pixels (nothing to average with), then set to the render's blend bit.
int g_blendNext = 0;

} // namespace

int RenderCylinderGeneral(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out,
                          int flags, CylinderFrame *frame)
{
    OutputClaim claim;
    int status =
        BeginCylinderRender(pano, view, out, flags, CylinderPath::kGeneral, frame, &claim);
    if (status != SVR_OK)
        return status;
    if (claim.bPixels)
        g_blendNext = 0;

    const CapFrame caps[2] = {CapFrameOf(pano, *frame, CapSide::kTop),
                              CapFrameOf(pano, *frame, CapSide::kBottom)};
    ColourSampler sampler;
    LoadColourSampler(pano, caps, (flags & SVR_RENDER_STEREO) != 0, &sampler);

    OutputPlane plane = OutputPlaneOf(out->pBits, out->nStride, out->nHeight);
    if (g_blendNext != 0)
        RenderColumnPairs(*frame, caps, sampler, plane, BlendStore{});
    else
        RenderColumnPairs(*frame, caps, sampler, plane, PlainStore<uint32_t>{});

    g_blendNext = flags & SVR_RENDER_BLEND;
    out->bDisplayStale = 1;
    return SVR_OK;
}
