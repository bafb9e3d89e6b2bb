// Edit lists: version 4 written and read back field by field, every older
// form read from files the tests write, the slot each record finds, the
// copies between slots, names the format cannot hold, failed writes, the
// two actions with their dialogs, and allocation failures of a read.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "editor/project/edit_list.h"
#include "editor/project/editor_messages.h"
#include "platform/file_dialog.h"
#include "tests/editor_project/file_dialogs.h"
#include "tests/editor_project/image_files.h"
#include "tests/editor_project/project_fixture.h"

namespace {

// Values every format writes and reads back exactly.
void SetSideValues(ImageSlot &slot, int seed)
{
    // The seed moves only fDist, fLeftAngle and nClipLeft, which is enough to tell two slots
    // apart. The fractions are sums of powers of two that fit the decimals printed (1.0625 in
    // four, 800.25 in two), so text and back loses nothing and whole slots can be compared byte by
    // byte.
    const float f = static_cast<float>(seed);
    slot.fDist = 800.25f + f;
    slot.fLeftAngle = 20.5f + f;
    slot.fRightAngle = 21.75f;
    slot.fAzimuth = 45.25f;
    slot.fElevation = -3.5f;
    slot.fCapAngle = 0.25f;
    slot.fGain = 1.0625f;
    slot.fGamma = 0.875f;
    slot.fSkew = -2.5f;
    slot.nClipLeft = 11 + seed;
    slot.nClipRight = 12;
    slot.nClipTop = 13;
    slot.nClipBottom = 14;
    slot.nShiftX = -5;
    slot.nShiftY = 6;
    slot.nElevShift = -7;
    slot.nCropTop = 1;
    slot.nCropBottom = 2;
    slot.nCropLeft = 3;
    slot.nCropRight = 4;
    slot.nCenterX = 19;
    slot.nCenterY = 16;
    slot.nRangeY = 7;
    slot.nRangeX = 20;
    slot.nPatternWidth = -1;
    slot.nCropWidth = 33;
    slot.nPatternHeight = 9;
    slot.nCropHeight = 27;
    slot.nStepSize = 4;
    slot.fMatchScore = 0.75f;
    slot.nFrames = 99; // not in the file: kept
    slot.nSearchRange = 2;
}

// Fills a sprite's slot from a cleared one. Only the three pointers are carried over, because the
// slot still needs its names and pictures; the side values must be 0, since that is what a read
// leaves in a sprite's centre and clips.
void SetSpriteValues(ImageSlot &slot)
{
    ImageSlot cleared = {};
    cleared.pColorFile = slot.pColorFile;
    cleared.pImage = slot.pImage;
    cleared.pProjected = slot.pProjected;
    slot = cleared;
    slot.nKind = kKindSprite;
    slot.nBehavior = 2;
    slot.nFrames = 12;
    slot.nTSteps = 2;
    slot.nPoses = 3;
    slot.nVSteps = 2;
    slot.fAzimuth = 120.5f;
    slot.fElevation = -8.25f;
    slot.fFramesPerSec = 12.5f;
    slot.fScaleFactor = 1.125f;
    slot.fInverseDistance = 0.375f;
    slot.fGain = 1.5f;
    slot.fGamma = 0.5f;
    slot.nRangeX = 4; // not in the file: kept
    // The chroma values belong to the image and not to the slot, so a comparison of slots does not
    // see them.
    SvrImageInfo &image = *slot.pImage;
    image.nChromaKey = 1;
    image.nPaintLevel = 2;
    image.nRedLow = 10;
    image.nRedHigh = 20;
    image.nGreenLow = 30;
    image.nGreenHigh = 40;
    image.nBlueLow = 50;
    image.nBlueHigh = 60;
}

// Changes every value the file carries for the slot's kind.
void Scramble(ImageSlot &slot)
{
    slot.fAzimuth = slot.fElevation = slot.fGain = slot.fGamma = 7;
    if (slot.nKind == kKindSprite) {
        slot.fFramesPerSec = slot.fScaleFactor = slot.fInverseDistance = 7;
        // The last three fields here, and fDist and fSkew below, are not in a sprite's record.
        // They are spoilt as well to show that the read sets them back to the 0 that
        // SetSpriteValues left.
        for (int32_t *field : {&slot.nBehavior, &slot.nFrames, &slot.nTSteps, &slot.nPoses,
                               &slot.nVSteps, &slot.nCenterX, &slot.nClipLeft, &slot.nCropTop})
            *field = 7;
        slot.fDist = slot.fSkew = 7;
        slot.pImage->nBlueHigh = slot.pImage->nChromaKey = 7;
        return;
    }
    slot.fDist = slot.fLeftAngle = slot.fRightAngle = slot.fCapAngle = slot.fSkew = 7;
    slot.fMatchScore = 7;
    for (int32_t *field : {&slot.nClipLeft, &slot.nClipRight, &slot.nClipTop, &slot.nClipBottom,
                           &slot.nShiftX, &slot.nShiftY, &slot.nElevShift, &slot.nCropTop,
                           &slot.nCropBottom, &slot.nCropLeft, &slot.nCropRight, &slot.nCenterX,
                           &slot.nCenterY, &slot.nRangeY, &slot.nRangeX, &slot.nPatternWidth,
                           &slot.nCropWidth, &slot.nPatternHeight, &slot.nCropHeight,
                           &slot.nStepSize})
        *field = 7;
}

// The whole file as one string; a file that cannot be opened gives an empty string, the same as an
// empty file.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two side slots with known values, a folder for the files and a record of the message boxes.
// Members are destroyed in reverse order, so the context goes before leaks does; keep leaks first.
class EditListTest : public testing::Test {
protected:
    void SetUp() override
    {
        PlaceImages(ctx.get(), {kKindSide, kKindSide});
        SetSideValues(ctx->aSlot[0], 0);
        SetSideValues(ctx->aSlot[1], 1);
    }

