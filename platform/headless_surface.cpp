// The headless backend's windows: memory surfaces that bitmaps are drawn
// into and tests read back.

#include "headless_surface.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "memory.h"

namespace headless {

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

// Owns its pixels: nWidth * nHeight of them, top row first and without padding, so that pixel (x,
// y) is at y * nWidth + x. Size and block must change together.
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
    // An empty surface is a success. Without this return the allocator's null for 0 bytes would be
    // taken for a failure.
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
    // Repeating the top bits spreads the levels over the full range: 31 gives 248 + 7 = 255, 16
    // gives 128 + 4 = 132 and 0 stays 0. A shift alone would end at 248.
    return (level << 3) | (level >> 2);
}

// One stored row's pixels first to first + count - 1 as 0x00RRGGBB, one
// loop per format so that each is a straight pass the compiler vectorises
// (a 32-bit row is a copy with the unused byte cleared).
void ConvertRow8(const uint8_t *row, int32_t first, int32_t count, const uint32_t *colors,
                 uint32_t *out)
{
    // The pixel byte is used as an index unchecked, so the table needs an entry for each value
    // that occurs in the row.
    for (int32_t i = 0; i < count; ++i)
        out[i] = colors[row[first + i]];
}

void ConvertRow16(const uint8_t *row, int32_t first, int32_t count, uint32_t *out)
{
    const uint8_t *in = row + 2 * static_cast<size_t>(first);
    for (int32_t i = 0; i < count; ++i) {
        // Low byte first, then five bits each of red, green and blue from bit 14 down; the top bit
        // is ignored. Bytes 00 7C make 0x7C00, red level 31, and so the pixel 0x00FF0000.
        uint32_t value = in[2 * i] | (static_cast<uint32_t>(in[2 * i + 1]) << 8);
        out[i] = PLAT_RGB(Widen5((value >> 10) & 0x1F), Widen5((value >> 5) & 0x1F),
                          Widen5(value & 0x1F));
    }
}

void ConvertRow24(const uint8_t *row, int32_t first, int32_t count, uint32_t *out)
{
    const uint8_t *in = row + 3 * static_cast<size_t>(first);
    // The bytes are stored blue, green, red, hence the reversed indices.
    for (int32_t i = 0; i < count; ++i)
        out[i] = PLAT_RGB(in[3 * i + 2], in[3 * i + 1], in[3 * i]);
}

void ConvertRow32(const uint8_t *row, int32_t first, int32_t count, uint32_t *out)
{
    // Blue, green, red, unused in memory is 0xXXRRGGBB when loaded.
    static_assert(std::endian::native == std::endian::little);
    const uint8_t *in = row + 4 * static_cast<size_t>(first);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t pixel;
        // Copied bytewise because the row is only known as bytes and may not be aligned for a
        // 32-bit load.
        std::memcpy(&pixel, in + 4 * static_cast<size_t>(i), sizeof pixel);
        out[i] = pixel & 0x00FFFFFFu;
    }
}

// Any depth other than 8, 16 and 24 is read as 32 bits, so an unsupported depth has to be kept out
// before a job gets here.
void ConvertRow(const uint8_t *row, int32_t first, int32_t count, const PlatDrawJob &job,
                uint32_t *out)
{
    switch (job.pBitmap->nBitCount) {
    case 8:
        ConvertRow8(row, first, count, job.pColors, out);
        break;
    case 16:
        ConvertRow16(row, first, count, out);
        break;
    case 24:
        ConvertRow24(row, first, count, out);
        break;
    default:
        ConvertRow32(row, first, count, out);
        break;
    }
}

