// Bitmap drawing: the header's checks, clipping to the client area and the
// colours of 8-bit pixels, before the backend draws.

#include "bitmap.h"

#include <algorithm>
#include <climits>

#include "backend.h"
#include "window_core.h"

using namespace plat_core;

namespace {

// Prepares bitmap draws and rectangle fills, then hands them to the backend that made the window.
// Both entry points work in two phases: under the core lock they find the window, check the
// request and clip it, keeping what the backend needs in locals; once the lock is released they
// call the backend. A request that clips away entirely succeeds without a backend call. For 8-bit
// bitmaps the pixel values are resolved to final colours first, so the backend receives colours
// rather than palette indices.
constexpr int kPixelValues = 256;

bool ValidBitmap(const PlatBitmap *bitmap)
{
    if (bitmap == nullptr || bitmap->pBits == nullptr || bitmap->nHeight < 1)
        return false;
    int32_t stride = PlatBitmapStride(bitmap->nWidth, bitmap->nBitCount);
    // A stride of 0 means that PlatBitmapStride refused the width or the bit count, so this vets
    // both. Extra padding is allowed: a 3-pixel row at 24 bits needs 12 bytes, 16 also passes, 14
    // does not.
    if (stride == 0 || bitmap->nStride < stride || bitmap->nStride % 4 != 0)
        return false;
    size_t bytes = 0;
    // A product that wrapped could come out small enough to pass the size test, so overflow counts
    // as a bad header.
    if (__builtin_mul_overflow(static_cast<size_t>(bitmap->nStride),
                               static_cast<size_t>(bitmap->nHeight), &bytes) ||
        bitmap->nSize < bytes)
        return false;
    // The colour fields are read for 8-bit pixels alone; other depths may leave them unset.
    if (bitmap->nBitCount != 8)
        return true;
    return (bitmap->nColorUse == PLAT_COLORS_TABLE || bitmap->nColorUse == PLAT_COLORS_PALETTE) &&
           bitmap->nColors >= 1 && bitmap->nColors <= kPixelValues && bitmap->pColors != nullptr;
}

// The colour of every 8-bit pixel value; values past the table, and palette
// indices past the palette, are black.
void TableColors(const PlatBitmap &bitmap, uint32_t *colors)
{
    const auto *table = static_cast<const PlatColorQuad *>(bitmap.pColors);
    for (int v = 0; v < kPixelValues; ++v) {
        colors[v] = v < bitmap.nColors ? PLAT_RGB(table[v].nRed, table[v].nGreen, table[v].nBlue)
                                       : 0;
    }
}

// Locked: as TableColors through the window's palette; false without one.
bool PaletteIndexColors(PlatWindow window, const PlatBitmap &bitmap, uint32_t *colors)
{
    uint32_t palette[kPixelValues] = {};
    int count = 0;
    if (!SelectedPaletteColors(window, palette, &count))
        return false;
    const auto *indices = static_cast<const uint16_t *>(bitmap.pColors);
    for (int v = 0; v < kPixelValues; ++v) {
        // Two bounded lookups: pixel value to index, index to colour. With 16 table entries and a
        // palette of 20 colours, value 3 holding index 25 gives black, and so does value 16.
        colors[v] = v < bitmap.nColors && indices[v] < count ? palette[indices[v]] : 0;
    }
    return true;
}

// The part of rect (in client coordinates) that lies inside a client area
// of client's size; false when nothing of it does.
bool ClipToClient(const PlatRect &rect, const PlatRect &client, PlatRect *inside)
{
    const int64_t left = std::max<int64_t>(rect.nX, 0);
    const int64_t top = std::max<int64_t>(rect.nY, 0);
    // The sums are 64-bit because nX + nWidth can pass INT32_MAX. In a 100 by 80 client area, a 30
    // by 20 rectangle at (-10, 70) gives left 0, right 20, top 70 and bottom 80, so 20 by 10
    // remains.
    const int64_t right = std::min<int64_t>(int64_t{rect.nX} + rect.nWidth, client.nWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.nY} + rect.nHeight, client.nHeight);
    // Rectangles of zero or negative size end here too, since their right or bottom edge does not
    // pass the left or top one.
    if (right <= left || bottom <= top)
        return false;
    *inside = {static_cast<int32_t>(left), static_cast<int32_t>(top),
               static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
    return true;
}

// The part of the bitmap at (x, y) that lies inside the client area; false
// when nothing of it does.
bool Clip(int x, int y, const PlatBitmap &bitmap, const PlatRect &client, PlatDrawJob *job)
{
    PlatRect inside = {};
    if (!ClipToClient({x, y, bitmap.nWidth, bitmap.nHeight}, client, &inside))
        return false;
    job->nDestX = inside.nX;
    job->nDestY = inside.nY;
    // Subtracting the draw position turns client into picture coordinates: a bitmap drawn at x =
    // -10 starts at its column 10.
    job->rcSource = {inside.nX - x, inside.nY - y, inside.nWidth, inside.nHeight};
    return true;
}

} // namespace

extern "C" {

int32_t PlatBitmapStride(int32_t width, int32_t bitCount)
{
    if (width < 1 || (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32))
        return 0;
    // Rounds the row's bits up to whole 32-bit words: width 5 at 24 bits is 120 bits, so 4 words
    // or 16 bytes.
    int64_t bytes = (static_cast<int64_t>(width) * bitCount + 31) / 32 * 4;
    return bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
}

int PlatDrawBitmap(PlatWindow window, int x, int y, const PlatBitmap *bitmap)
{
    // Must live until the backend returns, because job.pColors points into it.
    uint32_t colors[kPixelValues] = {};
    PlatDrawJob job = {};
    const PlatBackend *backend = nullptr;
    void *native = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        if (record == nullptr)
            return PLAT_E_HANDLE;
        if (record->pBackend->DrawBitmap == nullptr)
            return PLAT_E_UNSUPPORTED;
        if (!ValidBitmap(bitmap))
            return PLAT_E_ARGUMENT;
        if (bitmap->nBitCount == 8) {
            if (bitmap->nColorUse == PLAT_COLORS_TABLE)
                TableColors(*bitmap, colors);
            else if (!PaletteIndexColors(window, *bitmap, colors))
                return PLAT_E_ARGUMENT;
            job.pColors = colors;
        }
        // Clipping follows validation, so a bad header is reported even for a bitmap wholly
        // outside the window.
        if (!Clip(x, y, *bitmap, record->rcPlace, &job))
            return PLAT_OK;
        backend = record->pBackend;
        native = record->pNative;
    }
    job.pBitmap = bitmap;
    return backend->DrawBitmap(native, &job);
}

int PlatFillRect(PlatWindow window, const PlatRect *rect, uint32_t color)
{
    if (rect == nullptr)
        return PLAT_E_ARGUMENT;
    const PlatBackend *backend = nullptr;
    void *native = nullptr;
    PlatRect inside = {};
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        if (record == nullptr)
            return PLAT_E_HANDLE;
        if (record->pBackend->FillRect == nullptr)
            return PLAT_E_UNSUPPORTED;
        if (!ClipToClient(*rect, record->rcPlace, &inside))
            return PLAT_OK;
        backend = record->pBackend;
        native = record->pNative;
    }
    return backend->FillRect(native, &inside, color & 0x00FFFFFFu);
}

} // extern "C"
