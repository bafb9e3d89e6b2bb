// The depth path: after a colour render, the depth map of the view drawn
// with the same geometry from the colour raster's and caps' depth maps.

#include "kernel/render/cylinder_columns.h"
#include "kernel/render/cylinder_paths.h"
#include "kernel/render/cylinder_samplers.h"

namespace {

constexpr int32_t kSite = 7900;

} // namespace

int RenderCylinderDepth(const SvrPanoramaInfo *pano, const CylinderFrame &frame,
                        SvrImageInfo *out, int flags)
{
    OutputClaim claim;
    if (ClaimDepth(out, &claim) != SVR_OK)
        return svr_status_code(kSite, SVR_OUT_OF_MEMORY);
    const CapFrame caps[2] = {CapFrameOf(pano, frame, CapSide::kTop),
                              CapFrameOf(pano, frame, CapSide::kBottom)};
    const DepthSampler sampler{pano->pColor->pDepth,
                               pano->pColor->nWidth,
                               {caps[0].pImage, caps[1].pImage},
                               StereoShiftOf(pano, (flags & SVR_RENDER_STEREO) != 0)};
    RenderColumnPairs(frame, caps, sampler,
                      OutputPlaneOf(out->pDepth, out->nWidth, out->nHeight),
                      PlainStore<uint8_t>{});
    return SVR_OK;
}
