/*
 * The top and bottom caps: straight-up and straight-down perspective
 * pictures whose rims meet the cylinder's edges. A row beyond an edge is
 * looked up in its cap by its ray's azimuth and its distance from the pole.
 */
#ifndef KERNEL_RENDER_CAP_LOOKUP_H
#define KERNEL_RENDER_CAP_LOOKUP_H

#include <cstdint>

#include "kernel/render/cylinder_frame.h"

enum class CapSide { kTop, kBottom };

struct CapFrame {
    const SvrImageInfo *pImage; // null when the panorama has no such cap
    double fReference;          // azimuth of the cap's reference direction, radians
    double fEdge;               // 16.16 entries between the horizon and the edge
    double fRowSign;            // +1 for the top cap, -1 for the bottom cap
    double fHalfWidth;
    double fHalfHeight;
};

// The cap on that side as the frame sees it; pImage stays null when the
// panorama has none with pixels.
CapFrame CapFrameOf(const SvrPanoramaInfo *pano, const CylinderFrame &frame, CapSide side);

// Cosine and sine of a column's ray azimuth relative to the cap.
struct CapColumn {
    double fCos;
    double fSin;
};
CapColumn CapColumnOf(const CapFrame &cap, double rayAzimuth);

struct CapIndex {
    int32_t nRow;   // raster row, 0 to capH - 1
    int32_t nEntry; // entry in that row, 0 to capW - 1
};

// The cap pixel of a column whose rays make cosine c with the view centre,
// at 16.16 vertical coordinate k (negative above the horizon).
CapIndex CapIndexAt(const CapFrame &cap, CapColumn column, double c, double k);

#endif
