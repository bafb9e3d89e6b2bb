/*
 * Side preparation: a side photograph made ready for the cylindrical
 * projection in its own picture plane. The clipped part is cut out, the
 * cropped borders blanked, the skew (roll) removed by shifting picture
 * columns vertically, a tilted camera levelled by a perspective correction
 * and, for the colour layer, the exposure table applied. Afterwards the
 * optical centre lies on output column nCenterX + nShiftX - nClipLeft and
 * the horizon on a known row (PreparedHorizon).
 *
 * Rasters are transposed as every source image: a picture column is one
 * raster row. Colour pixels are four bytes; depth and link maps one byte.
 */
#ifndef EDITOR_STITCH_PREPARE_SIDE_H
#define EDITOR_STITCH_PREPARE_SIDE_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/angle_limits.h"
#include "shared/projection/block_runner.h"

// Statuses of the preparations (low bytes, as the kernel's).
inline constexpr int32_t kPrepareMemory = 1;    // a buffer could not be allocated
inline constexpr int32_t kPrepareRange = 16;    // the clipping leaves no picture
inline constexpr int32_t kPrepareMissing = 17;  // no slot, image, colour pixels or output

// Rows above the horizon (*above) and below it (*below) of the slot's
// prepared colour and depth layers: after the clipping, and for a tilted
// camera levelled and limited to 81 degrees either side.
void PreparedHorizon(const ImageSlot &slot, int32_t *above, int32_t *below);

// Prepares layer (SvrLayerKind) of the slot's image into out. Layers 0 and 1
// fill out's raster and depth map (N entries by K raster rows), layer 2 its
// link map, prepared with every position scaled to the link map's size.
// Returns 0; kPrepareMissing (out untouched) when the slot, its image, the
// colour pixels or out are missing; for a layer the image lacks, 0 after
// releasing out's copy of it, so that no stale layer is projected;
// kPrepareRange or kPrepareMemory with out's copy of the layer released (a
// consistent record without that layer).
int32_t PrepareLayer(const EditorContext &ctx, const ImageSlot &slot, SvrImageInfo *out,
                     int32_t layer);

// PrepareLayer with the output columns filled (and exposed) in blocks on
// runner (null: on this thread). Every allocation is made on the calling
// thread before the blocks run; each output column is written by one block,
// so the result is the same byte for byte however the blocks are run.
int32_t PrepareLayerOn(const EditorContext &ctx, const ImageSlot &slot, SvrImageInfo *out,
                       int32_t layer, const BlockRunner *runner);

// The lighter preparation AutoStitch, the seam blend and the balance use:
// the colour layer levelled only (no clipping, cropping, skew or exposure)
// into the slot's pProjected record, which it creates when missing. Waits
// for hMutex while an AutoStitch worker exists unless holdsMutex says the
// caller owns it. Returns 0, kPrepareMissing, or kPrepareMemory with
// pProjected cleared.
int32_t PrepareForAlignment(EditorContext *ctx, ImageSlot *slot, bool holdsMutex);

#endif