// Sizes the pixels, keeping what the old and new size share.
bool ResizePixels(Surface *surface, const PlatRect *place)
{
    // A mere move ends here: it allocates nothing and therefore cannot fail.
    if (place->nWidth == surface->nWidth && place->nHeight == surface->nHeight)
        return true;
    uint32_t *pixels = nullptr;
    // The new block is made before the old one is freed, so that a failure leaves the surface as
    // it was.
    if (!NewPixels(place->nWidth, place->nHeight, &pixels))
        return false;
    int32_t keepWidth = std::min(surface->nWidth, place->nWidth);
    // Without a shared width either block may be null, so no row is copied then. Going from 100 x
    // 50 to 80 x 60 keeps 80 x 50, and the ten new rows stay white.
    int32_t keepHeight = keepWidth > 0 ? std::min(surface->nHeight, place->nHeight) : 0;
    for (int32_t y = 0; y < keepHeight; ++y) {
        // Rows start at different offsets in the two blocks, in that example at y * 80 and y *
        // 100, which rules out one single copy.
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

// Writes *native only on success; when the pixels cannot be had, the record is freed again and
// nothing is left behind.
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
    // The core is told only once the surface has its new size, and not at all when resizing
    // failed. The position goes to the core alone, as the surface does not store it.
    PlatCoreWindowPlaced(surface->hWindow, place);
    return PLAT_OK;
}

// Does no clipping: the source must lie inside the bitmap and the destination inside the surface.
int DrawIntoSurface(void *native, const PlatDrawJob *job)
{
    auto *surface = static_cast<Surface *>(native);
    const PlatBitmap &bitmap = *job->pBitmap;
    const auto *bits = static_cast<const uint8_t *>(bitmap.pBits);
    const PlatRect &source = job->rcSource;
    for (int32_t dy = 0; dy < source.nHeight; ++dy) {
        int32_t pictureRow = source.nY + dy;
        // Bitmap rows are stored bottom first: in a bitmap 10 high, picture row 0 is stored row 9.
        const uint8_t *row =
            bits + static_cast<size_t>(bitmap.nHeight - 1 - pictureRow) * bitmap.nStride;
        uint32_t *out = surface->pPixels +
                        static_cast<size_t>(job->nDestY + dy) * surface->nWidth + job->nDestX;
        ConvertRow(row, source.nX, source.nWidth, *job, out);
    }
    return PLAT_OK;
}

// Like drawing, this does not clip; the rectangle must lie inside the surface.
int FillSurface(void *native, const PlatRect *rect, uint32_t color)
{
    auto *surface = static_cast<Surface *>(native);
    for (int32_t y = rect->nY; y < rect->nY + rect->nHeight; ++y) {
        uint32_t *row = surface->pPixels + static_cast<size_t>(y) * surface->nWidth;
        std::fill(row + rect->nX, row + rect->nX + rect->nWidth, color);
    }
    return PLAT_OK;
}

int ReadSurface(void *native, const PlatRect *area, uint32_t *pixels)
{
    const auto *surface = static_cast<const Surface *>(native);
    // The origin is checked first, and the size then compared with the room left, because nX +
    // nWidth could overflow. On a surface 100 wide, nX 90 allows a width of 10 but not 11.
    if (area == nullptr || pixels == nullptr || area->nX < 0 || area->nY < 0 ||
        area->nWidth < 0 || area->nHeight < 0 || area->nWidth > surface->nWidth - area->nX ||
        area->nHeight > surface->nHeight - area->nY)
        return PLAT_E_ARGUMENT;
    // A surface of no width has null pixels, which memcpy must not be given even for 0 bytes.
    if (area->nWidth == 0)
        return PLAT_OK;
    for (int32_t y = 0; y < area->nHeight; ++y) {
        // Rows are packed at the area's width, so the caller's buffer needs nWidth * nHeight
        // pixels.
        std::memcpy(pixels + static_cast<size_t>(y) * area->nWidth,
                    surface->pPixels + static_cast<size_t>(area->nY + y) * surface->nWidth +
                        area->nX,
                    sizeof(uint32_t) * static_cast<size_t>(area->nWidth));
    }
    return PLAT_OK;
}

} // namespace headless
