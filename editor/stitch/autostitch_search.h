/*
 * The candidates of the seam search's vertical offsets, shared among
 * threads. Each candidate's sums depend on nothing but the two strips, so
 * the threads take blocks of candidates in any order; the caller scores
 * them afterwards in the search's own order. The strips they compare are
 * sampled by the same threads, in the same run. The threads of one seam are
 * made once and serve all its vertical offsets.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_SEARCH_H
#define EDITOR_STITCH_AUTOSTITCH_SEARCH_H

#include <cstdint>

#include "editor/stitch/autostitch_sampling.h"
#include "editor/stitch/autostitch_score.h"
#include "editor/stitch/work_pool.h"

// The candidates of one vertical offset: the sums of candidates first ..
// first + count - 1 of pattern against the buffer (see
// ComputeCandidateSums), into out[0 .. count); its last candidate is always
// taken, as the next one in the search's order belongs to another offset.
struct OffsetCandidates {
    const PlanarStrip *pPattern;
    int32_t nFirst;
    int32_t nCount;
    CandidateSums *pOut;
};

// The most strips or offsets one run of the threads takes.
inline constexpr int32_t kRoundOffsets = 32;

// Samples the strips of strips[0 .. n) (n at most kRoundOffsets) into their
// planes (reserved), with the planes' sums, on the caller's thread and the
// pool's (pool may be null).
void SampleOnPool(WorkPool *pool, const StripJob *strips, int32_t n);

// Fills the sums of the candidates of offsets[0 .. n), all against buffer,
// leaving out those provably below floor (the best score found before
// them, 0 for none), on the caller's thread and the pool's (pool may be
// null): several offsets at once, so that the threads meet once for all of
// them. stopFlag, read atomically, is tested before every block of
// candidates; false when it was found set (the sums are then incomplete).
bool SearchCandidates(WorkPool *pool, const PlanarStrip &buffer,
                      const OffsetCandidates *offsets, int32_t n, double floor,
                      int32_t *stopFlag);

// SampleOnPool of patterns[0 .. n), each the pattern of offsets[i], and
// SearchCandidates of offsets[0 .. n) in one run of the threads: an offset's
// candidates wait for its pattern alone, so the threads meet once per round.
bool SearchRound(WorkPool *pool, const PlanarStrip &buffer, const StripJob *patterns,
                 const OffsetCandidates *offsets, int32_t n, double floor, int32_t *stopFlag);

#endif
