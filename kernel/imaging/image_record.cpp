/*
 * Manages an image record through its life: laying out its dimensions, resizing, giving it a
 * display buffer, expanding palette pixels to four bytes, and releasing it. Creating or resizing a
 * record sets only the layout fields, so pBits stays null until other code supplies a buffer. The
 * record owns its buffers, but pDisplay may alias pBits, and code that frees pixels has to settle
 * that alias first. Sizes are worked out in 64 bits before they go into the record's 32-bit
 * fields.
 */
#include "kernel/imaging/image_record.h"

#include <cstring>
#include <limits>

#include "kernel/control/handle_lookup.h"
#include "platform/memory.h"

namespace {

constexpr int32_t kSiteCreateImage = 3800;
constexpr int32_t kSiteCreateImageRecord = 3801;
constexpr int32_t kSiteImageFree = 2300;
// Same number as kSiteReadFile, so a promotion failing with SVR_FILE gives the same composite
// status as kReadUnreadable.
constexpr int32_t kSitePromote = 6201;
constexpr int32_t kSiteOctaRelease = 3100;

// These bounds apply to SvrImageSize only; SvrCreateImage is limited just by PaddedLayout. The
// largest square at 4 bytes per pixel takes 2^30 bytes, which still fits nSize.
constexpr int32_t kMinImageSide = 2;
constexpr int32_t kMaxImageSide = 16384;

// Padded stride and size of a raster; false when they do not fit the
// record's 32-bit fields.
bool PaddedLayout(int64_t width, int64_t height, int64_t bytesPerPixel, int32_t *stride,
                  int32_t *size)
{
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (width < 0 || height < 0 || bytesPerPixel < 0)
        return false;
    int64_t row = width * bytesPerPixel; // each factor is below 2^31
    // Rounding up adds at most 3, so this margin keeps RoundUpTo4 within 32 bits. A row of 5 bytes
    // becomes 8, and 3 such rows give a size of 24.
    if (row > kMax - 3)
        return false;
    int64_t padded = RoundUpTo4(static_cast<int32_t>(row));
    // A height of 0 skips the division and yields size 0.
    if (height != 0 && padded > kMax / height)
        return false;
    *stride = static_cast<int32_t>(padded);
    *size = static_cast<int32_t>(padded * height);
    return true;
}

// Releases pBits and pDisplay, which may be one buffer.
void ReleasePixels(SvrImageInfo *image)
{
    // With a shared buffer the alias is dropped first, otherwise the same block would be freed
    // twice.
    if (image->pDisplay == image->pBits)
        image->pDisplay = nullptr;
    PlatFree(image->pBits);
    image->pBits = nullptr;
    PlatFree(image->pDisplay);
    image->pDisplay = nullptr;
}

} // namespace

bool ImageLayoutFits(const SvrImageInfo *image)
{
    int64_t width = image->nWidth;
    int64_t height = image->nHeight;
    int64_t bytes = image->nBytesPerPixel;
    if (width < 1 || height < 1 || bytes < 1)
        return false;
    // Padding may make the stride larger than the pixels need, never smaller.
    if (image->nStride < width * bytes)
        return false;
    return image->nSize >= static_cast<int64_t>(image->nStride) * height;
}

int OwnDisplayCopy(SvrImageInfo *image, bool *made)
{
    if (made != nullptr)
        *made = false;
    if (image->pDisplay != nullptr && image->pDisplay != image->pBits)
        return SVR_OK;
    // The pixels are not copied here; filling the new block is left to the caller. pBits keeps its
    // own buffer even if pDisplay pointed to it.
    auto *display = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
    if (display == nullptr)
        return SVR_OUT_OF_MEMORY;
    image->pDisplay = display;
    if (made != nullptr)
        *made = true;
    return SVR_OK;
}

extern "C" SVR_API int SvrCreateImage(const SvrWinInfo *window, SvrImageInfo **image)
{
    if (window == nullptr || image == nullptr)
        return svr_status_code(kSiteCreateImage, SVR_MISSING);
    int32_t bytesPerPixel = window->nColors > 0 ? 1 : 4;
    int32_t stride = 0;
    int32_t size = 0;
    int32_t displayStride = 0;
    int32_t ignored = 0;
    // The display stride is always that of one byte per pixel: a width of 10 at 4 bytes gives
    // nStride 40 but nDisplayStride 12. Both layouts are checked before *image is touched.
    if (!PaddedLayout(window->nWidth, window->nHeight, bytesPerPixel, &stride, &size) ||
        !PaddedLayout(window->nWidth, 1, 1, &displayStride, &ignored))
        return svr_status_code(kSiteCreateImage, SVR_RANGE);
    if (*image == nullptr) {
        *image = static_cast<SvrImageInfo *>(PlatMalloc(sizeof(SvrImageInfo)));
        if (*image == nullptr)
            return svr_status_code(kSiteCreateImageRecord, SVR_OUT_OF_MEMORY);
    }
    SvrImageInfo *record = *image;
    // A record passed in by the caller has its buffer pointers zeroed, not freed, so it must not
    // still own any.
    std::memset(record, 0, sizeof *record);
    record->nWidth = window->nWidth;
    record->nHeight = window->nHeight;
    record->nBytesPerPixel = bytesPerPixel;
    record->nStride = stride;
    record->nDisplayStride = displayStride;
    record->nSize = size;
    return SVR_OK;
}

