// The hot-spot cursor over the preview, and the frames of animated sprites.

#include <cstdlib>
#include <cstring>

#include "editor/ui/sprite_step.h"
#include "platform/cursor.h"
#include "platform/memory.h"
#include "tests/editor_ui/desk_fixture.h"

namespace {

class HotSpots : public DeskTest {
protected:
    void SetUp() override { ASSERT_EQ(Start({Photo("a.jpg"), Photo("b.jpg")}), 0); }

    // Every direction of the panorama leads to hot spot number, whose link
    // text is text (none when null).
    void LinkEverywhere(unsigned char number, const char *text)
    {
        // The link map and texts are changed inside the program's own panorama record, so the
        // hover code under test reads them like real ones. A rebuild of the panorama could replace
        // them, so link after the build.
        void *record = nullptr;
        _SvrHandleToPanorama(desk->pProject->hPanorama, &record);
        auto *pano = static_cast<SvrPanoramaInfo *>(record);
        SvrImageInfo *color = pano->pColor;
        ASSERT_NE(color, nullptr);
        std::free(color->pLink);
        color->nLinkWidth = 4;
        color->nLinkHeight = 4;
        color->pLink = static_cast<uint8_t *>(std::malloc(16));
        // All 16 bytes of the 4 x 4 map hold the same number, so a lookup gives that number
        // whichever cell the pointer's direction falls in.
        std::memset(color->pLink, number, 16);
        // The record owns its texts. Two cases below use number 5, and the second call frees the
        // copy made by the first.
        std::free(pano->apszLink[number]);
        pano->apszLink[number] = text != nullptr ? PlatStrdup(text) : nullptr;
    }

    // The cursor the kernel shows for shape over the preview.
    PlatCursor CursorOfShape(int shape)
    {
        PlatCursor cursor = nullptr;
        // The shape is really set on the window and stays set after the call. The tests also call
        // this helper just for that effect, to put a known cursor in place before a hover.
        SvrWinCursor(desk->pProject->pDspyInfo, shape);
        PlatGetCursor(desk->hMainWnd, &cursor);
        return cursor;
    }

