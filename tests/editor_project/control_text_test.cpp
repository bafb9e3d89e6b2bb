// The text form of a control file in the editor: the statuses of its rules,
// where every image goes, the settings it stores, and what a failure or an
// allocation failure leaves behind.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/project/hot_spots.h"
#include "tests/editor_project/control_fixture.h"

namespace {

// The status the kernel's reader gives for a file that is not there.
int32_t MissingFileStatus()
{
    // The expected status comes from the kernel's own reader at run time, so the tests hold
    // whatever number it gives. The image starts zeroed and is released although the read is meant
    // to fail.
    SvrImageInfo image = {};
    int32_t status = _SvrImageRead("missing.tif", 0, &image, SVR_LAYER_COLOR, 24, 80);
    SvrImageFree(&image);
    return status;
}

} // namespace

// Runs a table of small files through one project. A case that loads slots is followed by cases
// that must end with none, so the table also shows that each read drops what the one before it
// left.
TEST_F(ControlFileTest, StatusesOfTheTextRules)
{
    // The hash sign and 253 letters make 254 characters, as much as one line read takes. The text
    // behind them is then read as a line of its own, so "a.tif 90" is no longer part of the
    // comment and gives one slot.
    const std::string longComment = "#" + std::string(253, 'x');
    // Statuses are site * 256 + status, so Code(1015, 8) is 259848. A file that ends inside a
    // block gets it, and so does an empty one, while a file with only settings or comments is
    // accepted with no slots. The word "side" counts wherever it stands in a line, even in the
    // file name: "inside.tif 90" is taken as a side line without its two extents and fails with
    // SVR_ANGLE_RANGE, and "inside.tif side 30 50" loads.
    struct Case {
        const char *name;
        std::string text;
        int32_t status;
        int slots;
    } cases[] = {
        {"four plain sides", "a.tif 90\nb.tif 90\nc.tif 90\nd1.tif 90\n", 0, 4},
        {"a plain image whose name holds side", "inside.tif 90\n", SVR_ANGLE_RANGE, 0},
        {"a side line", "a.tif side 30 50\n", 0, 1},
        {"a side line with a vertical offset", "a.tif side 30 50 vdiff=4\n", 0, 1},
        {"a side image whose name holds side", "inside.tif side 30 50\n", 0, 1},
        {"end at depth 0", "a.tif 90\nend\n", SVR_BLOCK_ORDER, 0},
        {"a link block open at the end", "begin_link\na.tif 90\n", Code(1015, 8), 0},
        {"a sprite section inside a block", "begin_color\nbegin_sprite\n", SVR_BLOCK_ORDER, 0},
        {"a background inside a background", "begin_background\nbegin_background\n",
         SVR_BLOCK_ORDER, 0},
        {"a colour block inside a layer block", "begin_depth\nbegin_color\n", Code(1010, 8), 0},
        {"a depth block inside a layer block", "begin_color\nbegin_depth\n", Code(1011, 8), 0},
        {"a link block inside a layer block", "begin_color\nbegin_link\n", Code(1012, 8), 0},
        {"a panorama after sides", "begin_color\na.tif 90\npano.tif panorama\nend\n",
         Code(1014, 8), 0},
        {"an annular image after sides", "a.tif 90\nring.tif circular\n", Code(1014, 8), 0},
        {"a negative extent", "a.tif side -1 30\n", SVR_ANGLE_RANGE, 0},
        {"extents summing to zero", "a.tif side 0 0\n", SVR_ANGLE_RANGE, 0},
        {"an extent of 180", "a.tif side 180 10\n", SVR_ANGLE_RANGE, 0},
        {"a side with one extent", "a.tif side 30\n", SVR_ANGLE_RANGE, 0},
        {"an extent beyond any float", "a.tif side 1e300 10\n", SVR_ANGLE_RANGE, 0},
        {"a plain width of 0", "a.tif 0\n", Code(1121, 9), 0},
        {"a plain width of 180", "a.tif 180\n", Code(1121, 9), 0},
        {"a plain image without width", "a.tif\n", Code(1121, 9), 0},
        {"a width that is not finite", "a.tif nan\n", Code(1121, 9), 0},
        {"hot spot 0", "link_value 0 next.pan\na.tif 90\n", Code(5001, 11), 0},
        {"a hot spot twice", "link_value 5 a.pan\nlink_value 5 b.pan\n", Code(5001, 11), 0},
        {"an image that does not exist", "a.tif 90\nmissing.tif 90\n", MissingFileStatus(), 0},
        {"an empty file", "", Code(1015, 8), 0},
        {"settings only", "maximum_angle 90\n", 0, 0},
        {"a comment", "#a.tif 90\n", 0, 0},
        {"a long line goes on as the next line", longComment + "a.tif 90\n", 0, 1},
        {"binary bytes", WithZeros("\0\x01\xff\x7f\n\x80\x90 \x02"), 0, 0},
        {"a panoramic image", "pano.tif panorama\n", 0, 1},
        {"an annular image", "ring.tif circular\n", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.text), c.status);
        EXPECT_EQ(ctx->nSlots, c.slots);
        // A failure must undo the whole file, including images read before the bad line, as in the
        // case where a.tif loads and missing.tif does not.
        if (c.status != 0)
            ExpectNothingLoaded();
    }
}

