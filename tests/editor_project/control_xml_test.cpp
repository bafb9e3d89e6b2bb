// The XML form of a control file: every element and attribute in its three
// spellings, attributes over several lines, the strict order of the
// document, the statuses, and what an allocation failure leaves behind.
#include <algorithm>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "editor/project/hot_spots.h"
#include "tests/editor_project/control_fixture.h"

namespace {

// Checks the XML form by writing documents as scene.xml and comparing what the reader leaves in
// the project's slots, settings and hot spot table. Most documents are this declaration followed
// by a body, since without a fitting declaration nothing after it counts. The large document below
// is read in three spellings and again under failing allocations; the short ones each probe one
// rule. Unlike the text form, reading leaves the panorama's link texts empty, and
// ComposeLinkValues fills them from the table afterwards.
const char *const kDeclaration = "<?xml version=\"1.0\"?>\n<!DocType Orb1 SYSTEM \"Orb1.dtd\">\n";

// Every part of the form, in the mixed spelling.
const char *const kDocument = R"(<Orb1 id="demo">
<Header nBitsPerPixel="24" JpegPaletteSize="300" maximum_angle="270" upper_fov="35.5"
        lower_fov="-5" ChromaKey="1" PaintLevel="2" RedLow="1" RedHigh="2" GreenLow="3"
        GreenHigh="4" BlueLow="5" BlueHigh="6">
<Description>Skipped, even <Link Value="7"></Link></Description>
</Header>
<Link Value="3">
  <Pan PanFile="door.pan"/>
  <Audio AudioFile="knock.wav"/>
  <Music MusicFile="theme.mid"/>
</Link>
<Link Value="4"><Url UrlName="http://example.org/a.html"/></Link>
<Link Value="5"></Link>
<Link Value="300"><Pan PanFile="never.pan"/></Link>
<Link Value="6"><Auto/></Link>
<Link Value="8"><Extern CmdLine="notepad readme.txt"/></Link>
<Link Value="9">
  <sLink slinkIDref="bird">
    <Azim AzimAngle="10"/><dElev dElevAngle="-5"/><Size ScaleFactor="2"/>
    <dRate dFramesPerSec="3"/><Dist InverseDistance="0.25"/><Control SpriteControl="on"/>
  </sLink>
</Link>
<Sprite spriteID="s1" spriteColorFile="sprite.tif" spriteDepthFile="d1.tif" numPoses="4"
   numVsteps="2" numTsteps="3" Behavior="7" AzimAngle="30" ElevAngle="-10" FramesPerSec="12"
   ScaleFactor="1.5" InverseDistance="0.5" spriteChromaKey="0" spritePaintLevel="3"
   spriteRedLow="11" spriteRedHigh="12" spriteGreenLow="13" spriteGreenHigh="14"
   spriteBlueLow="15" spriteBlueHigh="16"/>
<Sprite spriteColorFile="bird.tif"/>
<Background>
<BkgDepth>
  <TopDepth TopDepthFile="d1.tif" TopDepthAngle="0"/>
  <SideDepth SideDepthFile="d1.tif" LeftDepthAngle="20" RightDepthAngle="25" VdiffDepth="4"/>
</BkgDepth>
<BkgColor>
  <TopColor TopColorFile="top.tif" TopAngle="12"/>
  <SideColor SideColorFile="a.tif" LeftAngle="20" RightAngle="25" Vdiff="4"/>
  <SideColor SideColorFile="b.tif" LeftAngle="0" RightAngle="25"/>
  <SideColor SideColorFile="c.tif" LeftAngle="20"
     RightAngle="20"/>
  <BottomColor BottomColorFile="bottom.tif" BottomAngle="-8"/>
</BkgColor>
<BkgLink>
  <TopLink TopLinkFile="l3.tif" TopLinkAngle="0"/>
  <BottomLink BottomLinkFile="l2.tif" BottomLinkAngle="0"/>
  <SideLink SideLinkFile="l1.tif" LeftLinkAngle="20" RightLinkAngle="25"/>
</BkgLink>
</Background>
</Orb1>
)";

