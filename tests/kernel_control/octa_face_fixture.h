// Fixtures for the face builders: source images whose pixels say which image,
// raster row and entry they are (four-byte images by their bytes, palette
// images by their colours), the face entries with their magnitudes, and the
// cap sampling written out from its definition.
#ifndef TESTS_KERNEL_CONTROL_OCTA_FACE_FIXTURE_H
#define TESTS_KERNEL_CONTROL_OCTA_FACE_FIXTURE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "kernel/api/orb32.h"
#include "platform/memory.h"

namespace octa_test {

// Four pixel bytes naming their image (1 to 15), raster row and entry; 0
// is what an entry without a sample holds.
inline uint32_t SampleCode(int image, int64_t row, int32_t entry)
{
    return (static_cast<uint32_t>(image) << 28) | (static_cast<uint32_t>(row + 1) << 14) |
           static_cast<uint32_t>(entry + 1);
}

// The depth byte at a raster position; never 255, which means "no depth".
inline uint8_t DepthCode(int image, int64_t row, int32_t entry)
{
    return static_cast<uint8_t>((image * 31 + row * 7 + entry * 3) % 251);
}

// A four-byte image of width entries by height raster rows, each pixel its
// SampleCode, with padded rows (so that a reader ignoring the stride shows);
// with a depth map of DepthCodes when asked. Null when memory runs out.
inline SvrImageInfo *NewCodedImage(int image, int32_t width, int32_t height, bool depth)
{
    auto *record = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    if (record == nullptr)
        return nullptr;
    record->nWidth = width;
    record->nHeight = height;
    record->nBytesPerPixel = 4;
    record->nStride = width * 4 + 8;
    record->nSize = record->nStride * height;
    record->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(record->nSize)));
    if (depth)
        record->pDepth = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(width) * height));
    if (record->pBits == nullptr || (depth && record->pDepth == nullptr)) {
        SvrImageFree(record);
        PlatFree(record);
        return nullptr;
    }
    std::memset(record->pBits, 0xEE, static_cast<size_t>(record->nSize));
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t entry = 0; entry < width; ++entry) {
            uint32_t code = SampleCode(image, row, entry);
            std::memcpy(record->pBits + row * record->nStride + entry * 4, &code, 4);
            if (depth)
                record->pDepth[row * width + entry] = DepthCode(image, row, entry);
        }
    }
    return record;
}

inline void DeleteImage(SvrImageInfo *image)
{
    if (image == nullptr)
        return;
    SvrImageFree(image);
    PlatFree(image);
}

inline uint32_t FaceCode(const SvrOctaInfo *octa, int face, size_t index)
{
    uint32_t code = 0;
    std::memcpy(&code, octa->apColorFace[face] + index * 4, 4);
    return code;
}

// Colour of index i (0 to 5) in the palette of image number `image` (1 to
// 9): red tells the image and green the index, far enough apart that no two
// colours of the test images agree in their upper five bits; none is black.
inline SvrPaletteEntry IndexedColour(int image, int index)
{
    auto wide = [](int v) { return static_cast<uint16_t>((v & 0xFF) * 257); };
    return SvrPaletteEntry{wide(16 + image * 24), wide(8 + index * 40), wide(77)};
}

// The palette index at a raster position of an indexed image.
inline uint8_t IndexAt(int64_t row, int32_t entry, int colors)
{
    return static_cast<uint8_t>((row * 3 + entry) % colors);
}

