// SvrWinCopy: an image drawn into its display window at (xDest, yDest), in
// the form the display takes: palette indices (an 8-bit display dithers
// four-byte pixels first), 16- or 24-bit pixels converted by the kernel when
// the copy decision says so, 32-bit pixels as they are.

#include "kernel/imaging/image_record.h"
#include "kernel/imaging/win_bitmap_header.h"
#include "kernel/imaging/win_convert.h"
#include "kernel/imaging/win_copy_decision.h"
#include "kernel/imaging/win_dither.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "platform/palette.h"
#include "platform/window.h"

namespace {

// The window drawn into. There are no device contexts on this platform: a
// window is its own drawing surface, so a non-zero hDC names the platform
// window to draw into in place of hWnd.
PlatWindow DrawTarget(const SvrWinInfo &window)
{
    return static_cast<PlatWindow>(window.hDC != nullptr ? window.hDC : window.hWnd);
}

// True when the record describes a raster of one- or four-byte pixels that
// fits its nSize bytes; four-byte rows, drawn as they are, also start on
// 4-byte boundaries.
bool RasterFits(const SvrImageInfo &image)
{
    const int32_t bytes = image.nBytesPerPixel;
    return (bytes == 1 || (bytes == 4 && image.nStride % 4 == 0)) && ImageLayoutFits(&image);
}

// Rows of a one-byte display copy: nDisplayStride rounded up to a multiple
// of 4; 0 when such rows do not hold nWidth pixels or do not fit nSize
// bytes, the least any display copy holds.
int32_t DisplayRowStride(const SvrImageInfo &image)
{
    if (image.nDisplayStride < 0)
        return 0;
    const int64_t stride = (static_cast<int64_t>(image.nDisplayStride) + 3) / 4 * 4;
    if (stride < image.nWidth || stride * image.nHeight > image.nSize)
        return 0;
    return static_cast<int32_t>(stride);
}

PlatBitmap Bitmap(const SvrImageInfo &image, int32_t bitCount, int32_t stride, const void *bits)
{
    PlatBitmap bitmap{};
    bitmap.nWidth = image.nWidth;
    bitmap.nHeight = image.nHeight;
    bitmap.nBitCount = bitCount;
    bitmap.nStride = stride;
    bitmap.nSize = static_cast<size_t>(stride) * static_cast<size_t>(image.nHeight);
    bitmap.pBits = bits;
    return bitmap;
}

void Draw(const SvrWinInfo &window, const PlatBitmap &bitmap)
{
    PlatDrawBitmap(DrawTarget(window), window.xDest, window.yDest, &bitmap);
}

// One-byte pixels whose colour table holds palette indices, drawn through
// the window's palette while it is selected and realised. A palette that
// cannot be realised draws nothing.
void DrawThroughPalette(const SvrWinInfo &window, PlatBitmap bitmap)
{
    bitmap.nColorUse = PLAT_COLORS_PALETTE;
    bitmap.nColors = kHeaderTableEntries;
    bitmap.pColors = HeaderPaletteIndices(static_cast<const uint8_t *>(window.pBmi));
    const PlatWindow target = DrawTarget(window);
    PlatPalette previous = nullptr;
    if (PlatSelectPalette(target, static_cast<PlatPalette>(window.hPalette), &previous) != PLAT_OK)
        return;
    if (PlatRealizePalette(target, nullptr) == PLAT_OK)
        Draw(window, bitmap);
    PlatSelectPalette(target, previous, nullptr);
}

// The display copy, or the pixels when there is none, as palette indices.
int CopyIndices(const SvrWinInfo &window, const SvrImageInfo &image)
{
    if (image.pDisplay != nullptr) {
        const int32_t stride = DisplayRowStride(image);
        if (stride == 0)
            return SVR_RANGE;
        DrawThroughPalette(window, Bitmap(image, 8, stride, image.pDisplay));
        return SVR_OK;
    }
    if (image.nStride % 4 != 0)
        return SVR_RANGE;
    DrawThroughPalette(window, Bitmap(image, 8, image.nStride, image.pBits));
    return SVR_OK;
}

// An 8-bit display: four-byte pixels dithered into the display copy, which
// is drawn even when the dither failed (it is then as it was).
int CopyDithered(SvrWinInfo *window, SvrImageInfo *image)
{
    if (DisplayRowStride(*image) == 0)
        return SVR_RANGE;
    const int dithered = DitherToIndices(window, image);
    const int drawn = CopyIndices(*window, *image);
    return dithered != SVR_OK ? svr_status_byte(dithered) : drawn;
}

int CopyPixels32(const SvrWinInfo &window, const SvrImageInfo &image)
{
    Draw(window, Bitmap(image, 32, image.nStride, image.pBits));
    return SVR_OK;
}

// A 16- or 24-bit display: converted pixels in the display copy (the pixel
// buffer itself when the two are one), converted again only when the pixels
// changed since; or the pixels as they are, as the copy decision says.
int CopyConverted(SvrWinInfo *window, SvrImageInfo *image)
{
    if (DecideCopy(*window, *image) != kCopyConvert)
        return CopyPixels32(*window, *image);
    const int32_t bitCount = window->nDisplayBits;
    bool stale = image->bDisplayStale != 0;
    if (image->pDisplay == nullptr) {
        // Of nSize bytes, as every display copy, to take any conversion.
        image->pDisplay = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
        if (image->pDisplay == nullptr)
            return SVR_OUT_OF_MEMORY;
        stale = true;
    }
    if (stale) {
        if (bitCount == 16)
            ConvertTo555(*image, image->pDisplay);
        else
            ConvertTo24(*image, image->pDisplay);
        image->bDisplayStale = 0;
    }
    Draw(*window,
         Bitmap(*image, bitCount, ConvertedStride(image->nWidth, bitCount), image->pDisplay));
    return SVR_OK;
}

} // namespace

extern "C" SVR_API int SvrWinCopy(SvrWinInfo *window, SvrImageInfo *image)
{
    if (window == nullptr || image == nullptr)
        return SVR_MISSING;
    if (image->pBits == nullptr || window->pBmi == nullptr)
        return SVR_OK;
    if (!RasterFits(*image))
        return SVR_RANGE;
    const PlatWindow target = DrawTarget(*window);
    if (target == nullptr)
        return SVR_MISSING;
    if (!PlatIsWindow(target))
        return SVR_NULL_HANDLE;
    SetHeaderSize(static_cast<uint8_t *>(window->pBmi), image->nWidth, image->nHeight);

    const int32_t bits = window->nDisplayBits;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return SVR_OK;
    if (image->nBytesPerPixel == 1)
        return CopyIndices(*window, *image);
    switch (bits) {
    case 8:
        return CopyDithered(window, image);
    case 32:
        return CopyPixels32(*window, *image);
    default:
        return CopyConverted(window, image);
    }
}
