// The headless backend's windows: memory surfaces that bitmaps are drawn
// into and tests read back.

#include "headless_surface.h"

#include <algorithm>
#include <cstring>

#include "memory.h"

namespace headless {

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

// Pixels are stored row after row from the top with no padding, so pixel (x, y) is at y * nWidth +
// x. Size and block must therefore change together.
struct Surface {
    PlatWindow hWindow;
    int32_t nWidth;
    int32_t nHeight;
    uint32_t *pPixels; // null for an empty surface
};

// A white block of width x height pixels in *pixels (null when empty);
// false when it cannot be allocated.
bool NewPixels(int32_t width, int32_t height, uint32_t **pixels)
{
    *pixels = nullptr;
    size_t count = 0;
    if (!PlatSizeMul(static_cast<size_t>(width), static_cast<size_t>(height), &count))
        return false;
    // An empty size succeeds with a null block. It has to be caught here, because PlatMalloc also
    // returns null for 0 bytes and that would look like a failure.
    if (count == 0)
        return true;
    *pixels = static_cast<uint32_t *>(PlatMallocArray(count, sizeof(uint32_t)));
    if (*pixels == nullptr)
        return false;
    std::fill(*pixels, *pixels + count, kWhite);
    return true;
}

// A 5-bit level as 8 bits, its top bits repeated below.
uint32_t Widen5(uint32_t level)
{
    // Level 31 gives 248 | 7 = 255 and level 16 gives 128 | 4 = 132, so the full 5-bit range
    // reaches from 0 to 255.
    return (level << 3) | (level >> 2);
}

// The colour of pixel x of a stored row.
uint32_t PixelColor(const uint8_t *row, int32_t x, const PlatDrawJob &job)
{
    switch (job.pBitmap->nBitCount) {
    case 8:
        return job.pColors[row[x]];
    case 16: {
        // The low byte comes first, with five bits each for red, green and blue from bit 14 down;
        // the top bit is ignored. Bytes 00 7C make 0x7C00, which is red 31 and so 255.
        uint32_t value = row[2 * x] | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
        return PLAT_RGB(Widen5((value >> 10) & 0x1F), Widen5((value >> 5) & 0x1F),
                        Widen5(value & 0x1F));
    }
    case 24:
        // The bytes are stored blue, green, red, so they are passed in reverse.
        return PLAT_RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    // Other depths are read as four bytes a pixel, the fourth ignored.
    default:
        return PLAT_RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    }
}

// Sizes the pixels, keeping what the old and new size share.
bool ResizePixels(Surface *surface, const PlatRect *place)
{
    if (place->nWidth == surface->nWidth && place->nHeight == surface->nHeight)
        return true;
    uint32_t *pixels = nullptr;
    // The new block is made before the old one is released, so a failed resize leaves the surface
    // unchanged.
    if (!NewPixels(place->nWidth, place->nHeight, &pixels))
        return false;
    int32_t keepWidth = std::min(surface->nWidth, place->nWidth);
    // With no shared width there are no rows to copy either, which keeps memcpy away from the null
    // block of an empty surface.
    int32_t keepHeight = keepWidth > 0 ? std::min(surface->nHeight, place->nHeight) : 0;
    for (int32_t y = 0; y < keepHeight; ++y) {
        // Rows are copied singly because their lengths differ. From 4 x 3 to 2 x 5, old rows start
        // at 0, 4 and 8 and new ones at 0, 2 and 4; the last two new rows stay white.
        std::memcpy(pixels + static_cast<size_t>(y) * place->nWidth,
                    surface->pPixels + static_cast<size_t>(y) * surface->nWidth,
                    sizeof(uint32_t) * static_cast<size_t>(keepWidth));
    }
    PlatFree(surface->pPixels);
    surface->pPixels = pixels;
    surface->nWidth = place->nWidth;
    surface->nHeight = place->nHeight;
    return true;
}

} // namespace

int CreateSurface(PlatWindow window, const PlatWindowDesc *desc, void **native)
{
    auto *surface = static_cast<Surface *>(PlatCalloc(1, sizeof(Surface)));
    if (surface == nullptr)
        return PLAT_E_MEMORY;
    if (!NewPixels(desc->rcPlace.nWidth, desc->rcPlace.nHeight, &surface->pPixels)) {
        PlatFree(surface);
        return PLAT_E_MEMORY;
    }
    surface->hWindow = window;
    surface->nWidth = desc->rcPlace.nWidth;
    surface->nHeight = desc->rcPlace.nHeight;
    *native = surface;
    return PLAT_OK;
}

void DestroySurface(void *native)
{
    auto *surface = static_cast<Surface *>(native);
    PlatFree(surface->pPixels);
    PlatFree(surface);
}

int PlaceSurface(void *native, const PlatRect *place)
{
    auto *surface = static_cast<Surface *>(native);
    if (!ResizePixels(surface, place))
        return PLAT_E_MEMORY;
    // The window is told of its place only once the pixels have the new size.
    PlatCoreWindowPlaced(surface->hWindow, place);
    return PLAT_OK;
}

int DrawIntoSurface(void *native, const PlatDrawJob *job)
{
    auto *surface = static_cast<Surface *>(native);
    const PlatBitmap &bitmap = *job->pBitmap;
    const auto *bits = static_cast<const uint8_t *>(bitmap.pBits);
    const PlatRect &source = job->rcSource;
    // Nothing is clipped here: the job's source must already lie inside the bitmap and its
    // destination inside the surface.
    for (int32_t dy = 0; dy < source.nHeight; ++dy) {
        int32_t pictureRow = source.nY + dy;
        // The bitmap's rows are stored bottom row first: in a bitmap 4 rows high, picture row 0 is
        // stored row 3.
        const uint8_t *row =
            bits + static_cast<size_t>(bitmap.nHeight - 1 - pictureRow) * bitmap.nStride;
        uint32_t *out = surface->pPixels +
                        static_cast<size_t>(job->nDestY + dy) * surface->nWidth + job->nDestX;
        for (int32_t dx = 0; dx < source.nWidth; ++dx)
            out[dx] = PixelColor(row, source.nX + dx, *job);
    }
    return PLAT_OK;
}

int ReadSurface(void *native, const PlatRect *area, uint32_t *pixels)
{
    const auto *surface = static_cast<const Surface *>(native);
    // The limits are subtracted rather than added, so that a large position plus size cannot
    // overflow. With a surface 100 wide and nX 90, a width of 10 passes and 11 is refused.
    if (area == nullptr || pixels == nullptr || area->nX < 0 || area->nY < 0 ||
        area->nWidth < 0 || area->nHeight < 0 || area->nWidth > surface->nWidth - area->nX ||
        area->nHeight > surface->nHeight - area->nY)
        return PLAT_E_ARGUMENT;
    // An empty surface has no block, so a zero width must return before any pointer is formed from
    // it.
    if (area->nWidth == 0)
        return PLAT_OK;
    for (int32_t y = 0; y < area->nHeight; ++y) {
        std::memcpy(pixels + static_cast<size_t>(y) * area->nWidth,
                    surface->pPixels + static_cast<size_t>(area->nY + y) * surface->nWidth +
                        area->nX,
                    sizeof(uint32_t) * static_cast<size_t>(area->nWidth));
    }
    return PLAT_OK;
}

} // namespace headless
