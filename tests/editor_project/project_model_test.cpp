// The project model: the values an image starts with in a slot, the
// presence flags, the reset and the defaults of a new project.
#include <cstring>

#include <gtest/gtest.h>

#include "editor/project/hot_spots.h"
#include "tests/editor_project/project_fixture.h"

namespace {

// Numeric fields set to a value no initialisation gives, so that a field
// left untouched shows.
ImageSlot ScribbledSlot()
{
    // Only the bytes from nKind to the end are overwritten; members declared before nKind stay
    // zero. The helper therefore depends on the order of the members in ImageSlot.
    ImageSlot slot = {};
    std::memset(&slot.nKind, 0x11, sizeof slot - offsetof(ImageSlot, nKind));
    return slot;
}

// Four bytes of 0x11 read as an int32_t, the same in either byte order.
constexpr int32_t kScribbled = 0x11111111;

} // namespace

TEST(SlotGeometry, InitialValuesPerKind)
{
    // For a side, the distance is width / (tan left + tan right) and the centre lies distance x
    // tan left from the left edge. With 1000 pixels and 21.8 degrees each way that is 1000 / 0.8 =
    // 1250 and 500; with 600 pixels, 30 and 10 degrees it is 600 / 0.7537 = 796.1 and 460. Angles
    // of 0 would divide by zero, and the table expects distance and centre 0 there.
    struct Expected {
        int32_t centerX, centerY;
        float left, right, dist, cap;
        int32_t clips[4];  // left, right, top, bottom
        int32_t crops[4];
        int32_t shiftX, shiftY;
        int32_t rangeX, rangeY, patternWidth;
    };
    // The meaning of a, b and v depends on the kind. A side takes its left angle, right angle and
    // vertical offset from them, so 400 high with offset 20 is centred at (400 + 20) / 2 = 210. A
    // cap takes its angle from a, and the 99 passed as b must not show up anywhere. An annular
    // picture also keeps a as its cap angle.
    struct Case {
        const char *name;
        int kind;
        int32_t width, height;
        float a, b;
        int32_t v;
        Expected expected;
    } cases[] = {
        {"a side 1000 wide at 21.8 degrees each way", kKindSide, 1000, 750, 21.8f, 21.8f, 0,
         {500, 375, 21.8f, 21.8f, 1250.0f, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 500, 46, -1}},
        {"an asymmetric side with a vertical offset", kKindSide, 600, 400, 30, 10, 20,
         {460, 210, 30, 10, 796.1f, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 300, 25, -1}},
        {"an offset below the picture's height halves toward zero", kKindSide, 40, 10, 20, 20,
         -15, {20, -2, 20, 20, 54.9f, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 20, 0, -1}},
        {"a side whose angles open no view", kKindSide, 40, 30, 0, 0, 0,
         {0, 15, 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 20, 1, -1}},
        {"a top", kKindTop, 300, 201, 12.5f, 99, 0,
         {150, 100, 0, 0, 0, 12.5f, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 5, 5, 21}},
        {"a bottom", kKindBottom, 301, 200, -7, 99, 0,
         {150, 100, 0, 0, 0, -7, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 5, 5, 21}},
        {"a panorama", kKindPanorama, 3600, 400, 0, 0, 0,
         {1800, 200, 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 25, 25, -1}},
        {"an annular picture 800 by 600", kKindAnnular, 800, 600, 0, 0, 0,
         {400, 300, 15, -75, 257.14f, 0, {357, 357, 257, 257}, {100, 100, 0, 0}, 0, 0, 37, 37,
          -1}},
        {"an annular picture off centre", kKindAnnular, 300, 500, 4, 0, 0,
         {150, 250, 15, -75, 128.57f, 4, {129, 129, 229, 229}, {0, 0, 100, 100}, 0, 0, 31, 31,
          -1}},
        {"a sprite", kKindSprite, 400, 100, 0, 0, 0,
         {200, 50, 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 0, 0, -1}},
    };
    // The annular rows can be checked by hand from the shorter side. For 800 x 600, half of it is
    // 300: six sevenths give the distance 257.14, and the remaining 42.86 taken from the half
    // width and half height gives the clips 357 and 257. The crops cut the longer side to a
    // square, (800 - 600) / 2 = 100 at each end. In the 300 x 500 row the crops move to top and
    // bottom.
    ContextPtr ctx = NewContext();
    // Both modes differ from the start values, broad and medium, so the copies checked in
    // nSearchRange and nPatternSize must have come from this context.
    ctx->nSearchMode = kSearchNarrow;
    ctx->nPatternMode = kPatternLarge;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scribbled slot for each case keeps one kind's results from hiding a field that
        // the next kind fails to set.
        ImageSlot slot = ScribbledSlot();
        InitSlotGeometry(*ctx, &slot, c.kind, c.width, c.height, c.a, c.b, c.v);
        const Expected &e = c.expected;
        EXPECT_EQ(slot.nCenterX, e.centerX);
        EXPECT_EQ(slot.nCenterY, e.centerY);
        EXPECT_FLOAT_EQ(slot.fLeftAngle, e.left);
        EXPECT_FLOAT_EQ(slot.fRightAngle, e.right);
        // The table holds rounded distances, such as 54.9 for 54.95, hence the tolerance.
        EXPECT_NEAR(slot.fDist, e.dist, 0.1);
        EXPECT_FLOAT_EQ(slot.fCapAngle, e.cap);
        EXPECT_EQ(slot.nClipLeft, e.clips[0]);
        EXPECT_EQ(slot.nClipRight, e.clips[1]);
        EXPECT_EQ(slot.nClipTop, e.clips[2]);
        EXPECT_EQ(slot.nClipBottom, e.clips[3]);
        EXPECT_EQ(slot.nCropLeft, e.crops[0]);
        EXPECT_EQ(slot.nCropRight, e.crops[1]);
        EXPECT_EQ(slot.nCropTop, e.crops[2]);
        EXPECT_EQ(slot.nCropBottom, e.crops[3]);
        EXPECT_EQ(slot.nShiftX, e.shiftX);
        EXPECT_EQ(slot.nShiftY, e.shiftY);
        // The search range of a side is half its width across and a sixteenth of its height down,
        // cut to whole pixels: 1000 x 750 gives 500 and 46, and a height of 10 gives 0. Panoramas
        // and annular pictures use the sixteenth of the height both ways, caps a fixed 5.
        EXPECT_EQ(slot.nRangeX, e.rangeX);
        EXPECT_EQ(slot.nRangeY, e.rangeY);
        EXPECT_EQ(slot.nPatternWidth, e.patternWidth);
        // Every kind:
        EXPECT_EQ(slot.fGain, 1.0f);
        EXPECT_EQ(slot.fGamma, 1.0f);
        EXPECT_EQ(slot.nElevShift, 0);
        EXPECT_EQ(slot.fSkew, 0);
        EXPECT_EQ(slot.nCropWidth, 0);
        EXPECT_EQ(slot.nCropHeight, 0);
        // Caps set a pattern width of 21, yet their height stays at -1 like that of the other
        // kinds.
        EXPECT_EQ(slot.nPatternHeight, -1);
        EXPECT_EQ(slot.nStepSize, 1);
        EXPECT_EQ(slot.fMatchScore, -1.0f);
        EXPECT_EQ(slot.nSearchRange, kSearchNarrow);
        EXPECT_EQ(slot.nPatternSize, kPatternLarge);
        // A sprite's animation values are its caller's.
        EXPECT_EQ(slot.nFrames, kScribbled);
        // The scale factor also belongs to the sprite's caller, so it must still hold the non-zero
        // scribble, whereas sides and panoramas have it cleared below.
        if (c.kind == kKindSprite) {
            EXPECT_NE(slot.fScaleFactor, 0);
        }
        if (c.kind == kKindSide || c.kind == kKindPanorama) {
            EXPECT_EQ(slot.fFramesPerSec, 0);
            EXPECT_EQ(slot.fScaleFactor, 0);
            EXPECT_EQ(slot.fInverseDistance, 0);
        }
    }
}

