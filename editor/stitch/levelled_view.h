/*
 * The alignment levelling of a tilted side (PrepareForAlignment) described
 * instead of made: the levelled raster's size and, for each of its rows, the
 * source row and the run of source columns it reads. The seam search levels
 * the right image once per vertical offset but samples only its pattern, a
 * few columns of it, so it reads the levelled pixels through this
 * description (of the rows the pattern reads only) rather than levelling the
 * whole picture each time;
 * PrepareForAlignment makes its levelled record from the same description,
 * so the two read the same pixels, bit for bit.
 */
#ifndef EDITOR_STITCH_LEVELLED_VIEW_H
#define EDITOR_STITCH_LEVELLED_VIEW_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "editor/project/editor_context.h"

// Statuses of DescribeLevelling.
inline constexpr int32_t kLevelMemory = 1;   // the row table could not be allocated
inline constexpr int32_t kLevelRange = 16;   // the levelling leaves no picture

// One levelled row: the source row it reads (when inside the picture) and
// the source column of levelled column k, round(fFirst + k fStep).
struct LevelledRow {
    double fFirst;
    double fStep;
    int32_t nSourceRow;
    int32_t bInside;
};

struct LevelledView {
    const SvrImageInfo *pSource;
    int32_t nRows;          // N: entries of a levelled raster row
    int32_t nCols;          // K: levelled raster rows (picture columns)
    LevelledRow *pRows;     // nRows entries
    size_t nCapacity;       // entries pRows can hold
    // What the rows are described from: the rows above the horizon a, the
    // focal distance f, the centre (cx, cy), the tilt alpha and its tangent,
    // f / cos alpha and cx / m (m the levelling's scale).
    double fAbove, fFocal, fCx, fCy, fAlpha, fTan, fScale, fCentreScaled;
};

// Describes the levelling of slot's colour image at its nElevShift into
// view, reusing view's table when large enough. Returns 0, kLevelRange or
// kLevelMemory (view released).
int32_t DescribeLevelling(const ImageSlot &slot, LevelledView *view);

// DescribeLevelling in steps, for a reader of a few rows: the levelling's
// sizes and what its rows are described from, into view with its table
// untouched (0 or kLevelRange); the table made able to hold them, reused
// when large enough (0, or kLevelMemory with view released); then rows
// from .. to - 1 only (0 <= from <= to <= nRows), each as DescribeLevelling
// describes it.
int32_t MeasureLevelling(const ImageSlot &slot, LevelledView *view);
int32_t ReserveLevelledRows(LevelledView *view);
void DescribeLevelledRows(int32_t from, int32_t to, LevelledView *view);

// Releases view's table and clears it.
void ReleaseLevelledView(LevelledView *view);

// round (half away from zero), inline: the pattern sampling's hot path.
// The step past the truncation, 0 or 1 with x's sign, is added rather than
// chosen by a jump, as the fractions the sampling meets follow no pattern a
// jump could be predicted on. Every step is exact below 2^52, and a result
// of zero is +0 (+0 plus either zero), never -0.
inline double RoundHalfAway(double x)
{
    if (!(std::fabs(x) < 4503599627370496.0))   // 2^52: already whole, or not a number
        return x;
    auto t = static_cast<double>(static_cast<int64_t>(x));
    double rest = x - t;
    return t + std::copysign(static_cast<double>(std::fabs(rest) >= 0.5), x);
}

// The levelled pixel of picture column col and row row (both inside the
// levelled raster): a source pixel, or black (zero) outside the picture.
inline const uint8_t *LevelledPixel(const LevelledView &view, int32_t col, int32_t row)
{
    static const uint8_t kBlack[4] = {0, 0, 0, 0};
    const LevelledRow &r = view.pRows[row];
    if (r.bInside == 0)
        return kBlack;
    double column = RoundHalfAway(r.fFirst + col * r.fStep);
    if (!(column >= 0 && column < view.pSource->nHeight))
        return kBlack;
    return view.pSource->pBits + static_cast<size_t>(column) * view.pSource->nStride +
           static_cast<size_t>(r.nSourceRow) * 4;
}

#endif
