/*
 * Exposure balancing: sets the exposure factor fGain of side images so that
 * neighbouring sides have the same brightness where their cropped extents
 * overlap.
 *
 * Along the panorama each side's pixels are compared with those of the side
 * before it in the image list (this side's tone sum S against its
 * predecessor's Sp over the pairs of pixels that see the same panorama point)
 * and the ratios are chained from the first side on. A scene closed at 360
 * degrees is measured once more, first side against last, and the ratio left
 * over after the full turn is spread evenly: the i-th side (counting from 0)
 * is multiplied by q^i with q = (1 / b)^(1 / k) for k sides.
 *
 * Before a side is measured its fGain is folded into fGamma (fGamma = g +
 * fGain - 1, g the old gamma or 1 when not positive) and fGain reset to 1, so
 * every run starts from the corrections already made: "Balance All" is
 * repeated until the values no longer change much.
 */
#ifndef EDITOR_STITCH_EXPOSURE_BALANCE_H
#define EDITOR_STITCH_EXPOSURE_BALANCE_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/blend_hooks.h"

// Balances slot index (index = nSlots: every image) of slots[0..nSlots).
//
// "Balance All" makes the first side the reference and every later side's
// fGain the chained ratio; "Balance" of side a > 0 folds the sides up to a and
// measures a against slot a - 1 alone; "Balance" of slot 0 or of an image that
// is not a side only folds. Every side's fAzimuth takes the layout's axis.
// The panorama is not rebuilt.
//
// Returns 0, or the low byte of the panorama lookup's status when it fails.
// Does nothing for a missing context or slot array, a count outside 1 to
// kMaxSlots, index outside 0 to nSlots, a panorama without a colour record,
// or a scene whose scale is not finite. Holds hMutex for the whole run when it
// exists. A tilted side that cannot be levelled ends the run before anything
// changes (levelled images already made stay).
int32_t BalanceExposures(EditorContext *ctx, SvrHandle hPanorama, int32_t index,
                         ImageSlot *slots, int32_t nSlots, const BlendHooks *hooks);

#endif