// Applied to the document, to the image files on disk and to the expected values alike, so that
// all three agree in every spelling. The length never changes. The cast to unsigned char is needed
// because std::tolower and std::toupper are undefined for negative values other than EOF.
std::string Spelled(const std::string &text, int (*convert)(int))
{
    std::string spelled = text;
    std::transform(spelled.begin(), spelled.end(), spelled.begin(),
                   [convert](char c) { return static_cast<char>(convert(static_cast<unsigned char>(c))); });
    return spelled;
}

// Has the signature of std::tolower so that the mixed spelling can stand in the same table of
// function pointers.
int Unchanged(int c)
{
    return c;
}

// Adds the XML file name and declaration to the shared fixture, which still supplies the images,
// the project and the check after a failure.
class XmlControlFileTest : public ControlFileTest {
protected:
    int32_t ReadXml(const std::string &body) { return Read(kDeclaration + body, "scene.xml"); }

    // A std::string must not be built from a null pointer. With this text in its place a missing
    // value shows up as a failed comparison instead of a crash.
    std::string Text(const char *text) const { return text != nullptr ? text : "(null)"; }
};

// 1015 * 256 + 8 = 259848, the same status the text form gives for a block left open. Here it
// covers every fault in the document's structure, from a missing declaration to an element without
// its end.
constexpr int32_t kUnfinished = 1015 * 256 + 8;

// Gives the status the kernel's sprite reader reports for a file, for use as the expected value.
// The table uses it for a side image as well as for sprites. The image is released whether or not
// the read worked.
int32_t ReadStatusOf(const char *file)
{
    SvrImageInfo image = {};
    int frames = 0;
    float rate = 0;
    int32_t status = _SvrSpriteRead(file, 0, &image, SVR_LAYER_COLOR, 24, 80, &frames, &rate);
    SvrImageFree(&image);
    return status;
}

} // namespace

