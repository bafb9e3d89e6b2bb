// Creating and destroying panoramas, with everything that hangs from them.
#include <cstring>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "platform/memory.h"
#include "tests/support/memory_check.h"

namespace {

// The tests use the handle as the record's own address, so a cast is enough to reach the fields
// and hang images, sprites and links from them directly.
SvrPanoramaInfo *Record(SvrHandle handle)
{
    return static_cast<SvrPanoramaInfo *>(handle);
}

// The block comes zeroed from the platform allocator, so it counts as live until the panorama that
// holds it is destroyed.
SvrPaletteEntry *NewPalette(int colors)
{
    return static_cast<SvrPaletteEntry *>(PlatCalloc(colors, sizeof(SvrPaletteEntry)));
}

// An image record with pixels, a depth map, a link map and a display copy,
// allocated as the readers do.
SvrImageInfo *NewImage(SvrPaletteEntry *palette)
{
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    image->nWidth = 4;
    image->nHeight = 3;
    image->nBytesPerPixel = 1;
    image->nStride = 4;
    // One byte for each pixel: 4 columns times 3 rows gives 12, the size that the three buffers
    // below are allocated with.
    image->nSize = 12;
    image->pBits = static_cast<uint8_t *>(PlatCalloc(12, 1));
    image->pDepth = static_cast<uint8_t *>(PlatCalloc(12, 1));
    image->pLink = static_cast<uint8_t *>(PlatCalloc(12, 1));
    // The display pointer aliases the pixels instead of owning a block, so destroying the image
    // must release this address once although two fields hold it.
    image->pDisplay = image->pBits;
    image->pPalette = palette;
    // The count of 4 matches the NewPalette(4) blocks the test passes in. A null palette gives a
    // count of 0.
    image->nColors = palette != nullptr ? 4 : 0;
    return image;
}

// The name is a heap copy because destroying the panorama has to release it along with the image.
// A null palette is allowed and leaves the sprite's image without one.
SvrSpriteInfo *NewSprite(SvrPaletteEntry *palette)
{
    auto *sprite = static_cast<SvrSpriteInfo *>(PlatCalloc(1, sizeof(SvrSpriteInfo)));
    sprite->pszFile = PlatStrdup("bird.gif");
    sprite->pSpriteImage = NewImage(palette);
    return sprite;
}

} // namespace

