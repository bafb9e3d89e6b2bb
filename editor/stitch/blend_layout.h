/*
 * The geometry the seam blend and exposure balancing share: their own layout
 * of the sides around the cylinder, and where a side's pixels are sampled.
 *
 * Sides follow one another by their clipped angles, the first side's left
 * clipped edge at azimuth 0, whatever the build did. A side's cropped extent
 * reaches past its clipped edges into its neighbours: that overlap is where
 * the blend fades and the balance measures.
 *
 * Source images are transposed (picture width W = nHeight, height H =
 * nWidth); pixels are four bytes.
 */
#ifndef EDITOR_STITCH_BLEND_LAYOUT_H
#define EDITOR_STITCH_BLEND_LAYOUT_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/angle_limits.h"

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr float kTwoPiSingle = 6.2831855f;

// One slot's place in the layout.
struct SideSpan {
    bool bSide;          // a side that takes part
    float fAzimuth;      // its optical axis, degrees (what the slot keeps)
    double fFrom;        // its cropped extent, radians: axis - left crop angle
    double fTo;          // axis + right crop angle
};

// True for a raster of four-byte pixels with at least one row and column and
// a buffer that holds them all.
bool IsFourByteRaster(const SvrImageInfo *image);

// True for a side that can take part: a four-byte source image and a finite
// positive focal distance and finite skew.
bool IsUsableSide(const ImageSlot &slot);

// Lays slots[0..n) out; slots other than usable sides get bSide false.
void LayOutSides(const ImageSlot *slots, int32_t n, SideSpan spans[kMaxSlots]);

// Where a side is sampled: the raster (its source image, or the levelled one
// of a tilted camera) and its usable rows and columns within that raster.
struct SideSource {
    const SvrImageInfo *pRaster;
    int32_t nRows;       // N: entries of a raster row
    int32_t nCols;       // K: raster rows
    double fHorizon;     // y0: the horizon's row
    int32_t nFirstRow;   // F: usable rows F <= r < C
    int32_t nEndRow;     // C
    int32_t nFirstCol;   // a: usable columns a <= x < b
    int32_t nEndCol;     // b
    int32_t nShift;      // d: how far the levelled raster moved the centre column
};

// How a levelled raster of another width than its picture's moves the
// centre column cx: the balance and AutoStitch round the moved centre,
// cx K / W, and then take cx away; the blend rounds the move itself,
// cx K / W - cx. Both round x + 0.5 truncated, toward zero, so when the
// centre moves left by more than half a column the blend's move comes out
// one column shorter.
enum CentreShift { kRoundTheCentre, kRoundTheShift };

// The sampling geometry of a usable side; false when a tilted side has no
// levelled four-byte raster in pProjected.
bool SideSourceOf(const ImageSlot &slot, SideSource *source,
                  CentreShift shift = kRoundTheCentre);

// Truncation toward zero into int32 range (NaN gives 0).
int32_t TruncSaturated(double value);

// The x + 0.5 truncated rounding of the system.
int32_t RoundUp(double value);

#endif
