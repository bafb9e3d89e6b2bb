// The sprite step drawing the flock and the animated sprites into a view.

#include <cstdlib>
#include <cstring>

#include "editor/ui/sprite_step.h"
#include "tests/editor_ui/desk_fixture.h"

namespace {

// Side in pixels of one square frame. Frames are stacked downwards, so a strip of 4 is 64 wide and
// 256 high.
constexpr int kFrameSide = 64;

class SpriteStep : public DeskTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Start({Photo("a.jpg"), Photo("b.jpg")}), 0);
        void *record = nullptr;
        _SvrHandleToPanorama(desk->pProject->hPanorama, &record);
        pano = static_cast<SvrPanoramaInfo *>(record);
        // The step draws where the view looks; no render clamps it here.
        SvrViewHome(desk->pProject->hView);
        target = desk->pProject->pViewImage;
    }

    // Sprite index 0 of the panorama: a strip of frames red squares, owned
    // by the panorama from now on.
    SvrSpriteInfo *AddSprite(int frames, int behavior)
    {
        // calloc leaves the fields not set below at zero, the angles and the start time among
        // them.
        auto *sprite = static_cast<SvrSpriteInfo *>(std::calloc(1, sizeof(SvrSpriteInfo)));
        auto *strip = static_cast<SvrImageInfo *>(std::calloc(1, sizeof(SvrImageInfo)));
        strip->nWidth = kFrameSide;
        strip->nHeight = kFrameSide * frames;
        strip->nBytesPerPixel = 4;
        strip->nStride = kFrameSide * 4;
        strip->nSize = strip->nStride * strip->nHeight;
        strip->pBits = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(strip->nSize)));
        // Four bytes a pixel with 255 in the third and 0 in the first: RedAfterSteps looks for the
        // same pattern.
        for (int i = 0; i < strip->nSize; i += 4) {
            strip->pBits[i] = 0;
            strip->pBits[i + 1] = 0;
            strip->pBits[i + 2] = 255;
            strip->pBits[i + 3] = 0;
        }
        sprite->nFrames = frames;
        sprite->nPoses = frames;
        sprite->nBehavior = behavior;
        sprite->fRate = 1.0f;
        sprite->fSize = 1.0f;
        sprite->pSpriteImage = strip;
        pano->apSprite[0] = sprite;
        pano->nSprites = 1;
        return sprite;
    }

    // Red pixels in the target after steps sprite steps over a grey frame.
    int RedAfterSteps(int steps)
    {
        // The count adds up over the steps, so a sprite that shows in just one of 20 steps is
        // still found.
        int red = 0;
        for (int s = 0; s < steps; ++s) {
            // Grey again before each step, or red left by the step before would be counted a
            // second time. A byte of 0x80 fails both halves of the test below.
            std::memset(target->pBits, 0x80, static_cast<size_t>(target->nSize));
            RunSpriteStep(desk, target);
            for (int i = 0; i < target->nSize; i += 4)
                red += target->pBits[i + 2] == 255 && target->pBits[i] == 0 ? 1 : 0;
        }
        return red;
    }

    SvrPanoramaInfo *pano = nullptr;
    SvrImageInfo *target = nullptr;
};

TEST_F(SpriteStep, AFlyerWithASingleFrameIsNeverDrawn)
{
    AddSprite(1, 0);
    EXPECT_EQ(RedAfterSteps(20), 0);
}

TEST_F(SpriteStep, AFlyerWithTwoFramesIsDrawnInItsFirst)
{
    AddSprite(2, 0);
    EXPECT_GT(RedAfterSteps(20), 0);
}

TEST_F(SpriteStep, AnAnimatedSpriteIsDrawnAtItsPlaceAndFrame)
{
    SvrSpriteInfo *sprite = AddSprite(4, 2);
    sprite->fAzim = 0.0f;
    sprite->fElevNeg = 0.0f;
    sprite->nStartTime = 0;
    EXPECT_GT(RedAfterSteps(1), 0);
    EXPECT_EQ(sprite->nStartTime, static_cast<int32_t>(PlatMilliseconds()))
        << "a start time of 0 starts the cycle now";
    // The first step set the start time to the clock's now, so the cycle is 2500 ms old here: 2.5
    // frames at fRate 1, cut to frame 2 of 0 to 3.
    clock.Advance(2500);
    RedAfterSteps(1);
    EXPECT_EQ(sprite->nCurFrame, 2) << "two whole frames at one a second";
    EXPECT_EQ(sprite->nPrevFrame, 0);
    // The place stays the same between the two steps; the frame alone has changed.
    EXPECT_EQ(sprite->nScreenX, sprite->nPrevScreenX);
}

TEST_F(SpriteStep, APixelPlacedSpriteTakesItsAnglesAsWindowCoordinates)
{
    SvrSpriteInfo *sprite = AddSprite(1, 202);
    // The window column is fAzim as it stands, the row is fElevNeg with its sign turned: -50 gives
    // row 50.
    sprite->fAzim = 40.0f;
    sprite->fElevNeg = -50.0f;
    RedAfterSteps(1);
    EXPECT_EQ(sprite->nScreenX, 40);
    EXPECT_EQ(sprite->nScreenY, 50);
}

} // namespace
