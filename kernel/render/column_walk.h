/*
 * The column walk of the cylindrical renderers. Output columns come in
 * pairs from the two edges inward: pair k is left column k and right column
 * W - 1 - k, whose rays lie symmetrically about the view centre, so that one
 * evaluation of the trigonometry serves both and both columns share their
 * vertical sampling. Vertical positions are 16.16 fixed point: the integer
 * part is the entry within a source column.
 */
#ifndef KERNEL_RENDER_COLUMN_WALK_H
#define KERNEL_RENDER_COLUMN_WALK_H

#include <cmath>
#include <cstdint>

#include "kernel/render/cylinder_frame.h"

constexpr double kFixedOne = 65536.0;

struct ColumnPair {
    int32_t nLeft;          // output column k
    int32_t nRight;         // output column W - 1 - k
    int32_t nSourceLeft;    // source column of each
    int32_t nSourceRight;
    double fRayLeft;        // azimuth of each column's ray, radians
    double fRayRight;
    double fCos;            // cosine of the rays' angle off the view centre
    int64_t nStep;          // 16.16 source step per output row
    int64_t nFirstPos;      // 16.16 position at the first sampled row
    int32_t nRowsAbove;     // rows [0, nRowsAbove) lie above the top edge
    int32_t nRowsEnd;       // rows [nRowsAbove, nRowsEnd) are sampled; the rest lie below
};

// Pairs in a frame: ((W - 1) >> 1) + 1, the middle column of an odd width
// being in the last pair twice.
inline int32_t ColumnPairCount(const CylinderFrame &frame)
{
    return ((frame.nOutWidth - 1) >> 1) + 1;
}

// The source column of a ray at azimuth ray (radians): column c holds the
// azimuths from c / x up to (c + 1) / x, so the position x * ray is taken
// down to a whole column, never toward zero, and wrapped round the cylinder:
// the ray just left of azimuth 0 lies in the last column. A partial
// panorama's ends do not meet; the view is kept inside it, so a ray before
// its first column is one that rounding moved there and takes that column.
int32_t SourceColumnAt(const CylinderFrame &frame, double ray);

// The geometry of pair k. Every sampled position lies within the column
// (0 to Hp - 1 entries).
void WalkColumnPair(const CylinderFrame &frame, int32_t k, ColumnPair *pair);

// 16.16 vertical coordinate of output row r at the view centre, positive
// below the horizon: where the caps are looked up. Whole numbers held as
// doubles: a view far off the horizon of a panorama of a tiny extent lies
// further from it than 64 bits of 16.16 can count.
inline double CapRowStart(const CylinderFrame &frame)
{
    return std::trunc(-frame.fTopOffset * kFixedOne);
}
inline double CapRowStep(const CylinderFrame &frame)
{
    return std::trunc(frame.fRowStep * kFixedOne);
}

#endif
