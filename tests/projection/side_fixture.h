// Synthetic sides and panoramas for the projection tests, and an oracle that
// evaluates the column range and row mapping from the formulas on its own.
#ifndef TESTS_PROJECTION_SIDE_FIXTURE_H
#define TESTS_PROJECTION_SIDE_FIXTURE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "kernel/api/orb32.h"
#include "platform/memory.h"

namespace projection_test {

inline constexpr double kDegree = std::numbers::pi / 180.0;

template <typename T>
T *Allocate(size_t count)
{
    return static_cast<T *>(PlatCalloc(count, sizeof(T)));
}

// The byte a one-byte layer holds at picture column x, row y (unique while
// both are below 16).
inline uint8_t Code(int32_t x, int32_t y)
{
    return static_cast<uint8_t>(x * 16 + y);
}

// A prepared side of `columns` picture columns by `rows` picture rows, stored
// transposed. Four-byte colour names its column in bytes 0-1 and its row in
// bytes 2-3; one-byte colour, depth and link hold Code(x, y).
inline SvrImageInfo *MakeSide(int32_t rows, int32_t columns, int32_t bytes, bool depth = true,
                              bool link = true)
{
    auto *side = Allocate<SvrImageInfo>(1);
    side->nWidth = rows;
    side->nHeight = columns;
    side->nBytesPerPixel = bytes;
    side->nStride = rows * bytes;
    side->nSize = side->nStride * columns;
    side->pBits = Allocate<uint8_t>(static_cast<size_t>(side->nSize));
    for (int32_t x = 0; x < columns; ++x)
        for (int32_t y = 0; y < rows; ++y) {
            uint8_t *entry = side->pBits + x * side->nStride + y * bytes;
            if (bytes == 4) {
                entry[0] = static_cast<uint8_t>(x & 0xFF);
                entry[1] = static_cast<uint8_t>(x >> 8);
                entry[2] = static_cast<uint8_t>(y & 0xFF);
                entry[3] = static_cast<uint8_t>(y >> 8);
            } else {
                entry[0] = Code(x, y);
            }
        }
    if (bytes == 1) {
        // Grey levels, index i is grey i.
        side->nColors = 256;
        side->pPalette = Allocate<SvrPaletteEntry>(256);
        for (int32_t i = 0; i < 256; ++i)
            side->pPalette[i] = {static_cast<uint16_t>(i * 257), static_cast<uint16_t>(i * 257),
                                 static_cast<uint16_t>(i * 257)};
    }
    if (depth) {
        side->pDepth = Allocate<uint8_t>(static_cast<size_t>(rows) * columns);
        side->fDepthOffset = 2.5f;
        side->fDepthScale = 0.75f;
        for (int32_t x = 0; x < columns; ++x)
            for (int32_t y = 0; y < rows; ++y)
                side->pDepth[x * rows + y] = Code(x, y);
    }
    if (link) {
        side->nLinkWidth = rows;
        side->nLinkHeight = columns;
        side->pLink = Allocate<uint8_t>(static_cast<size_t>(rows) * columns);
        for (int32_t x = 0; x < columns; ++x)
            for (int32_t y = 0; y < rows; ++y)
                side->pLink[x * rows + y] = Code(x, y);
    }
    return side;
}

inline void FreeImage(SvrImageInfo *image)
{
    if (image == nullptr)
        return;
    SvrImageFree(image);
    PlatFree(image);
}

// A panorama with an empty colour record and, when asked, empty caps.
inline SvrPanoramaInfo *MakePanorama()
{
    SvrHandle handle = nullptr;
    SvrCreatePanorama(&handle, 0);
    auto *pano = static_cast<SvrPanoramaInfo *>(handle);
    pano->pColor = Allocate<SvrImageInfo>(1);
    pano->nMinSideRows = 30000;
    return pano;
}

inline void DestroyPanorama(SvrPanoramaInfo *pano)
{
    SvrDestroyPanorama(pano);
}

// What the oracle expects at one panorama entry.
struct Expected {
    enum Kind { kUntouched, kPicture, kAbove, kBelow } kind = kUntouched;
    int32_t x = 0;   // picture column, or cap column
    int32_t y = 0;   // picture row, or cap row
};

struct SideGeometry {
    float left = 0, right = 0; // degrees
    int32_t offset = 0;        // horizon offset d
    float azimuth = 0;         // z, degrees
};

// The side's columns and rows as the formulas give them, for a layer of
// `rows` by `columns` entries of a panorama of extent `extent` degrees whose
// fields of view are upper and lower.
struct Oracle {
    int32_t rows = 0, columns = 0;
    int32_t first = 0, end = 0;
    std::vector<Expected> entries; // column-major, rows per column

