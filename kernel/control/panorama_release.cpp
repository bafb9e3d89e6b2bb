#include "kernel/control/panorama_release.h"

#include "platform/memory.h"

namespace {

void ForgetPaletteIf(SvrImageInfo *image, const SvrPaletteEntry *palette)
{
    if (image != nullptr && palette != nullptr && image->pPalette == palette)
        image->pPalette = nullptr;
}

const SvrPaletteEntry *PaletteOf(const SvrImageInfo *image)
{
    return image != nullptr ? image->pPalette : nullptr;
}

} // namespace

void ReleaseImageRecord(SvrImageInfo **slot)
{
    SvrImageFree(*slot);
    PlatFree(*slot);
    *slot = nullptr;
}

// In the order colour, top, bottom, each image lets go of a block that a
// later release will free.
void ReleasePanoramaImages(SvrPanoramaInfo *pano)
{
    const SvrPaletteEntry *shared = pano->pSharedPalette;
    if (pano->pColor != nullptr) {
        ForgetPaletteIf(pano->pColor, shared);
        ForgetPaletteIf(pano->pColor, PaletteOf(pano->pTop));
        ForgetPaletteIf(pano->pColor, PaletteOf(pano->pBottom));
        ReleaseImageRecord(&pano->pColor);
    }
    if (pano->pTop != nullptr) {
        ForgetPaletteIf(pano->pTop, shared);
        ForgetPaletteIf(pano->pTop, PaletteOf(pano->pBottom));
        ReleaseImageRecord(&pano->pTop);
    }
    if (pano->pBottom != nullptr) {
        ForgetPaletteIf(pano->pBottom, shared);
        ReleaseImageRecord(&pano->pBottom);
    }
}

void ReleasePanoramaSprites(SvrPanoramaInfo *pano)
{
    for (SvrSpriteInfo *&sprite : pano->apSprite) {
        if (sprite == nullptr)
            continue;
        if (sprite->pSpriteImage != nullptr) {
            ForgetPaletteIf(sprite->pSpriteImage, pano->pSharedPalette);
            ReleaseImageRecord(&sprite->pSpriteImage);
        }
        PlatFree(sprite->pszFile);
        PlatFree(sprite);
        sprite = nullptr;
    }
}