// Loads the whole document once per spelling into the same project and panorama, so each round
// also depends on the read clearing the one before it.
TEST_F(XmlControlFileTest, EveryPartInEachSpelling)
{
    struct Spelling {
        const char *name;
        // Takes and returns an int like the functions in cctype; Spelled calls it for each
        // character.
        int (*convert)(int);
    } spellings[] = {{"mixed case", Unchanged}, {"lower case", std::tolower}, {"upper case", std::toupper}};
    for (const Spelling &spelling : spellings) {
        SCOPED_TRACE(spelling.name);
        // The images under the names the spelling gives them.
        for (const char *name : {"sprite.tif", "bird.tif", "top.tif", "bottom.tif", "a.tif",
                                 "c.tif", "l1.tif", "l2.tif", "l3.tif", "d1.tif"})
            files.Picture(Spelled(name, spelling.convert), 40, 30);
        // File b.tif is not among the images made above: its side has a LeftAngle of 0 and takes
        // no slot.
        auto spelled = [&](const char *text) { return Spelled(text, spelling.convert); };
        ASSERT_EQ(Read(spelled(kDeclaration) + spelled(kDocument), "scene.xml"), SVR_OK);

        EXPECT_EQ(ctx->nDisplayBits, 24);
        EXPECT_EQ(ctx->nJpegPaletteSize, 128);
        EXPECT_EQ(ctx->fMaxAzimuth, 270);
        EXPECT_EQ(ctx->fUpperFov, 35.5f);
        EXPECT_EQ(ctx->fLowerFov, -5) << "the header takes any value";
        EXPECT_EQ(ctx->bChromaKey, 1);
        EXPECT_EQ(ctx->nPaintLevel, 2);
        EXPECT_EQ(ctx->nRedLow, 1);
        EXPECT_EQ(ctx->nBlueHigh, 6);

        // Hot spots, in the order of their definition; 7 was in the
        // description, 300 is none.
        ASSERT_EQ(ctx->nHotSpotCount, 6);
        const int order[] = {3, 4, 5, 6, 8, 9};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(ctx->anHotSpotOrder[i], order[i]);
        // The hot spot defined last becomes the current one.
        EXPECT_EQ(ctx->nCurHotSpot, 9);
        EXPECT_EQ(ctx->aHotSpot[7].pszLinkText, nullptr);
        const HotSpotEntry *hot = ctx->aHotSpot;
        EXPECT_EQ(hot[3].bPanTarget, 1);
        EXPECT_EQ(Text(hot[3].pszPanFile), spelled("door.pan"));
        EXPECT_EQ(Text(hot[3].pszAudioFile), spelled("knock.wav"));
        EXPECT_EQ(Text(hot[3].pszMusicFile), spelled("theme.mid"));
        EXPECT_EQ(hot[4].bUrlTarget, 1);
        EXPECT_EQ(Text(hot[4].pszUrl), spelled("http://example.org/a.html"));
        ASSERT_NE(hot[5].pszLinkText, nullptr) << "defined with an empty action";
        EXPECT_EQ(hot[5].bPanTarget + hot[5].bUrlTarget + hot[5].bCommand, 0);
        EXPECT_EQ(hot[6].bAutoLoad, 1);
        // An Auto element without a file of its own gets this fixed word. It does not come from
        // the document, so it is compared without respelling.
        EXPECT_EQ(Text(hot[6].pszPanFile), "error");
        EXPECT_EQ(hot[8].bCommand, 1);
        EXPECT_EQ(Text(hot[8].pszCommandLine), spelled("notepad readme.txt"));
        EXPECT_EQ(hot[9].bSpriteAction, 1);
        EXPECT_EQ(Text(hot[9].pszSpriteId), spelled("bird"));
        // Elements with a leading d set the delta flag and the plain ones leave it 0: dElev gives
        // -5 as a change, while Azim gives 10 as a position.
        EXPECT_FLOAT_EQ(hot[9].fSpriteAzim, 10);
        EXPECT_EQ(hot[9].bAzimDelta, 0);
        EXPECT_FLOAT_EQ(hot[9].fSpriteElev, -5);
        EXPECT_EQ(hot[9].bElevDelta, 1);
        EXPECT_FLOAT_EQ(hot[9].fSpriteSize, 2);
        EXPECT_EQ(hot[9].bSizeDelta, 0);
        EXPECT_FLOAT_EQ(hot[9].fSpriteRate, 3);
        EXPECT_EQ(hot[9].bRateDelta, 1);
        EXPECT_FLOAT_EQ(hot[9].fSpriteDist, 0.25f);
        EXPECT_EQ(hot[9].bDistDelta, 0);
        EXPECT_EQ(hot[9].bReleaseControl, 1);
        EXPECT_EQ(pano()->apszLink[3], nullptr) << "texts are composed at the next build";

        // Sprites first, then the background; the bottom after the top, the
        // sides after both; the side without an angle is ignored.
        ASSERT_EQ(Kinds(*ctx), (std::vector<int>{kKindSprite, kKindSprite, kKindTop, kKindBottom,
                                                 kKindSide, kKindSide}));
        const std::vector<std::string> colors = {"sprite.tif", "bird.tif", "top.tif",
                                                 "bottom.tif", "a.tif", "c.tif"};
        // File names are expected exactly as the document spells them, extension included. The
        // text form differs: it turns A.TIF into A.tif.
        for (size_t i = 0; i < colors.size(); ++i)
            EXPECT_EQ(ColorFile(ctx->aSlot[i]), spelled(colors[i].c_str()));
        const ImageSlot &sprite = ctx->aSlot[0];
        EXPECT_EQ(sprite.nPoses, 4);
        EXPECT_EQ(sprite.nVSteps, 2);
        EXPECT_EQ(sprite.nTSteps, 3);
        // The frame count is the product of the three step counts: 4 * 2 * 3 = 24.
        EXPECT_EQ(sprite.nFrames, 24);
        EXPECT_EQ(sprite.nBehavior, 7);
        EXPECT_FLOAT_EQ(sprite.fAzimuth, 30);
        EXPECT_FLOAT_EQ(sprite.fElevation, -10);
        EXPECT_FLOAT_EQ(sprite.fFramesPerSec, 12);
        EXPECT_FLOAT_EQ(sprite.fScaleFactor, 1.5f);
        EXPECT_FLOAT_EQ(sprite.fInverseDistance, 0.5f);
        EXPECT_EQ(sprite.pImage->nChromaKey, 0);
        EXPECT_EQ(sprite.pImage->nPaintLevel, 3);
        EXPECT_EQ(sprite.pImage->nRedLow, 11);
        EXPECT_EQ(sprite.pImage->nBlueHigh, 16);
        EXPECT_EQ(Text(sprite.pDepthFile), spelled("d1.tif"));
        EXPECT_NE(sprite.pImage->pDepth, nullptr);
        const ImageSlot &bird = ctx->aSlot[1];
        EXPECT_EQ(bird.nPoses, 1) << "the file's frames";
        EXPECT_EQ(bird.nFrames, 1);
        EXPECT_EQ(bird.nBehavior, 0);
        EXPECT_FLOAT_EQ(bird.fFramesPerSec, 1);
        EXPECT_EQ(bird.pImage->nChromaKey, 1);
        // The depth block comes first in the document and gives the top an angle of 0; the colour
        // block's 12 must replace it.
        EXPECT_FLOAT_EQ(ctx->aSlot[2].fCapAngle, 12);
        // Caps are matched by kind and not by position: the link block lists top, bottom and side
        // with l3, l2 and l1, and each ends up with its own cap or side.
        EXPECT_EQ(Text(ctx->aSlot[2].pLinkFile), spelled("l3.tif"));
        EXPECT_FLOAT_EQ(ctx->aSlot[3].fCapAngle, -8);
        EXPECT_EQ(Text(ctx->aSlot[3].pLinkFile), spelled("l2.tif"));
        const ImageSlot &side = ctx->aSlot[4];
        EXPECT_FLOAT_EQ(side.fLeftAngle, 20);
        EXPECT_FLOAT_EQ(side.fRightAngle, 25);
        // The picture has 30 rows and Vdiff is 4, so the centre row is (30 + 4) / 2 = 17.
        EXPECT_EQ(side.nCenterY, 17) << "the vertical offset";
        EXPECT_EQ(Text(side.pLinkFile), spelled("l1.tif"));
        EXPECT_EQ(Text(side.pDepthFile), spelled("d1.tif"));
        EXPECT_EQ(Text(ctx->aSlot[2].pDepthFile), spelled("d1.tif"));
        EXPECT_EQ(ctx->aSlot[3].pDepthFile, nullptr) << "the depth block placed no bottom";
        // The depth block has one side image, which goes to the first side; the second side stays
        // without depth.
        EXPECT_EQ(ctx->aSlot[5].pDepthFile, nullptr);
        EXPECT_FLOAT_EQ(ctx->aSlot[5].fRightAngle, 20) << "attributes over two lines";

        // The table composes into the panorama's texts.
        ASSERT_EQ(ComposeLinkValues(ctx.get(), m_panorama), SVR_OK);
        // The parts are joined by single spaces in the order pan file, audio, music.
        EXPECT_EQ(Text(pano()->apszLink[3]), spelled("door.pan knock.wav theme.mid"));
        // Only the sprite's name follows the document's spelling; the keys are written in one
        // fixed form. The numbers appear without trailing zeros, and the control value "on" is
        // composed as NULL.
        EXPECT_EQ(Text(pano()->apszLink[9]),
                  "@SPRITE ID=" + spelled("bird") +
                      " Azim=10 dElev=-5 Size=2 dRate=3 Dist=0.25 Control=NULL");
        // The texts just composed must go before the next spelling is read, because that round
        // expects entry 3 to be null until it composes its own.
        for (int n = 1; n < SVR_LINK_SLOTS; ++n) {
            PlatFree(pano()->apszLink[n]);
            pano()->apszLink[n] = nullptr;
        }
    }
}

