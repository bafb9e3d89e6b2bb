#include "kernel/control/panorama_release.h"

#include "platform/memory.h"

namespace {

// True when palette is the shared palette or the palette of an image of the
// panorama other than image that is still in place: that holder frees it.
bool HeldElsewhere(const SvrPanoramaInfo *pano, const SvrImageInfo *image,
                   const SvrPaletteEntry *palette)
{
    if (palette == pano->pSharedPalette)
        return true;
    auto holds = [&](const SvrImageInfo *other) {
        return other != nullptr && other != image && other->pPalette == palette;
    };
    if (holds(pano->pColor) || holds(pano->pTop) || holds(pano->pBottom))
        return true;
    for (const SvrSpriteInfo *sprite : pano->apSprite)
        if (sprite != nullptr && holds(sprite->pSpriteImage))
            return true;
    return false;
}

// Releases one of the panorama's images. A palette block may be referenced by
// several images and by the shared palette; it goes with the last holder, so
// that every block is freed exactly once whatever the sharing.
void ReleasePanoramaImage(SvrPanoramaInfo *pano, SvrImageInfo **slot)
{
    SvrImageInfo *image = *slot;
    if (image == nullptr)
        return;
    if (image->pPalette != nullptr && HeldElsewhere(pano, image, image->pPalette))
        image->pPalette = nullptr;
    ReleaseImageRecord(slot);
}

} // namespace

void ReleaseImageRecord(SvrImageInfo **slot)
{
    SvrImageFree(*slot);
    PlatFree(*slot);
    *slot = nullptr;
}

void ReleasePanoramaImages(SvrPanoramaInfo *pano)
{
    ReleasePanoramaImage(pano, &pano->pColor);
    ReleasePanoramaImage(pano, &pano->pTop);
    ReleasePanoramaImage(pano, &pano->pBottom);
}

void ReleasePanoramaSprites(SvrPanoramaInfo *pano)
{
    for (SvrSpriteInfo *&sprite : pano->apSprite) {
        if (sprite == nullptr)
            continue;
        ReleasePanoramaImage(pano, &sprite->pSpriteImage);
        PlatFree(sprite->pszFile);
        PlatFree(sprite);
        sprite = nullptr;
    }
}