    // Writes the context into the test's folder and hands back the status unchecked, so that the
    // tests of failures can use it too.
    int32_t Write(const std::string &name = "project.edt")
    {
        return WriteEditList(*ctx, files.Path(name).c_str());
    }

    // Each call replaces old.edt and reads into the same context, so values of an earlier read
    // stay where the new one does not set them. Loops over several texts therefore reset the
    // fields they check.
    int32_t ReadFile(const std::string &text)
    {
        files.Text("old.edt", text);
        return ReadEditList(ctx.get(), files.Path("old.edt").c_str());
    }

    // The boxes gathered so far; asking does not empty the list, so a test that counts anew calls
    // boxes.Clear() first.
    std::vector<BoxSeen> Notices() const { return boxes.Boxes(); }

    LeakGuard leaks;
    BoxCapture boxes;
    ImageFolder files;
    ContextPtr ctx = NewContext();
};

// Compares bytes, pointers included: a name or an image replaced by an equal one at another
// address counts as a change.
bool SameSlot(const ImageSlot &a, const ImageSlot &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Goes once round with all kinds in play: two sides from SetUp, a sprite in slot 2 and a top in
// slot 3. The values are written, spoilt in memory and read again, so what matches at the end came
// from the file or was rightly left alone.
TEST_F(EditListTest, VersionFourReadsBackFieldByField)
{
    PlaceImage(ctx.get(), 2, kKindSprite, "sprite.gif");
    SetSpriteValues(ctx->aSlot[2]);
    PlaceImage(ctx.get(), 3, kKindTop, "top.tif");
    SetSideValues(ctx->aSlot[3], 3);
    ctx->aSlot[3].nKind = kKindTop;
    // The writer goes by nSlots, so the two slots placed here must be counted in.
    ctx->nSlots = 4;
    const int32_t switches[kApplyAllSwitches] = {1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1};
    std::copy(switches, switches + kApplyAllSwitches, ctx->aApplyAll);
    ctx->fMaxAzimuth = 270.5f;
    ctx->fUpperFov = 30.25f;
    ctx->fLowerFov = -12.75f;
    ctx->nResolution = -20;
    ctx->bBlend = 1;
    ctx->nDisplayBits = 8;
    ctx->nJpegPaletteSize = 64;
    ctx->bChromaKey = 1;
    ctx->nPaintLevel = 3;
    ctx->nRedLow = 4;
    ctx->nBlueHigh = 250;
    ASSERT_EQ(Write(), SVR_OK);
    // Taken after the write and before the spoiling. The copy holds the same pointers as the
    // context, so the comparison also shows that a read with matching names replaces no name and
    // no image.
    const auto before = std::make_unique<EditorContext>(*ctx);
    // A slot holds only the address of its image, so the chroma values need a copy of their own.
    const SvrImageInfo spriteImage = *ctx->aSlot[2].pImage;

    for (int i = 0; i < 4; ++i)
        Scramble(ctx->aSlot[i]);
    // 5 is neither of the two values written, so a switch the read missed would show.
    std::fill(ctx->aApplyAll, ctx->aApplyAll + kApplyAllSwitches, 5);
    ctx->fMaxAzimuth = ctx->fUpperFov = 1;
    ctx->nResolution = ctx->bBlend = ctx->nDisplayBits = ctx->nBlueHigh = 1;
    ASSERT_EQ(ReadEditList(ctx.get(), files.Path("project.edt").c_str()), SVR_OK);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SameSlot(ctx->aSlot[i], before->aSlot[i])) << "slot " << i;
    EXPECT_EQ(std::memcmp(ctx->aSlot[2].pImage, &spriteImage, sizeof spriteImage), 0);
    EXPECT_EQ(std::memcmp(ctx->aApplyAll, before->aApplyAll, sizeof ctx->aApplyAll), 0);
    EXPECT_EQ(ctx->fMaxAzimuth, 270.5f);
    EXPECT_EQ(ctx->fUpperFov, 30.25f);
    EXPECT_EQ(ctx->fLowerFov, -12.75f);
    EXPECT_EQ(ctx->nResolution, -20);
    EXPECT_EQ(ctx->bBlend, 1);
    EXPECT_EQ(ctx->nDisplayBits, 8);
    EXPECT_EQ(ctx->nJpegPaletteSize, 64);
    EXPECT_EQ(ctx->bChromaKey, 1);
    EXPECT_EQ(ctx->nPaintLevel, 3);
    EXPECT_EQ(ctx->nRedLow, 4);
    EXPECT_EQ(ctx->nBlueHigh, 250);
    EXPECT_EQ(ctx->bNeedsBuild, 1);
    EXPECT_TRUE(Notices().empty()) << "every name matched";
}

// Pins the text itself, widths and order, which a round trip cannot do: a writer and a reader
// changed alike would still agree with each other.
TEST_F(EditListTest, TheFileHasTheFormOfVersionFour)
{
    // With one slot counted, the file holds one record although SetUp filled two slots.
    ctx->nSlots = 1;
    ASSERT_EQ(Write(), SVR_OK);
    // A side takes three lines. The first has kind, distance, two angles, azimuth, elevation, cap
    // angle, gain, gamma, skew and name. The second runs from the four clips to the centre, 19 and
    // 16. The third starts with nRangeY and nRangeX, 7 and 20, and ends with the match score. The
    // 99 of nFrames is nowhere in it.
    EXPECT_EQ(ReadText(files.Path("project.edt")),
              "Edit List Version 4\n"
              "AllButtons 0 1 0 0 0 0 0 0 0 1 1 1 0 0\n"
              " 0 0 0 0 0 0 0\n"
              " 0 0 0 0 0 0 0 0\n"
              " 0   800.25    20.50    21.75    45.25    -3.50     0.25   1.0625   0.8750    -2.50 "
              "image0.tif\n"
              "         11     12     13     14     -5      6     -7      1      2      3      4"
              "     19     16\n"
              "          7     20     -1     33      9     27      4     0.75\n");
}

// Each older form lacks something, and the expected values show what fills the gap. One angle of
// 40 is halved to 20 on the left. In version 2 a clip of 10 with a shift of 3 gives 10 + 3 = 13 on
// the left and 10 - 3 = 7 on the right. A missing gain or gamma becomes 1, and a missing centre is
// taken from the picture, 20.
TEST_F(EditListTest, OlderFormsAreRead)
{
    struct Case {
        const char *name;
        std::string text;
        float left, gain, gamma, skew;
        int32_t clipLeft, clipRight, centerX, rangeX;
    } cases[] = {
        {"version 3",
         "Edit List Version 3\nAllButtons 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
         " 0 500 10 11 0 0 0 1.5 -3 image0.tif\n 1 2 3 4 5 6 7 8 9 10 11 -1 -1\n"
         " 5 6 7 8 9 10 11 0.5\n",
         10, 1.5f, 1, -3, 1, 2, 20, 6},
        {"version 3 without its switches",
         "Edit List Version 3\n 0 500 10 11 0 0 0 1.5 -3 image0.tif\n"
         " 1 2 3 4 5 6 7 8 9 10 11 12 13\n 5 6 7 8 9 10 11 0.5\n",
         10, 1.5f, 1, -3, 1, 2, 12, 6},
        {"version 2: a clip and a shift make both clips",
         "Edit List Version 2\n 0 500 40 0 0 0 1.25 image0.tif\n 10 4 3 1 0 0 0 0 0 -2\n", 20,
         1.25f, 1, -2, 13, 7, 20, 20},
        {"version 1: no gain, AutoStitch values kept",
         "Edit List Version 1\n 0 500 40 0 0 0 image0.tif\n 10 4 3 1 0 0 0 0 0 0\n", 20, 1, 1,
         0, 13, 7, 20, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The values set before each read tell apart what a form resets and what it keeps: gamma
        // must go from 0.5 to 1, nRangeX must stay 20 where the form has no such value, and the
        // scene's 100 must be cleared.
        ctx->aSlot[0].fGamma = 0.5f;
        ctx->aSlot[0].nRangeX = 20;
        ctx->fMaxAzimuth = ctx->fUpperFov = ctx->fLowerFov = 100;
        ASSERT_EQ(ReadFile(c.text), SVR_OK);
        const ImageSlot &slot = ctx->aSlot[0];
        EXPECT_FLOAT_EQ(slot.fLeftAngle, c.left);
        EXPECT_FLOAT_EQ(slot.fGain, c.gain);
        EXPECT_FLOAT_EQ(slot.fGamma, c.gamma);
        EXPECT_FLOAT_EQ(slot.fSkew, c.skew);
        EXPECT_EQ(slot.nClipLeft, c.clipLeft);
        EXPECT_EQ(slot.nClipRight, c.clipRight);
        EXPECT_EQ(slot.nCenterX, c.centerX) << "a centre below 0 is the picture's";
        EXPECT_EQ(slot.nRangeX, c.rangeX);
        EXPECT_FLOAT_EQ(slot.fDist, 500);
        EXPECT_EQ(ctx->fMaxAzimuth, 0) << "older forms leave the scene to the build";
        EXPECT_EQ(ctx->fUpperFov, 0);
    }
}

// This form has 12 switches for the 14 of today. The first number fills switches 1 and 2, the
// second fills 3 and 4, and the other ten go to 5 to 14 in order. The numbers run past 1 so that
// each can be followed to its place.
TEST_F(EditListTest, SwitchesOfVersionTwoB)
{
    ASSERT_EQ(ReadFile("Edit List Version 2b\nAllButtons 1 0 2 3 4 5 6 7 8 9 10 11\n"
                       " 0 500 40 0 0 0 1 image0.tif\n 0 0 0 0 0 0 0 0 0 0\n"),
              SVR_OK);
    const int32_t expected[kApplyAllSwitches] = {1, 1, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int i = 0; i < kApplyAllSwitches; ++i)
        EXPECT_EQ(ctx->aApplyAll[i], expected[i]) << "switch " << i + 1;
}

// The order of the numbers depends on the version. In versions 3 and 4 the behaviour follows the
// kind and the frames come next, 5 then 6; in version 1 the frames come first, 4 then 9, and with
// no count of poses the 4 frames serve as the poses too.
TEST_F(EditListTest, SpritesOfEveryVersion)
{
    PlaceImage(ctx.get(), 2, kKindSprite, "bird.gif");
    ctx->nSlots = 3;
    struct Case {
        const char *name;
        std::string text;
        int32_t frames, poses, behavior, chromaKey;
        float rate, gain, gamma;
    } cases[] = {
        {"version 4 with its chroma line",
         "Edit List Version 4\nAllButtons\n 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0 0\n"
         " 3 5 6 2 3 1 10 20 8 1.5 0.25 1.25 0.75 bird.gif\n 1 2 3 4 5 6 7 8\n",
         6, 3, 5, 1, 8, 1.25f, 0.75f},
        {"version 3", "Edit List Version 3\n 3 5 6 2 3 1 10 20 8 1.5 0.25 1.25 bird.gif\n", 6, 3,
         5, 0, 8, 1.25f, 1},
        {"version 1", "Edit List Version 1\n 3 4 9 10 20 8 1.5 0.25 bird.gif\n", 4, 4, 9, 0, 8, 1,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the 1 read from version 4's chroma line cannot be taken for a value of
        // the later cases, whose text has no such line.
        ctx->aSlot[2].pImage->nChromaKey = 0;
        // Side values put into the sprite on purpose: the read must bring both back to 0.
        ctx->aSlot[2].nCenterX = ctx->aSlot[2].nClipLeft = 5;
        ASSERT_EQ(ReadFile(c.text), SVR_OK);
        const ImageSlot &sprite = ctx->aSlot[2];
        EXPECT_EQ(sprite.nFrames, c.frames);
        EXPECT_EQ(sprite.nPoses, c.poses);
        EXPECT_EQ(sprite.nBehavior, c.behavior);
        EXPECT_FLOAT_EQ(sprite.fFramesPerSec, c.rate);
        EXPECT_FLOAT_EQ(sprite.fGain, c.gain);
        EXPECT_FLOAT_EQ(sprite.fGamma, c.gamma);
        EXPECT_FLOAT_EQ(sprite.fAzimuth, 10);
        EXPECT_EQ(sprite.pImage->nChromaKey, c.chromaKey);
        EXPECT_EQ(sprite.nCenterX, 0);
        EXPECT_EQ(sprite.nClipLeft, 0);
    }
    EXPECT_EQ(ctx->aSlot[2].pImage->nChromaKey, 0);
}

// Without a version line there is one line for each slot and no azimuth in it, so the sides are
// laid one after the other: the first, 40 degrees wide, has its centre at 20, and the second, 30
// wide, at 40 + 15 = 55.
TEST_F(EditListTest, TheUnversionedFormGoesSlotBySlot)
{
    PlaceImage(ctx.get(), 2, kKindTop, "top.tif");
    ctx->nSlots = 3;
    ASSERT_EQ(ReadFile(" 0 500 40 10 4 3 1 2 image0.tif\n 0 400 30 5 2 0 0 0 other.tif\n"
                       " 1 0 0 0 0 0 0 0 top.tif\n"),
              SVR_OK);
    const ImageSlot &first = ctx->aSlot[0];
    EXPECT_FLOAT_EQ(first.fLeftAngle, 20);
    EXPECT_EQ(first.nClipLeft, 10);
    // The clip goes to both sides as it is and the shift is kept apart in nShiftX; version 2 would
    // have made 13 and 7 of the same numbers.
    EXPECT_EQ(first.nClipRight, 10);
    EXPECT_EQ(first.nClipTop, 4);
    EXPECT_EQ(first.nShiftX, 3);
    EXPECT_FLOAT_EQ(first.fAzimuth, 20);
    EXPECT_NEAR(first.fElevation, 0.229, 0.001) << "atan2(2, 500)";
    EXPECT_EQ(first.nCenterX, 20);
    EXPECT_EQ(first.fGamma, 1);
    EXPECT_FLOAT_EQ(ctx->aSlot[1].fAzimuth, 55) << "after the first side's 40 degrees";
    // The line has zeros only; the 90 comes from the slot's kind, a top.
    EXPECT_FLOAT_EQ(ctx->aSlot[2].fElevation, 90);
    auto seen = Notices();
    ASSERT_EQ(seen.size(), 1u);
    // The caption is not the one that the versioned forms use for the same warning.
    EXPECT_EQ(seen[0].caption, "Seamwright");
    EXPECT_EQ(seen[0].text, "Warning: [other.tif] does not match [image1.tif]\n");
}

// Two records of one name stand for two uses of one picture. The later record gets the slot that
// has the name, and the earlier values move to the next slot, whose own picture gives way to a
// copy.
TEST_F(EditListTest, ANameMetTwiceMovesTheFirstValuesToACopy)
{
    const SvrImageInfo *firstImage = ctx->aSlot[0].pImage;
    ASSERT_EQ(ReadFile("Edit List Version 3\n"
                       " 0 500 10 11 0 0 0 1 0 image0.tif\n 1 0 0 0 0 0 0 0 0 0 0 0 0\n"
                       " 0 0 0 0 0 0 0 0\n"
                       " 0 600 10 11 0 0 0 1 0 image0.tif\n 2 0 0 0 0 0 0 0 0 0 0 0 0\n"
                       " 0 0 0 0 0 0 0 0\n"),
              SVR_OK);
    EXPECT_EQ(ctx->aSlot[0].nClipLeft, 2) << "the second record in the slot of that name";
    EXPECT_EQ(ctx->aSlot[0].pImage, firstImage);
    const ImageSlot &copy = ctx->aSlot[1];
    EXPECT_EQ(copy.nClipLeft, 1) << "the first record's values moved on";
    EXPECT_FLOAT_EQ(copy.fDist, 500);
    ASSERT_NE(copy.pColorFile, nullptr);
    EXPECT_STREQ(copy.pColorFile, "image0.tif");
    // Name and image must be separate allocations: two slots sharing one would both release it.
    EXPECT_NE(copy.pColorFile, ctx->aSlot[0].pColorFile) << "its own name";
    ASSERT_NE(copy.pImage, nullptr);
    EXPECT_NE(copy.pImage, firstImage) << "its own image";
    EXPECT_EQ(std::memcmp(copy.pImage->pBits, firstImage->pBits, static_cast<size_t>(firstImage->nSize)), 0);
    EXPECT_TRUE(Notices().empty());
}

// A name found nowhere does not lose its record: the values go to the next slot of that kind, with
// a warning. The third record is a top, which this project lacks, and the last has an unknown
// kind; both pass without a warning and the read still succeeds.
TEST_F(EditListTest, NamesThatDoNotMatchGoInOrderWithAWarningEach)
{
    ASSERT_EQ(ReadFile("Edit List Version 2\n 0 500 40 0 0 0 1 one.tif\n 1 0 0 0 0 0 0 0 0 0\n"
                       " 0 500 40 0 0 0 1 two.tif\n 2 0 0 0 0 0 0 0 0 0\n"
                       " 1 500 40 0 0 0 1 nowhere.tif\n 3 0 0 0 0 0 0 0 0 0\n"
                       " 7 unknown kind\n"),
              SVR_OK);
    EXPECT_EQ(ctx->aSlot[0].nClipLeft, 1);
    EXPECT_EQ(ctx->aSlot[1].nClipLeft, 2);
    auto seen = Notices();
    ASSERT_EQ(seen.size(), 2u) << "a record of a kind with no slot is skipped";
    EXPECT_EQ(seen[0].caption, "Lumenarc - Panorama");
    EXPECT_EQ(seen[0].text, "Warning: [one.tif] does not match [image0.tif]\n");
    EXPECT_EQ(seen[0].style, 0u);
    EXPECT_EQ(seen[1].text, "Warning: [two.tif] does not match [image1.tif]\n");
}

// A line of an unknown kind must not take the lines after it along. If the reader skipped
// continuation lines for it too, the record of image1.tif would be swallowed and the 21 would not
// arrive.
TEST_F(EditListTest, ALineOfAnotherKindIsSkippedAlone)
{
    // The record after it is read whole, whatever its form's continuation
    // lines.
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"version 4",
         "Edit List Version 4\nAllButtons 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n"
         " 0 0 0 0 0 0 0 0\n"
         " 9 1 2 3 later.tif\n"
         " 0 500 10 11 0 0 0 1 1 0 image1.tif\n 21 2 3 4 5 6 7 8 9 10 11 12 13\n"
         " 5 6 7 8 9 10 11 0.5\n"},
        {"version 2",
         "Edit List Version 2\n 6 1 2 3 later.tif\n"
         " 0 500 40 0 0 0 1 image1.tif\n 21 0 0 0 0 0 0 0 0 0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Spoilt before each case, so that the 21 and the 500 cannot be left over from the case
        // before.
        ctx->aSlot[1].nClipLeft = 0;
        ctx->aSlot[1].fDist = 1;
        ASSERT_EQ(ReadFile(c.text), SVR_OK);
        EXPECT_EQ(ctx->aSlot[1].nClipLeft, 21);
        EXPECT_FLOAT_EQ(ctx->aSlot[1].fDist, 500);
        EXPECT_TRUE(Notices().empty());
    }
}

// A scan that stops early keeps the numbers before the bad one, leaves the later fields as they
// were and does not fail the read. The name at the end of the line still counts. The last line,
// 300 marks long, belongs to no record and does no harm to the result.
TEST_F(EditListTest, ValuesThatDoNotParseKeepWhatTheFieldsHeld)
{
    // Values found neither in SetUp nor in the text, so that finding them afterwards means the
    // fields were not touched.
    ctx->aSlot[0].fRightAngle = 33;
    ctx->aSlot[0].nClipTop = 44;
    ASSERT_EQ(ReadFile("Edit List Version 4\nAllButtons 1 x 1\n 1e999 5 5\n 0 0\n"
                       " 0 500 10 nan 0 0 0 1 1 0 image0.tif\n"
                       " 1 2 16777217 4 5 6 7 8 9 10 11 12 13\n 5\n" +
                       std::string(300, '#') + "\n"),
              SVR_OK);
    const ImageSlot &slot = ctx->aSlot[0];
    EXPECT_FLOAT_EQ(slot.fLeftAngle, 10);
    EXPECT_FLOAT_EQ(slot.fRightAngle, 33) << "the scan stops at a number that is not finite";
    EXPECT_EQ(slot.nClipRight, 2);
    // 2^24 is 16777216; the number in the text is one more.
    EXPECT_EQ(slot.nClipTop, 44) << "or one beyond any picture (2^24)";
    EXPECT_EQ(ctx->aApplyAll[0], 1);
    EXPECT_EQ(ctx->aApplyAll[1], 1) << "the switches stop at the first that is no number";
    // 1e999 overflows to infinity and is refused, which leaves the 0 that opening the file had put
    // there.
    EXPECT_EQ(ctx->fMaxAzimuth, 0);
}

// The status carries the place of the failure in its upper part and the kind in its low byte,
// hence the factor of 256.
TEST_F(EditListTest, AFileThatCannotBeOpenedChangesNothing)
{
    ctx->fMaxAzimuth = 90;
    const ImageSlot before = ctx->aSlot[0];
    EXPECT_EQ(ReadEditList(ctx.get(), files.Path("absent.edt").c_str()),
              kSiteEditListOpen * 256 + SVR_FILE);
    EXPECT_EQ(ctx->fMaxAzimuth, 90) << "the scene is cleared only once the file is open";
    EXPECT_TRUE(SameSlot(ctx->aSlot[0], before));
    EXPECT_EQ(ctx->bNeedsBuild, 0);
    EXPECT_TRUE(Notices().empty());
}

// The records differ only in their clip, 0 to 32. Each goes to slot 0 and pushes the earlier
// values on, so slot 0 shows the last one read: 31 for the 32nd, where one more would have given
// 32.
TEST_F(EditListTest, ARecordForEachOfThirtyTwoSlotsAtMost)
{
    std::string text = "Edit List Version 2\n";
    for (int i = 0; i < 33; ++i)
        text += " 0 500 40 0 0 0 1 image0.tif\n " + std::to_string(i) + " 0 0 0 0 0 0 0 0 0\n";
    ASSERT_EQ(ReadFile(text), SVR_OK);
    EXPECT_EQ(ctx->aSlot[0].nClipLeft, 31) << "the 33rd record is not read";
}

// The read must be all or nothing. The name comes twice so that a copy of a slot has to be made,
// which is where most can go wrong halfway.
TEST_F(EditListTest, EveryAllocationFailureOfAReadChangesNothing)
{
    files.Text("twice.edt", "Edit List Version 4\nAllButtons 1 1 1\n 90 10 10 0 0 0 0\n"
                            " 1 1 1 1 1 1 1 1\n"
                            " 0 500 10 11 0 0 0 1 1 0 image0.tif\n 1 0 0 0 0 0 0 0 0 0 0 0 0\n"
                            " 0 0 0 0 0 0 0 0\n"
                            " 0 600 10 11 0 0 0 1 1 0 image0.tif\n 2 0 0 0 0 0 0 0 0 0 0 0 0\n"
                            " 0 0 0 0 0 0 0 0\n");
    // A link block of 2 x 3 = 6 bytes and a depth file's name give the slot more to duplicate than
    // its picture and its colour file's name.
    ctx->aSlot[0].pImage->pLink = static_cast<uint8_t *>(PlatCalloc(6, 1));
    ctx->aSlot[0].pImage->nLinkWidth = 2;
    ctx->aSlot[0].pImage->nLinkHeight = 3;
    ctx->aSlot[0].pDepthFile = PlatStrdup("depth.tif");
    // The run that counts the allocations makes slot 1 a copy of slot 0;
    // every later run makes that copy again, and each of its allocations
    // fails in turn.
    int32_t status = 0;
    ForEachAllocationFailure(
        [&] {
            // Taken anew in each run, because a run that succeeds changes the context and the next
            // one has to be compared with what it found.
            const auto before = std::make_unique<EditorContext>(*ctx);
            status = ReadEditList(ctx.get(), files.Path("twice.edt").c_str());
            if (status != SVR_OK) {
                EXPECT_EQ(status, kSiteEditListMemory * 256 + SVR_OUT_OF_MEMORY);
                // Equal bytes mean equal pointers too, so no image or name was exchanged before
                // the failure.
                for (int i = 0; i < 2; ++i)
                    EXPECT_TRUE(SameSlot(ctx->aSlot[i], before->aSlot[i])) << i;
                EXPECT_EQ(ctx->fMaxAzimuth, before->fMaxAzimuth);
                EXPECT_EQ(ctx->aApplyAll[0], before->aApplyAll[0]);
                EXPECT_EQ(ctx->bNeedsBuild, before->bNeedsBuild);
            }
        },
        [&](long) { EXPECT_NE(status, SVR_OK); });
}

// Names end at a blank in the file, so a name with one could not be read back. The bad name sits
// in the second slot, after a good record, and the earlier file must still be whole: nothing may
// reach it until the entire list is known to fit.
TEST_F(EditListTest, NamesTheFormatCannotHoldAreRefused)
{
    files.Text("project.edt", "an earlier edit list\n");
    struct Case {
        const char *name;
        const char *file;
        const char *warning;
    } cases[] = {
        {"a blank", "my photo.tif",
         "Cannot save the edit list: the file name [my photo.tif] holds a blank"},
        {"a tab", "tab\tbed.tif", "Cannot save the edit list: the file name [tab\tbed.tif] holds a blank"},
        {"an empty name", "", "Cannot save the edit list: the file name [] holds a blank"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        // The slot owns its name, so the old one is released and the new one comes from the same
        // allocator.
        PlatFree(ctx->aSlot[1].pColorFile);
        ctx->aSlot[1].pColorFile = PlatStrdup(c.file);
        EXPECT_EQ(Write(), kSiteEditListName * 256 + SVR_RANGE);
        auto seen = Notices();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, kWarningCaption);
        EXPECT_EQ(seen[0].text, c.warning);
        EXPECT_EQ(ReadText(files.Path("project.edt")), "an earlier edit list\n");
    }

    // A name too long for the line the reader takes.
    boxes.Clear();
    // 204 characters. The warning would have 40 + 204 + 20 = 264 characters, and the box shows the
    // first 255, which is why the expected text is cut.
    const std::string longName = std::string(200, 'n') + ".tif";
    PlatFree(ctx->aSlot[1].pColorFile);
    ctx->aSlot[1].pColorFile = PlatStrdup(longName.c_str());
    EXPECT_EQ(Write(), kSiteEditListName * 256 + SVR_RANGE);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].text,
              ("Cannot save the edit list: the line of [" + longName + "] is too long for it")
                  .substr(0, 255));
    EXPECT_EQ(ReadText(files.Path("project.edt")), "an earlier edit list\n");

