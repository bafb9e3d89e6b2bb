/*
 * The shared palette of a palettised type-1 panorama, built while its faces
 * are: one all-zero entry first (what an entry without a sample shows), then
 * the palettes of the sources merged in, each source getting a table from
 * its palette indices to shared ones that the face walk applies. The
 * sources keep their pixels and palettes; sprites are remapped in place and
 * take the shared palette.
 */
#ifndef KERNEL_CONTROL_OCTA_FACE_PALETTE_H
#define KERNEL_CONTROL_OCTA_FACE_PALETTE_H

#include <array>
#include <cstdint>

#include "kernel/api/orb32.h"

// A source's palette indices mapped to shared-palette indices.
using PaletteTable = std::array<uint8_t, 256>;

// Failure sites of one source: a source with pixels but no palette (status
// 10), a merge that fails (status 100).
struct PaletteSites {
    int32_t noPalette;
    int32_t merge;
};

// Starts the panorama's shared palette as one all-zero entry; status 1 at
// site when it cannot be allocated.
int StartSharedPalette(SvrPanoramaInfo *pano, int32_t site);

// Merges the palette of image (one byte per pixel, with pixels) into the
// shared palette and fills table.
int MergeIntoSharedPalette(SvrPanoramaInfo *pano, const SvrImageInfo *image, PaletteTable *table,
                           PaletteSites sites);

// Merges the palette of every sprite image with pixels into the shared
// palette and remaps its pixels; afterwards the sprites hold the shared
// palette, and palettes of their own that nothing else holds are released.
// A sprite of more than one byte per pixel fails with status 10 at 2600;
// sites are those of slot 0, advanced by the slot when perSlot is set.
int MoveSpritesOntoSharedPalette(SvrPanoramaInfo *pano, PaletteSites sites, bool perSlot);

#endif
