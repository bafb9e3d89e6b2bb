// The sprite questions: whether a panorama has a sprite to show, whether one
// animates itself, and the record of a slot.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "platform/memory.h"

namespace {

// How one slot is filled.
struct Slot {
    // When false the slot stays null and the other fields have no effect.
    bool bRecord = true;
    bool bImage = true;
    // Has an effect only together with bImage, because the pixels hang from the image.
    bool bPixels = true;
    bool bVideo = false;
    float fRate = 0;
};

// A cylindrical panorama whose first slots are filled as given; nSprites may
// be set apart from the slots filled.
class SpritePanorama {
public:
    // The vector may hold at most SVR_MAX_SPRITES slots, as the index is not checked. Slots beyond
    // it stay as SvrCreatePanorama left them.
    SpritePanorama(const std::vector<Slot> &slots, int32_t count)
    {
        EXPECT_EQ(SvrCreatePanorama(&m_handle, 0), SVR_OK);
        for (size_t k = 0; k < slots.size(); ++k)
            Record()->apSprite[k] = NewSprite(slots[k]);
        Record()->nSprites = count;
    }
    // The records from NewSprite are handed to the panorama; nothing here frees them one by one.
    ~SpritePanorama() { SvrDestroyPanorama(m_handle); }
    // A copy would hold the same handle and destroy it a second time.
    SpritePanorama(const SpritePanorama &) = delete;
    SpritePanorama &operator=(const SpritePanorama &) = delete;

    SvrHandle Handle() const { return m_handle; }
    SvrPanoramaInfo *Record() const { return static_cast<SvrPanoramaInfo *>(m_handle); }

private:
    static SvrSpriteInfo *NewSprite(const Slot &slot)
    {
        if (!slot.bRecord)
            return nullptr;
        // Zeroed memory leaves every field not set below null or zero.
        auto *sprite = static_cast<SvrSpriteInfo *>(PlatCalloc(1, sizeof(SvrSpriteInfo)));
        sprite->bVideo = slot.bVideo ? 1 : 0;
        sprite->fRate = slot.fRate;
        if (slot.bImage) {
            auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
            // One pixel of one byte, so the sizes agree with the single byte allocated for pBits.
            image->nWidth = image->nHeight = image->nStride = image->nSize = 1;
            image->nBytesPerPixel = 1;
            if (slot.bPixels)
                image->pBits = static_cast<uint8_t *>(PlatCalloc(1, 1));
            sprite->pSpriteImage = image;
        }
        return sprite;
    }

    SvrHandle m_handle = nullptr;
};

const Slot kStill{};
const Slot kAnimated{.fRate = 12.5f};
const Slot kNoRecord{.bRecord = false};
// This and the next slot carry a rate with nothing to show, so a query that looked at fRate alone
// would wrongly find them animated.
const Slot kNoImage{.bImage = false, .fRate = 5};
const Slot kNoPixels{.bPixels = false, .fRate = 5};
const Slot kVideo{.bPixels = false, .bVideo = true, .fRate = 25};
const Slot kVideoWithoutImage{.bImage = false, .bVideo = true, .fRate = 25};

} // namespace

// A slot counts when its image has pixels, or when it is a video with an image, even one without
// pixels. Animation is not reported for the still sprite, whose rate is 0. Slots at or past
// nSprites are ignored, and a negative count acts as zero.
TEST(SpriteQueries, WhichSlotsCount)
{
    struct Case {
        std::string name;
        std::vector<Slot> slots;
        int32_t count;
        // Expected statuses as plain numbers: 0 when some slot qualifies, 13 when none does.
        int have;
        int animated;
    } cases[] = {
        {"no sprites", {}, 0, 13, 13},
        {"a still sprite", {kStill}, 1, 0, 13},
        {"an animated sprite", {kAnimated}, 1, 0, 0},
        {"an animated one after a still one", {kStill, kAnimated}, 2, 0, 0},
        {"an empty slot before an animated one", {kNoRecord, kAnimated}, 2, 0, 0},
        {"a record without image", {kNoImage}, 1, 13, 13},
        {"an image without pixels", {kNoPixels}, 1, 13, 13},
        {"a video placeholder without pixels", {kVideo}, 1, 0, 0},
        {"a video placeholder without image", {kVideoWithoutImage}, 1, 13, 13},
        {"a sprite past the slots in use", {kStill, kAnimated}, 1, 0, 13},
        {"a negative count", {kAnimated}, -3, 13, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpritePanorama pano(c.slots, c.count);
        EXPECT_EQ(SvrHaveSprite(pano.Handle()), c.have);
        EXPECT_EQ(SvrSelfAnimatedSprite(pano.Handle()), c.animated);
    }
}

// Only the last slot can qualify, so a walk that stops early is caught, and nSprites of 1000 must
// not carry the walk or a lookup past the array.
TEST(SpriteQueries, CountBeyondTheSlotsReachesOnlyTheSlots)
{
    std::vector<Slot> slots(SVR_MAX_SPRITES, kNoImage);
    slots.back() = kAnimated;
    SpritePanorama pano(slots, 1000);
    EXPECT_EQ(SvrSelfAnimatedSprite(pano.Handle()), SVR_OK);
    SvrSpriteInfo *sprite = nullptr;
    EXPECT_EQ(SvrSpritePointer(pano.Handle(), SVR_MAX_SPRITES - 1, &sprite), SVR_OK);
    EXPECT_EQ(sprite, pano.Record()->apSprite[SVR_MAX_SPRITES - 1]);
    EXPECT_EQ(SvrSpritePointer(pano.Handle(), SVR_MAX_SPRITES, &sprite), SVR_NO_SPRITE);
    // The successful call above left a valid pointer here, so null proves that the refused call
    // cleared it.
    EXPECT_EQ(sprite, nullptr);
}

TEST(SpriteQueries, NullPanorama)
{
    EXPECT_EQ(SvrHaveSprite(nullptr), SVR_INVALID);
    EXPECT_EQ(SvrSelfAnimatedSprite(nullptr), SVR_INVALID);
    SvrSpriteInfo stale{};
    // Starts non-null so that a cleared output can be told from an untouched one.
    SvrSpriteInfo *sprite = &stale;
    EXPECT_EQ(SvrSpritePointer(nullptr, 0, &sprite), SVR_INVALID);
    EXPECT_EQ(sprite, nullptr);
}

// Slot 1 lies within the count but is empty, 3 equals the count and -1 lies below it: each must
// give the same status and a null record.
TEST(SpriteQueries, PointerBySlot)
{
    SpritePanorama pano({kStill, kNoRecord, kAnimated}, 3);
    struct Case {
        int index;
        int status;
        int slot; // -1: null
    } cases[] = {
        {0, SVR_OK, 0}, {2, SVR_OK, 2}, {1, SVR_NO_SPRITE, -1},
        {3, SVR_NO_SPRITE, -1}, {-1, SVR_NO_SPRITE, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        SvrSpriteInfo stale{};
        SvrSpriteInfo *sprite = &stale;
        EXPECT_EQ(SvrSpritePointer(pano.Handle(), c.index, &sprite), c.status);
        EXPECT_EQ(sprite, c.slot < 0 ? nullptr : pano.Record()->apSprite[c.slot]);
    }
    EXPECT_EQ(SvrSpritePointer(pano.Handle(), 0, nullptr), SVR_MISSING);
}