    // A slot without a colour file is written as "none".
    PlatFree(ctx->aSlot[1].pColorFile);
    // A null name differs from the empty one refused above: it is allowed, and this write does
    // replace the earlier file.
    ctx->aSlot[1].pColorFile = nullptr;
    EXPECT_EQ(Write(), SVR_OK);
    EXPECT_NE(ReadText(files.Path("project.edt")).find(" none\n"), std::string::npos);
}

// Saving over a file must not cost the user the old one. The earlier text is 4000 bytes, far above
// the limit set below, so a file cut short or written in place could not pass for it.
TEST_F(EditListTest, AFailedWriteWarnsAndKeepsTheEarlierFile)
{
    const std::string earlier(4000, 'e');
    files.Text("project.edt", earlier);
    // Files may grow to 100 bytes only: the write fails as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without special rights.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t status = Write();
    // Put back before the checks, so that nothing written from here on is cut at 100 bytes.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(status, kSiteEditListWrite * 256 + SVR_FILE);
    auto seen = Notices();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, kWarningCaption);
    EXPECT_EQ(seen[0].text, "Could not save the edit list " + files.Path("project.edt") + ": " +
                                std::strerror(EFBIG));
    EXPECT_EQ(ReadText(files.Path("project.edt")), earlier);
    EXPECT_EQ(ReadText(files.Path("project.edt")).size(), 4000u);

    // Nothing is left beside it; a folder in the way fails the same way.
    boxes.Clear();
    // A folder of the chosen name can be neither opened for writing nor replaced by a file, so the
    // system's reason is EISDIR.
    ASSERT_EQ(mkdir(files.Path("folder.edt").c_str(), 0755), 0);
    EXPECT_EQ(Write("folder.edt"), kSiteEditListWrite * 256 + SVR_FILE);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_NE(Notices()[0].text.find(std::strerror(EISDIR)), std::string::npos) << Notices()[0].text;
    EXPECT_EQ(Write("no folder/project.edt"), kSiteEditListWrite * 256 + SVR_FILE);
    std::vector<std::string> listing;
    for (const auto &entry : std::filesystem::directory_iterator(files.Path("")))
        listing.push_back(entry.path().filename().string());
    // A directory is listed in no set order, so the names are sorted before they are compared.
    std::sort(listing.begin(), listing.end());
    EXPECT_EQ(listing, (std::vector<std::string>{"folder.edt", "project.edt"}))
        << "no temporary file stays";
}