// The extension decides how a file is read, and the checks build on each other: the one slot
// loaded from upper.PAN has to survive the paths that are not control files and disappear with the
// one that is.
TEST_F(ControlFileTest, ThePathChoosesTheForm)
{
    files.Text("upper.PAN", "a.tif 90\n");
    ASSERT_EQ(ReadPath("upper.PAN"), SVR_OK);
    EXPECT_STREQ(path, "upper.pan") << "the caller sees the lowered extension";
    EXPECT_EQ(ctx->nSlots, 1);

    // Any other extension reads nothing and keeps the project.
    EXPECT_EQ(ReadPath("a.jpg"), SVR_OK);
    EXPECT_EQ(ctx->nSlots, 1);
    // The ".pan" here belongs to the folder's name and not to an extension at the end of the path,
    // so nothing is read and the slot stays.
    EXPECT_EQ(ReadPath("folder.pan/scene"), SVR_OK);
    EXPECT_EQ(ctx->nSlots, 1);
    // The extension fits, so the old project is dropped even though the file then cannot be
    // opened: the slot count goes from 1 to 0.
    EXPECT_EQ(ReadPath("absent.pan"), Code(1020, 2));
    EXPECT_EQ(ctx->nSlots, 0);
}

// Slots are ordered by kind and not by line: sprites, then the top, then the bottom, then the
// sides in file order. A cap that comes after sides therefore moves them up: a, b, top becomes
// top, a, b. A later block for another layer fills the slots that are there instead of adding new
// ones.
TEST_F(ControlFileTest, WhereEveryImageGoes)
{
    struct Case {
        const char *name;
        const char *text;
        std::vector<int> kinds;
        std::vector<std::string> colors;
    } cases[] = {
        {"two sides and then a top", "a.tif side 20 20\nb.tif side 20 20\ntop.tif top\n",
         {kKindTop, kKindSide, kKindSide}, {"top.tif", "a.tif", "b.tif"}},
        {"a bottom goes after the top",
         "begin_color\ntop.tif top\na.tif 40\nbottom.tif bottom\nb.tif 40\nend\n",
         {kKindTop, kKindBottom, kKindSide, kKindSide},
         {"top.tif", "bottom.tif", "a.tif", "b.tif"}},
        {"sprites before the background",
         "begin_sprite\nbegin_color\nsprite.tif 4 2\nbird.tif 3 1\nend\nend\n"
         "a.tif 40\nb.tif 40\n",
         {kKindSprite, kKindSprite, kKindSide, kKindSide},
         {"sprite.tif", "bird.tif", "a.tif", "b.tif"}},
        {"a sprite section's link block refills its sprites",
         "begin_sprite\nbegin_color\nsprite.tif 4 2\nbird.tif 3 1\nend\n"
         "begin_link\nl1.tif 4 2\nl2.tif 3 1\nend\nend\nbegin_color\na.tif 40\nend\n",
         {kKindSprite, kKindSprite, kKindSide}, {"sprite.tif", "bird.tif", "a.tif"}},
        {"a depth block places the caps first",
         "begin_depth\ntop.tif top\nd1.tif side 20 20\nend\n"
         "begin_color\na.tif side 20 20\ntop.tif topangle=5\nend\n",
         {kKindTop, kKindSide}, {"top.tif", "a.tif"}},
        {"panorama and annular images", "pano.tif panorama\nring.tif circular\n",
         {kKindPanorama, kKindAnnular}, {"pano.tif", "ring.tif"}},
        {"names keep their case, extensions are lowered", "A.TIF 40\n", {kKindSide}, {"A.tif"}},
    };
    // For the last case, whose line names A.TIF; its slot then holds the name A.tif.
    files.Picture("A.TIF", 40, 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read(c.text), SVR_OK);
        // Comparing whole lists checks the number of slots as well as their order, and would show
        // a slot left over from the case before.
        EXPECT_EQ(Kinds(*ctx), c.kinds);
        EXPECT_EQ(ColorFiles(), c.colors);
    }
}