TEST(SlotGeometry, HugeOffsetsStayWithinTheIntRange)
{
    ContextPtr ctx = NewContext();
    for (int32_t v : {INT32_MAX, INT32_MIN}) {
        ImageSlot slot = {};
        InitSlotGeometry(*ctx, &slot, kKindAnnular, 16384, 16384, 0, 0, v);
        // The offset is limited to 2^24 in either direction before it is added. INT32_MAX gives
        // (16384 + 16777216) / 2 = 8396800 and INT32_MIN gives -8380416; unlimited, 16384 +
        // INT32_MAX would overflow.
        EXPECT_EQ(slot.nCenterY, (16384 + (v > 0 ? 1 : -1) * (1 << 24)) / 2);
    }
}

TEST(PresenceFlags, FollowTheImageList)
{
    // An index of 0 means either slot 0 or no such image, so a first index says something only
    // together with its flag. An annular picture sets nFirstPano but leaves bHasPano at 0. Sprites
    // set no flag, yet they occupy slots and push the later indices up.
    struct Case {
        const char *name;
        std::vector<int> kinds;
        int32_t hasTop, hasBottom, hasPano, hasAnnular, hasSides;
        int32_t firstTop, firstBottom, firstPano, firstSide;
    } cases[] = {
        {"no images", {}, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"one top in slot 0", {kKindTop}, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"sides after a panorama", {kKindPanorama, kKindSide, kKindSide}, 0, 0, 1, 0, 1, 0, 0, 0,
         1},
        {"the first of two panoramas", {kKindSide, kKindPanorama, kKindPanorama}, 0, 0, 1, 0, 1, 0,
         0, 1, 0},
        {"a panorama in slot 0 before another", {kKindPanorama, kKindSide, kKindPanorama}, 0, 0, 1,
         0, 1, 0, 0, 0, 1},
        {"an annular image is the first panorama", {kKindSide, kKindAnnular}, 0, 0, 0, 1, 1, 0, 0,
         1, 0},
        {"caps after sprites", {kKindSprite, kKindSprite, kKindTop, kKindBottom, kKindSide}, 1, 1,
         0, 0, 1, 2, 3, 0, 4},
        {"sprites only", {kKindSprite}, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContextPtr ctx = NewContext();
        PlaceImages(ctx.get(), c.kinds);
        // Whatever the flags said before, the list decides.
        ctx->bHasTop = ctx->bHasBottom = ctx->bHasPano = ctx->bHasAnnular = ctx->bHasSides = 1;
        // The stale 9 matches no expected index, so an index that is not reset to 0 when its kind
        // is absent fails the case.
        ctx->nFirstTop = ctx->nFirstBottom = ctx->nFirstPano = ctx->nFirstSide = 9;
        RecomputePresence(ctx.get());
        EXPECT_EQ(ctx->bHasTop, c.hasTop);
        EXPECT_EQ(ctx->bHasBottom, c.hasBottom);
        EXPECT_EQ(ctx->bHasPano, c.hasPano);
        EXPECT_EQ(ctx->bHasAnnular, c.hasAnnular);
        EXPECT_EQ(ctx->bHasSides, c.hasSides);
        EXPECT_EQ(ctx->nFirstTop, c.firstTop);
        EXPECT_EQ(ctx->nFirstBottom, c.firstBottom);
        EXPECT_EQ(ctx->nFirstPano, c.firstPano);
        EXPECT_EQ(ctx->nFirstSide, c.firstSide);
    }
}

TEST(ProjectModel, StartValues)
{
    // Declared before the context and therefore destroyed after it, so the guard's scope includes
    // the context's destruction. Swapping the two lines would end the guard while the context
    // still holds memory.
    LeakGuard leaks;
    ContextPtr ctx = NewContext();
    EXPECT_EQ(ctx->camera.bCamera35mm, 1);
    EXPECT_EQ(ctx->camera.bPortrait, 0);
    EXPECT_EQ(ctx->camera.fFilmWidth, 36);
    EXPECT_EQ(ctx->camera.fFilmHeight, 24);
    EXPECT_EQ(ctx->camera.fFocalLength, 45);
    // The angle follows from film width and focal length: 2 x atan(36 / (2 x 45)) = 2 x 21.8 =
    // 43.6 degrees.
    EXPECT_NEAR(ctx->camera.fHorzFov, 43.6, 0.01);
    EXPECT_EQ(ctx->nSearchMode, kSearchBroad);
    EXPECT_EQ(ctx->nPatternMode, kPatternMedium);
    EXPECT_EQ(ctx->bAlignAll, 1);
    EXPECT_EQ(ctx->nSeam, 0);
    const int32_t switches[kApplyAllSwitches] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0};
    for (int i = 0; i < kApplyAllSwitches; ++i)
        EXPECT_EQ(ctx->aApplyAll[i], switches[i]) << "switch " << i + 1;
    EXPECT_EQ(ctx->nSlots, 0);
    EXPECT_EQ(ctx->hPanorama, nullptr);
}