    PlatCursor CursorAfterHover(int x, int y)
    {
        Mouse(PLAT_MSG_MOUSE_MOVE, 0, x, y);
        PlatCursor cursor = nullptr;
        PlatGetCursor(desk->hMainWnd, &cursor);
        return cursor;
    }
};

TEST_F(HotSpots, TheLinkTextChoosesTheCursor)
{
    struct Case {
        const char *name;
        unsigned char number;
        const char *text;
        int shape;
    };
    const Case cases[] = {
        {"another panorama", 5, "go.pan", 3},
        {"another panorama in capitals", 5, "GO.PAN", 3},
        {"a sound", 6, "ring.wav", 5},
        {"a panorama and a sound: the sound wins", 7, "go.pan ring.WAV", 5},
        {"anything else", 8, "http://example.org/", 7},
        {"a hot spot without text", 9, nullptr, 0},
        {"no hot spot", 0, nullptr, 0},
    };
    // The shapes are told apart, so that the cases below tell them apart.
    PlatCursor shapes[] = {CursorOfShape(0), CursorOfShape(3), CursorOfShape(5),
                           CursorOfShape(7)};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            ASSERT_NE(shapes[i], shapes[j]) << i << " " << j;
    for (const Case &c : cases) {
        LinkEverywhere(c.number, c.text);
        // The order matters: the expected cursor is read first, then a different shape is set, so
        // the hover has to change the cursor to pass. For shape 0 the other shape is 1, for the
        // rest it is 0.
        PlatCursor expected = CursorOfShape(c.shape);
        CursorOfShape(c.shape == 0 ? 1 : 0);
        EXPECT_EQ(CursorAfterHover(200, 150), expected) << c.name;
    }
}

TEST_F(HotSpots, PointsOutsideThePreviewAndBuildsLeaveOrForceTheCursor)
{
    // With a link in every direction, a point wrongly taken as inside the preview would show the
    // panorama cursor and not the normal one.
    LinkEverywhere(5, "go.pan");
    PlatCursor normal = CursorOfShape(0);
    EXPECT_EQ(CursorAfterHover(480, 100), normal) << "beyond the preview's width";
    EXPECT_EQ(CursorAfterHover(-1, 100), normal);
    desk->pProject->bBuilding = 1;
    PlatCursor busy = CursorOfShape(1);
    // Puts the normal cursor back, because reading the busy one has just set it. The hover itself
    // must bring the busy cursor.
    CursorOfShape(0);
    EXPECT_EQ(CursorAfterHover(200, 150), busy) << "a build shows the busy cursor";
    desk->pProject->bBuilding = 0;
}

// SpriteFrameIndex by behaviour, cycle and elapsed frames.
TEST(SpriteFrames, FollowTheBehaviourOfTheCycle)
{
    SvrImageInfo strip = {};
    struct Case {
        const char *name;
        int behavior;
        int frames;
        int cycle;
        int first;
        int elapsed;   // whole frames since the start, at one frame a second
        int expected;
    };
    // A cycle of 4 going back and forth repeats after 2*4 - 2 = 6 frames: 0, 1, 2, 3, 2, 1.
    // Looping gives 5 mod 4 = 1. Stopping with first frame 5 rounds it down to 4, so the cycle is
    // frames 4 to 7 and it ends on 7. Behaviour 100 ignores the cycle's end, and 10 is held to the
    // strip's last frame, 7.
    const Case cases[] = {
        {"a flyer always shows frame 0", 0, 8, 4, 2, 3, 0},
        {"back and forth: 5 mod 6, then 2*4 - 5 - 2", 3, 8, 4, 0, 5, 1},
        {"back and forth within the cycle", 3, 8, 4, 0, 2, 2},
        {"stop on the cycle's last frame", 1, 8, 4, 0, 9, 3},
        {"stop, from a first frame rounded down to the cycle", 1, 12, 4, 5, 9, 7},
        {"loop", 2, 8, 4, 0, 5, 1},
        {"behaviour 100 runs on and stops at the strip's end", 100, 8, 4, 0, 10, 7},
        {"an unknown behaviour shows the first frame", 7, 8, 4, 0, 5, 0},
        {"within the cycle every behaviour counts on", 7, 8, 4, 0, 3, 3},
    };
    for (const Case &c : cases) {
        SvrSpriteInfo sprite = {};
        sprite.nBehavior = c.behavior;
        sprite.nFrames = c.frames;
        sprite.nPoses = c.cycle;
        sprite.nFirstFrame = c.first;
        sprite.fRate = 1.0f;
        // Must not be 0, which would restart the sprite at the time of the call and make every
        // elapsed time zero.
        sprite.nStartTime = 1000;
        sprite.pSpriteImage = &strip;
        EXPECT_EQ(SpriteFrameIndex(&sprite, 1000 + 1000 * c.elapsed), c.expected) << c.name;
    }
}

TEST(SpriteFrames, StartTimesAndMissingFrames)
{
    SvrImageInfo strip = {};
    SvrSpriteInfo sprite = {};
    sprite.nBehavior = 2;
    sprite.nFrames = 8;
    sprite.nPoses = 4;
    sprite.fRate = 10.0f;
    sprite.pSpriteImage = &strip;
    EXPECT_EQ(SpriteFrameIndex(&sprite, 5000), 0) << "a start time of 0 restarts now";
    // The call writes to the sprite: it stores the current time as the start, and the next check
    // counts from there.
    EXPECT_EQ(sprite.nStartTime, 5000);
    // 250 ms at ten frames a second is 2.5 frames, and the fraction is dropped.
    EXPECT_EQ(SpriteFrameIndex(&sprite, 5250), 2) << "ten frames a second";
    sprite.nStartTime = -1;
    sprite.nFirstFrame = 3;
    EXPECT_EQ(SpriteFrameIndex(&sprite, 9999), 3) << "a negative start time stands still";
    // The start time is still negative here; a cycle length of zero must not disturb the standing
    // frame.
    sprite.nPoses = 0;
    sprite.nTSteps = 0;
    EXPECT_EQ(SpriteFrameIndex(&sprite, 9999), 3);
    sprite.pSpriteImage = nullptr;
    EXPECT_EQ(SpriteFrameIndex(&sprite, 9999), 0) << "no strip";
    // The strip is put back so that the missing frames alone account for the 0 below.
    sprite.pSpriteImage = &strip;
    sprite.nFrames = 0;
    EXPECT_EQ(SpriteFrameIndex(&sprite, 9999), 0) << "no frames";
}

} // namespace
