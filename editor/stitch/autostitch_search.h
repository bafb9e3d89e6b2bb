/*
 * The candidates of one vertical offset of the seam search, shared among
 * threads. Each candidate's sums depend on nothing but the two strips, so
 * the threads take blocks of candidates in any order; the caller scores
 * them afterwards in the search's own order.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_SEARCH_H
#define EDITOR_STITCH_AUTOSTITCH_SEARCH_H

#include <cstdint>

#include "editor/stitch/autostitch_score.h"

// Fills out[0 .. count) with the sums of candidates first .. first + count -
// 1 (see ComputeCandidateSums) on up to threads threads (0 or 1: the
// caller's only). stopFlag, read atomically, is tested before every block of
// candidates; false when it was found set (out is then incomplete).
bool SearchCandidates(const PlanarStrip &pattern, const PlanarStrip &buffer, int32_t first,
                      int32_t count, int32_t threads, int32_t *stopFlag, CandidateSums *out);

#endif