TEST(ProjectModel, NewProjectDefaultsResetTheCamera)
{
    ContextPtr ctx = NewContext();
    ctx->camera = {0, 5, 1, 60, 45, 80, 1};
    // These four settings are moved off their start values, so the checks below cannot pass unless
    // the call writes them.
    ctx->nSeam = 4;
    ctx->nSearchMode = kSearchTweak;
    ctx->nPatternMode = kPatternSmall;
    ctx->bAlignAll = 0;
    SetNewProjectDefaults(ctx.get());
    EXPECT_EQ(ctx->camera.bCamera35mm, 1);
    EXPECT_EQ(ctx->camera.fReserved, 0);
    EXPECT_EQ(ctx->camera.bPortrait, 0);
    EXPECT_NEAR(ctx->camera.fHorzFov, 43.6, 0.01);
    EXPECT_EQ(ctx->nSeam, 0);
    EXPECT_EQ(ctx->nSearchMode, kSearchBroad);
    EXPECT_EQ(ctx->nPatternMode, kPatternMedium);
    EXPECT_EQ(ctx->bAlignAll, 1);

    // A portrait picture has the film's height across it.
    ctx->camera.bPortrait = 1;
    // Now 24 replaces 36 in the formula: 2 x atan(24 / 90) = 29.86 degrees. The function works
    // from the settings it is given and does not return the stored fHorzFov, which still holds
    // 43.6.
    EXPECT_NEAR(CameraHorizontalFov(ctx->camera), 29.86, 0.01);
}

