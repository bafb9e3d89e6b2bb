// The control-file reader: statuses of its rules, settings, blocks, sprites
// and what a failure leaves behind.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/kernel_control/control_fixture.h"

namespace {

// Gives a test its own panorama and five pictures of 40 by 30 pixels. The leak guard is declared
// first, so it is constructed before and destroyed after the box capture and the folder.
class ControlReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SvrCreatePanorama(&m_pano, 0), SVR_OK);
        folder.WriteCylinderPhoto("a.tif", 45, 90, 40, 30);
        folder.WriteCylinderPhoto("b.tif", 135, 90, 40, 30);
        folder.WriteCylinderPhoto("c.tif", 225, 90, 40, 30);
        folder.WriteCylinderPhoto("d.tif", 315, 90, 40, 30);
        folder.WriteCylinderPhoto("inside.tif", 45, 90, 40, 30);
    }
    // The panorama is destroyed here, while the fixture's members, the leak guard among them,
    // still exist.
    void TearDown() override { EXPECT_EQ(SvrDestroyPanorama(m_pano), SVR_OK); }

    // Successive calls rewrite scene.pan and read into the same panorama, so a test with several
    // reads also exercises replacing an earlier scene.
    int Read(const std::string &text) { return ReadScene(m_pano, folder.WriteText("scene.pan", text)); }

    SvrPanoramaInfo *pano() const { return Pano(m_pano); }

    LeakGuard leaks;
    BoxCapture boxes;
    SceneFolder folder;
    SvrHandle m_pano = nullptr;
};

} // namespace

TEST_F(ControlReaderTest, StatusesOfTheRules)
{
    // Extents and widths are tested at their limits: 0 and 180 are both refused as a plain width.
    // The letters "side" inside a file name matter too: "inside.tif 90" gives 9, as a side line
    // with one extent does. "a.tif side 100 20" gets past the range check but gives 16, because a
    // flat picture cannot reach 90 degrees or more from its axis. The hash after a blank is read
    // as part of a file name, hence 12.
    struct Case {
        const char *name;
        const char *text;
        int status;
    } cases[] = {
        {"four plain sides", "a.tif 90\nb.tif 90\nc.tif 90\nd.tif 90\n", 0},
        {"a side line", "a.tif side 30 50\n", 0},
        {"a side line with a vertical offset", "a.tif side 30 50 vdiff=4\n", 0},
        {"a side image whose name holds side", "inside.tif side 30 50\n", 0},
        {"a plain image whose name holds side", "inside.tif 90\n", 9},
        {"end at depth 0", "a.tif 90\nend\n", 8},
        {"a link block open at the end", "begin_link\na.tif 90\n", 8},
        {"a sprite section inside a block", "begin_color\nbegin_sprite\n", 8},
        {"a background inside a background", "begin_background\nbegin_background\n", 8},
        {"a layer block inside a layer block", "begin_color\nbegin_depth\n", 8},
        {"a panoramic image after sides", "begin_color\na.tif 90\nb.tif panorama\nend\n", 8},
        {"a negative extent", "a.tif side -1 30\n", 9},
        {"extents summing to zero", "a.tif side 0 0\n", 9},
        {"an extent of 180", "a.tif side 180 10\n", 9},
        {"a side with one extent", "a.tif side 30\n", 9},
        {"a vdiff without its number", "a.tif side 30 50 vdiff=\n", 9},
        {"a plain width of 0", "a.tif 0\n", 9},
        {"a plain width of 180", "a.tif 180\n", 9},
        {"a plain image without width", "a.tif\n", 9},
        {"extents the projection refuses", "a.tif side 100 20\n", 16},
        {"hot spot 0", "link_value 0 next.pan\na.tif 90\n", 11},
        {"hot spot 256", "link_value 256 next.pan\na.tif 90\n", 11},
        {"a hot spot twice", "link_value 5 a.pan\nlink_value 5 b.pan\na.tif 90\n", 11},
        {"a link value without number", "link_value next.pan\na.tif 90\n", 11},
        {"an image that does not exist", "missing.tif 90\n", 12},
        {"settings only", "maximum_angle 90\n", 2},
        {"a comment", "#a.tif 90\n", 2},
        {"a hash after a blank is no comment", " #a.tif 90\n", 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.text), c.status);
        // The cases share one panorama, so a failure right after a successful case also shows that
        // the earlier scene's images are gone.
        if (c.status != 0) {
            EXPECT_EQ(pano()->pColor, nullptr) << "a failed read keeps no image";
            EXPECT_EQ(pano()->pTop, nullptr);
            EXPECT_EQ(pano()->pBottom, nullptr);
        }
    }
}

