/*
 * Builds one palette for all sources of a palettised panorama. It starts with a single entry,
 * grows with each merge, and each merge fills the table that translates that source's indices.
 * Sprites come last: their pixels are rewritten during the merges, but they receive the palette
 * pointer only after the final one, because a merge may replace and release the buffer.
 */
#include "kernel/control/octa_face_palette.h"

#include <algorithm>

#include "kernel/control/octa_face_common.h"
#include "platform/memory.h"
#include "shared/projection/palette_merge.h"

namespace {

constexpr int32_t kSiteSpriteFormat = 2600;

bool HasPalette(const SvrImageInfo *image)
{
    return image->nColors > 0 && image->pPalette != nullptr;
}

int32_t SpriteSlots(const SvrPanoramaInfo *pano)
{
    // A negative count gives no slots, and a large one stops at SVR_MAX_SPRITES.
    return std::clamp(pano->nSprites, 0, SVR_MAX_SPRITES);
}

SvrImageInfo *SpriteImageWithPixels(const SvrPanoramaInfo *pano, int32_t slot)
{
    const SvrSpriteInfo *sprite = pano->apSprite[slot];
    if (sprite == nullptr || !HasPixels(sprite->pSpriteImage))
        return nullptr;
    return sprite->pSpriteImage;
}

void RemapPixels(SvrImageInfo *image, const PaletteTable &table)
{
    // Covers the whole buffer, row padding included; the table has 256 entries, so each byte value
    // is a valid index.
    for (int32_t i = 0; i < image->nSize; ++i)
        image->pBits[i] = table[image->pBits[i]];
}

void GiveSpritesTheSharedPalette(SvrPanoramaInfo *pano)
{
    for (int32_t slot = 0; slot < SpriteSlots(pano); ++slot) {
        SvrImageInfo *image = SpriteImageWithPixels(pano, slot);
        if (image == nullptr)
            continue;
        SvrPaletteEntry *own = image->pPalette;
        image->pPalette = pano->pSharedPalette;
        image->nColors = pano->nSharedColors;
        // The image was switched over first, so it no longer counts as a holder. When two sprites
        // share a palette, the first finds the second still holding it, and only the second
        // releases it.
        if (own != pano->pSharedPalette && !PanoramaImageHolds(pano, own))
            PlatFree(own);
    }
}

} // namespace

int StartSharedPalette(SvrPanoramaInfo *pano, int32_t site)
{
    pano->pSharedPalette = static_cast<SvrPaletteEntry *>(PlatCalloc(1, sizeof(SvrPaletteEntry)));
    if (pano->pSharedPalette == nullptr)
        return svr_status_code(site, SVR_OUT_OF_MEMORY);
    pano->nSharedColors = 1;
    return SVR_OK;
}

int MergeIntoSharedPalette(SvrPanoramaInfo *pano, const SvrImageInfo *image, PaletteTable *table,
                           PaletteSites sites)
{
    if (!HasPalette(image))
        return svr_status_code(sites.noPalette, SVR_FORMAT);
    SvrPaletteEntry *merged = nullptr;
    int32_t count = 0;
    // A failed merge returns before the fields change, so the panorama keeps the palette as merged
    // so far.
    if (MergePalette(image, pano->pSharedPalette, pano->nSharedColors, &merged, &count,
                     table->data()) != SVR_OK)
        return svr_status_code(sites.merge, SVR_PALETTE_MATCH);
    // The merge may hand back the same buffer, which must then stay allocated.
    if (merged != pano->pSharedPalette)
        PlatFree(pano->pSharedPalette);
    pano->pSharedPalette = merged;
    pano->nSharedColors = count;
    return SVR_OK;
}

int MoveSpritesOntoSharedPalette(SvrPanoramaInfo *pano, PaletteSites sites, bool perSlot)
{
    for (int32_t slot = 0; slot < SpriteSlots(pano); ++slot) {
        SvrImageInfo *image = SpriteImageWithPixels(pano, slot);
        if (image == nullptr)
            continue;
        if (image->nBytesPerPixel != 1)
            return svr_status_code(kSiteSpriteFormat, SVR_FORMAT);
        // With sites 3210 and 3220, slot 3 reports 3213 or 3223 when perSlot is set.
        const int32_t shift = perSlot ? slot : 0;
        PaletteTable table{};
        int status = MergeIntoSharedPalette(pano, image, &table,
                                            {sites.noPalette + shift, sites.merge + shift});
        if (status != SVR_OK)
            return status;
        RemapPixels(image, table);
    }
    GiveSpritesTheSharedPalette(pano);
    return SVR_OK;
}
