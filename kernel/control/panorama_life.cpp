// Creating and destroying panoramas: the record and everything hanging
// from it.

#include <cstring>

#include "kernel/control/handle_lookup.h"
#include "kernel/imaging/image_record.h"
#include "platform/memory.h"

namespace {

enum PanoramaType { kCylindrical = 0, kOctahedral = 1 };

void ReleaseRecord(SvrImageInfo **slot)
{
    SvrImageFree(*slot);
    PlatFree(*slot);
    *slot = nullptr;
}

void ForgetPaletteIf(SvrImageInfo *image, const SvrPaletteEntry *palette)
{
    if (image != nullptr && palette != nullptr && image->pPalette == palette)
        image->pPalette = nullptr;
}

// The colour, top and bottom images, in that order. A palette block may be
// referenced by several of them and by the shared palette: each image lets go
// of a block that a later release will free, so that every block is freed
// exactly once.
void ReleaseImages(SvrPanoramaInfo *pano)
{
    const SvrPaletteEntry *shared = pano->pSharedPalette;
    SvrImageInfo *top = pano->pTop;
    SvrImageInfo *bottom = pano->pBottom;
    if (pano->pColor != nullptr) {
        ForgetPaletteIf(pano->pColor, shared);
        ForgetPaletteIf(pano->pColor, top != nullptr ? top->pPalette : nullptr);
        ForgetPaletteIf(pano->pColor, bottom != nullptr ? bottom->pPalette : nullptr);
        ReleaseRecord(&pano->pColor);
    }
    if (top != nullptr) {
        ForgetPaletteIf(top, shared);
        ForgetPaletteIf(top, bottom != nullptr ? bottom->pPalette : nullptr);
        ReleaseRecord(&pano->pTop);
    }
    if (bottom != nullptr) {
        ForgetPaletteIf(bottom, shared);
        ReleaseRecord(&pano->pBottom);
    }
}

void ReleaseSprites(SvrPanoramaInfo *pano)
{
    for (SvrSpriteInfo *&sprite : pano->apSprite) {
        if (sprite == nullptr)
            continue;
        if (sprite->pSpriteImage != nullptr) {
            ForgetPaletteIf(sprite->pSpriteImage, pano->pSharedPalette);
            ReleaseRecord(&sprite->pSpriteImage);
        }
        PlatFree(sprite->pszFile);
        PlatFree(sprite);
        sprite = nullptr;
    }
}

} // namespace

extern "C" SVR_API int SvrCreatePanorama(SvrHandle *handle, int type)
{
    if (handle == nullptr)
        return SVR_MISSING;
    auto *pano = static_cast<SvrPanoramaInfo *>(PlatCalloc(1, sizeof(SvrPanoramaInfo)));
    if (pano == nullptr)
        return SVR_OUT_OF_MEMORY;
    *handle = pano;
    if (type == kOctahedral) {
        pano->pOcta = static_cast<SvrOctaInfo *>(PlatCalloc(1, sizeof(SvrOctaInfo)));
        if (pano->pOcta == nullptr) {
            PlatFree(pano);
            *handle = nullptr;
            return SVR_OUT_OF_MEMORY;
        }
    } else if (type != kCylindrical) {
        PlatFree(pano);
        *handle = nullptr;
        return SVR_INVALID;
    }
    return SVR_OK;
}

extern "C" SVR_API int SvrDestroyPanorama(SvrHandle panorama)
{
    SvrPanoramaInfo *pano = nullptr;
    int status = LookUpRecord(panorama, &pano);
    if (status != SVR_OK)
        return svr_status_byte(status);
    if (pano == nullptr)
        return SVR_NULL_HANDLE;

    if (pano->pOcta != nullptr) {
        ReleaseOctaFaces(pano->pOcta);
        PlatFree(pano->pOcta);
        pano->pOcta = nullptr;
    }
    ReleaseImages(pano);
    ReleaseSprites(pano);
    PlatFree(pano->pSharedPalette);
    for (char *&link : pano->apszLink) {
        PlatFree(link);
        link = nullptr;
    }
    PlatFree(pano->pDepthShift);
    std::memset(pano, 0, sizeof *pano);
    PlatFree(pano);
    return SVR_OK;
}

extern "C" SVR_API int SvrEditPanorama(SvrHandle)
{
    return SVR_OK;
}