// A file newly made to replace another would come with a mode of its own. 0640 is set by hand here
// so that keeping it cannot be put down to a usual default; the mask drops the bits that give the
// file's type.
TEST_F(EditListTest, TheWrittenFileKeepsTheModeOfTheOneItReplaces)
{
    files.Text("project.edt", "old\n");
    ASSERT_EQ(chmod(files.Path("project.edt").c_str(), 0640), 0);
    ASSERT_EQ(Write(), SVR_OK);
    struct stat status = {};
    ASSERT_EQ(stat(files.Path("project.edt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

namespace {

// The host's rebuild as the actions call it. user points to the test's counter, and clearing the
// flag marks the panorama as up to date, as the test checks after the save.
void CountRebuild(EditorContext *ctx, void *user)
{
    ++*static_cast<int *>(user);
    ctx->bNeedsBuild = 0;
}

} // namespace

// Runs save, load and a cancelled load in a row through the recorded dialogs, sharing one counter
// of rebuilds, so the order of the steps matters.
TEST_F(EditListTest, TheActionsAskForTheFileAndEnterItsFolder)
{
    FileDialogCapture dialogs;
    int rebuilds = 0;
    int owner = 0;
    // The address of a local serves as a window handle that is not null; the test checks only that
    // the dialog was given an owner.
    const ProjectHost host = {reinterpret_cast<PlatWindow>(&owner), CountRebuild, &rebuilds};
    ASSERT_EQ(mkdir(files.Path("sub").c_str(), 0755), 0);
    ctx->bNeedsBuild = 1;
    dialogs.Choose(files.Path("sub/saved.edt"));
    ASSERT_EQ(SaveEditList(ctx.get(), &host), SVR_OK);
    EXPECT_EQ(rebuilds, 1) << "the out-of-date panorama is built first";
    EXPECT_EQ(ctx->bNeedsBuild, 0);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    char expected[4096];
    // getcwd gives a path free of symbolic links, so the expected folder is resolved the same way
    // before the two are compared.
    ASSERT_NE(realpath(files.Path("sub").c_str(), expected), nullptr);
    EXPECT_STREQ(here, expected);
    // The bare name is enough, because the save has made the file's folder the current one.
    EXPECT_EQ(access("saved.edt", F_OK), 0);

    // Turns nClipLeft from 11 into 7, so the 11 found after the load must come from the file.
    Scramble(ctx->aSlot[0]);
    dialogs.Choose(files.Path("sub/saved.edt"));
    ASSERT_EQ(LoadEditList(ctx.get(), &host), SVR_OK);
    EXPECT_EQ(ctx->aSlot[0].nClipLeft, 11);
    EXPECT_EQ(rebuilds, 2) << "the loaded settings are built";

    // Cancelling is no error: the status is SVR_OK, and the count of rebuilds stays at 2.
    dialogs.Cancel();
    EXPECT_EQ(LoadEditList(ctx.get(), &host), SVR_OK);
    EXPECT_EQ(rebuilds, 2);

    auto seen = dialogs.Dialogs();
    // The cancelled dialog is recorded as well, which makes three.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].save);
    EXPECT_TRUE(seen[0].owner);
    EXPECT_EQ(seen[0].title, "Save Lumenarc - Panorama Edit Data");
    EXPECT_EQ(seen[0].filterName, "Lumenarc - Panorama Edit Data");
    EXPECT_EQ(seen[0].filterPattern, "*.edt");
    EXPECT_EQ(seen[0].initialName, "*.edt");
    EXPECT_EQ(seen[0].defaultExt, "edt");
    EXPECT_EQ(seen[0].flags, unsigned(PLAT_FILE_OVERWRITE_PROMPT));
    EXPECT_FALSE(seen[1].save);
    EXPECT_EQ(seen[1].title, "Open Lumenarc - Panorama Edit Data File");
    EXPECT_EQ(seen[1].filterPattern, "*.edt");
    EXPECT_EQ(seen[1].initialName, "*.edt");
    EXPECT_EQ(seen[1].flags, unsigned(PLAT_FILE_MUST_EXIST));
}

// With no image in the project both actions return SVR_OK before they ask for a file.
TEST_F(EditListTest, WithoutImagesTheActionsDoNothing)
{
    FileDialogCapture dialogs;
    ResetProject(ctx.get());
    int rebuilds = 0;
    const ProjectHost host = {nullptr, CountRebuild, &rebuilds};
    // Set so that a rebuild would have a reason to run: the count of 0 then shows that the check
    // for images comes before it.
    ctx->bNeedsBuild = 1;
    EXPECT_EQ(SaveEditList(ctx.get(), &host), SVR_OK);
    EXPECT_EQ(LoadEditList(ctx.get(), &host), SVR_OK);
    EXPECT_TRUE(dialogs.Dialogs().empty());
    EXPECT_EQ(rebuilds, 0);
}
