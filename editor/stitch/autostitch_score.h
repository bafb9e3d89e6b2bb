/*
 * The similarity measure of the seam search: a pattern strip of the right
 * image against candidate strips of the left image's buffer.
 *
 * Strips are columns of h pixels, one column after the other. For each of
 * the first three bytes of a pixel (blue, green, red) the search needs, per
 * candidate, the sums of p q and q q (p the pattern, q the candidate), and
 * once per pattern the sums of p p. Every sum is an integer, so the scores
 * built from them are the same whatever order they were added in; that lets
 * the sums be computed in any order, in parallel, with running totals and
 * offset bytes.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_SCORE_H
#define EDITOR_STITCH_AUTOSTITCH_SCORE_H

#include <cstddef>
#include <cstdint>

#include "editor/stitch/autostitch_kernel.h"
#include "platform/memory.h"

// Keeps *block able to hold count entries of T (its capacity in
// *capacity), reallocating it when smaller; false when it cannot grow (it is
// then released and its capacity 0).
template <typename T>
bool ReserveArray(T **block, size_t *capacity, size_t count)
{
    if (count <= *capacity && *block != nullptr)
        return true;
    PlatFree(*block);
    *block = static_cast<T *>(PlatMallocArray(count, sizeof(T)));
    *capacity = *block != nullptr ? count : 0;
    return *block != nullptr;
}

// The sums of one candidate, or none when it was left out (bSkipped): its
// score provably below one already found, it cannot change the search's
// result (ComputeCandidateSums).
struct CandidateSums {
    int64_t aPQ[3];
    int64_t aQQ[3];
    bool bSkipped;

    bool operator==(const CandidateSums &) const = default;
};

// A strip laid out for the search: the first three bytes of every pixel,
// one plane per byte, columns one after the other, each column nStride
// bytes long (its rows padded to whole blocks of kPlanarBlock rows). The
// vector units multiply unsigned bytes by signed ones, four pairs to a
// 32-bit sum, so a search buffer (the left image's strip, its candidates'
// q) stores every byte less 128, as a signed byte; the pattern keeps its
// bytes p as they are, zero in its padding rows, and a candidate's sum of
// p q is its sum of p (q - 128) plus 128 times the pattern's sum of p.
// Every strip keeps, per channel, the running sums over its columns of the
// squares and of the values (pRunning), so that a candidate's sum of q q is
// one difference; and the same over the first kBoundRows rows alone, from
// which the search bounds a candidate's score before it takes the products
// of the other rows.
inline constexpr int32_t kPlanarBlock = 32;
inline constexpr int32_t kBoundRows = 64;

// The running sums of a column, each for the three channels: the squares,
// the values, and both over the first kBoundRows rows.
inline constexpr size_t kRunningSums = 12;

struct PlanarStrip {
    uint8_t *pPlanes;        // three planes of nCols x nStride bytes
    int64_t *pRunning;       // (nCols + 1) x kRunningSums running sums
    size_t nPlaneCapacity;   // bytes pPlanes can hold
    size_t nRunningCapacity;
    int32_t nCols;
    int32_t nRows;
    int32_t nStride;         // bytes per column: nRows rounded up to whole blocks
    bool bBuffer;            // the bytes are stored less 128 (a search buffer)
    int64_t aSquares[3];     // the whole strip's sum of squares, per channel
    int64_t aSums[3];        // the whole strip's sum of values, per channel
    int64_t aBoundSquares[3];   // the same over the first kBoundRows rows
    int64_t aBoundSums[3];
};

// Makes planar ready for a strip of cols x rows, a search buffer when
// buffer is set, reusing its buffers when large enough; false when a buffer
// cannot be allocated (planar is then released).
bool ReservePlanarStrip(int32_t cols, int32_t rows, bool buffer, PlanarStrip *planar);

// The byte planar stores for the value v.
inline uint8_t StoredByte(const PlanarStrip &planar, uint8_t v)
{
    return planar.bBuffer ? static_cast<uint8_t>(v ^ 0x80) : v;
}

// Where the nRows stored bytes of channel c (0 to 2) of column col start.
inline uint8_t *PlanarColumn(const PlanarStrip &planar, int32_t c, int32_t col)
{
    size_t plane = static_cast<size_t>(planar.nCols) * static_cast<size_t>(planar.nStride);
    return planar.pPlanes + static_cast<size_t>(c) * plane +
           static_cast<size_t>(col) * static_cast<size_t>(planar.nStride);
}

// Once the rows of column col are stored: pads them to whole blocks and
// takes the column's own sums. Columns may be finished on any threads;
// SumPlanarStrip, when all are, makes the running sums and the totals.
void FinishPlanarColumn(PlanarStrip *planar, int32_t col);
void SumPlanarStrip(PlanarStrip *planar);

// Releases the buffers of planar and clears it.
void ReleasePlanarStrip(PlanarStrip *planar);

// The sums of candidates first, first + 1, ..., first + count - 1, where
// candidate c compares the pattern with buffer columns c to c + pattern
// columns - 1 (all inside the buffer, a search buffer of the pattern's
// rows), with the fastest kernel the machine runs, or the one given (which
// it must run).
//
// A search's result is that of the first candidate of the highest score,
// and of the later ones of that score (ScoreCandidate), so a candidate
// scoring below a score already found (floor; 0 leaves none out) is left
// out when it provably does: its products over the first kBoundRows rows
// with Cauchy and Schwarz's bound on the others keep its score below the
// floor, with room for the rounding of both. Left out only when it and the
// candidate after it have every channel's sums of squares positive, so
// that no candidate takes a channel's similarity from one left out; and
// only among the block's first skippable candidates (count, or count - 1
// when the block ends its vertical offset, whose next candidate is not the
// buffer's next).
void ComputeCandidateSums(const PlanarStrip &pattern, const PlanarStrip &buffer, int32_t first,
                          int32_t count, double floor, int32_t skippable, CandidateSums *out);
void ComputeCandidateSumsWith(SearchKernel kernel, const PlanarStrip &pattern,
                              const PlanarStrip &buffer, int32_t first, int32_t count,
                              double floor, int32_t skippable, CandidateSums *out);

// The best candidate of a search so far.
struct SeamBest {
    double fScore;      // 0 until a candidate scores above it
    int32_t nK;         // recorded horizontal offset
    int32_t nV;         // recorded vertical offset
    double fRatio;      // brightness ratio of the best, 1 until there is one
    double aChannel[3]; // each channel's last defined similarity
};

SeamBest NewSeamBest();

// Scores the candidate with offsets (k, v) and takes it as the best when it
// scores strictly higher; on an equal score an offset of 0 is preferred, each
// of the two on its own. A channel with a zero sum of squares keeps its value
// from the previous candidate.
void ScoreCandidate(SeamBest *best, const CandidateSums &sums, const int64_t pp[3], int32_t k,
                    int32_t v);

// The score of a candidate taken whose every channel has positive sums of
// squares, so that it scores alone (the score ScoreCandidate gives it
// wherever it comes); false for any other.
bool ScoreAlone(const CandidateSums &sums, const int64_t pp[3], double *score);

#endif
