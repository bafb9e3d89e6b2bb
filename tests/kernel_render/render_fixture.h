// Synthetic panoramas, views and outputs for the renderer tests. Pixel
// values encode where they came from, so that each output pixel tells which
// source sample the renderer took.
#ifndef TESTS_KERNEL_RENDER_RENDER_FIXTURE_H
#define TESTS_KERNEL_RENDER_RENDER_FIXTURE_H

#include <cstdint>

#include "kernel/api/orb32.h"

// Four-byte encodings (blue, green, red, fourth byte as one 32-bit value).
constexpr uint32_t RasterCode(int32_t column, int32_t entry)
{
    return 0x00800000u | static_cast<uint32_t>(column) << 11 | static_cast<uint32_t>(entry);
}
constexpr uint32_t CapCode(bool top, int32_t row, int32_t entry)
{
    return (top ? 0x01000000u : 0x02000000u) | static_cast<uint32_t>(row) << 12 |
           static_cast<uint32_t>(entry);
}
// One-byte encodings: palette indices and depth values.
constexpr uint8_t RasterIndex(int32_t column, int32_t entry)
{
    return static_cast<uint8_t>(column * 7 + entry * 3 + 1);
}
constexpr uint8_t CapIndexCode(bool top, int32_t row, int32_t entry)
{
    return static_cast<uint8_t>((top ? 100 : 200) + row * 5 + entry * 11);
}
constexpr uint8_t RasterDepth(int32_t column, int32_t entry)
{
    return static_cast<uint8_t>(column * 13 + entry * 5 + 2);
}
constexpr uint8_t CapDepth(bool top, int32_t row, int32_t entry)
{
    return static_cast<uint8_t>((top ? 50 : 150) + row * 3 + entry);
}
// The four-byte pixel of test palette entry i (every palette here is it).
uint32_t PalettePixel(uint8_t index);

// A malloc'ed 256-entry test palette.
SvrPaletteEntry *NewTestPalette();

// A transposed raster of columns x entries (nHeight x nWidth), one or four
// bytes per pixel, filled with the codes above (a one-byte raster gets the
// test palette). top selects the cap codes when cap is set.
SvrImageInfo *NewRaster(int32_t columns, int32_t entries, int32_t bytesPerPixel);
SvrImageInfo *NewCap(bool top, int32_t width, int32_t height, int32_t bytesPerPixel,
                     bool depth);
void AddRasterDepth(SvrImageInfo *raster);

// A cylindrical panorama owning raster (Wp columns x Hp entries).
struct CylinderShape {
    int32_t nColumns = 360;
    int32_t nEntries = 120;
    int32_t nBytesPerPixel = 4;
    float fMaxAngle = 0;
    int32_t nMinSideRows = 30000;
    float fUpperFov = 0;
    float fLowerFov = 0;
    bool bTop = false;
    bool bBottom = false;
    int32_t nCapBytesPerPixel = 4;
    float fFirstSideAngle = 40;
    float fTopAngle = 0;
    float fBottomAngle = 0;
    bool bDepth = false;
};

class TestPanorama {
public:
    explicit TestPanorama(const CylinderShape &shape);
    // An octahedral panorama with faces of rows rows, entries of bytes bytes
    // (4: codes, 1: indices with the shared test palette), with depth faces.
    TestPanorama(int32_t rows, int32_t bytesPerPixel, bool depth);
    ~TestPanorama();
    TestPanorama(const TestPanorama &) = delete;
    TestPanorama &operator=(const TestPanorama &) = delete;

    SvrHandle Handle() const { return m_handle; }
    SvrPanoramaInfo *Record() const { return static_cast<SvrPanoramaInfo *>(m_handle); }

private:
    SvrHandle m_handle = nullptr;
};

// Octahedral face codes.
constexpr uint32_t FaceCode(int32_t face, int64_t index)
{
    return 0x00800000u | static_cast<uint32_t>(face) << 20 | static_cast<uint32_t>(index);
}
constexpr uint8_t FaceIndexCode(int32_t face, int64_t index)
{
    return static_cast<uint8_t>(face * 31 + index * 7 + 3);
}
constexpr uint8_t FaceDepthCode(int32_t face, int64_t index)
{
    return static_cast<uint8_t>(face * 17 + index * 3 + 9);
}

// An output record of width x height with padded rows and no buffers.
class TestOutput {
public:
    TestOutput(int32_t width, int32_t height, int32_t bytesPerPixel);
    ~TestOutput();
    TestOutput(const TestOutput &) = delete;
    TestOutput &operator=(const TestOutput &) = delete;

    SvrImageInfo *Image() { return &m_image; }
    // Pixel of output column i and row r counted from the top.
    uint32_t Pixel(int32_t i, int32_t r) const;
    uint8_t Byte(int32_t i, int32_t r) const;
    uint8_t Depth(int32_t i, int32_t r) const;

private:
    SvrImageInfo m_image{};
};

// SvrProjectImage through the portable code when portable is set, else
// through the vector code where the processor has it; the choice is
// restored after.
int ProjectWith(bool portable, SvrHandle pano, SvrViewInfo *view, SvrImageInfo *out, int flags);

// A view with the frame derived from azimuth and elevation, then
// rolled by roll degrees.
SvrViewInfo MakeView(float fov, float azimuth, float elevation, float roll = 0);

#endif
