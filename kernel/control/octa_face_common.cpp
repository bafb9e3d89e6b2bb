/*
 * Prepares the faces and sources of a build and writes its samples. A build checks its images and
 * any existing faces, fixes the row count, resets the pixel format and allocates; then the walk
 * passes its points to WriteSample, directly or through WriteCapSample. The order matters: the fit
 * check compares the pixel size that the reset overwrites, and allocation uses the entry count
 * that SetFaceSize stores.
 */
#include "kernel/control/octa_face_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/memory.h"

namespace {

// One face holds at most this many bytes, N * N * bytes per pixel.
constexpr double kMaxFaceBytes = 2097152.0;
constexpr int32_t kMinFaceRows = 256;
constexpr uint8_t kNoDepth = 255;

int32_t MaxFaceRows(int32_t bytesPerPixel)
{
    // Gives 1448 rows for one-byte pixels and 724 for four-byte ones. The triangle stores N * (N +
    // 1) / 2 entries, so its buffer takes about half the limit.
    return static_cast<int32_t>(std::sqrt(kMaxFaceBytes / bytesPerPixel));
}

bool HeldByImage(const SvrImageInfo *image, const SvrPaletteEntry *palette)
{
    return image != nullptr && image->pPalette == palette;
}

uint8_t *NewClearedFace(size_t entries, int32_t bytesPerPixel)
{
    return static_cast<uint8_t *>(PlatCalloc(entries, static_cast<size_t>(bytesPerPixel)));
}

// A pixel is 1 or 4 bytes; fixed-size copies keep the walk free of calls.
void CopyPixel(uint8_t *to, const uint8_t *from, size_t bytesPerPixel)
{
    if (bytesPerPixel == 4)
        std::memcpy(to, from, 4);
    else
        *to = *from;
}

void ClearPixel(uint8_t *to, size_t bytesPerPixel)
{
    if (bytesPerPixel == 4)
        std::memset(to, 0, 4);
    else
        *to = 0;
}

} // namespace

bool IsFacePixelSize(int32_t bytesPerPixel)
{
    return bytesPerPixel == 1 || bytesPerPixel == 4;
}

bool HasPixels(const SvrImageInfo *image)
{
    return image != nullptr && image->pBits != nullptr;
}

bool PanoramaImageHolds(const SvrPanoramaInfo *pano, const SvrPaletteEntry *palette)
{
    if (HeldByImage(pano->pColor, palette) || HeldByImage(pano->pTop, palette) ||
        HeldByImage(pano->pBottom, palette))
        return true;
    for (const SvrSpriteInfo *sprite : pano->apSprite) {
        if (sprite != nullptr && HeldByImage(sprite->pSpriteImage, palette))
            return true;
    }
    return false;
}

bool RasterFits(const SvrImageInfo *image, int32_t bytesPerPixel)
{
    if (image->nBytesPerPixel != bytesPerPixel || image->nWidth < 1 || image->nHeight < 1)
        return false;
    int64_t row = int64_t{image->nWidth} * bytesPerPixel;
    // The last raster row needs no padding: width 10, height 3, stride 12 and one byte per pixel
    // need 12 * 2 + 10 = 34 bytes. The products are 64-bit so that large dimensions cannot wrap
    // past the test.
    return image->nStride >= row &&
           int64_t{image->nStride} * (image->nHeight - 1) + row <= image->nSize;
}

int32_t ChooseFaceRows(const SvrOctaInfo *octa, int64_t estimate, int32_t bytesPerPixel)
{
    // Existing buffers keep their size, so their row count wins over the estimate. Otherwise an
    // estimate of 100 gives 256, and 2000 at four bytes gives 724.
    if (octa->apColorFace[0] != nullptr)
        return octa->nFaceRows;
    int64_t rows = std::max<int64_t>(kMinFaceRows, estimate);
    return static_cast<int32_t>(std::min<int64_t>(rows, MaxFaceRows(bytesPerPixel)));
}

bool ExistingFacesFit(const SvrPanoramaInfo *pano, int32_t bytesPerPixel)
{
    const SvrOctaInfo *octa = pano->pOcta;
    if (octa->apColorFace[0] == nullptr)
        return true;
    // Two rows are the least the walk can take, since its step is 1 / (rows - 1).
    return pano->nPanoBytesPerPixel == bytesPerPixel && octa->nFaceRows >= 2 &&
           octa->nFaceRows <= MaxFaceRows(bytesPerPixel);
}

void SetFaceSize(SvrOctaInfo *octa, int32_t rows)
{
    octa->nFaceRows = rows;
    octa->nFaceEntries = rows * (rows + 1) / 2;
}

void ResetPanoramaFormat(SvrPanoramaInfo *pano, int32_t bytesPerPixel,
                         std::span<const SvrImageInfo *const> sources)
{
    const SvrPaletteEntry *previous = pano->pSharedPalette;
    bool held = PanoramaImageHolds(pano, previous);
    for (const SvrImageInfo *source : sources)
        held = held || HeldByImage(source, previous);
    // A palette that an image still points to stays with that image; the panorama only drops its
    // own pointer.
    if (!held)
        PlatFree(pano->pSharedPalette);
    pano->nPanoBytesPerPixel = bytesPerPixel;
    pano->nSharedColors = 0;
    pano->pSharedPalette = nullptr;
}