TEST_F(ControlReaderTest, NullPanoramaAndPath)
{
    // The path is a writable array because the reader lowers the extension in the caller's own
    // buffer; a string literal could not be changed.
    char path[] = "scene.pan";
    EXPECT_EQ(SvrReadControlFile(nullptr, path), SVR_NULL_HANDLE);
    EXPECT_EQ(SvrReadControlFile(m_pano, nullptr), SVR_MISSING);
}

TEST_F(ControlReaderTest, MissingControlFileWarnsAndGives2)
{
    std::string path = folder.Path("absent.pan");
    EXPECT_EQ(ReadScene(m_pano, path), SVR_CONTROL_FILE);
    // Exactly one box is expected, and its text holds the path in square brackets.
    auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Halotrope Warning");
    EXPECT_EQ(seen[0].text, "Failed to open file[" + path + "]");
    EXPECT_EQ(pano()->pColor, nullptr);
}

TEST_F(ControlReaderTest, LinkTextsStayAfterAFailure)
{
    // The stray "end" at depth 0 makes the read fail after both links were stored. Blanks inside a
    // link text are kept and trailing ones dropped; a link without text is stored as an empty
    // string, not as null.
    EXPECT_EQ(Read("link_value 3 room two.pan  \nlink_value 4\na.tif 90\nend\n"), SVR_BLOCK_ORDER);
    ASSERT_NE(pano()->apszLink[3], nullptr);
    EXPECT_STREQ(pano()->apszLink[3], "room two.pan");
    ASSERT_NE(pano()->apszLink[4], nullptr);
    EXPECT_STREQ(pano()->apszLink[4], "");
    EXPECT_EQ(pano()->nLastLink, 4);
}

TEST_F(ControlReaderTest, FourPlainSidesMakeAFullTurn)
{
    ASSERT_EQ(Read("a.tif 90\nb.tif 90\nc.tif 90\nd.tif 90\n"), SVR_OK);
    // The image is held transposed, so the columns of the turn are counted in nHeight: 20 / cos 45
    // = 28.28, and 2 pi times that is 177.7, rounded to 178.
    const SvrImageInfo *color = pano()->pColor;
    ASSERT_NE(color, nullptr);
    ASSERT_NE(color->pBits, nullptr);
    // f = 40 / 2, R = f / cos 45: 2 pi R columns.
    EXPECT_EQ(color->nHeight, 178);
    EXPECT_EQ(color->nBytesPerPixel, 4);
    EXPECT_FLOAT_EQ(pano()->fFirstSideAngle, 90);
    // An extent of 0 means that no limit is set, and the full turn is kept.
    EXPECT_EQ(pano()->fMaxAngle, 0);
    EXPECT_EQ(pano()->nMinSideRows, 30);
    // The picture reaches 15 rows above and below its horizon at a focal length of 20: atan(15 /
    // 20) = 36.87 degrees.
    EXPECT_NEAR(pano()->fUpperFov, 36.87, 0.01);
    EXPECT_NEAR(pano()->fLowerFov, 36.87, 0.01);
}

