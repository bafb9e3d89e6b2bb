// The end-of-file palette merge: the caps and sprites of a one-byte scene
// come onto the colour image's palette, which becomes the shared palette.

#include <cstring>
#include <vector>

#include "kernel/control/control_reader_state.h"
#include "platform/memory.h"
#include "shared/projection/palette_merge.h"

namespace {

constexpr int32_t kSiteMerge = 2600;

// Rewrites each pixel index through the table in place: with table[7] = 12, a pixel of 7 becomes
// 12. Counting nSize as pixels needs one byte per pixel.
void Remap(SvrImageInfo *image, const uint8_t table[256])
{
    for (int32_t i = 0; i < image->nSize; ++i)
        image->pBits[i] = table[image->pBits[i]];
}

void PointAt(SvrImageInfo *image, SvrPaletteEntry *palette, int count)
{
    image->pPalette = palette;
    image->nColors = count;
}

// The images after the colour image, in merge order: top, bottom, sprites.
std::vector<SvrImageInfo *> LaterImages(SvrPanoramaInfo *pano)
{
    // Null entries are possible here; the merge loop skips them.
    std::vector<SvrImageInfo *> images = {pano->pTop, pano->pBottom};
    for (int slot = 0; slot < pano->nSprites && slot < SVR_MAX_SPRITES; ++slot)
        if (pano->apSprite[slot] != nullptr)
            images.push_back(pano->apSprite[slot]->pSpriteImage);
    return images;
}

// Merges the colour image into a zeroed palette of one entry, so that no colours of the earlier
// shared palette carry over into the result.
int MergeColorImageFirst(SvrPanoramaInfo *pano)
{
    SvrImageInfo *color = pano->pColor;
    auto *start = static_cast<SvrPaletteEntry *>(PlatCalloc(1, sizeof(SvrPaletteEntry)));
    if (start == nullptr)
        return svr_status_code(kSiteMerge, SVR_OUT_OF_MEMORY);
    SvrPaletteEntry *merged = nullptr;
    int32_t count = 0;
    uint8_t table[256];
    if (MergePalette(color, start, 1, &merged, &count, table) != SVR_OK) {
        PlatFree(start);
        return svr_status_code(kSiteMerge, SVR_PALETTE_MATCH);
    }
    // MergePalette may hand back the start block itself, which must then live on as the merged
    // palette.
    if (merged != start)
        PlatFree(start);
    // Both pointers may name the same block, which is then freed just once, below.
    if (color->pPalette != pano->pSharedPalette)
        PlatFree(pano->pSharedPalette);
    PlatFree(color->pPalette);
    PointAt(color, merged, count);
    pano->pSharedPalette = merged;
    pano->nSharedColors = count;
    pano->nPanoBytesPerPixel = 1;
    Remap(color, table);
    return SVR_OK;
}

} // namespace

// The shared palette is one block that the panorama, the colour image and the images merged so far
// all point to, so each replacement has to update every one of them.
int MergeScenePalettes(SvrPanoramaInfo *pano, bool fromColorImage)
{
    SvrImageInfo *color = pano->pColor;
    if (fromColorImage) {
        int status = MergeColorImageFirst(pano);
        if (status != SVR_OK)
            return status;
    } else if (pano->pSharedPalette != color->pPalette) {
        // The colour image's palette is the one every image comes onto.
        PlatFree(pano->pSharedPalette);
        pano->pSharedPalette = color->pPalette;
        pano->nSharedColors = color->nColors;
    }

    std::vector<SvrImageInfo *> done;
    for (SvrImageInfo *image : LaterImages(pano)) {
        if (image == nullptr || image->pBits == nullptr)
            continue;
        if (image->nBytesPerPixel != 1 || image->pPalette == nullptr)
            return svr_status_code(kSiteMerge, SVR_FORMAT);
        SvrPaletteEntry *merged = nullptr;
        int32_t count = 0;
        uint8_t table[256];
        if (MergePalette(image, color->pPalette, color->nColors, &merged, &count, table) != SVR_OK)
            return svr_status_code(kSiteMerge, SVR_PALETTE_MATCH);
        if (merged != color->pPalette)
            PlatFree(color->pPalette); // the shared palette, which it replaces
        PlatFree(image->pPalette);
        // Added before the loop, so that this image too gets the new block in place of its freed
        // palette.
        done.push_back(image);
        for (SvrImageInfo *member : done)
            PointAt(member, merged, count);
        PointAt(color, merged, count);
        pano->pSharedPalette = merged;
        pano->nSharedColors = count;
        // Only the new image is remapped: images merged earlier keep their indices, which relies
        // on MergePalette leaving existing entries where they are.
        Remap(image, table);
    }
    return SVR_OK;
}
