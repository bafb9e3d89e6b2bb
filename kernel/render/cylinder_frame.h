/*
 * The geometry every cylindrical render shares: how a view of W x H output
 * pixels maps onto the panorama's transposed colour raster (Wp columns of Hp
 * entries, a column being one picture column of the cylinder), after the view
 * has been corrected to show no more than the panorama holds.
 */
#ifndef KERNEL_RENDER_CYLINDER_FRAME_H
#define KERNEL_RENDER_CYLINDER_FRAME_H

#include <cstdint>

#include "kernel/api/orb32.h"

struct CylinderFrame {
    int32_t nOutWidth;       // W
    int32_t nOutHeight;      // H
    int32_t nColumns;        // Wp: source columns around the cylinder
    int32_t nEntries;        // Hp: entries in one source column
    double fPixelsPerRadian; // x
    double fAzimuth;         // az, radians
    double fTangent;         // u: tangent of half the field of view
    double fTangentStep;     // s: tangent step per output column
    double fRowStep;         // w: source rows per output row at the centre
    double fTopOffset;       // d: vertical coordinate of the top output row, negated
    double fUp;              // entries above the horizon in a column
    double fLow;             // entries below it
    bool bPartial;           // the panorama spans fMaxAngle: its two ends do not meet
};

// Rows above (up) and below (lo) the horizon within a column of h entries.
struct ColumnExtent {
    double fUp;
    double fLow;
};
ColumnExtent CylinderExtent(const SvrPanoramaInfo *pano, double pixelsPerRadian, double h);

// Partial panoramas: keeps the view inside maxAngle degrees of azimuth.
void ClampViewHorizontally(SvrViewInfo *view, double maxAngle);

// Keeps vt (the view centre's offset below the horizon, in source rows)
// between -up and lo with half rows of view above and below it.
double ClampCentreVertically(double vt, double up, double lo, double half);

// Source columns per radian of a panorama of nColumns columns.
double CylinderPixelsPerRadian(const SvrPanoramaInfo *pano);

// Corrects the view (horizontal clamp, vertical clamp, narrowing of the
// field of view; the corrections are written back into the view) and
// fills frame for an output of width x height.
void SetUpCylinderFrame(const SvrPanoramaInfo *pano, SvrViewInfo *view, int32_t width,
                        int32_t height, CylinderFrame *frame);

#endif
