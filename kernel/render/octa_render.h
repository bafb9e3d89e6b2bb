/*
 * The octahedral renderers: a perspective view of the eight faces of a
 * type-1 panorama, driven by the view's frame vectors. They neither clamp
 * nor correct the view and leave the output's chroma-key fields alone.
 * Each returns a composite status; on failure the output is as it was.
 * The three colour renderers render the depth faces into the output's
 * pDepth in the same pass when the panorama has them, as RenderOctaDepth
 * would after them.
 */
#ifndef KERNEL_RENDER_OCTA_RENDER_H
#define KERNEL_RENDER_OCTA_RENDER_H

#include "kernel/api/orb32.h"

// Four-byte output, one sample per pixel; blends with the previous frame
// as the cylindrical general path does.
int RenderOctaPlain(SvrPanoramaInfo *pano, const SvrViewInfo *view, SvrImageInfo *out,
                    int flags);

// Four-byte output, the mean of a 2 x 2 grid of samples per pixel.
int RenderOctaAntialiased(SvrPanoramaInfo *pano, const SvrViewInfo *view, SvrImageInfo *out);

// One-byte output of one-byte faces, indices copied.
int RenderOcta8Bit(SvrPanoramaInfo *pano, const SvrViewInfo *view, SvrImageInfo *out);

// The depth faces into the output's pDepth.
int RenderOctaDepth(SvrPanoramaInfo *pano, const SvrViewInfo *view, SvrImageInfo *out);

#endif