// Images are matched by their position in each block: the second link image joins the second
// colour image. A block may be shorter than the others; the single depth image goes to slot 0 and
// the other slots have none.
TEST_F(ControlFileTest, LayerBlocksFillTheSameSlots)
{
    ASSERT_EQ(Read("begin_color\na.tif 40\nb.tif 40\nc.tif 40\nend\n"
                   "begin_link\nl1.tif 40\nl2.tif 40\nl3.tif 40\nend\n"
                   "begin_depth\nd1.tif 40\nend\n"),
              SVR_OK);
    ASSERT_EQ(ctx->nSlots, 3);
    const char *links[] = {"l1.tif", "l2.tif", "l3.tif"};
    for (int i = 0; i < 3; ++i) {
        const ImageSlot &slot = ctx->aSlot[i];
        // Builds the name from the index: 0 gives a.tif and 2 gives c.tif.
        EXPECT_EQ(ColorFile(slot), std::string(1, static_cast<char>('a' + i)) + ".tif");
        ASSERT_NE(slot.pLinkFile, nullptr);
        EXPECT_STREQ(slot.pLinkFile, links[i]);
        EXPECT_NE(slot.pImage->pLink, nullptr);
        // A plain image is split evenly about its axis, so a width of 40 gives 20 degrees on the
        // left.
        EXPECT_FLOAT_EQ(slot.fLeftAngle, 20);
    }
    EXPECT_STREQ(ctx->aSlot[0].pDepthFile, "d1.tif");
    EXPECT_NE(ctx->aSlot[0].pImage->pDepth, nullptr);
    EXPECT_EQ(ctx->aSlot[1].pDepthFile, nullptr);
}

// Covers values that are kept, limited or refused. The palette size is limited, 300 becoming 128
// and 2 becoming 8; 16 bits per pixel is refused and leaves 0. The settings inside the colour
// block must not replace the ones given before it, so the paint level stays 3 and the display bits
// stay 24.
TEST_F(ControlFileTest, SettingsGoToTheProject)
{
    ASSERT_EQ(Read("nBitsPerPixel=24 PaintLevel=3 ChromaKey=1 RedLow=10 RedHigh=20 GreenLow=30 "
                   "GreenHigh=40 BlueLow=50 BlueHigh=60\n"
                   "JpegPaletteSize=300\nmaximum_angle 360\nupper_fov 30\nlower_fov 61\n"
                   "begin_color\nPaintLevel=9 JpegDisplayBits=8\na.tif 40\nend\n"),
              SVR_OK);
    EXPECT_EQ(ctx->nDisplayBits, 24);
    EXPECT_EQ(ctx->nPaintLevel, 3) << "inside a block only the palette size applies";
    EXPECT_EQ(ctx->bChromaKey, 1);
    EXPECT_EQ(ctx->nRedLow, 10);
    EXPECT_EQ(ctx->nRedHigh, 20);
    EXPECT_EQ(ctx->nGreenLow, 30);
    EXPECT_EQ(ctx->nGreenHigh, 40);
    EXPECT_EQ(ctx->nBlueLow, 50);
    EXPECT_EQ(ctx->nBlueHigh, 60);
    EXPECT_EQ(ctx->nJpegPaletteSize, 128);
    EXPECT_EQ(ctx->fMaxAzimuth, 360) << "the text form keeps 360";
    EXPECT_EQ(ctx->fUpperFov, 30);
    // The 61 in the file is not accepted here and the field stays 0, while the upper value of 30
    // is stored.
    EXPECT_EQ(ctx->fLowerFov, 0);

    // A new read starts from zero.
    ASSERT_EQ(Read("JpegPaletteSize=2\nnBitsPerPixel=16\n"), SVR_OK);
    EXPECT_EQ(ctx->nJpegPaletteSize, 8);
    EXPECT_EQ(ctx->nDisplayBits, 0);
    EXPECT_EQ(ctx->nPaintLevel, 0);
    EXPECT_EQ(ctx->fMaxAzimuth, 0);
}

