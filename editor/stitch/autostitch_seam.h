/*
 * AutoStitch of one seam: a pattern from the right image R next to the seam
 * is searched for in the left image L (the nearest side before R, or the last
 * side for the first one), over horizontal offsets of the seam and vertical
 * offsets of R's elevation. The best match rewrites both slots' seam angles
 * and clipping, their elevations and skews, R's gain, and R's fMatchScore
 * (0 a perfect match, 256 nothing compared).
 *
 * A stop request (bStopStitch) is honoured before every candidate; the seam
 * is then left as it was.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_SEAM_H
#define EDITOR_STITCH_AUTOSTITCH_SEAM_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/autostitch_hooks.h"

// Flags of an aligned seam: where its best offsets lay in their ranges.
inline constexpr int32_t kSeamAtLowestV = 1;
inline constexpr int32_t kSeamAtHighestV = 2;
inline constexpr int32_t kSeamAtFirstK = 4;
inline constexpr int32_t kSeamAtLastK = 8;

// The sizes of one seam search.
struct SeamSearch {
    int32_t nRangeX;        // horizontal offsets -nRangeX to +nRangeX (columns)
    int32_t nRangeY;        // vertical offsets -nRangeY to +nRangeY (rows)
    int32_t nPatternWidth;  // columns
    int32_t nPatternHeight; // rows
};

// Aligns the seam of the side slots[right] (slots being ctx's aSlot, of
// ctx->nSlots entries) with its left neighbour. Returns the kSeamAt flags;
// 0 also when nothing was aligned (every slot unchanged: a stop request,
// missing images, no neighbour, too narrow a usable part, an empty range, a
// failed allocation or preparation).
int32_t AlignSeam(EditorContext *ctx, ImageSlot *slots, int32_t right, const SeamSearch &search,
                  const AutoStitchHooks *hooks);

// True while the worker is asked to stop (read atomically: the user
// interface thread writes it).
bool StopRequested(EditorContext *ctx);

// Sets or clears the stop request atomically.
void SetStopRequest(EditorContext *ctx, bool stop);

// The left neighbour of side right: the nearest side before it, or the last
// side of the list for the first one; -1 when there is no other side.
int32_t LeftNeighbour(const ImageSlot *slots, int32_t count, int32_t right);

#endif