TEST_F(ControlReaderTest, PartialTurnsAreCut)
{
    // A block limits the panorama to the sum of its sides: three of 90 degrees give 270, and a
    // preset 180 shrinks to the 90 that one side covers. Sides outside a block leave the extent at
    // 0 and all 178 columns in place.
    struct Case {
        const char *name;
        const char *text;
        float maxAngle;
        double fraction; // of the columns a full turn would have
    } cases[] = {
        {"a block of 270 degrees", "begin_color\na.tif 90\nb.tif 90\nc.tif 90\nend\n", 270, 0.75},
        {"a preset extent cut to the block", "maximum_angle 180\nbegin_color\na.tif 90\nend\n", 90,
         0.25},
        {"sides outside blocks are not cut", "a.tif 90\nb.tif 90\n", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the extent found by one case cannot act as a preset for the next.
        pano()->fMaxAngle = 0;
        ASSERT_EQ(Read(c.text), SVR_OK);
        EXPECT_FLOAT_EQ(pano()->fMaxAngle, c.maxAngle);
        // The cast drops the fraction: 178 * 0.75 = 133.5 gives 133 columns, and 178 * 0.25 = 44.5
        // gives 44.
        EXPECT_EQ(pano()->pColor->nHeight, static_cast<int>(178 * c.fraction));
    }
}

TEST_F(ControlReaderTest, AngleSettings)
{
    // The upper limits belong to the range: 720 and 60 are kept, while 800 and 61 give 0. Negative
    // values and words give 0 as well, not the nearest limit.
    struct Case {
        const char *line;
        float SvrPanoramaInfo::*field;
        float expected;
    } cases[] = {
        {"maximum_angle 800", &SvrPanoramaInfo::fMaxAngle, 0},
        {"maximum_angle 720", &SvrPanoramaInfo::fMaxAngle, 720},
        {"maximum_angle none", &SvrPanoramaInfo::fMaxAngle, 0},
        {"upper_fov 60", &SvrPanoramaInfo::fUpperFov, 60},
        {"upper_fov 61", &SvrPanoramaInfo::fUpperFov, 0},
        {"lower_fov 30.5", &SvrPanoramaInfo::fLowerFov, 30.5f},
        {"lower_fov -3", &SvrPanoramaInfo::fLowerFov, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The 7 differs from all the expected values, so a 0 afterwards proves that the reader
        // wrote the field instead of skipping the line.
        pano()->fMaxAngle = pano()->fUpperFov = pano()->fLowerFov = 7;
        // The status is not checked because a file with nothing but settings gives 2, although the
        // setting has been applied.
        Read(std::string(c.line) + "\n");
        EXPECT_FLOAT_EQ(pano()->*c.field, c.expected);
    }
}

TEST_F(ControlReaderTest, GlobalSettingsApplyOutsideBlocksOnly)
{
    // Several keys may share one line. The PaintLevel=9 inside the block must not replace the 3
    // set before it.
    ASSERT_EQ(Read("PaintLevel=3 ChromaKey=1 RedLow=10 RedHigh=20 GreenLow=30 GreenHigh=40 "
                   "BlueLow=50 BlueHigh=60\n"
                   "begin_color\nPaintLevel=9\na.tif 90\nend\n"),
              SVR_OK);
    const SvrImageInfo *color = pano()->pColor;
    EXPECT_EQ(color->nPaintLevel, 3);
    EXPECT_EQ(color->nChromaKey, 1);
    EXPECT_EQ(color->nRedLow, 10);
    EXPECT_EQ(color->nRedHigh, 20);
    EXPECT_EQ(color->nGreenLow, 30);
    EXPECT_EQ(color->nGreenHigh, 40);
    EXPECT_EQ(color->nBlueLow, 50);
    EXPECT_EQ(color->nBlueHigh, 60);

    // A new read starts with the colour image's key settings cleared.
    ASSERT_EQ(Read("a.tif 90\n"), SVR_OK);
    EXPECT_EQ(pano()->pColor->nPaintLevel, 0);
    EXPECT_EQ(pano()->pColor->nBlueHigh, 0);
}

TEST_F(ControlReaderTest, DisplayDepthOfImagesRead)
{
    folder.WritePaletteImage("p.tif", 40, 30, 16);
    // A depth of 24 bits is stored as four bytes per pixel. JpegDisplayBits=8 wins over promotion,
    // and it does so for this TIFF too, despite its name.
    struct Case {
        const char *name;
        bool promote;
        const char *setting;
        int bytesPerPixel;
    } cases[] = {
        {"8 bits by default", false, "", 1},
        {"24 bits when promoting", true, "", 4},
        {"nBitsPerPixel=24", false, "nBitsPerPixel=24\n", 4},
        {"nBitsPerPixel=16 is ignored", false, "nBitsPerPixel=16\n", 1},
        {"JpegDisplayBits=8 while promoting", true, "JpegDisplayBits=8\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Promotion is switched on or off explicitly for each case, so none depends on the one
        // before it.
        SvrPromote24(m_pano, c.promote ? 1 : 0);
        ASSERT_EQ(Read(std::string(c.setting) + "p.tif 90\n"), SVR_OK);
        EXPECT_EQ(pano()->pColor->nBytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(pano()->nPanoBytesPerPixel, c.bytesPerPixel);
    }
}

TEST_F(ControlReaderTest, PaletteSizeIsClamped)
{
    RgbPicture picture = PhotographCylinder(45, 90, 48, 32);
    Bytes jpeg = EncodeJpeg(picture.width, picture.height, 3, Bytes(picture.rgb.begin(), picture.rgb.end()));
    ASSERT_TRUE(WriteBytes(folder.Path("photo.jpg"), jpeg));
    // Both keys set the same limit, and requests below 8 are raised to 8: 2 and 4.9 each allow 8
    // colours. Without a setting the limit is 80. The extra 1 is the palette's zero entry.
    struct Case {
        const char *setting;
        int most;
    } cases[] = {{"JpegPaletteSize=2\n", 8 + 1}, {"Jpeg8bNumColors=4.9\n", 8 + 1}, {"", 80 + 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_EQ(Read(std::string(c.setting) + "photo.jpg 90\n"), SVR_OK);
        EXPECT_EQ(pano()->pColor->nBytesPerPixel, 1);
        // Only an upper bound can be tested, since the limit caps the number of colours and does
        // not fix it.
        EXPECT_LE(pano()->nSharedColors, c.most); // the zero entry and the JPEG's colours
        EXPECT_GT(pano()->nSharedColors, 2);
    }
}

TEST_F(ControlReaderTest, ExtensionIsLoweredWhereTheCallerSeesIt)
{
    std::string path = folder.WriteText("Hall.PAN", "a.tif 90\n");
    // The reader gets a copy with its own terminator, so the change can be seen in the buffer
    // while path keeps "Hall.PAN".
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    EXPECT_EQ(SvrReadControlFile(m_pano, buffer.data()), SVR_OK);
    EXPECT_EQ(std::string(buffer.data()), folder.Path("Hall.pan"));
}

TEST_F(ControlReaderTest, AnImagePathIsTheWholePanorama)
{
    // A path that names an image needs no control file; the picture becomes the colour image as it
    // is.
    EXPECT_EQ(ReadScene(m_pano, folder.Path("a.tif")), SVR_OK);
    ASSERT_NE(pano()->pColor, nullptr);
    EXPECT_EQ(pano()->pColor->nWidth, 30);  // transposed: the picture's height
    EXPECT_EQ(pano()->pColor->nHeight, 40);
    // The failed read must also drop the image that the successful read above has just stored.
    EXPECT_EQ(ReadScene(m_pano, folder.Path("missing.tif")), SVR_FILE);
    EXPECT_EQ(pano()->pColor, nullptr);
}

TEST_F(ControlReaderTest, AnImagePathAfterAOneByteSceneStillRenders)
{
    // The earlier scene's caps came onto its shared palette, which a new read
    // releases: no cap may keep one-byte pixels without their colours.
    folder.WritePaletteImage("p.tif", 40, 30, 16);
    folder.WritePaletteImage("cap.tif", 12, 12, 5);
    ASSERT_EQ(Read("p.tif 90\ncap.tif top\ncap.tif bottom\n"), SVR_OK);
    ASSERT_EQ(pano()->pTop->pPalette, pano()->pSharedPalette);
    ASSERT_EQ(ReadScene(m_pano, folder.Path("p.tif")), SVR_OK);
    // Either outcome is accepted: the caps may be gone, or they may remain with a palette of their
    // own. One-byte pixels with a null palette are what must not occur.
    for (const SvrImageInfo *cap : {pano()->pTop, pano()->pBottom}) {
        if (cap != nullptr && cap->pBits != nullptr && cap->nBytesPerPixel == 1) {
            EXPECT_NE(cap->pPalette, nullptr);
        }
    }

    // Checking pointers is not enough here; projecting a view makes the library work with whatever
    // the second read left in the panorama.
    SvrHandle view = nullptr;
    ASSERT_EQ(SvrCreateView(&view), SVR_OK);
    SvrViewHome(view);
    static_cast<SvrViewInfo *>(view)->fFov = 60;
    SvrWinInfo window = {};
    window.nWidth = 32;
    window.nHeight = 24;
    SvrImageInfo *image = nullptr;
    ASSERT_EQ(SvrCreateImage(&window, &image), 0);
    EXPECT_EQ(SvrProjectImage(m_pano, view, image, 0), SVR_OK);
    // SvrImageFree comes first because it needs the record, which PlatFree then releases.
    SvrImageFree(image);
    PlatFree(image);
    SvrDestroyView(view);
}

TEST_F(ControlReaderTest, CapsAndTheirAngles)
{
    folder.WriteCylinderPhoto("sky.tif", 0, 60, 20, 20);
    // The key topangle= both makes the line a top cap and supplies its angle; the plain word
    // bottom leaves the angle at 0.
    ASSERT_EQ(Read("sky.tif topangle=30\nsky.tif bottom\na.tif 90\n"), SVR_OK);
    EXPECT_FLOAT_EQ(pano()->fTopAngle, 30);
    EXPECT_FLOAT_EQ(pano()->fBottomAngle, 0);
    ASSERT_NE(pano()->pTop, nullptr);
    EXPECT_NE(pano()->pTop->pBits, nullptr);
    EXPECT_NE(pano()->pBottom->pBits, nullptr);
}

TEST_F(ControlReaderTest, SpriteLines)
{
    folder.WriteCylinderPhoto("bird.tif", 0, 60, 8, 6);
    // The last plain number is the behavior, and the frame count before it may be a product: 2*3*4
    // is 2 time steps, 3 poses and 4 vertical steps, 24 frames in all. With two factors they are
    // poses and vertical steps, and with one just poses.
    ASSERT_EQ(Read("a.tif 90\nbegin_sprite\n"
                   "bird.tif 2*3*4 7 PaintLevel=4 ChromaKey=0 RedLow=1 BlueHigh=9 Rate=12.5 "
                   "Size=2 Azim=30 Elev=10 Dist=5 VideoRewind=3.7\n"
                   "bird.tif 2*3 1\n"
                   "bird.tif 5 0 Size=-1\n"
                   "bird.tif 0 2\n"
                   "kinovideo 1 1\n"
                   "end\n"),
              SVR_OK);
    ASSERT_EQ(pano()->nSprites, 5);
    // A size of -1 is not taken, so the default 1 stays. The kinovideo line ignores its own
    // numbers: it gets 6 frames, behavior 2 and a rate of 20.
    struct Expect {
        int frames, timeSteps, poses, verticalSteps, behavior;
        float rate, size;
        int video;
    } expected[] = {
        {24, 2, 3, 4, 7, 12.5f, 2, 0},
        {6, 0, 2, 3, 1, 1.0f, 1, 0}, // the file's rate of a TIFF is 1
        {5, 0, 5, 0, 0, 1.0f, 1, 0},
        {1, 0, 1, 0, 2, 1.0f, 1, 0}, // no frames given: the file's single frame
        {6, 0, 6, 0, 2, 20.0f, 1, 1},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << "sprite " << i);
        const SvrSpriteInfo *sprite = pano()->apSprite[i];
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->nFrames, expected[i].frames);
        EXPECT_EQ(sprite->nTSteps, expected[i].timeSteps);
        EXPECT_EQ(sprite->nPoses, expected[i].poses);
        EXPECT_EQ(sprite->nVSteps, expected[i].verticalSteps);
        EXPECT_EQ(sprite->nBehavior, expected[i].behavior);
        EXPECT_FLOAT_EQ(sprite->fRate, expected[i].rate);
        EXPECT_FLOAT_EQ(sprite->fSize, expected[i].size);
        EXPECT_EQ(sprite->bVideo, expected[i].video);
        EXPECT_EQ(sprite->nCurFrame, 0);
    }
    const SvrSpriteInfo *first = pano()->apSprite[0];
    EXPECT_STREQ(first->pszFile, "bird.tif");
    EXPECT_FLOAT_EQ(first->fAzim, 30);
    // Elevation is stored with its sign turned, so Elev=10 becomes -10.
    EXPECT_FLOAT_EQ(first->fElevNeg, -10);
    EXPECT_FLOAT_EQ(first->fDist, 5);
    // Whole-number fields are truncated, not rounded: 3.7 gives 3.
    EXPECT_EQ(first->nVideoRewind, 3);
    EXPECT_EQ(first->pSpriteImage->nPaintLevel, 4);
    EXPECT_EQ(first->pSpriteImage->nChromaKey, 0);
    EXPECT_EQ(first->pSpriteImage->nRedLow, 1);
    EXPECT_EQ(first->pSpriteImage->nBlueHigh, 9);
    EXPECT_NE(first->pSpriteImage->pBits, nullptr);
    const SvrSpriteInfo *second = pano()->apSprite[1];
    // Both defaults are 1, so the ChromaKey=0 of the first sprite can only have come from its
    // line.
    EXPECT_EQ(second->pSpriteImage->nPaintLevel, 1) << "defaults";
    EXPECT_EQ(second->pSpriteImage->nChromaKey, 1);
    // A video's name is its whole line less the last value, and no picture is loaded for it.
    EXPECT_STREQ(pano()->apSprite[4]->pszFile, "kinovideo 1");
    EXPECT_EQ(pano()->apSprite[4]->pSpriteImage->pBits, nullptr);
}

TEST_F(ControlReaderTest, TheSeventeenthSpriteReplacesTheSixteenth)
{
    std::string text = "a.tif 90\nbegin_sprite\n";
    // The names run from s0 to s16. Slots 0 to 15 are full after s15, so s16 goes into slot 15
    // again and the count stays at 16.
    for (int i = 0; i < 17; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%d.tif", i);
        folder.WriteCylinderPhoto(name, 0, 60, 6, 4);
        text.append(name).append(" 1 1\n");
    }
    ASSERT_EQ(Read(text + "end\n"), SVR_OK);
    EXPECT_EQ(pano()->nSprites, 16);
    EXPECT_STREQ(pano()->apSprite[15]->pszFile, "s16.tif");
}

TEST_F(ControlReaderTest, ALinkBlockFillsTheSameSprites)
{
    folder.WriteCylinderPhoto("s.tif", 0, 60, 8, 6);
    folder.WritePaletteImage("m.tif", 8, 6, 4);
    // Counting starts again at sprite 0 in the link block, so its two lines add link maps to the
    // existing sprites instead of making sprites 2 and 3.
    ASSERT_EQ(Read("a.tif 90\nbegin_sprite\nbegin_color\ns.tif 1 1\ns.tif 1 1\nend\n"
                   "begin_link\nm.tif 2 3\nm.tif 1 4\nend\nend\n"),
              SVR_OK);
    ASSERT_EQ(pano()->nSprites, 2);
    for (int i = 0; i < 2; ++i) {
        const SvrImageInfo *image = pano()->apSprite[i]->pSpriteImage;
        EXPECT_NE(image->pBits, nullptr);
        EXPECT_NE(image->pLink, nullptr);
        // Link maps are transposed like pictures: the width of 6 is the height of m.tif.
        EXPECT_EQ(image->nLinkWidth, 6);
    }
    EXPECT_EQ(pano()->apSprite[0]->nBehavior, 3) << "the later line's fields";
    EXPECT_EQ(pano()->apSprite[1]->nBehavior, 4);
    EXPECT_STREQ(pano()->apSprite[1]->pszFile, "m.tif");
}

TEST_F(ControlReaderTest, ABlackStripOfVideoSizeIsAVideo)
{
    // 540 by 250 pixels, all zero, cut into 6 frames 90 pixels wide. The same line is given twice
    // to show that the position in the block decides as well as the picture.
    RgbPicture black;
    black.width = 540;
    black.height = 250;
    black.rgb.assign(static_cast<size_t>(540 * 250 * 3), 0);
    folder.WritePhoto("black24.tif", black);
    ASSERT_EQ(Read("a.tif 90\nbegin_sprite\nblack24.tif 6 2\nblack24.tif 6 2\nend\n"), SVR_OK);
    EXPECT_EQ(pano()->apSprite[0]->bVideo, 1);
    EXPECT_EQ(pano()->apSprite[1]->bVideo, 0) << "only the first sprite of a block";
}

TEST_F(ControlReaderTest, OneBytePanoramasShareOnePalette)
{
    folder.WritePaletteImage("p.tif", 40, 30, 16);
    folder.WritePaletteImage("q.tif", 40, 30, 24);
    folder.WritePaletteImage("cap.tif", 12, 12, 5);
    folder.WritePaletteImage("spr.tif", 6, 6, 3);
    // The pictures come with palettes of their own, which the read has to merge into one for
    // sides, caps and sprite alike.
    ASSERT_EQ(Read("p.tif 90\nq.tif 90\ncap.tif top\ncap.tif bottom\n"
                   "begin_sprite\nspr.tif 1 1\nend\n"),
              SVR_OK);
    const SvrPaletteEntry *shared = pano()->pSharedPalette;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(pano()->nPanoBytesPerPixel, 1);
    EXPECT_EQ(pano()->pColor->pPalette, shared);
    EXPECT_EQ(pano()->pTop->pPalette, shared);
    EXPECT_EQ(pano()->pBottom->pPalette, shared);
    EXPECT_EQ(pano()->apSprite[0]->pSpriteImage->pPalette, shared);
    EXPECT_EQ(pano()->pColor->nColors, pano()->nSharedColors);
    // Pixels are indices into the merged palette, so a value at or above nSharedColors would point
    // past its last colour.
    for (int i = 0; i < pano()->pColor->nSize; ++i)
        ASSERT_LT(pano()->pColor->pBits[i], pano()->nSharedColors);

    // Reading again into the same panorama releases all of it exactly once.
    ASSERT_EQ(Read("p.tif 90\nbegin_sprite\nspr.tif 1 1\nend\n"), SVR_OK);
    EXPECT_EQ(pano()->apSprite[0]->pSpriteImage->pPalette, pano()->pSharedPalette);
}

// Stands outside the fixture because the operation is repeated and has to create and destroy its
// own panorama each time. The files are written beforehand, which keeps that work out of the
// repeated part.
TEST(ControlReaderMemory, OutOfMemoryAnywhereLeavesNothing)
{
    BoxCapture boxes;
    SceneFolder folder;
    folder.WritePaletteImage("p.tif", 40, 30, 16);
    folder.WritePaletteImage("cap.tif", 12, 12, 5);
    folder.WritePaletteImage("spr.tif", 6, 6, 3);
    // The scene mixes a link, a plain side, a side line, a cap and a sprite, so that allocations
    // fail in many different stages of a read.
    std::string scene = folder.WriteText("scene.pan", "link_value 1 next.pan\np.tif 90\n"
                                                      "p.tif side 30 60\ncap.tif top\n"
                                                      "begin_sprite\nspr.tif 1 1\nend\n");
    int status = 0;
    auto op = [&] {
        SvrHandle pano = nullptr;
        // With no panorama there is nothing to read or destroy. The status then keeps its earlier
        // value, which starts as 0, that is SVR_OK, and passes the check below.
        if (SvrCreatePanorama(&pano, 0) != SVR_OK)
            return;
        status = ReadScene(pano, scene);
        if (status != SVR_OK) {
            EXPECT_EQ(Pano(pano)->apSprite[0], nullptr) << "status " << status;
        }
        // Destroyed after failed reads too, since the panorama itself outlives them.
        SvrDestroyPanorama(pano);
    };
    ForEachAllocationFailure(op, [&](long) {
        // The end-of-file merge reports nothing; a palette that cannot grow
        // is a failed merge in the projection; anything else is out of memory.
        EXPECT_TRUE(status == SVR_OK || status == SVR_OUT_OF_MEMORY || status == SVR_PALETTE_MATCH)
            << status;
    });
}
