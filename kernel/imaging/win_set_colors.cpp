// SvrSetColors: a panorama's one-byte pixels turned, in place, from indices
// of its shared palette into indices of the window's palette; the window's
// colour table turned into palette indices; the screen's palette flushed.

#include <array>

#include "kernel/control/handle_lookup.h"
#include "kernel/imaging/win_bitmap_header.h"
#include "platform/palette.h"

namespace {

constexpr int kPixelValues = 256;

using Remap = std::array<uint8_t, kPixelValues>;

// One run of bytes to convert: rows of nEntries bytes, nStride apart.
struct ByteRows {
    uint8_t *pBytes;
    int64_t nEntries;
    int64_t nRows;
    int64_t nStride;
};

// The buffers to convert: eight faces, sixteen sprites, colour, two caps.
struct Conversion {
    ByteRows aRows[8 + SVR_MAX_SPRITES + 3];
    int nCount = 0;
};

// Adds a one-byte image's raster; false when its record does not describe
// a raster that fits its bytes. Images of four bytes per pixel and images
// without pixels are not palette pixels and are left out.
bool AddImage(const SvrImageInfo *image, Conversion *conversion)
{
    if (image == nullptr || image->pBits == nullptr || image->nBytesPerPixel != 1)
        return true;
    if (image->nWidth < 0 || image->nHeight < 0 || image->nStride < image->nWidth ||
        static_cast<int64_t>(image->nStride) * image->nHeight > image->nSize)
        return false;
    conversion->aRows[conversion->nCount++] = {image->pBits, image->nWidth, image->nHeight,
                                               image->nStride};
    return true;
}

// Everything that holds shared-palette indices, in the order converted;
// false when a record is inconsistent (then nothing is to be converted).
bool CollectBuffers(const SvrPanoramaInfo &pano, Conversion *conversion)
{
    const SvrOctaInfo *octa = pano.pOcta;
    if (octa != nullptr && pano.nPanoBytesPerPixel == 1) {
        if (octa->nFaceEntries < 0)
            return false;
        for (uint8_t *face : octa->apColorFace) {
            if (face != nullptr)
                conversion->aRows[conversion->nCount++] = {face, octa->nFaceEntries, 1, 0};
        }
    }
    for (const SvrSpriteInfo *sprite : pano.apSprite) {
        if (sprite != nullptr && !AddImage(sprite->pSpriteImage, conversion))
            return false;
    }
    return AddImage(pano.pColor, conversion) && AddImage(pano.pTop, conversion) &&
           AddImage(pano.pBottom, conversion);
}

// Entry i: the window palette's index nearest to the colour the window's
// table gave value i, that is palette entry i, black past the palette. The
// colours are taken from the palette, so that a call after the table became
// indices maps as the first did instead of through the indices. False when
// the window has no usable palette.
bool BuildRemap(PlatPalette palette, Remap *remap)
{
    int size = 0;
    PlatColorQuad colors[kPixelValues] = {};
    if (PlatGetPaletteSize(palette, &size) != PLAT_OK ||
        PlatGetPaletteEntries(palette, 0, size, colors) != PLAT_OK)
        return false;
    for (int i = 0; i < kPixelValues; ++i) {
        int index = 0;
        PlatNearestPaletteIndex(palette, colors[i].nRed, colors[i].nGreen, colors[i].nBlue, &index);
        (*remap)[i] = static_cast<uint8_t>(index);
    }
    return true;
}

void Convert(const Conversion &conversion, const Remap &remap)
{
    for (int k = 0; k < conversion.nCount; ++k) {
        const ByteRows &rows = conversion.aRows[k];
        for (int64_t r = 0; r < rows.nRows; ++r) {
            uint8_t *row = rows.pBytes + r * rows.nStride;
            for (int64_t e = 0; e < rows.nEntries; ++e)
                row[e] = remap[row[e]];
        }
    }
}

// A palette of 256 black entries selected into the screen, realised and
// taken out again, so that the windows realise theirs afresh.
void FlushScreenPalette(PlatPalette black)
{
    PlatPalette previous = nullptr;
    PlatSelectPalette(nullptr, black, &previous);
    PlatRealizePalette(nullptr, nullptr);
    PlatSelectPalette(nullptr, previous, nullptr);
    PlatDeletePalette(black);
}

} // namespace

extern "C" SVR_API int SvrSetColors(SvrHandle panorama, SvrWinInfo *window)
{
    SvrPanoramaInfo *pano = nullptr;
    int status = LookUpLiveRecord(panorama, &pano);
    if (status != SVR_OK)
        return status;
    if (window == nullptr)
        return SVR_MISSING;

    Conversion conversion;
    Remap remap{};
    const bool convert = pano->nSharedColors != 0 && window->hPalette != nullptr &&
                         BuildRemap(static_cast<PlatPalette>(window->hPalette), &remap);
    if (convert && !CollectBuffers(*pano, &conversion))
        return SVR_RANGE;
    // The flush's palette comes first, so that failing to make it changes nothing.
    const PlatColorQuad blacks[kPixelValues] = {};
    PlatPalette black = nullptr;
    if (PlatCreatePalette(blacks, kPixelValues, &black) != PLAT_OK)
        return SVR_OUT_OF_MEMORY;

    if (convert)
        Convert(conversion, remap);
    if (window->pBmi != nullptr)
        SetHeaderPaletteIndices(static_cast<uint8_t *>(window->pBmi));
    FlushScreenPalette(black);
    return SVR_OK;
}
