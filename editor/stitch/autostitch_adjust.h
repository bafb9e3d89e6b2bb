/*
 * The hand adjustments of the AutoStitch dialog: "Minimize Adjustments",
 * which gives every side the sides' mean skew and removes the mean
 * elevation while keeping the seams where they meet, and the camera-angle
 * buttons, which tilt or roll the selected seam (or all sides) by the
 * seam's step. Both are refused while a worker runs.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_ADJUST_H
#define EDITOR_STITCH_AUTOSTITCH_ADJUST_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/autostitch_hooks.h"

// Gives the sides of slots[0 .. count) their weighted mean skew, changing
// their elevations so that the displacement at each seam is kept, less the
// mean elevation. Sets bModified.
void MinimizeAdjustments(EditorContext *ctx, ImageSlot *slots, int32_t count,
                         const AutoStitchHooks *hooks);

// The four camera-angle buttons.
enum CameraButton { kTiltPlus = 0, kTiltMinus = 1, kRollPlus = 2, kRollMinus = 3 };

// Applies a button to all sides ("All Sides", bAlignAll) or to the selected
// seam (nSeam, whose right image must be a side) with that image's step,
// then sets bNeedsBuild, applies the changes and sets bModified.
void PressCameraButton(EditorContext *ctx, CameraButton button, const AutoStitchHooks *hooks);

#endif
