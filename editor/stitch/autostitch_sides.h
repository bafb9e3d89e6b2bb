/*
 * "All Sides": every seam around the panorama aligned in turn, starting
 * with the selected one. The first side's seam (with the last side) is
 * aligned only when the panorama wraps (bWrapEnds); seams set to "Disable"
 * under "By Seam" are skipped. The wide, slow settings rebuild the panorama
 * after every seam, the others once at the end of the pass.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_SIDES_H
#define EDITOR_STITCH_AUTOSTITCH_SIDES_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/autostitch_hooks.h"

// Aligns the seams of slots[0 .. count) from the seam selected (the index of
// its right image) once round. A stop request ends the pass; the seams done
// before it keep their results. ctx->nSeam shows the seam being aligned and
// is restored at the end.
void AlignAllSides(EditorContext *ctx, ImageSlot *slots, int32_t count, int32_t selected,
                   const AutoStitchHooks *hooks);

#endif
