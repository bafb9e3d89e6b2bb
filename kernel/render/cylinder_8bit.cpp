// The 8-bit path: palette indices of a one-byte raster and caps copied
// into a one-byte output (the palettes are reconciled elsewhere).

#include "kernel/render/cylinder_columns.h"
#include "kernel/render/cylinder_paths.h"
#include "kernel/render/cylinder_samplers.h"

int RenderCylinder8Bit(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out, int flags,
                       CylinderFrame *frame)
{
    OutputClaim claim;
    int status =
        BeginCylinderRender(pano, view, out, flags, CylinderPath::kIndexed, frame, &claim);
    if (status != SVR_OK)
        return status;

    const CapFrame caps[2] = {CapFrameOf(pano, *frame, CapSide::kTop),
                              CapFrameOf(pano, *frame, CapSide::kBottom)};
    const IndexSampler sampler{pano->pColor->pBits,
                               pano->pColor->nStride,
                               {caps[0].pImage, caps[1].pImage},
                               StereoShiftOf(pano, (flags & SVR_RENDER_STEREO) != 0)};
    RenderColumnPairs(*frame, caps, sampler,
                      OutputPlaneOf(out->pBits, out->nStride, out->nHeight),
                      PlainStore<uint8_t>{});
    return SVR_OK;
}