// The frame count may be a product: 2*3*2 gives 12 frames with 3 poses, and the number after it is
// the behaviour. The named values may follow in the same line, and some go to the slot while the
// paint level and colour limits go to the image record.
TEST_F(ControlFileTest, SpriteLinesGiveTheirSlotsTheirValues)
{
    ASSERT_EQ(Read("begin_sprite\nbegin_color\n"
                   "sprite.tif 2*3*2 7 PaintLevel=4 ChromaKey=0 RedLow=5 BlueHigh=9 Rate=12 "
                   "Size=-1 Azim=30 Elev=-10 Dist=0.5\n"
                   "bird.tif 0 2\n"
                   "end\nend\n"),
              SVR_OK);
    ASSERT_EQ(ctx->nSlots, 2);
    const ImageSlot &sprite = ctx->aSlot[0];
    EXPECT_EQ(sprite.nKind, kKindSprite);
    EXPECT_EQ(sprite.nFrames, 12);
    EXPECT_EQ(sprite.nTSteps, 2);
    EXPECT_EQ(sprite.nPoses, 3);
    EXPECT_EQ(sprite.nVSteps, 2);
    EXPECT_EQ(sprite.nBehavior, 7);
    EXPECT_FLOAT_EQ(sprite.fFramesPerSec, 12);
    EXPECT_FLOAT_EQ(sprite.fScaleFactor, 1) << "a size of 0 or less is 1";
    EXPECT_FLOAT_EQ(sprite.fAzimuth, 30);
    EXPECT_FLOAT_EQ(sprite.fElevation, -10) << "not negated";
    EXPECT_FLOAT_EQ(sprite.fInverseDistance, 0.5f);
    EXPECT_EQ(sprite.pImage->nPaintLevel, 4);
    EXPECT_EQ(sprite.pImage->nChromaKey, 0);
    EXPECT_EQ(sprite.pImage->nRedLow, 5);
    EXPECT_EQ(sprite.pImage->nBlueHigh, 9);
    // Frames below 1 take the file's (1 for a TIFF); the defaults.
    const ImageSlot &bird = ctx->aSlot[1];
    EXPECT_EQ(bird.nFrames, 1);
    EXPECT_EQ(bird.nPoses, 1);
    EXPECT_EQ(bird.nBehavior, 2);
    EXPECT_FLOAT_EQ(bird.fFramesPerSec, 1);
    EXPECT_EQ(bird.pImage->nPaintLevel, 1);
    EXPECT_EQ(bird.pImage->nChromaKey, 1);
}

