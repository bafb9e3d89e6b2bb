/*
 * The sizes of an AutoStitch search from its settings: the horizontal and
 * vertical ranges and the pattern of a seam, and the three ranges of a cap
 * (top or bottom image).
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_SIZES_H
#define EDITOR_STITCH_AUTOSTITCH_SIZES_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/autostitch_seam.h"

// A seam's own search range (nSearchRange) and pattern size (nPatternSize).
inline constexpr int32_t kSeamDisable = 0;
inline constexpr int32_t kSeamCustomRange = 4;
inline constexpr int32_t kSeamCustomPattern = 3;

// The search range of the seam whose right image is right (ranges by the
// row range: 0 disable, 1 tweak, 2 narrow, 3 broad, 4 the seam's custom
// values), the pattern by the row pattern (0 large, 1 medium, 2 small, 3 the
// seam's custom values), from the right image's picture width and height.
SeamSearch SeamSearchSizes(const ImageSlot &right, int32_t range, int32_t pattern);

// The range and pattern rows "All Sides" uses for a seam: the project's
// modes, or the seam's own with "By Seam".
int32_t AllSidesRange(const EditorContext &ctx, const ImageSlot &right);
int32_t AllSidesPattern(const EditorContext &ctx, const ImageSlot &right);

// The three ranges of a cap search.
struct CapSearch {
    int32_t nRangeY;    // vertical shift, rows
    int32_t nRangeX;    // horizontal shift, columns
    int32_t nRotation;  // rotation, panorama columns
};

// The cap's ranges by the project's search mode, or the cap's own
// nSearchRange with "By Seam" (4 there being its custom values).
CapSearch CapSearchSizes(const EditorContext &ctx, const ImageSlot &cap);

#endif
