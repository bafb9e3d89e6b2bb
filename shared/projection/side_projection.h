/*
 * Side projection: writes one prepared flat side image into one layer (colour,
 * depth or link) of a cylindrical panorama.
 *
 * The panorama is held transposed like every source image: a panorama column
 * is one raster row of the colour record (pColor->nHeight columns of
 * pColor->nWidth rows; the link map has its own nLinkHeight x nLinkWidth). The
 * side spans the azimuths z to z + left + right degrees. Each panorama column
 * in that span is mapped back onto a picture column through the flat
 * picture's focal length, and each panorama row onto a picture row; rows above
 * or below the picture sample the top or bottom cap when the panorama has one
 * in this layer, and otherwise get the layer's fill value (colour and depth
 * 0; link 123 above and 132 below).
 *
 * The side that reaches an empty layer decides the layer's size; a side that
 * starts the panorama (azimuth 0) also re-creates a layer whose size no longer
 * fits the current settings. One-byte colour sides share one palette: each
 * side's palette is merged into the panorama's shared palette
 * (palette_merge.h). The colour record's pPalette and pSharedPalette are one
 * block: whoever releases the colour record's palette must clear
 * pSharedPalette too, since a new colour layer releases the old shared block.
 *
 * Compiled into the kernel and into the editor; it depends only on the public
 * records and the allocator.
 */
#ifndef SHARED_PROJECTION_SIDE_PROJECTION_H
#define SHARED_PROJECTION_SIDE_PROJECTION_H

#include <cstdint>

#include "kernel/api/orb32.h"
#include "shared/projection/block_runner.h"

// Composite statuses of ProjectSide (site * 256 + status).
enum SideProjectionStatus : int32_t {
    kProjectNoLayerMemory = 614401,     // 2400, 1: the panorama layer cannot be allocated
    kProjectNoPaletteMemory = 614657,   // 2401, 1: the first shared palette entry
    kProjectFormat = 614922,            // 2402, 10: one-byte side without a palette, or
                                        //   a side whose pixel format differs from the layer's
    kProjectMergeFailed = 615268,       // 2403, 100: the palette merge failed
    kProjectTopFormat = 615434,         // 2404, 10: the top cap's pixel format differs
    kProjectBottomFormat = 615690,      // 2405, 10: the bottom cap's pixel format differs
    kProjectNoSide = 615953,            // 2406, 17: no prepared image
    kProjectNoLayer = 616209,           // 2407, 17: no panorama, colour record or layer
    kProjectRange = 616464,             // 2408, 16: angles, azimuth, factor or horizon split
};

// Projects layer (SvrLayerKind) of the prepared side into the panorama.
//
// side: the prepared image; layers 0 and 1 have nWidth rows (N) by nHeight
//   columns (K), layer 2 its link map's nLinkWidth by nLinkHeight.
// azimuth: where the side's left edge lies, degrees, 0 or more; nothing is
//   drawn at or beyond the panorama's extent (fMaxAngle, or 360 when 0).
// leftAngle, rightAngle: degrees from the optical axis to each edge, each in
//   [0, 90) with a positive sum.
// horizonOffset: picture rows above the horizon minus rows below.
// resolution: the size factor a layer is created with (the kernel passes 1,
//   the editor 1 + nResolution / 100); must be above 0.
//
// Returns 0 or a SideProjectionStatus. On failure the panorama is unchanged.
// On success the layer may have been created (buffers from PlatCalloc, owned
// by the panorama), fUpperFov / fLowerFov filled when they were 0,
// fFirstSideAngle and nPanoBytesPerPixel set by a new colour layer (the
// latter not while the panorama holds octahedral faces, which keep the pixel
// size they were made with), the shared palette replaced by
// the merged one (the colour record's pPalette is the same block), the
// layer's column count cut where the side closes the panorama, and (colour
// layer) nMinSideRows lowered to the side's rows.
int32_t ProjectSide(const SvrImageInfo *side, SvrPanoramaInfo *pano, float azimuth,
                    float leftAngle, float rightAngle, int32_t horizonOffset, int32_t layer,
                    float resolution);

// A pixel block kept from one build of a panorama to the next, so that
// a rebuild writes into memory it has already touched rather than into
// fresh pages. Owned by whoever holds it; null when empty.
//
// A colour layer made in the block is pending until FinishReservedLayer:
// its columns outside nDrawnFirst .. nDrawnEnd - 1 (none drawn when
// nDrawnEnd is 0) may still hold the earlier layer's bytes, and are zeroed
// there once the sides that will draw them have drawn them.
struct LayerReserve {
    uint8_t *pBits = nullptr;
    size_t nBytes = 0; // what the block holds
    uint8_t *pPending = nullptr; // the pending layer's pixels, owned by its panorama
    size_t nPendingStride = 0;
    int32_t nPendingColumns = 0;
    int32_t nDrawnFirst = 0;
    int32_t nDrawnEnd = 0;
};

// ProjectSide with the panorama's columns drawn in blocks on runner (null:
// on this thread). Each column is written by one block, so the layer is the
// same byte for byte however the blocks are run; everything else (the
// checks, a new layer, the palettes) happens on the calling thread first.
//
// reserve (may be null) serves a new colour layer: the layer is placed in
// its block, pending, when the block holds it and is no more than a
// quarter larger; otherwise the block is released first and the new layer
// allocated a sixteenth larger than it needs, so that a slightly larger
// layer of a later build fits it too. The layer's fields describe the
// layer alone, never the spare bytes. The sides that follow, with the same
// reserve, draw into the pending layer; a new colour layer ends it.
int32_t ProjectSideOn(const SvrImageInfo *side, SvrPanoramaInfo *pano, float azimuth,
                      float leftAngle, float rightAngle, int32_t horizonOffset, int32_t layer,
                      float resolution, const BlockRunner *runner,
                      LayerReserve *reserve = nullptr);

// Zeroes the columns of the reserve's pending layer that no side drew, in
// blocks on runner (null: on this thread), and ends it. To be called after
// the last side, before the layer is read or replaced by any other means
// than ProjectSideOn with this reserve.
void FinishReservedLayer(LayerReserve *reserve, const BlockRunner *runner);

#endif
