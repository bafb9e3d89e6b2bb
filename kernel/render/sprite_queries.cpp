// The three sprite questions: is there a sprite to show, does one animate
// itself, and which record holds slot k.

#include <algorithm>

#include "kernel/control/handle_lookup.h"

namespace {

// Slots in use; a count beyond the 16 slots reaches only those.
int32_t UsedSlots(const SvrPanoramaInfo *pano)
{
    return std::clamp(pano->nSprites, 0, SVR_MAX_SPRITES);
}

// A slot shows something when its record has an image with pixels, or is a
// video placeholder (whose pixels come later).
bool SlotShows(const SvrSpriteInfo *sprite)
{
    return sprite != nullptr && sprite->pSpriteImage != nullptr &&
           (sprite->pSpriteImage->pBits != nullptr || sprite->bVideo != 0);
}

bool SlotAnimates(const SvrSpriteInfo *sprite)
{
    return SlotShows(sprite) && sprite->fRate != 0;
}

// 0 when some used slot passes the test, 13 when none does, 6 for a null
// panorama record. The lookup's status is not consulted.
int AnySlot(SvrHandle panorama, bool (*passes)(const SvrSpriteInfo *))
{
    SvrPanoramaInfo *pano = nullptr;
    LookUpRecord(panorama, &pano);
    if (pano == nullptr)
        return SVR_INVALID;
    const int32_t used = UsedSlots(pano);
    for (int32_t k = 0; k < used; ++k)
        if (passes(pano->apSprite[k]))
            return SVR_OK;
    return SVR_NO_SPRITE;
}

} // namespace

extern "C" SVR_API int SvrHaveSprite(SvrHandle panorama)
{
    return AnySlot(panorama, SlotShows);
}

extern "C" SVR_API int SvrSelfAnimatedSprite(SvrHandle panorama)
{
    return AnySlot(panorama, SlotAnimates);
}

extern "C" SVR_API int SvrSpritePointer(SvrHandle panorama, int index, SvrSpriteInfo **sprite)
{
    if (sprite == nullptr)
        return SVR_MISSING;
    *sprite = nullptr;
    SvrPanoramaInfo *pano = nullptr;
    if (int status = LookUpLiveRecord(panorama, &pano, SVR_INVALID); status != SVR_OK)
        return status;
    if (index < 0 || index >= UsedSlots(pano) || pano->apSprite[index] == nullptr)
        return SVR_NO_SPRITE;
    *sprite = pano->apSprite[index];
    return SVR_OK;
}
