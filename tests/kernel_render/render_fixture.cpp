/*
 * Builds synthetic panoramas and output records for renderer tests, and reads rendered samples
 * back. NewImage allocates a record with its buffers, NewRaster and NewCap fill it with codes of
 * each sample's position, and the TestPanorama constructors hang the results on a record obtained
 * from SvrCreatePanorama. A TestOutput starts with sizes but no buffers, so its readers work only
 * once a render has set pBits or pDepth.
 */
#include "tests/kernel_render/render_fixture.h"

#include <cmath>
#include <cstring>

#include "kernel/imaging/image_record.h"
#include "kernel/render/tile_rows.h"
#include "platform/memory.h"

namespace {

template <typename T>
T *NewArray(int64_t count)
{
    return static_cast<T *>(PlatCalloc(static_cast<size_t>(count), sizeof(T)));
}

SvrImageInfo *NewImage(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    auto *image = NewArray<SvrImageInfo>(1);
    image->nWidth = width;
    image->nHeight = height;
    image->nBytesPerPixel = bytesPerPixel;
    image->nStride = width * bytesPerPixel;
    image->nSize = image->nStride * height;
    image->pBits = NewArray<uint8_t>(image->nSize);
    if (bytesPerPixel == 1) {
        image->pPalette = NewTestPalette();
        image->nColors = 256;
    }
    return image;
}

} // namespace

// Red alone already tells all 256 entries apart. Index 3 gives red 3, green 252 and blue 3 ^ 0x55
// = 0x56, so the pixel is 0x03FC56.
uint32_t PalettePixel(uint8_t index)
{
    uint32_t red = index;
    uint32_t green = 255u - index;
    uint32_t blue = index ^ 0x55u;
    return blue | green << 8 | red << 16;
}

SvrPaletteEntry *NewTestPalette()
{
    auto *palette = NewArray<SvrPaletteEntry>(256);
    for (int i = 0; i < 256; ++i) {
        uint32_t pixel = PalettePixel(static_cast<uint8_t>(i));
        // Both bytes of each component hold the value, as the readers store it.
        palette[i].nRed = static_cast<uint16_t>(((pixel >> 16) & 0xFF) * 257);
        palette[i].nGreen = static_cast<uint16_t>(((pixel >> 8) & 0xFF) * 257);
        palette[i].nBlue = static_cast<uint16_t>((pixel & 0xFF) * 257);
    }
    return palette;
}

SvrImageInfo *NewRaster(int32_t columns, int32_t entries, int32_t bytesPerPixel)
{
    // Each panorama column becomes one record row, so entries is the width and columns the height.
    // With 120 four-byte entries, column 2, entry 5 lies at byte 2 * 480 + 20 = 980 and holds
    // 0x00801005.
    SvrImageInfo *image = NewImage(entries, columns, bytesPerPixel);
    for (int32_t c = 0; c < columns; ++c) {
        for (int32_t e = 0; e < entries; ++e) {
            uint8_t *at = image->pBits + c * image->nStride + e * bytesPerPixel;
            if (bytesPerPixel == 4) {
                // The code keeps positions apart only while entry stays below 2048 and column
                // below 4096.
                uint32_t code = RasterCode(c, e);
                std::memcpy(at, &code, 4);
            } else {
                *at = RasterIndex(c, e);
            }
        }
    }
    return image;
}

void AddRasterDepth(SvrImageInfo *raster)
{
    // Depth takes one byte per sample in rows of nWidth, whatever the colour size, so nStride
    // plays no part.
    raster->pDepth = NewArray<uint8_t>(int64_t{raster->nWidth} * raster->nHeight);
    for (int32_t c = 0; c < raster->nHeight; ++c)
        for (int32_t e = 0; e < raster->nWidth; ++e)
            raster->pDepth[c * raster->nWidth + e] = RasterDepth(c, e);
}

// Caps are stored row by row, not transposed like the raster. One-byte codes wrap at 256, so
// different samples can share a value: bottom row 10, entry 3 gives 200 + 50 + 33 = 283, stored as
// 27.
SvrImageInfo *NewCap(bool top, int32_t width, int32_t height, int32_t bytesPerPixel, bool depth)
{
    SvrImageInfo *image = NewImage(width, height, bytesPerPixel);
    if (depth)
        image->pDepth = NewArray<uint8_t>(int64_t{width} * height);
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t e = 0; e < width; ++e) {
            uint8_t *at = image->pBits + r * image->nStride + e * bytesPerPixel;
            if (bytesPerPixel == 4) {
                uint32_t code = CapCode(top, r, e);
                std::memcpy(at, &code, 4);
            } else {
                *at = CapIndexCode(top, r, e);
            }
            if (depth)
                image->pDepth[r * width + e] = CapDepth(top, r, e);
        }
    }
    return image;
}