// Each link text is kept twice: as written in the panorama, and split into its parts in the hot
// spot table. A link_value line is accepted inside a colour block too, as hot spot 4 shows.
TEST_F(ControlFileTest, LinkValuesGoToThePanoramaAndTheTable)
{
    ASSERT_EQ(Read("link_value 3 door.pan knock.wav\nbegin_color\nlink_value 4 @AUTOLOAD hall.pan\n"
                   "a.tif 40\nend\n"),
              SVR_OK);
    EXPECT_STREQ(pano()->apszLink[3], "door.pan knock.wav");
    EXPECT_STREQ(ctx->aHotSpot[3].pszAudioFile, "knock.wav");
    EXPECT_EQ(ctx->aHotSpot[4].bAutoLoad, 1);
    EXPECT_EQ(ctx->nHotSpotCount, 2);

    // A failed read takes back the texts it stored, so that the same file
    // can be read again.
    SvrDestroyPanorama(m_panorama);
    // A fresh panorama holds no texts from the first read, so hot spots 3 and 4 are free to be
    // defined again.
    ASSERT_EQ(SvrCreatePanorama(&m_panorama, 0), SVR_OK);
    // Stands for a text that was in the panorama before the read. It is made with PlatStrdup
    // because the panorama's texts are released through the platform's allocator.
    pano()->apszLink[9] = PlatStrdup("stored before");
    EXPECT_EQ(Read("link_value 3 door.pan\nlink_value 4 hall.pan\nmissing.tif 40\n"),
              MissingFileStatus());
    EXPECT_EQ(pano()->apszLink[3], nullptr);
    EXPECT_EQ(pano()->apszLink[4], nullptr);
    EXPECT_STREQ(pano()->apszLink[9], "stored before") << "not this read's";
    EXPECT_EQ(ctx->nHotSpotCount, 0);
    EXPECT_EQ(ctx->aHotSpot[3].pszLinkText, nullptr);
    // The same two definitions succeed now only because the failed read emptied entries 3 and 4.
    EXPECT_EQ(Read("link_value 3 door.pan\nlink_value 4 hall.pan\n"), SVR_OK);
}

// Two images find no room, the 33rd side and the top, yet the read still succeeds and shows a
// single box.
TEST_F(ControlFileTest, ImagesBeyondThirtyTwoAreRefusedWithAWarning)
{
    std::string text;
    for (int i = 0; i < 33; ++i)
        text += "a.tif 10\n";
    // A top normally goes in front of the sides. With the slots full it must be dropped without
    // moving any of them, so slot 0 is still a side afterwards.
    text += "top.tif top\n";
    ASSERT_EQ(Read(text), SVR_OK);
    EXPECT_EQ(ctx->nSlots, kMaxSlots);
    std::vector<BoxSeen> seen = EditorBoxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Cannot load new image: no room");
    EXPECT_EQ(ctx->aSlot[0].nKind, kKindSide) << "no room for the top either";
}

// The file uses links, a sprite, a depth block, a cap, both kinds of side line and a link block,
// so that failures strike in many stages of a load.
TEST_F(ControlFileTest, EveryAllocationFailureOfALoadLeavesTheProjectReset)
{
    files.Text("scene.pan", "link_value 2 go.pan\nbegin_sprite\nbegin_color\nsprite.tif 4 2\nend\n"
                            "end\nbegin_depth\nd1.tif 40\nend\nbegin_color\ntop.tif top\n"
                            "a.tif 40\nb.tif side 10 30\nend\nbegin_link\nl1.tif 40\nend\n");
    // Declared outside both functions because the second one checks what the first one stored.
    // Only the low status byte is compared, since the site part depends on which allocation
    // failed.
    int32_t status = 0;
    ForEachAllocationFailure(
        [&] {
            status = ReadPath("scene.pan");
            if (status != SVR_OK)
                ExpectNothingLoaded();
            // Must come after ExpectNothingLoaded, or the reset would hide what a failed read left
            // behind. It also clears a successful run before the next one.
            ResetProject(ctx.get());
            // The reset is given the project only. The text of hot spot 2 sits in the panorama
            // after a successful run and has to be released and cleared here, or the next run
            // would find it already defined.
            for (int n = 1; n < SVR_LINK_SLOTS; ++n) {
                PlatFree(pano()->apszLink[n]);
                pano()->apszLink[n] = nullptr;
            }
        },
        [&](long) { EXPECT_EQ(svr_status_byte(status), SVR_OUT_OF_MEMORY) << status; });
}
