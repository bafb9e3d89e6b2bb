/*
 * The octahedral face record as the renderers read it: which face and
 * which entry a direction falls on. Face k holds rows 0 to N - 1 of r + 1
 * entries each, entry (r, q) at T(r) + q with T(r) = r (r + 1) / 2; row 0
 * is the pole on the z axis, row N - 1 the equator, q runs from the x axis
 * (0) toward the y axis (r).
 */
#ifndef KERNEL_RENDER_OCTA_FACES_H
#define KERNEL_RENDER_OCTA_FACES_H

#include <cmath>
#include <cstdint>

#include "kernel/api/orb32.h"

// Faces hold at most this many bytes per N x N block (the face builder's
// bound), so N is at most 1448 for one byte per entry.
constexpr int64_t kFaceBlockBytes = 2097152;
constexpr int32_t kMaxFaceRows = 1448;

// True when the record's N fits the face builder's bound for entries of
// bytesPerPixel bytes and every face it is read through is there (the depth
// faces too when depth is set).
bool OctaFacesUsable(const SvrOctaInfo *octa, int32_t bytesPerPixel, bool depth);

// Face of a direction by the signs of its coordinates; zero counts as
// non-negative. Faces 0 to 3 have z >= 0, 4 to 7 z < 0.
inline int32_t FaceOfDirection(double x, double y, double z)
{
    int32_t face = z < 0 ? 4 : 0;
    if (y >= 0)
        return face + (x >= 0 ? 0 : 1);
    return face + (x < 0 ? 2 : 3);
}

// Entry of a face for a direction whose |x| + |y| + |z| has the reciprocal
// inverse: row trunc(N (|x| + |y|) / S) kept below N, column trunc(N |y| /
// S) kept within the row, T(r) from triangular.
struct FaceSample {
    int32_t nFace;
    int64_t nIndex;
};

inline int64_t FaceRowOf(double x, double y, double inverse, int32_t rows)
{
    double row = rows * (std::fabs(x) + std::fabs(y)) * inverse;
    return row < rows ? static_cast<int64_t>(row) : rows - 1;
}

inline int64_t FaceEntryOf(double y, double inverse, int32_t rows, int64_t row)
{
    double entry = rows * std::fabs(y) * inverse;
    return entry < static_cast<double>(row) ? static_cast<int64_t>(entry) : row;
}

// The sample with the exact reciprocal of |x| + |y| + |z|.
inline FaceSample FaceSampleOf(const double ray[3], int32_t rows)
{
    double sum = std::fabs(ray[0]) + std::fabs(ray[1]) + std::fabs(ray[2]);
    double inverse = 1.0 / sum;
    int64_t row = FaceRowOf(ray[0], ray[1], inverse, rows);
    int64_t entry = FaceEntryOf(ray[1], inverse, rows, row);
    return FaceSample{FaceOfDirection(ray[0], ray[1], ray[2]), row * (row + 1) / 2 + entry};
}

// T(0) to T(N) for N rows, kept kernel-wide and rebuilt when N changes.
// rows must be at most kMaxFaceRows.
const int32_t *TriangularNumbers(int32_t rows);

#endif
