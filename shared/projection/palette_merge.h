/*
 * Palette merge: one-byte images that are combined into one panorama share
 * one palette. Merging an image's palette into the shared palette maps each
 * colour the image uses onto an entry of the shared palette: an exact match,
 * else a match in the upper five bits of each component, else a new entry
 * while the shared palette holds fewer than 128, else the nearest entry.
 *
 * Colours are compared by the low byte of each 16-bit component. Compiled
 * into the kernel and into the editor.
 */
#ifndef SHARED_PROJECTION_PALETTE_MERGE_H
#define SHARED_PROJECTION_PALETTE_MERGE_H

#include <cstdint>

#include "kernel/api/orb32.h"

// The most entries a merge grows the shared palette to.
constexpr int32_t kMergeMaxColors = 128;

// Index of the entry of palette (count entries) closest to colour: least sum
// of squared differences, the first of equal distances winning. 0 when the
// palette is empty. Only the first 256 entries are searched, since an index
// must fit a pixel byte.
int32_t NearestColor(const SvrPaletteEntry &colour, const SvrPaletteEntry *palette,
                     int32_t count);

// Merges the palette of the one-byte image into shared (count entries, may be
// null when count is 0).
//
// On success *merged is shared itself when nothing was appended, else a new
// block (PlatMalloc) holding the old entries and the appended ones; shared is
// left for the caller to release once it has adopted *merged. table[i] is the
// shared index for image index i; indices the image does not use, and indices
// at or beyond its nColors (which have no colour), map to 0.
//
// Returns SVR_OK; SVR_MISSING for a null image, pixel buffer or output;
// SVR_FORMAT for an image that is not one byte per pixel or has no palette;
// SVR_PALETTE_MATCH when the grown palette cannot be allocated. On failure
// *merged and *mergedCount are untouched.
int32_t MergePalette(const SvrImageInfo *image, SvrPaletteEntry *shared, int32_t count,
                     SvrPaletteEntry **merged, int32_t *mergedCount, uint8_t table[256]);

#endif