TestPanorama::TestPanorama(const CylinderShape &shape)
{
    SvrCreatePanorama(&m_handle, 0);
    SvrPanoramaInfo *pano = Record();
    pano->pColor = NewRaster(shape.nColumns, shape.nEntries, shape.nBytesPerPixel);
    if (shape.bDepth)
        AddRasterDepth(pano->pColor);
    if (shape.bTop)
        pano->pTop = NewCap(true, 48, 40, shape.nCapBytesPerPixel, shape.bDepth);
    if (shape.bBottom)
        pano->pBottom = NewCap(false, 36, 44, shape.nCapBytesPerPixel, shape.bDepth);
    pano->nPanoBytesPerPixel = shape.nBytesPerPixel;
    pano->fMaxAngle = shape.fMaxAngle;
    pano->nMinSideRows = shape.nMinSideRows;
    pano->fUpperFov = shape.fUpperFov;
    pano->fLowerFov = shape.fLowerFov;
    pano->fFirstSideAngle = shape.fFirstSideAngle;
    pano->fTopAngle = shape.fTopAngle;
    pano->fBottomAngle = shape.fBottomAngle;
    pano->pColor->nPaintLevel = 3;
    pano->pColor->nChromaKey = 1;
    pano->pColor->nRedLow = 10;
    pano->pColor->nBlueHigh = 250;
}

TestPanorama::TestPanorama(int32_t rows, int32_t bytesPerPixel, bool depth)
{
    // The second argument must be 1 here, since pOcta is dereferenced at once and nothing in this
    // constructor allocates it.
    SvrCreatePanorama(&m_handle, 1);
    SvrPanoramaInfo *pano = Record();
    SvrOctaInfo *octa = pano->pOcta;
    octa->nFaceRows = rows;
    // The sum 1 + 2 + ... + rows, as for a triangle: 90 rows make 90 * 91 / 2 = 4095 entries.
    octa->nFaceEntries = rows * (rows + 1) / 2;
    octa->bDepthFaces = depth ? 1 : 0;
    pano->nPanoBytesPerPixel = bytesPerPixel;
    if (bytesPerPixel == 1) {
        pano->pSharedPalette = NewTestPalette();
        pano->nSharedColors = 256;
    }
    for (int32_t f = 0; f < 8; ++f) {
        octa->apColorFace[f] = NewArray<uint8_t>(int64_t{octa->nFaceEntries} * bytesPerPixel);
        if (depth)
            octa->apDepthFace[f] = NewArray<uint8_t>(octa->nFaceEntries);
        for (int32_t i = 0; i < octa->nFaceEntries; ++i) {
            if (bytesPerPixel == 4) {
                // The face number starts at bit 20, so the index must stay below 2^20; face 3,
                // index 10 gives 0x00B0000A.
                uint32_t code = FaceCode(f, i);
                std::memcpy(octa->apColorFace[f] + i * 4, &code, 4);
            } else {
                octa->apColorFace[f][i] = FaceIndexCode(f, i);
            }
            if (depth)
                octa->apDepthFace[f][i] = FaceDepthCode(f, i);
        }
    }
}

TestPanorama::~TestPanorama()
{
    SvrDestroyPanorama(m_handle);
}

TestOutput::TestOutput(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    m_image.nWidth = width;
    m_image.nHeight = height;
    m_image.nBytesPerPixel = bytesPerPixel;
    m_image.nStride = RoundUpTo4(width * bytesPerPixel);
    m_image.nSize = m_image.nStride * height;
    m_image.nDisplayStride = RoundUpTo4(width);
}

TestOutput::~TestOutput()
{
    SvrImageFree(&m_image);
}

uint32_t TestOutput::Pixel(int32_t i, int32_t r) const
{
    uint32_t value;
    // Rows are stored bottom up: in an output 173 high, r = 0 reads stored row 172. This suits
    // four-byte outputs only, and neither i nor r is checked.
    std::memcpy(&value, m_image.pBits + (m_image.nHeight - 1 - r) * m_image.nStride + i * 4, 4);
    return value;
}

uint8_t TestOutput::Byte(int32_t i, int32_t r) const
{
    return m_image.pBits[(m_image.nHeight - 1 - r) * m_image.nStride + i];
}

uint8_t TestOutput::Depth(int32_t i, int32_t r) const
{
    // Depth rows have no padding, so the step is nWidth rather than nStride.
    return m_image.pDepth[(m_image.nHeight - 1 - r) * m_image.nWidth + i];
}

SvrViewInfo MakeView(float fov, float azimuth, float elevation, float roll)
{
    constexpr double kRadians = 3.14159265358979323846 / 180;
    double a = azimuth * kRadians;
    double e = elevation * kRadians;
    SvrViewInfo view{};
    view.fFov = fov;
    view.fAzimuth = azimuth;
    view.fElevation = elevation;
    // At azimuth and elevation 0 the frame is forward (1, 0, 0), down (0, 0, 1) and side (0, 1,
    // 0), so down points towards growing elevation.
    double forward[3] = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
    double down[3] = {-std::sin(e) * std::cos(a), -std::sin(e) * std::sin(a), std::cos(e)};
    double side[3] = {-std::sin(a), std::cos(a), 0};
    double c = std::cos(roll * kRadians);
    double s = std::sin(roll * kRadians);
    for (int i = 0; i < 3; ++i) {
        view.vForward[i] = static_cast<float>(forward[i]);
        // Roll turns down and side about forward and is recorded nowhere else in the view: at 90
        // degrees vDown becomes side and vSide becomes minus down.
        view.vDown[i] = static_cast<float>(c * down[i] + s * side[i]);
        view.vSide[i] = static_cast<float>(c * side[i] - s * down[i]);
    }
    return view;
}

int ProjectWith(bool portable, SvrHandle pano, SvrViewInfo *view, SvrImageInfo *out, int flags)
{
    UsePortableRowCode(portable);
    int status = SvrProjectImage(pano, view, out, flags);
    // The switch outlives the call, so it is set back before returning, to false rather than to
    // whatever it was earlier.
    UsePortableRowCode(false);
    return status;
}
