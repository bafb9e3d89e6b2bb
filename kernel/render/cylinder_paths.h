/*
 * The cylindrical renderers. Each takes the panorama and view records, the
 * output image and the render flags, corrects the view, fills *frame with
 * the geometry it drew with (for the depth path that follows) and returns a
 * composite status. On failure the output is left as it was, except for the
 * mid-grey frame of an unusable colour raster.
 */
#ifndef KERNEL_RENDER_CYLINDER_PATHS_H
#define KERNEL_RENDER_CYLINDER_PATHS_H

#include "kernel/api/orb32.h"
#include "kernel/render/cylinder_frame.h"
#include "kernel/render/render_output.h"

enum class CylinderPath { kFast, kGeneral, kAntialiased, kIndexed };

// The steps every path starts with: checks of the view and the output, the
// output's buffers, the mid-grey frame, the stereo table and the view
// corrections. Composite status; on failure nothing claimed is kept.
int BeginCylinderRender(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out, int flags,
                        CylinderPath path, CylinderFrame *frame, OutputClaim *claim);

// Four-byte raster and output, no caps, no blend, no stereo; declines
// (status 10, nothing touched) otherwise.
int RenderCylinderFast(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out, int flags,
                       CylinderFrame *frame);

// Any one- or four-byte raster and caps into a four-byte output, with blend
// and stereo.
int RenderCylinderGeneral(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out,
                          int flags, CylinderFrame *frame);

// Four samples per output pixel.
int RenderCylinderAntialiased(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out,
                              int flags, CylinderFrame *frame);

// Palette indices into a one-byte output.
int RenderCylinder8Bit(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out, int flags,
                       CylinderFrame *frame);

// The colour raster's depth map into the output's pDepth, with the geometry
// of the colour render just made.
int RenderCylinderDepth(const SvrPanoramaInfo *pano, const CylinderFrame &frame,
                        SvrImageInfo *out, int flags);

#endif
