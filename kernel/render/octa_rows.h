/*
 * A band of rows of an octahedral render: the rays of the output pixels,
 * what each pixel takes from the faces, and the vector code that renders
 * eight rows at a time, one row per lane.
 *
 * The rays are added incrementally, a column step per pixel along a row
 * and a row step per row from the top, and a pixel's bytes depend on the
 * exact sums. Each lane of the vector code keeps its own row's additions
 * in the order the row-by-row walk makes them, so the two render the same
 * bytes; the walk stays the portable code. Where a chunk of the lanes'
 * pixels is known to sample one face only, the vector code reads it by
 * entry indices in that face and leaves out the choice of a face per lane.
 */
#ifndef KERNEL_RENDER_OCTA_ROWS_H
#define KERNEL_RENDER_OCTA_ROWS_H

#include <cstdint>

#include "kernel/api/orb32.h"

// The rays of the output pixels: the ray of the top-left pixel and the
// steps per column and per row, added incrementally.
struct OctaRays {
    double aStart[3];
    double aColumnStep[3];
    double aRowStep[3];
    int32_t nWidth;
    int32_t nHeight;
};

// The anti-aliased renderer's 2 x 2 grid around a pixel's ray: its first
// sample a quarter of both steps back, the others half steps from there.
struct OctaGrid {
    double aQuarter[3];    // (column step + row step) / 4
    double aHalfColumn[3]; // column step / 2
    double aHalfRow[3];    // row step / 2
};

OctaGrid GridOf(const OctaRays &rays);

// What a pixel is made of.
enum class OctaShading {
    kPlain,     // the face sample (four-byte output)
    kBlend,     // the sample averaged with the pixel already there
    kAntialias, // the mean of a 2 x 2 grid of samples
    kIndex,     // the one-byte entry, the reciprocal Newton-refined along a row
    kByte,      // the one-byte entry, the reciprocal divided exactly (depth)
};

// One render's rays, faces and output.
struct OctaJob {
    OctaRays rays;
    OctaShading shading;
    uint8_t *const *apFace; // the eight faces read (colour or depth)
    int32_t nFaceBytes;     // bytes per entry: 4, or 1 (index or depth)
    int32_t nFaceRows;      // N
    const uint32_t *pTable; // four-byte pixels of one-byte colour entries
    const int32_t *pTriangular; // T(0) to T(N), for kIndex
    uint8_t *pPixels;       // the output raster (pBits or pDepth)
    int64_t nStride;        // bytes per raster row
    // Four-byte rows of whole cache lines (see OctaRowsStreamed), written
    // past the caches by the vector code.
    bool bStream;
    // The depth faces rendered in the same pass into the depth map (its
    // rows nWidth bytes), each pixel's entry as the depth renderer's; null
    // for none.
    uint8_t *const *apDepthFace;
    uint8_t *pDepth;
};

constexpr int32_t kOctaLaneRows = 8;

// True when the vector code writes a four-byte output past the caches: it
// is 4 MiB or more, its rows start on whole pixels and lie whole
// cache lines apart, and the render does not read it back (blending does).
bool OctaRowsStreamed(const SvrImageInfo *out, OctaShading shading);

// The ray of the first pixel of output row `row` (from the top): the start
// plus row steps added one at a time, as the walk adds them.
void RowRayOf(const OctaRays &rays, int32_t row, double ray[3]);

// groups x 8 output rows from row `first` (from the top), whose first
// pixel's ray is rowRay; on return rowRay is the ray of the row after.
// Only where VectorRowCodeUsable.
void RenderOctaLaneRows(const OctaJob &job, int32_t first, int32_t groups, double rowRay[3]);

#endif
