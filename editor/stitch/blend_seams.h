/*
 * Seam blending: recomputes the panorama's whole colour layer as the weighted
 * mean of every side and panorama image that covers each pixel.
 *
 * Each source pixel is weighted by how deep it lies inside its image's
 * cropped area: the product of two tents, 1 on the first and last usable
 * column (row) and growing quadratically towards the middle, so the image
 * whose centre is nearer dominates and neighbours fade into one another
 * across a seam. Exposure factors (fGain, fGamma) apply through a real-valued
 * exposure table. Tilted sides are sampled from their levelled image. The
 * depth and link layers are left as the build made them; tops, bottoms,
 * sprites and annular images take no part.
 *
 * The blend runs after a build, which sized the colour layer (four bytes per
 * pixel, transposed: nHeight panorama columns of nWidth rows).
 */
#ifndef EDITOR_STITCH_BLEND_SEAMS_H
#define EDITOR_STITCH_BLEND_SEAMS_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/blend_hooks.h"

// Blends the seams of slots[0..nSlots) into the panorama's colour layer.
//
// Returns 0, or the low byte of the panorama lookup's status when it fails.
// Does nothing and returns 0 for a missing context, panorama, slot array or
// four-byte colour layer, a count outside 1 to kMaxSlots, or a scene whose
// scale is not finite. While an AutoStitch worker runs (bStitching) it holds
// hMutex for the whole blend; bBuilding is set meanwhile.
//
// On success every colour pixel is rewritten, every usable side's fAzimuth
// holds its optical axis in the blend's layout, and tilted sides keep their
// levelled image in pProjected. When the working memory cannot be had, or a
// tilted side cannot be levelled, it returns 0 with the panorama and the
// slots' angles unchanged (levelled images already made stay).
int32_t BlendSeams(EditorContext *ctx, SvrHandle hPanorama, ImageSlot *slots, int32_t nSlots,
                   const BlendHooks *hooks);

#endif
