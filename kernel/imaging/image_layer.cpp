/*
 * Gives an image record a new layer buffer of checked size, and swaps the palette that goes with
 * its colour pixels. AllocateLayer releases the old buffer, asks LayerFits, allocates, and records
 * the new shape last. LayerFits reads the one process-wide limit, and a reader may also ask it
 * ahead of costly decoding, as the JPEG reader does. A reader fills a palette between NewPalette
 * and AttachPalette; from then on it belongs to the record.
 */
#include "kernel/imaging/image_layer.h"

#include <limits>

#include "platform/memory.h"

namespace {

// 16384 x 16384, the largest raster the kernel renders into.
constexpr int64_t kDefaultPixelLimit = int64_t{1} << 28;

int64_t g_pixelLimit = kDefaultPixelLimit;

uint8_t **LayerBuffer(SvrImageInfo *image, int layer)
{
    switch (layer) {
    case SVR_LAYER_DEPTH:
        return &image->pDepth;
    case SVR_LAYER_LINK:
        return &image->pLink;
    default:
        return &image->pBits;
    }
}

void ReleaseLayerBuffer(SvrImageInfo *image, int layer)
{
    uint8_t **buffer = LayerBuffer(image, layer);
    // The display copy may be the pixel buffer itself.
    if (layer == SVR_LAYER_COLOR && image->pDisplay == image->pBits)
        image->pDisplay = nullptr;
    PlatFree(*buffer);
    *buffer = nullptr;
}

void SetLayerShape(SvrImageInfo *image, int layer, int32_t entries, int32_t rows,
                   int32_t bytesPerPixel)
{
    switch (layer) {
    case SVR_LAYER_DEPTH:
        image->nWidth = entries;
        image->nHeight = rows;
        image->fDepthOffset = 0.0f;
        image->fDepthScale = 1.0f;
        break;
    case SVR_LAYER_LINK:
        image->nLinkWidth = entries;
        image->nLinkHeight = rows;
        break;
    default:
        image->nWidth = entries;
        image->nHeight = rows;
        image->nBytesPerPixel = bytesPerPixel;
        // Rows are unpadded here. A 640 x 480 picture at 4 bytes arrives as 480 entries and 640
        // rows: nStride 1920, nSize 1228800.
        image->nStride = entries * bytesPerPixel;
        image->nSize = entries * bytesPerPixel * rows;
        break;
    }
}

} // namespace

int64_t LayerPixelLimit()
{
    return g_pixelLimit;
}

void SetLayerPixelLimit(int64_t pixels)
{
    g_pixelLimit = pixels;
}

bool LayerFits(int64_t entries, int64_t rows, int32_t bytesPerPixel)
{
    constexpr int64_t kMaxField = std::numeric_limits<int32_t>::max();
    if (entries < 0 || rows < 0 || bytesPerPixel < 1 || entries > kMaxField ||
        rows > kMaxField)
        return false;
    // Dividing avoids forming the product before it is bounded, and entries of 0 must not reach
    // the division. At the default limit 20000 entries allow 268435456 / 20000 = 13421 rows; 13422
    // are refused.
    if (entries != 0 && rows > g_pixelLimit / entries)
        return false;
    return entries * rows * bytesPerPixel <= kMaxField;
}

int AllocateLayer(SvrImageInfo *image, int layer, int64_t entries, int64_t rows,
                  int32_t bytesPerPixel, uint8_t **pixels)
{
    *pixels = nullptr;
    ReleaseLayerBuffer(image, layer);
    if (!LayerFits(entries, rows, bytesPerPixel))
        return svr_status_code(kSiteReadLayer, SVR_OUT_OF_MEMORY);
    const auto size = static_cast<size_t>(entries * rows * bytesPerPixel);
    uint8_t *buffer = nullptr;
    // An empty layer succeeds with *pixels null, so callers must tell failure by the status and
    // not by the pointer.
    if (size != 0) {
        buffer = static_cast<uint8_t *>(PlatMalloc(size));
        if (buffer == nullptr)
            return svr_status_code(kSiteReadLayer, SVR_OUT_OF_MEMORY);
    }
    *LayerBuffer(image, layer) = buffer;
    SetLayerShape(image, layer, static_cast<int32_t>(entries), static_cast<int32_t>(rows),
                  bytesPerPixel);
    *pixels = buffer;
    return SVR_OK;
}

void ReleasePalette(SvrImageInfo *image)
{
    PlatFree(image->pPalette);
    image->pPalette = nullptr;
    image->nColors = 0;
}

SvrPaletteEntry *NewPalette(int32_t count)
{
    return static_cast<SvrPaletteEntry *>(
        PlatCalloc(static_cast<size_t>(count), sizeof(SvrPaletteEntry)));
}

void AttachPalette(SvrImageInfo *image, SvrPaletteEntry *palette, int32_t count)
{
    // The old palette is freed first, so palette must not be the one already attached.
    ReleasePalette(image);
    image->pPalette = palette;
    image->nColors = palette != nullptr ? count : 0;
}