// A one-byte image of width entries by height rows with padded rows and a
// palette of `colors` IndexedColours (at most 6), each pixel its IndexAt.
// Null when memory runs out.
inline SvrImageInfo *NewIndexedImage(int image, int32_t width, int32_t height, int colors,
                                     bool depth)
{
    auto *record = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    if (record == nullptr)
        return nullptr;
    record->nWidth = width;
    record->nHeight = height;
    record->nBytesPerPixel = 1;
    record->nStride = width + 3;
    record->nSize = record->nStride * height;
    record->nColors = colors;
    record->pBits = static_cast<uint8_t *>(PlatCalloc(static_cast<size_t>(record->nSize), 1));
    record->pPalette = static_cast<SvrPaletteEntry *>(PlatCalloc(colors, sizeof(SvrPaletteEntry)));
    if (depth)
        record->pDepth = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(width) * height));
    if (record->pBits == nullptr || record->pPalette == nullptr ||
        (depth && record->pDepth == nullptr)) {
        SvrImageFree(record);
        PlatFree(record);
        return nullptr;
    }
    for (int i = 0; i < colors; ++i)
        record->pPalette[i] = IndexedColour(image, i);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t entry = 0; entry < width; ++entry) {
            record->pBits[row * record->nStride + entry] = IndexAt(row, entry, colors);
            if (depth)
                record->pDepth[row * width + entry] = DepthCode(image, row, entry);
        }
    }
    return record;
}

inline bool SameColour(const SvrPaletteEntry &a, const SvrPaletteEntry &b)
{
    return (a.nRed & 0xFF) == (b.nRed & 0xFF) && (a.nGreen & 0xFF) == (b.nGreen & 0xFF) &&
           (a.nBlue & 0xFF) == (b.nBlue & 0xFF);
}

// The colour an indexed face entry shows through the shared palette.
inline SvrPaletteEntry SharedColourAt(const SvrPanoramaInfo *pano, int face, size_t index)
{
    return pano->pSharedPalette[pano->pOcta->apColorFace[face][index]];
}

// What one face entry should hold: image 0 for no sample.
struct Expected {
    int image = 0;
    int64_t row = 0;
    int32_t entry = 0;
};

// trunc(v) raised to 0 and lowered to last.
inline int32_t TruncInto(double v, int32_t last)
{
    double t = std::trunc(v);
    return t < 0 ? 0 : (t > last ? last : static_cast<int32_t>(t));
}

inline int SignX(int face)
{
    int quadrant = face % 4;
    return quadrant == 0 || quadrant == 3 ? 1 : -1;
}
inline int SignY(int face)
{
    return face % 4 < 2 ? 1 : -1;
}

// An entry's row r, column q, index and magnitudes (x + y + z = 1). The
// magnitudes are carried from entry to entry as the face walk defines them,
// so that a value on a truncation boundary is decided alike here and in the
// builders.
struct EntryPoint {
    int32_t r;
    int32_t q;
    size_t index;
    double x;
    double y;
    double z;
};

inline void ForEachEntry(int32_t rows, const std::function<void(const EntryPoint &)> &visit)
{
    const double step = 1.0 / (rows - 1);
    double z = 1.0;
    for (int32_t r = 0; r < rows; ++r) {
        double x = 1.0 - z;
        double y = 0.0;
        for (int32_t q = 0; q <= r; ++q) {
            visit(EntryPoint{r, q, static_cast<size_t>(r) * (r + 1) / 2 + q, x, y, z});
            x -= step;
            y += step;
        }
        z -= step;
    }
}

// The cap sample for a point on a face, the cap's plane at scale t.
inline Expected ExpectCap(int image, const SvrImageInfo *cap, bool top, float angleDegrees,
                          int face, const EntryPoint &p, double t)
{
    if (cap == nullptr || cap->pBits == nullptr)
        return {};
    double px = SignX(face) * p.x * t / p.z;
    double py = SignY(face) * p.y * t / p.z;
    double angle = angleDegrees * M_PI / 180.0;
    double u = std::cos(angle) * px + std::sin(angle) * py;
    double v = std::cos(angle) * py - std::sin(angle) * px;
    double cw = (cap->nWidth - 1) / 2.0;
    double ch = (cap->nHeight - 1) / 2.0;
    Expected e;
    e.image = image;
    e.entry = TruncInto((top ? 1.0 + u : 1.0 - u) * cw, cap->nWidth - 1);
    e.row = TruncInto(ch + v * cw, cap->nHeight - 1);
    return e;
}

} // namespace octa_test

#endif