    const Expected &At(int32_t c, int32_t r) const { return entries[static_cast<size_t>(c) * rows + r]; }
};

// One cap in the oracle: sizes and angle.
struct CapGeometry {
    bool present = false;
    int32_t columns = 0, rows = 0;
    float angle = 0;
};

inline int32_t Clamp(double value, int32_t count)
{
    double t = std::trunc(value);
    if (!(t > 0))
        return 0;
    return t > count - 1 ? count - 1 : static_cast<int32_t>(t);
}

inline Oracle Evaluate(int32_t pictureRows, int32_t pictureColumns, const SideGeometry &g,
                       int32_t layerRows, int32_t layerColumns, float maxAngle, float upperFov,
                       float lowerFov, float firstSideAngle = 0, CapGeometry top = {},
                       CapGeometry bottom = {})
{
    Oracle o;
    o.rows = layerRows;
    o.columns = layerColumns;
    o.entries.assign(static_cast<size_t>(layerRows) * layerColumns, Expected{});
    double b = g.left * kDegree;
    double c = g.right * kDegree;
    double f = pictureColumns / (std::tan(b) + std::tan(c));
    double j = pictureColumns * std::tan(b) / (std::tan(b) + std::tan(c));
    int32_t h = (pictureRows + g.offset) / 2;
    if (h < 2)
        h = 2;
    double extent = maxAngle > 0 ? maxAngle : 360.0;
    if (g.azimuth >= extent)
        return o;
    o.first = static_cast<int32_t>(layerColumns * g.azimuth / extent + 0.5);
    double reach = g.azimuth + static_cast<double>(g.left) + g.right;
    o.end = static_cast<int32_t>(layerColumns * reach / extent + 0.5);
    if (reach >= extent || o.end > layerColumns)
        o.end = layerColumns;
    double perRadian = layerColumns / (extent * kDegree);
    double ra = perRadian * std::tan(upperFov * kDegree);
    double rb = perRadian * std::tan(lowerFov * kDegree);
    for (int32_t col = o.first; col < o.end; ++col) {
        double theta = -b + (col - o.first) / perRadian;
        int32_t x = Clamp(j + f * std::tan(theta), pictureColumns);
        double step = f / (perRadian * std::cos(theta));
        float y = static_cast<float>(h - ra * step);
        double phi = g.azimuth * kDegree + theta;
        for (int32_t r = 0; r < layerRows; ++r, y += static_cast<float>(step)) {
            Expected &e = o.entries[static_cast<size_t>(col) * layerRows + r];
            double yi = std::trunc(y);
            if (yi >= 0 && yi <= pictureRows - 1) {
                e = {Expected::kPicture, x, static_cast<int32_t>(yi)};
                continue;
            }
            bool above = yi < 0;
            const CapGeometry &cap = above ? top : bottom;
            e.kind = above ? Expected::kAbove : Expected::kBelow;
            if (!cap.present)
                continue;
            double turn = firstSideAngle * std::numbers::pi / 360.0 - b - std::numbers::pi / 2 +
                          cap.angle * kDegree;
            double cu = (cap.columns - 1) / 2.0;
            double cv = (cap.rows - 1) / 2.0;
            double rho = above ? ra / (ra - r) : rb / (r - ra);
            double sign = above ? 1 : -1;
            e.x = Clamp(cu - std::cos(phi - turn) * rho * cv, cap.columns);
            e.y = Clamp((1 + sign * std::sin(phi - turn) * rho) * cv, cap.rows);
        }
    }
    return o;
}

} // namespace projection_test

#endif