// Collects the smallest documents that are accepted and one for each way to break the structure.
// The name orb1.dtd has to stand inside the declaration, which may span lines; placed after its
// closing bracket it does not count. A sprite without a file name is still passed to the image
// reader, under the name spriteFileName, and fails with that reader's status.
TEST_F(XmlControlFileTest, StatusesOfTheDocument)
{
    struct Case {
        const char *name;
        std::string text;
        int32_t status;
    } cases[] = {
        {"a minimal document", std::string(kDeclaration) + "<orb1>\n</orb1>\n", 0},
        {"all on one line",
         "<!DOCTYPE orb1 SYSTEM \"orb1.dtd\"><orb1><header/><link value=\"2\"><pan "
         "panfile=\"x.pan\"/></link></orb1>",
         0},
        {"a declaration over two lines",
         "<!DOCTYPE orb1\n  SYSTEM \"ORB1.DTD\">\n<orb1>\n</orb1>\n", 0},
        {"an empty file", "", kUnfinished},
        {"no declaration", "<orb1>\n</orb1>\n", kUnfinished},
        {"a declaration of another type", "<!DOCTYPE html>\n<orb1>\n</orb1>\n", kUnfinished},
        {"the type named after the declaration",
         "<!DOCTYPE orb1>\n\"orb1.dtd\"\n<orb1>\n</orb1>\n", kUnfinished},
        {"no root", std::string(kDeclaration) + "<header/>\n", kUnfinished},
        {"the end before the root's end", std::string(kDeclaration) + "<orb1>\n<header/>\n",
         kUnfinished},
        {"an element that never closes",
         std::string(kDeclaration) + "<orb1>\n<header maximum_angle=\"10\"\n", kUnfinished},
        {"an element longer than any",
         std::string(kDeclaration) + "<orb1>\n<header " + std::string(40000, 'x') + ">\n</orb1>",
         kUnfinished},
        {"a link without its end",
         std::string(kDeclaration) + "<orb1>\n<link value=\"3\">\n<pan panfile=\"a.pan\"/>\n</orb1>",
         kUnfinished},
        {"a header without its end",
         std::string(kDeclaration) + "<orb1>\n<header>\n</orb1>\n", kUnfinished},
        {"a block without its end",
         std::string(kDeclaration) + "<orb1><background><bkgcolor>\n</background></orb1>\n",
         kUnfinished},
        {"a side image that is not there",
         std::string(kDeclaration) +
             "<orb1><background><bkgcolor><sidecolor sidecolorfile=\"missing.tif\" "
             "leftangle=\"20\" rightangle=\"20\"/></bkgcolor></background></orb1>",
         ReadStatusOf("missing.tif")},
        {"a sprite without a file",
         std::string(kDeclaration) + "<orb1><sprite numPoses=\"2\"/></orb1>",
         ReadStatusOf("spriteFileName")},
        {"a sprite's depth map that is not there",
         std::string(kDeclaration) +
             "<orb1><sprite spritecolorfile=\"bird.tif\" spritedepthfile=\"missing.tif\"/></orb1>",
         ReadStatusOf("missing.tif")},
        {"binary bytes", WithZeros("\0<!DOCTYPE\xff\x01 orb1.dtd>"), kUnfinished},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.text, "scene.xml"), c.status);
        // A document that breaks off late may already have stored links or images, so the project
        // has to be empty after every failure.
        if (c.status != 0)
            ExpectNothingLoaded();
    }
}