extern "C" SVR_API int SvrImageSize(SvrImageInfo *image, int width, int height)
{
    if (image == nullptr)
        return SVR_MISSING;
    if (width < kMinImageSide || width > kMaxImageSide || height < kMinImageSide ||
        height > kMaxImageSide)
        return SVR_RANGE;
    // An unchanged size keeps the buffers and their contents.
    if (width == image->nWidth && height == image->nHeight)
        return SVR_OK;
    int32_t stride = 0;
    int32_t size = 0;
    if (!PaddedLayout(width, height, image->nBytesPerPixel, &stride, &size))
        return SVR_RANGE;
    ReleasePixels(image);
    // The depth map shares nWidth and nHeight, so it goes with the pixels; the link map has its
    // own dimensions and stays.
    PlatFree(image->pDepth);
    image->pDepth = nullptr;
    image->nWidth = width;
    image->nHeight = height;
    image->nStride = stride;
    image->nSize = size;
    image->nDisplayStride = RoundUpTo4(width);
    return SVR_OK;
}

extern "C" SVR_API int SvrImageFree(SvrImageInfo *image)
{
    if (image == nullptr)
        return svr_status_code(kSiteImageFree, SVR_MISSING);
    ReleasePixels(image);
    PlatFree(image->pDepth);
    PlatFree(image->pLink);
    PlatFree(image->pPalette);
    // Clearing leaves no stale pointers; the record's own memory is not freed.
    std::memset(image, 0, sizeof *image);
    return SVR_OK;
}

extern "C" SVR_API int SvrPromote24(SvrHandle panorama, int flag)
{
    SvrPanoramaInfo *record = nullptr;
    int status = LookUpLiveRecord(panorama, &record);
    if (status != SVR_OK)
        return status;
    // Only stores the flag; no pixels are converted here.
    record->bPromote24 = flag;
    return SVR_OK;
}

int PromoteImageTo32(SvrImageInfo *image)
{
    const int32_t unreadable = svr_status_code(kSitePromote, SVR_FILE);
    if (image == nullptr)
        return unreadable;
    if (image->nBytesPerPixel != 1)
        return SVR_OK;
    if (image->pBits == nullptr || image->pPalette == nullptr)
        return unreadable;
    if (image->nWidth < 0 || image->nHeight < 0 ||
        static_cast<int64_t>(image->nWidth) * 4 * image->nHeight >
            std::numeric_limits<int32_t>::max())
        return svr_status_code(kSitePromote, SVR_OUT_OF_MEMORY);
    // Four-byte pixels make each row a multiple of 4 already, so no padding is needed.
    const int32_t stride = 4 * image->nWidth;
    const int32_t size = stride * image->nHeight;
    uint8_t *pixels = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(size)));
    if (pixels == nullptr)
        return svr_status_code(kSitePromote, SVR_OUT_OF_MEMORY);

    // An index beyond the palette has no colour: it becomes black rather
    // than a read past the palette.
    const SvrPaletteEntry black = {0, 0, 0};
    const SvrPaletteEntry *palette = image->pPalette;
    const int32_t colors = image->nColors;
    uint8_t *out = pixels;
    for (int32_t row = 0; row < image->nHeight; ++row) {
        // Source rows may be padded, so each is found by nStride, while the output runs on without
        // gaps.
        const uint8_t *in = image->pBits + static_cast<size_t>(row) * image->nStride;
        for (int32_t x = 0; x < image->nWidth; ++x) {
            // The casts keep a component's low byte, which is the whole level when WideComponent
            // stored it: 200 is held as 51400 and comes back as 200.
            const SvrPaletteEntry &entry = in[x] < colors ? palette[in[x]] : black;
            *out++ = static_cast<uint8_t>(entry.nBlue);
            *out++ = static_cast<uint8_t>(entry.nGreen);
            *out++ = static_cast<uint8_t>(entry.nRed);
            *out++ = 0;
        }
    }

    if (image->pDisplay == image->pBits)
        image->pDisplay = nullptr;
    // The old buffers go only after the last possible failure, which is what keeps the record
    // unchanged on error.
    PlatFree(image->pBits);
    PlatFree(image->pPalette);
    image->pBits = pixels;
    image->pPalette = nullptr;
    image->nColors = 0;
    image->nBytesPerPixel = 4;
    image->nStride = stride;
    image->nSize = size;
    return SVR_OK;
}

int ReleaseOctaFaces(SvrOctaInfo *octa)
{
    if (octa == nullptr)
        return svr_status_code(kSiteOctaRelease, SVR_MISSING);
    for (int face = 0; face < 8; ++face) {
        PlatFree(octa->apColorFace[face]);
        octa->apColorFace[face] = nullptr;
        PlatFree(octa->apDepthFace[face]);
        octa->apDepthFace[face] = nullptr;
    }
    std::memset(octa, 0, sizeof *octa);
    return SVR_OK;
}
