/*
 * AutoStitch of a top or bottom image (a cap): the cap, seen as a view
 * straight up (or down), is compared with the panorama's rows above (below)
 * the horizon over a search of its vertical shift, its horizontal shift and
 * its rotation in panorama columns. The best match rewrites nShiftY,
 * nShiftX, fCapAngle, fGain and fMatchScore of the cap's slot.
 *
 * The cap's pixels are marked in their fourth byte (254 top, 253 bottom),
 * and panorama pixels that carry the mark are left out, so that what a cap
 * projection put into the panorama is never compared with the cap itself.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_CAP_H
#define EDITOR_STITCH_AUTOSTITCH_CAP_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/autostitch_hooks.h"
#include "editor/stitch/autostitch_sizes.h"

// What AlignCap returns when a best value lay at an end of its range.
inline constexpr int32_t kCapAtRangeEnd = 1234;

// The fourth byte of a marked cap pixel.
inline constexpr uint8_t kTopMarker = 254;
inline constexpr uint8_t kBottomMarker = 253;

// Aligns the cap in slot (a top or bottom image of ctx) with the panorama.
// Returns kCapAtRangeEnd or 0; 0 with the slot unchanged when a stop is
// requested, the lookup fails, the panorama or the cap has no pixels or a
// range is negative; the status of a failed rebuild.
int32_t AlignCap(EditorContext *ctx, SvrHandle panorama, ImageSlot *slot, const CapSearch &search,
                 const AutoStitchHooks *hooks);

#endif