TEST(ProjectModel, ResetReleasesEverythingAndKeepsTheLastTwoSwitches)
{
    // The test frees none of the strings, pictures or the panorama it sets up below, so the guard
    // depends on the project code to release them.
    LeakGuard leaks;
    ContextPtr ctx = NewContext();
    PlaceImages(ctx.get(), {kKindSide, kKindSide, kKindTop});
    ctx->aSlot[0].pDepthFile = PlatStrdup("depth.tif");
    ctx->aSlot[1].pLinkFile = PlatStrdup("link.tif");
    // An image past nSlots, set aside by an undo to fewer images.
    PlaceImage(ctx.get(), 5, kKindSide, "aside.tif");
    ASSERT_EQ(SvrCreatePanorama(&ctx->hPanorama, 0), SVR_OK);
    ctx->pViewImage = NewPictureRecord(8, 8);
    HotSpotEntry entry = FreshHotSpotEntry();
    entry.pszPanFile = PlatStrdup("next.pan");
    ASSERT_EQ(DefineHotSpot(ctx.get(), 7, &entry), SVR_OK);
    RecomputePresence(ctx.get());
    ctx->bWrapEnds = ctx->bModified = 1;
    ctx->fMaxAzimuth = ctx->fUpperFov = ctx->fLowerFov = 30;
    ctx->nCurSlot = 2;
    ctx->nUndoDepth = 3;
    ctx->bAlignAll = 0;
    for (int32_t &value : ctx->aApplyAll)
        value = 7;

    ResetProject(ctx.get());
    EXPECT_EQ(ctx->hPanorama, nullptr);
    EXPECT_EQ(ctx->pViewImage, nullptr);
    EXPECT_EQ(ctx->nSlots, 0);
    EXPECT_EQ(ctx->nCurSlot, 0);
    // The loop covers the whole array and not just nSlots entries, which is how it reaches the
    // picture set aside in slot 5.
    for (const ImageSlot &slot : ctx->aSlot) {
        EXPECT_EQ(slot.pImage, nullptr);
        EXPECT_EQ(slot.pColorFile, nullptr);
        EXPECT_EQ(slot.nKind, 0);
    }
    EXPECT_EQ(ctx->aHotSpot[7].pszLinkText, nullptr);
    EXPECT_EQ(ctx->nHotSpotCount, 0);
    EXPECT_EQ(ctx->bHasSides, 0);
    EXPECT_EQ(ctx->bHasTop, 0);
    EXPECT_EQ(ctx->bWrapEnds, 0);
    EXPECT_EQ(ctx->bModified, 0);
    EXPECT_EQ(ctx->fMaxAzimuth, 0);
    EXPECT_EQ(ctx->fUpperFov, 0);
    EXPECT_EQ(ctx->fLowerFov, 0);
    EXPECT_EQ(ctx->nUndoDepth, 0);
    EXPECT_EQ(ctx->bAlignAll, 1);
    // The value 7 is neither 0 nor 1, so a kept switch cannot be mistaken for a reset one. The
    // first twelve return to their start values and the last two keep the 7.
    const int32_t switches[kApplyAllSwitches] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 7, 7};
    for (int i = 0; i < kApplyAllSwitches; ++i)
        EXPECT_EQ(ctx->aApplyAll[i], switches[i]) << "switch " << i + 1;
}
