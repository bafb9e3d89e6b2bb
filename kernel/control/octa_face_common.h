/*
 * What the two octahedral face builders share: the face size, the face
 * buffers, the walk over the face entries, writing one sample into a face,
 * and sampling the top and bottom caps.
 *
 * Directions: X points to azimuth 0, Y to azimuth 90, Z straight down.
 * Faces 0 to 3 are the lower half, 4 to 7 the upper; within a half the faces
 * follow the signs of (X, Y): (+, +), (-, +), (-, -), (+, -).
 */
#ifndef KERNEL_CONTROL_OCTA_FACE_COMMON_H
#define KERNEL_CONTROL_OCTA_FACE_COMMON_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernel/api/orb32.h"

constexpr int kOctaFaces = 8;
constexpr int kFacesPerHalf = 4;

// Sign of X and of Y on face f.
constexpr int FaceSignX(int face)
{
    int quadrant = face % kFacesPerHalf;
    return quadrant == 0 || quadrant == 3 ? 1 : -1;
}
constexpr int FaceSignY(int face)
{
    return face % kFacesPerHalf < 2 ? 1 : -1;
}
constexpr bool IsUpperFace(int face)
{
    return face >= kFacesPerHalf;
}

// Pixel sizes a face can hold: a palette index or blue, green, red, 0.
bool IsFacePixelSize(int32_t bytesPerPixel);

// True when the image's raster, read at bytesPerPixel per entry, lies inside
// its pixel buffer: the builders read every source with the first source's
// pixel size, so a source of another size is refused.
bool RasterFits(const SvrImageInfo *image, int32_t bytesPerPixel);

// True when the image has pixels.
bool HasPixels(const SvrImageInfo *image);

// True when the colour, top, bottom or a sprite image of the panorama holds
// palette as its own.
bool PanoramaImageHolds(const SvrPanoramaInfo *pano, const SvrPaletteEntry *palette);

// Rows per face for a build: the rows of faces already there, else the size
// estimate raised to 256 and limited so that a face holds at most 2 MB.
int32_t ChooseFaceRows(const SvrOctaInfo *octa, int64_t estimate, int32_t bytesPerPixel);

// False when faces already there were made for another pixel size or hold an
// unusable row count, so that writing them at this size would overrun them.
bool ExistingFacesFit(const SvrPanoramaInfo *pano, int32_t bytesPerPixel);

// Sets the rows and entries of the face record.
void SetFaceSize(SvrOctaInfo *octa, int32_t rows);

// Starts the panorama's pixel format afresh at bytesPerPixel with no shared
// palette. A previous shared palette that neither an image of the panorama
// nor one of `sources` holds is released rather than lost.
void ResetPanoramaFormat(SvrPanoramaInfo *pano, int32_t bytesPerPixel,
                         std::span<const SvrImageInfo *const> sources);

// Makes every missing colour face (and, with depth, every missing depth
// face) as a cleared buffer; without depth the depth faces are released.
// Returns 0, or status 1 at colorSite or depthSite; faces made before a
// failure stay in the record.
int AllocateFaces(SvrOctaInfo *octa, int32_t bytesPerPixel, bool depth, int32_t colorSite,
                  int32_t depthSite);

// One source image as the walk reads it.
struct FaceSource {
    const uint8_t *bits;    // null: no colour samples
    int32_t stride;
    int32_t width;          // entries per raster row
    int32_t height;         // raster rows
    const uint8_t *depth;   // width * height bytes, or null: depth 255
    const uint8_t *map;     // palette index table, or null to copy the bytes
    bool keepColor;         // without bits: leave the colour entries as they are
};

// The source for image (which may be null). withDepth: its depth map is
// sampled. map: its palette index table, or null.
FaceSource MakeFaceSource(const SvrImageInfo *image, const uint8_t *map, bool withDepth);

// Where the walk writes.
struct FaceTarget {
    SvrOctaInfo *octa;
    int32_t bytesPerPixel;
    bool depth;             // depth faces present
};

// Writes entry `index` of `face` from raster row `row`, entry `entry` of
// the source. A row outside the source (or a source without bits) writes
// zero bytes and depth 255.
void WriteSample(const FaceTarget &target, int face, size_t index, const FaceSource &source,
                 int64_t row, int32_t entry);

// Truncates v toward zero into 0 ... last (NaN gives 0).
int32_t TruncIndex(double v, int32_t last);

// Truncates v toward zero, kept far inside int64_t for values beyond any raster.
int64_t TruncWide(double v);

// One direction of the walk: magnitudes with x + y + z = 1, the face row it
// stands for and its index in every face.
struct WalkPoint {
    double x;
    double y;
    double z;
    int32_t row;
    size_t index;
};

// Visits the entries of faces of `rows` rows in storage order, the magnitudes
// carried incrementally: one visit serves the same entry of all eight faces.
template <typename Visit>
void WalkFaceEntries(int32_t rows, Visit &&visit)
{
    const double step = 1.0 / (rows - 1);
    WalkPoint point{};
    point.z = 1.0;
    for (int32_t r = 0; r < rows; ++r) {
        point.row = r;
        point.y = 0.0;
        point.x = 1.0 - point.z;
        for (int32_t q = 0; q <= r; ++q) {
            visit(point);
            ++point.index;
            point.y += step;
            point.x -= step;
        }
        point.z -= step;
    }
}

// A top or bottom cap with its rotation, evaluated once per build.
struct CapSampler {
    FaceSource source;
    bool top;
    double cosAngle;
    double sinAngle;
    double halfWidth;       // (nWidth - 1) / 2, which scales both axes
    double halfHeight;      // (nHeight - 1) / 2
};

// The sampler of cap (which may be null or without pixels) turned by
// angleDegrees.
CapSampler MakeCapSampler(const SvrImageInfo *cap, bool top, float angleDegrees,
                          const uint8_t *map, bool withDepth);

// Writes the cap sample for the point on `face`, its plane at scale t.
void WriteCapSample(const FaceTarget &target, int face, const WalkPoint &point,
                    const CapSampler &cap, double t);

#endif