// Values out of range become 0 instead of failing the read. A maximum angle of 359 is kept while
// 360, a negative one and nan give 0, and 1e300 does not fit a float. The text form differs for
// the angle: it keeps 360.
TEST_F(XmlControlFileTest, HeaderValues)
{
    struct Case {
        const char *attributes;
        // A pointer to member lets one table name the field each case checks, as three different
        // fields take part.
        float EditorContext::*field;
        float expected;
    } cases[] = {
        {"maximum_angle=\"360\"", &EditorContext::fMaxAzimuth, 0},
        {"MAXIMUM_ANGLE=\"359\"", &EditorContext::fMaxAzimuth, 359},
        {"maximum_angle=\"-1\"", &EditorContext::fMaxAzimuth, 0},
        {"maximum_angle=\"nan\"", &EditorContext::fMaxAzimuth, 0},
        {"upper_fov=\"75\"", &EditorContext::fUpperFov, 75},
        {"lower_fov=\"1e300\"", &EditorContext::fLowerFov, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        ASSERT_EQ(ReadXml(std::string("<orb1><header ") + c.attributes + "/></orb1>"), SVR_OK);
        // The case with -1 follows the one that stores 359, so its expected 0 also shows that the
        // old value does not survive a new read.
        EXPECT_EQ(ctx.get()->*c.field, c.expected);
    }
    // The same limits as in the text form: 16 bits per pixel is refused and gives 0, and a palette
    // size of 2 is raised to 8.
    ASSERT_EQ(ReadXml("<orb1><header nBitsPerPixel=\"16\" JpegPaletteSize=\"2\"/></orb1>"), 0);
    EXPECT_EQ(ctx->nDisplayBits, 0);
    EXPECT_EQ(ctx->nJpegPaletteSize, 8);
}

// The expected order is header, links, sprites, background. A part that comes too late is skipped
// without an error: the header behind link 2, and the sprite and link 3 behind the background,
// while the read still returns SVR_OK.
TEST_F(XmlControlFileTest, PartsAreReadInTheirOrderOnly)
{
    ASSERT_EQ(ReadXml("<orb1>\n<link value=\"2\"></link>\n<header maximum_angle=\"90\"/>\n"
                      "<background><bkgcolor><sidecolor sidecolorfile=\"a.tif\" leftangle=\"20\" "
                      "rightangle=\"20\"/></bkgcolor></background>\n"
                      "<sprite spritecolorfile=\"bird.tif\"/>\n<link value=\"3\"></link>\n"
                      "</orb1>\n"),
              SVR_OK);
    EXPECT_EQ(ctx->fMaxAzimuth, 0) << "no header after the links";
    EXPECT_EQ(Kinds(*ctx), std::vector<int>{kKindSide}) << "no sprite after the background";
    // Only link 2, which stands before the background, is counted.
    EXPECT_EQ(ctx->nHotSpotCount, 1);
    EXPECT_EQ(ctx->aHotSpot[3].pszLinkText, nullptr);
}

// Links numbered -3 and 256, and one without a number, are passed over together with their content
// and do not fail the read. Defining 5 twice is allowed here, unlike in the text form, where a
// second link_value for the same hot spot is an error.
TEST_F(XmlControlFileTest, LinkNumbers)
{
    ASSERT_EQ(ReadXml("<orb1>\n<link value=\"-3\"><pan panfile=\"a.pan\"/></link>\n"
                      "<link value=\"256\"><pan panfile=\"b.pan\"/></link>\n"
                      "<link value=\"5\"/>\n<link value=\"5\"><url urlname=\"x.htm\"/></link>\n"
                      "<link><pan panfile=\"c.pan\"/></link>\n</orb1>\n"),
              SVR_OK);
    EXPECT_EQ(ctx->nHotSpotCount, 1) << "5 once, however often it is defined";
    // The first definition of 5 is empty and the second one supplies the address, so the later
    // content must be taken although the hot spot already exists.
    EXPECT_EQ(ctx->aHotSpot[5].bUrlTarget, 1);
    // A link without a value must not fall through to entry 0.
    EXPECT_EQ(ctx->aHotSpot[0].pszPanFile, nullptr);
}

// Repeats the load of the full document with failing allocations. The panorama needs no cleaning
// between runs, since reading this form stores no link texts there.
TEST_F(XmlControlFileTest, EveryAllocationFailureOfALoadLeavesTheProjectReset)
{
    // Written once, before the runs, in the mixed spelling, whose image names the fixture has
    // already created.
    files.Text("scene.xml", std::string(kDeclaration) + kDocument);
    int32_t status = 0;
    ForEachAllocationFailure(
        [&] {
            status = ReadPath("scene.xml");
            if (status != SVR_OK)
                ExpectNothingLoaded();
            // Comes after the check, so that leftovers of a failed read are seen before they are
            // cleared.
            ResetProject(ctx.get());
        },
        [&](long) { EXPECT_EQ(svr_status_byte(status), SVR_OUT_OF_MEMORY) << status; });
}