TEST(CreatePanorama, ByType)
{
    struct Case {
        int type;
        int status;
        bool handle;
        bool octa;
    } cases[] = {
        {0, SVR_OK, true, false},
        {1, SVR_OK, true, true},
        {2, SVR_INVALID, false, false},
        {-1, SVR_INVALID, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        LeakGuard guard;
        // A non-null start value makes the refused types meaningful: for types 2 and -1 the call
        // itself must write null, since the handle would otherwise still be 0x1.
        SvrHandle handle = reinterpret_cast<SvrHandle>(0x1);
        EXPECT_EQ(SvrCreatePanorama(&handle, c.type), c.status);
        EXPECT_EQ(handle != nullptr, c.handle);
        // The refused types have nothing to destroy, and the guard still checks at the end of the
        // round that they left no block behind.
        if (handle == nullptr)
            continue;
        SvrPanoramaInfo *pano = Record(handle);
        EXPECT_EQ(pano->pOcta != nullptr, c.octa);
        EXPECT_EQ(pano->pColor, nullptr);
        for (char *link : pano->apszLink)
            EXPECT_EQ(link, nullptr);
        EXPECT_EQ(SvrDestroyPanorama(handle), SVR_OK);
    }
}

TEST(CreatePanorama, MissingHandleAddress)
{
    EXPECT_EQ(SvrCreatePanorama(nullptr, 0), SVR_MISSING);
}

TEST(CreatePanorama, OutOfMemoryLeavesNothing)
{
    int marker = 0;
    SvrHandle handle = nullptr;
    int status = -1;
    // The operation runs again for different failing allocations, so it resets the handle to the
    // marker first. That lets the checks tell an untouched handle from one set to null.
    auto op = [&] {
        handle = &marker;
        status = SvrCreatePanorama(&handle, 1);
        // A run in which creation succeeds must destroy its panorama, or its blocks would be
        // counted as left behind.
        if (status == SVR_OK)
            SvrDestroyPanorama(handle);
    };
    ForEachAllocationFailure(op, [&](long failing) {
        EXPECT_EQ(status, SVR_OUT_OF_MEMORY);
        if (failing == 1)
            EXPECT_EQ(handle, &marker) << "a failed record leaves the handle untouched";
        else
            EXPECT_EQ(handle, nullptr) << "a failed face record leaves the handle null";
    });
}

TEST(DestroyPanorama, NullHandle)
{
    EXPECT_EQ(SvrDestroyPanorama(nullptr), SVR_NULL_HANDLE);
}

// No image, sprite or link has been attached, so both editing and destroying have to cope with a
// record whose pointers are still null.
TEST(DestroyPanorama, FreshPanorama)
{
    LeakGuard guard;
    SvrHandle handle = nullptr;
    ASSERT_EQ(SvrCreatePanorama(&handle, 0), SVR_OK);
    EXPECT_EQ(SvrEditPanorama(handle), SVR_OK);
    EXPECT_EQ(SvrDestroyPanorama(handle), SVR_OK);
}

// Every way the colour, top, bottom and sprite images may share palette
// blocks with each other and with the shared palette: each block is freed
// exactly once (the sanitizer build catches a second free; the live count
// catches a block left behind).
TEST(DestroyPanorama, SharedPalettesAreFreedOnce)
{
    // kColor and kTop name an image built earlier in the same round, which is why top may reuse
    // colour's block and bottom may reuse either.
    enum Owner { kShared, kOwn, kColor, kTop, kSprite };
    struct Case {
        const char *name;
        Owner color, top, bottom, sprite;
    } cases[] = {
        {"all three share the shared palette", kShared, kShared, kShared, kShared},
        {"each has its own", kOwn, kOwn, kOwn, kOwn},
        {"top reuses colour's", kOwn, kColor, kOwn, kShared},
        {"bottom reuses colour's", kOwn, kOwn, kColor, kOwn},
        {"bottom reuses top's", kOwn, kOwn, kTop, kShared},
        {"all reuse colour's", kOwn, kColor, kColor, kOwn},
        {"a sprite reuses colour's", kOwn, kOwn, kOwn, kColor},
        {"colour reuses the second sprite's", kSprite, kOwn, kOwn, kOwn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LeakGuard guard;
        SvrHandle handle = nullptr;
        // Type 1 is needed because the face buffers set further down hang from pOcta, which type 0
        // leaves null.
        ASSERT_EQ(SvrCreatePanorama(&handle, 1), SVR_OK);
        SvrPanoramaInfo *pano = Record(handle);
        pano->pSharedPalette = NewPalette(4);
        pano->nSharedColors = 4;
        // The lambda reads pColor and pTop at the moment it is called, so the images must be built
        // in the order colour, top, bottom, sprite.
        auto pick = [&](Owner owner) -> SvrPaletteEntry * {
            switch (owner) {
            case kShared: return pano->pSharedPalette;
            case kOwn: return NewPalette(4);
            case kColor: return pano->pColor->pPalette;
            case kTop: return pano->pTop->pPalette;
            case kSprite: return nullptr; // filled in below
            }
            return nullptr;
        };
        pano->pColor = NewImage(pick(c.color));
        pano->pTop = NewImage(pick(c.top));
        pano->pBottom = NewImage(pick(c.bottom));
        pano->apSprite[0] = NewSprite(pick(c.sprite));
        pano->apSprite[1] = NewSprite(c.color == kSprite ? NewPalette(4) : nullptr);
        // Colour was built before the sprites existed, with a null palette, so its pointer is set
        // afterwards to the second sprite's block.
        if (c.color == kSprite)
            pano->pColor->pPalette = pano->apSprite[1]->pSpriteImage->pPalette;
        // A second sprite holding the same block as the first.
        pano->apSprite[2] = NewSprite(pano->apSprite[0]->pSpriteImage->pPalette);
        // The count has to cover the three slots filled above, since the sprites are set directly
        // in the record and nothing else updates it.
        pano->nSprites = 3;
        // Two links far apart, at 1 and 255, with empty slots between them: a walk that stopped at
        // the first null would leave both names behind.
        pano->apszLink[1] = PlatStrdup("scene2.pan");
        pano->apszLink[255] = PlatStrdup("door.wav");
        pano->pDepthShift = static_cast<uint8_t *>(PlatCalloc(12, 1));
        pano->pOcta->apColorFace[0] = static_cast<uint8_t *>(PlatCalloc(3, 4));
        pano->pOcta->apDepthFace[7] = static_cast<uint8_t *>(PlatCalloc(3, 1));

        // In "bottom reuses top's" there are three palette blocks: the shared one, colour's, and
        // top's. Bottom points at top's, and the first and third sprites point at the shared one,
        // so six pointers must lead to three frees.
        EXPECT_EQ(SvrDestroyPanorama(handle), SVR_OK);
    }
}