int AllocateFaces(SvrOctaInfo *octa, int32_t bytesPerPixel, bool depth, int32_t colorSite,
                  int32_t depthSite)
{
    const auto entries = static_cast<size_t>(octa->nFaceEntries);
    for (int face = 0; face < kOctaFaces; ++face) {
        // Present faces keep their contents, which lets a build without colour pixels leave them
        // standing.
        if (octa->apColorFace[face] == nullptr) {
            octa->apColorFace[face] = NewClearedFace(entries, bytesPerPixel);
            if (octa->apColorFace[face] == nullptr)
                return svr_status_code(colorSite, SVR_OUT_OF_MEMORY);
        }
        if (!depth) {
            PlatFree(octa->apDepthFace[face]);
            octa->apDepthFace[face] = nullptr;
        } else if (octa->apDepthFace[face] == nullptr) {
            octa->apDepthFace[face] = NewClearedFace(entries, 1);
            if (octa->apDepthFace[face] == nullptr)
                return svr_status_code(depthSite, SVR_OUT_OF_MEMORY);
        }
    }
    return SVR_OK;
}

FaceSource MakeFaceSource(const SvrImageInfo *image, const uint8_t *map, bool withDepth)
{
    // A null or empty image keeps height 0, so WriteSample finds no row inside and writes cleared
    // colour.
    FaceSource source{};
    if (image == nullptr || image->nWidth < 1 || image->nHeight < 1)
        return source;
    source.bits = image->pBits;
    source.stride = image->nStride;
    source.width = image->nWidth;
    source.height = image->nHeight;
    source.depth = withDepth ? image->pDepth : nullptr;
    source.map = map;
    return source;
}

void WriteSample(const FaceTarget &target, int face, size_t index, const FaceSource &source,
                 int64_t row, int32_t entry)
{
    // Only the row is tested here; entry must already lie in 0 to width - 1, which WriteCapSample
    // gets from TruncIndex.
    const bool inside = row >= 0 && row < source.height;
    const auto b = static_cast<size_t>(target.bytesPerPixel);
    uint8_t *color = target.octa->apColorFace[face] + index * b;
    if (source.bits != nullptr && inside) {
        const uint8_t *pixel = source.bits + row * source.stride + int64_t{entry} * target.bytesPerPixel;
        if (source.map != nullptr)
            *color = source.map[*pixel];
        else
            CopyPixel(color, pixel, b);
    } else if (!source.keepColor) {
        ClearPixel(color, b);
    }
    if (!target.depth)
        return;
    // Depth rows are packed without a stride: width 100, row 2 and entry 5 read byte 205.
    target.octa->apDepthFace[face][index] =
        source.depth != nullptr && inside ? source.depth[row * source.width + entry] : kNoDepth;
}

int32_t TruncIndex(double v, int32_t last)
{
    // The negated test also catches NaN, and the upper bound is applied before the cast, which is
    // undefined for values that do not fit.
    if (!(v > 0.0))
        return 0;
    if (v >= last)
        return last;
    return static_cast<int32_t>(v);
}

int64_t TruncWide(double v)
{
    // Doubles still hold every integer at this size, and sums with other raster offsets stay
    // within int64_t. NaN gives the negative bound.
    constexpr double kFar = 4.0e15;
    if (!(v > -kFar))
        return static_cast<int64_t>(-kFar);
    return static_cast<int64_t>(std::min(v, kFar));
}

CapSampler MakeCapSampler(const SvrImageInfo *cap, bool top, float angleDegrees,
                          const uint8_t *map, bool withDepth)
{
    CapSampler sampler{};
    sampler.source = MakeFaceSource(cap, map, withDepth);
    sampler.top = top;
    const double angle = angleDegrees * M_PI / 180.0;
    sampler.cosAngle = std::cos(angle);
    sampler.sinAngle = std::sin(angle);
    sampler.halfWidth = (sampler.source.width - 1) / 2.0;
    sampler.halfHeight = (sampler.source.height - 1) / 2.0;
    return sampler;
}

void WriteCapSample(const FaceTarget &target, int face, const WalkPoint &point,
                    const CapSampler &cap, double t)
{
    // Dividing by z projects the direction onto the cap's plane. With a top cap of 101 by 81,
    // angle 0, t = 1, face 4 and the point (0.25, 0.25, 0.5), px and py are 0.5, so the entry is
    // 1.5 * 50 = 75 and the row 40 + 0.5 * 50 = 65. A bottom cap is mirrored across: on face 0 the
    // same point reads entry 25.
    const double px = FaceSignX(face) * point.x * t / point.z;
    const double py = FaceSignY(face) * point.y * t / point.z;
    const double u = cap.cosAngle * px + cap.sinAngle * py;
    const double v = cap.cosAngle * py - cap.sinAngle * px;
    const double across = cap.top ? 1.0 + u : 1.0 - u;
    const int32_t entry = TruncIndex(across * cap.halfWidth, cap.source.width - 1);
    const int32_t row = TruncIndex(cap.halfHeight + v * cap.halfWidth, cap.source.height - 1);
    WriteSample(target, face, point.index, cap.source, row, entry);
}
