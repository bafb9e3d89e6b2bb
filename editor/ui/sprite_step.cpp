// The sprite step of the preview.

#include "editor/ui/sprite_step.h"

#include <cmath>
#include <cstdlib>

#include "platform/clock.h"

namespace {

// Draws the moving sprites over a projected frame. RunSpriteStep first moves a flock of flyers one
// step, then places the panorama's own sprites by the clock. Both cut one frame from a sprite's
// strip, work out a screen position and a size from the view, and add the frame to the target
// image. The flock's state is global and the sprites' state sits in their kernel records, so each
// call advances both. Kernel sprites with nBehavior 0 belong to the flock, the others to
// StepSprite.
constexpr int kFlyers = 12;
constexpr int kMaxSpriteIndex = 16;
constexpr double kDegrees = M_PI / 180.0;

// nSprite is a kernel sprite index, and the speeds are degrees per step rather than per second, so
// more frames mean faster flight. fScale sets the drawn size and also the speed limits.
struct Flyer {
    int nSprite;
    float fAzimuth;
    float fSpeed;
    float fElevation;
    float fScale;
    float fElevSpeed;
};

// The flock lives for the life of the program.
struct Flock {
    Flyer aFlyer[kFlyers] = {
        {0, 0, 0.4f, 0, 0.4f, 0},      {1, 60, -1.1f, 4, 0.5f, 0},
        {2, 120, 1.4f, -10, 0.6f, 0},  {3, 180, -1.6f, 16, 0.7f, 0},
        {0, 90, 0.5f, -14, 0.9f, 0},   {1, 150, -0.9f, 12, 1.1f, 0},
        {2, 210, 1.0f, -6, 1.2f, 0},   {3, 20, -2.0f, 20, 1.4f, 0},
        {0, 160, 0.8f, 2, 1.7f, 0},    {1, 300, -0.8f, 6, 1.8f, 0},
        {2, 40, 1.6f, -14, 1.9f, 0},   {3, 100, -1.1f, 18, 2.2f, 0},
    };
    float fJitter1 = 0;
    float fJitter2 = 0;
    int nFlap = 0;
    bool bFirst = true;
};

Flock g_flock;

// One frame of the sprite's strip as a record of its own, pointing into
// the strip's buffers.
SvrImageInfo FrameOf(const SvrSpriteInfo &sprite, int32_t frame)
{
    SvrImageInfo copy = *sprite.pSpriteImage;
    int32_t frames = sprite.nFrames;
    // A strip 400 rows high with 4 frames gives 100 rows each, and frame 2 starts at row 200.
    // Callers make sure nFrames is above zero. The result shares the strip's buffers and must not
    // outlive or free them.
    copy.nHeight /= frames;
    copy.nSize /= frames;
    if (frame != 0) {
        int64_t rows = static_cast<int64_t>(frame) * copy.nHeight;
        if (copy.pBits != nullptr)
            copy.pBits += rows * copy.nStride;
        if (copy.pDepth != nullptr)
            copy.pDepth += rows * copy.nWidth;
        if (copy.pLink != nullptr)
            copy.pLink += rows * copy.nLinkWidth;
    }
    return copy;
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void StepFlyer(DeskContext *desk, Flyer *flyer, SvrImageInfo *target, float fov)
{
    EditorContext *ctx = desk->pProject;
    float r = static_cast<float>(std::rand() % 32768) / 32767.0f;
    SvrSpriteInfo *sprite = nullptr;
    if (SvrSpritePointer(ctx->hPanorama, flyer->nSprite, &sprite) != 0 || sprite == nullptr ||
        sprite->nBehavior != 0 || sprite->nFrames <= 0 || sprite->pSpriteImage == nullptr)
        return;
    int n = sprite->nFrames;
    int k = 1;
    float j = (r - 0.5f) * 0.1f;
    flyer->fSpeed += j;
    float v = flyer->fSpeed;
    float sum = g_flock.fJitter1 + g_flock.fJitter2 + j;
    // Flaps when the last three jitters together push hard enough in the direction of flight.
    // nFlap then alternates between 2 and 0, giving frames 2, 0, 2; other steps show frame 1. The
    // flyers share this state.
    if ((v > 0 && sum > 0.06f) || (v < 0 && sum < -0.06f)) {
        k = 2 - g_flock.nFlap;
        g_flock.nFlap = k;
    }
    // A strip too short for the chosen frame is not drawn in this step.
    if (k >= n)
        return;
    SvrImageInfo frame = FrameOf(*sprite, k);
    g_flock.fJitter2 = g_flock.fJitter1;
    g_flock.fJitter1 = j;
    // Keeps a moving flyer between 0.05 and half its scale in either direction. With scale 0.4 the
    // limit is 0.2, and a speed of 0.03 is raised to 0.05, so it does not creep.
    float top = 0.5f * flyer->fScale;
    if (v > top)
        v = top;
    else if (v > 0 && v < 0.05f)
        v = 0.05f;
    else if (v < 0 && v > -0.05f)
        v = -0.05f;
    else if (v < -top)
        v = -top;
    flyer->fSpeed = v;
    flyer->fAzimuth += v;
    if (flyer->fAzimuth < 0)
        flyer->fAzimuth += 360;
    else if (flyer->fAzimuth > 360)
        flyer->fAzimuth -= 360;
    float e = flyer->fElevSpeed + (r - 0.5f) * 0.01f;
    flyer->fElevSpeed = Clamp(e, -0.05f * flyer->fScale, 0.05f * flyer->fScale);
    flyer->fElevation += flyer->fElevSpeed;
    // At 20 degrees up or down the flyer is held and given a small speed back towards the middle.
    if (flyer->fElevation > 20) {
        flyer->fElevation = 20;
        flyer->fElevSpeed = -0.01f;
    } else if (flyer->fElevation < -20) {
        flyer->fElevation = -20;
        flyer->fElevSpeed = 0.01f;
    }
    int x = 0;
    int y = 0;
    float dAz = 0;
    float dEl = 0;
    SvrXYFromAEView(&x, &y, &dAz, &dEl, flyer->fAzimuth, flyer->fElevation, ctx->hView,
                    ctx->pDspyInfo);
    // The size grows as the field of view narrows, and the cosine enlarges it away from the
    // centre: at dAz 60 it doubles.
    float size = static_cast<float>(target->nWidth * flyer->fScale * 0.05 / fov /
                                    std::cos(dAz * kDegrees));
    SvrImageAdd(&frame, target, x, y, size, 0, static_cast<int>(sprite->fDist), ctx->pDspyInfo,
                nullptr);
}

void StepSprite(DeskContext *desk, SvrSpriteInfo *sprite, SvrImageInfo *target, float half,
                uint32_t now)
{
    EditorContext *ctx = desk->pProject;
    // The distance is cut to a whole number before the test, so -0.5 still draws and -1 hides the
    // sprite.
    if (sprite->nBehavior == 0 || static_cast<int>(sprite->fDist) < 0 || sprite->nFrames <= 0 ||
        sprite->pSpriteImage == nullptr)
        return;
    sprite->nPrevFrame = sprite->nCurFrame;
    sprite->nCurFrame = SpriteFrameIndex(sprite, now);
    SvrImageInfo frame = FrameOf(*sprite, sprite->nCurFrame);
    int x = 0;
    int y = 0;
    float dAz = 0;
    float dEl = 0;
    float elevation = -sprite->fElevNeg;
    // Below 100 the sprite is fixed to a direction in the panorama. From 100 on, the same two
    // fields are taken as screen coordinates, so it stays put while the view turns.
    if (sprite->nBehavior < 100) {
        SvrXYFromAEView(&x, &y, &dAz, &dEl, sprite->fAzim, elevation, ctx->hView, ctx->pDspyInfo);
    } else {
        x = static_cast<int>(sprite->fAzim);
        y = static_cast<int>(elevation);
    }
    sprite->nPrevScreenX = sprite->nScreenX;
    sprite->nPrevScreenY = sprite->nScreenY;
    sprite->nScreenX = x;
    sprite->nScreenY = y;
    // Below 200 the size follows the zoom: at width 800, fSize 3 gives 20 at 60 degrees and 40 at
    // 30. From 200 on it depends on the width alone, here 20 throughout.
    double size = sprite->nBehavior < 200 ? sprite->fSize * half
                                          : target->nWidth * sprite->fSize / 120.0;
    if (sprite->nBehavior < 100)
        size /= std::cos(dAz * kDegrees);
    SvrImageAdd(&frame, target, x, y, static_cast<float>(size), 0,
                static_cast<int>(sprite->fDist), ctx->pDspyInfo, nullptr);
}

} // namespace

// Computes the frame from the time since nStartTime. It also writes to the sprite: a start time of
// 0 is replaced by now. A negative start time means no clock, and the first frame is shown.
int32_t SpriteFrameIndex(SvrSpriteInfo *sprite, uint32_t now)
{
    int32_t n = sprite->nFrames;
    if (sprite->nBehavior == 0 || n <= 0 || sprite->pSpriteImage == nullptr)
        return 0;
    int32_t b = sprite->nPoses > 0 ? sprite->nPoses : sprite->nTSteps;
    int32_t c = sprite->nFirstFrame;
    int64_t e = 0;
    if (sprite->nStartTime >= 0) {
        if (sprite->nStartTime == 0)
            sprite->nStartTime = static_cast<int32_t>(now);
        e = static_cast<int64_t>((static_cast<double>(now) - sprite->nStartTime) * sprite->fRate /
                                 1000.0);
        // Moves back to the start of the group: with 4 frames a group, first frame 7 becomes 4.
        if (b > 0)
            c -= c % b;
    } else if (b <= 0) {
        b = 1;
    }
    if (b > 0 && (e >= b || e < 0)) {
        // Decides what follows the end of a run, whatever the hundreds say: 0 runs on into the
        // strip, 1 holds the last frame, 2 repeats and 3 swings back and forth. With b = 4, mode 3
        // has a period of 6, and steps 3, 4, 5, 6 give 3, 2, 1, 0.
        switch (sprite->nBehavior % 100) {
        case 0:
            break;
        case 1:
            e = b - 1;
            break;
        case 2:
            e %= b;
            break;
        case 3:
            if (2 * b - 2 > 0) {
                e %= 2 * b - 2;
                if (e >= b)
                    e = 2 * b - e - 2;
            } else {
                e = 0;
            }
            break;
        default:
            e = 0;
            break;
        }
    }
    int64_t frame = c + e;
    return static_cast<int32_t>(frame < n - 1 ? frame : n - 1);
}

void RunSpriteStep(DeskContext *desk, SvrImageInfo *target)
{
    EditorContext *ctx = desk->pProject;
    uint32_t now = PlatMilliseconds();
    if (g_flock.bFirst) {
        // Halves the table's speeds once, on the first call; a repeat would slow the flock each
        // time.
        for (Flyer &flyer : g_flock.aFlyer)
            flyer.fSpeed *= 0.5f;
        g_flock.bFirst = false;
    }
    float angles[4] = {};
    SvrGetViewAngles(ctx->hView, angles);
    float fov = angles[3] > 0 ? angles[3] : 60.0f;
    float half = static_cast<float>(target->nWidth) * 0.5f / fov;
    for (Flyer &flyer : g_flock.aFlyer)
        StepFlyer(desk, &flyer, target, fov);
    // Ends at the first index without a sprite.
    for (int i = 0; i < kMaxSpriteIndex; ++i) {
        SvrSpriteInfo *sprite = nullptr;
        if (SvrSpritePointer(ctx->hPanorama, i, &sprite) != 0 || sprite == nullptr)
            break;
        StepSprite(desk, sprite, target, half, now);
    }
}
