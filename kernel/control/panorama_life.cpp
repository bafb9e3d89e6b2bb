// Creating and destroying panoramas: the record and everything hanging
// from it.

#include <cstring>

#include "kernel/control/handle_lookup.h"
#include "kernel/control/panorama_release.h"
#include "kernel/imaging/image_record.h"
#include "platform/memory.h"

namespace {
enum PanoramaType { kCylindrical = 0, kOctahedral = 1 };
} // namespace

extern "C" SVR_API int SvrCreatePanorama(SvrHandle *handle, int type)
{
    if (handle == nullptr)
        return SVR_MISSING;
    // The zeroed record starts with pOcta null, which is how SvrDestroyPanorama recognises a
    // panorama without octahedral data.
    auto *pano = static_cast<SvrPanoramaInfo *>(PlatCalloc(1, sizeof(SvrPanoramaInfo)));
    if (pano == nullptr)
        return SVR_OUT_OF_MEMORY;
    *handle = pano;
    // Only this type gets an octahedral record, without which BuildOctaFacesFromSides answers
    // SVR_MISSING. When creation fails past this point the caller's handle is set back to null.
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
    int status = LookUpLiveRecord(panorama, &pano);
    if (status != SVR_OK)
        return status;

    if (pano->pOcta != nullptr) {
        ReleaseOctaFaces(pano->pOcta);
        PlatFree(pano->pOcta);
        pano->pOcta = nullptr;
    }
    // Images and sprites go before the shared palette, because their release compares palette
    // pointers with pSharedPalette to leave that block alone. A palette shared by the colour image
    // and a sprite is freed with the sprite, its last holder.
    ReleasePanoramaImages(pano);
    ReleasePanoramaSprites(pano);
    PlatFree(pano->pSharedPalette);
    for (char *&link : pano->apszLink) {
        PlatFree(link);
        link = nullptr;
    }
    PlatFree(pano->pDepthShift);
    // Clearing comes after the releases, which still read these pointers.
    std::memset(pano, 0, sizeof *pano);
    PlatFree(pano);
    return SVR_OK;
}

extern "C" SVR_API int SvrEditPanorama(SvrHandle)
{
    return SVR_OK;
}
