// orb-view run as a user runs it, on scenes the tests write: every view it
// writes must be, pixel for pixel, what SvrProjectImage renders of the same
// scene for the same view in this process (PNG and TIFF exactly, JPEG
// within its loss); a turn writes its numbered files; a pick names the hot
// spot and its link text; and every error says which file and why, exits
// with its status and leaves nothing behind.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "platform/memory.h"
#include "shared/sample_scene/photo_ring.h"
#include "tests/kernel_control/control_fixture.h"
#include "tests/kernel_render/view_fixture.h"
#include "tests/support/image_fixtures.h"
#include "tests/tools/png_read.h"
#include "tests/tools/tool_run.h"

namespace {

// These names are relative, and both the program and this process open them as they stand, so the
// tests depend on the scene folder being the current one. Being constant pointers to literals,
// they are ready before the parameter tables further down copy them.
const char *const kScene = "scene.pan";  // four sides of the smooth cylinder
const char *const kPanorama = "pano.tif"; // one detailed panoramic image
const char *const kLinked = "linked.pan"; // the panorama with a link layer

// One view as orb-view's options give it.
struct ViewSetup {
    // The member order is part of the tests: the rows of OrbViewWrites fill this struct by
    // position, so {250, -8, 75, 300, 180, true} sets antiAlias.
    float azimuth = 0;
    float elevation = 0;
    // ViewArguments passes elevation and field of view on every call, but the turn test leaves
    // both off the command line and compares with a default ViewSetup. These two defaults must
    // therefore equal the program's own.
    float fov = 60;
    int width = 640;
    int height = 480;
    bool antiAlias = false;
    bool octahedral = false;
};

// Spells out every number even when it is a default, so that both sides of a comparison get the
// same view; std::to_string writes six decimals, 135 becoming "135.000000". The two switches
// appear only when set.
std::vector<std::string> ViewArguments(const ViewSetup &v)
{
    std::vector<std::string> args = {"--az", std::to_string(v.azimuth),
                                     "--el", std::to_string(v.elevation),
                                     "--fov", std::to_string(v.fov),
                                     "--size", std::to_string(v.width) + "x" + std::to_string(v.height)};
    if (v.antiAlias)
        args.push_back("--aa");
    if (v.octahedral)
        args.push_back("--octahedral");
    return args;
}

// A 4-byte record of the kernel's (blue, green, red) as a picture of width x
// height from the top, pixel (x, y) at at(x, y).
template <typename At>
RgbPicture PictureOfRecord(int width, int height, At at)
{
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The bytes are turned round from blue, green, red to the red, green, blue of
            // RgbPicture; the fourth byte of the record is dropped.
            const uint8_t *p = at(x, y);
            picture.rgb.insert(picture.rgb.end(), {p[2], p[1], p[0]});
        }
    return picture;
}

// Rendered views are stored bottom row first.
RgbPicture PictureOfView(const SvrImageInfo &view)
{
    // Picture row 0 is the last stored row: in a view 480 high, y = 0 reads row 479 and y = 479
    // reads row 0.
    return PictureOfRecord(view.nWidth, view.nHeight, [&](int x, int y) {
        return view.pBits + static_cast<size_t>(view.nHeight - 1 - y) * view.nStride + x * 4;
    });
}

// Images read from files are stored transposed: a raster row is a column.
RgbPicture PictureOfFileRecord(const SvrImageInfo &image)
{
    // Width and height change places here. A 300 x 180 picture comes as a record with nWidth 180
    // and nHeight 300, and its pixel (x, y) is the y-th pixel of raster row x.
    return PictureOfRecord(image.nHeight, image.nWidth, [&](int x, int y) {
        return image.pBits + static_cast<size_t>(x) * image.nStride + y * 4;
    });
}

// What the kernel renders of scene for the view, aimed as the kernel's
// navigation aims it from the home view.
RgbPicture KernelView(const std::string &scene, const ViewSetup &v)
{
    // Stays empty when no image could be made. The checks below are EXPECT because a function that
    // returns a value cannot use ASSERT; the caller's size comparison then stops the test.
    RgbPicture picture;
    SvrHandle pano = nullptr;
    // The octahedral choice is given twice, here for the panorama and below for the view, and the
    // two must agree with the option the program gets.
    EXPECT_EQ(SvrCreatePanorama(&pano, v.octahedral ? 1 : 0), SVR_OK);
    SvrPromote24(pano, 1);
    EXPECT_EQ(ReadScene(pano, scene), SVR_OK) << scene;
    ScopedView view;
    view->bOctahedral = v.octahedral;
    SvrViewRightLeft(view.Handle(), v.azimuth);
    // The sign changes because --el and SvrViewUpDown count tilt in opposite directions.
    SvrViewUpDown(view.Handle(), -v.elevation);
    view->fFov = v.fov;
    SvrWinInfo window = Window(v.width, v.height);
    SvrImageInfo *image = nullptr;
    EXPECT_EQ(SvrCreateImage(&window, &image), SVR_OK);
    EXPECT_EQ(SvrProjectImage(pano, view.Handle(), image, v.antiAlias ? SVR_RENDER_ANTIALIAS : 0),
              SVR_OK);
    // The pixels are copied into the picture before the image is released below.
    if (image != nullptr && image->pBits != nullptr)
        picture = PictureOfView(*image);
    // SvrImageFree releases what the record holds but not the record, as its use on a local record
    // in ReadByKernel shows; the record from SvrCreateImage goes separately, and last.
    SvrImageFree(image);
    PlatFree(image);
    SvrDestroyPanorama(pano);
    return picture;
}

// A JPEG or TIFF file read back by the kernel, in full colour.
RgbPicture ReadByKernel(const std::string &path)
{
    // Zeroed so that SvrImageFree below gets a defined record even after a failed read.
    SvrImageInfo image{};
    RgbPicture picture;
    // PictureOfFileRecord steps four bytes a pixel, so a record of another depth is not converted.
    // The picture then stays empty, and the caller's size check fails.
    if (_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 24, 80) == SVR_OK &&
        image.nBytesPerPixel == 4)
        picture = PictureOfFileRecord(image);
    SvrImageFree(&image);
    return picture;
}

// Chooses the reader by extension: ReadPng already returns RGB from the top, while the other kinds
// go through the kernel and have to be turned back from its transposed layout.
RgbPicture ReadBack(const std::string &path)
{
    return path.ends_with(".png") ? ReadPng(path) : ReadByKernel(path);
}

// Mean absolute difference of two pictures of one size, per sample.
double MeanDifference(const RgbPicture &a, const RgbPicture &b)
{
    double sum = 0;
    // The loop runs over a's samples and indexes b without a check, so callers compare the sizes
    // first.
    for (size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::abs(a.rgb[i] - b.rgb[i]);
    // Two empty pictures count as 255 apart, the largest difference, so that a failed read cannot
    // pass for a match.
    return a.rgb.empty() ? 255 : sum / static_cast<double>(a.rgb.size());
}

class OrbViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The sides are taken at 0, 90, 180 and 270 degrees and each spans 90, so together they
        // close the turn, as the four lines of the control file say.
        for (int i = 0; i < 4; ++i)
            folder.WriteCylinderPhoto("s" + std::to_string(i) + ".tif", i * 90, 90, 160, 120);
        folder.WriteText(kScene, "s0.tif 90\ns1.tif 90\ns2.tif 90\ns3.tif 90\n");
        folder.WritePhoto(kPanorama, PhotographRing(EvenRing(1, 720, 200, 120), 0, DetailTexture));
        // Hot spot 5 over the first quarter of the turn, 7 over the third.
        TiffImage links;
        // One column a degree, so a column number is also an azimuth: 0 to 89 hold 5, 180 to 269
        // hold 7. All rows are alike, so the height of a picked point does not matter.
        links.width = 360;
        links.height = 100;
        for (int y = 0; y < links.height; ++y)
            for (int x = 0; x < links.width; ++x)
                links.rows.push_back(x < 90 ? 5 : x >= 180 && x < 270 ? 7 : 0);
        ASSERT_TRUE(WriteTiff(folder.Path("links.tif"), links));
        // Nothing writes gallery.pan: a pick only prints the link text and does not need the
        // target to exist.
        folder.WriteText(kLinked, "begin_color\npano.tif panorama\nend\n"
                                  "begin_link\nlinks.tif panorama\nend\n"
                                  "link_value 5 gallery.pan\n"
                                  "link_value 7 http://example.org/page.html\n");
    }

    // RunTool gets a folder apart from the scene's, so whatever it puts there cannot show up in
    // the listings that check what orb-view left behind.
    ToolRun View(std::vector<std::string> args)
    {
        return RunTool(ORB_VIEW_PROGRAM, args, capture.Path(""));
    }

    // GoogleTest builds a new fixture object for each test and each parameter row, so files
    // written by one do not reach the next.
    SceneFolder folder;
    ScratchFolder capture;
};

// The name becomes part of the test's name and must be unique, of letters and digits only. The
// extension of output decides both the format written and how strictly it is compared.
struct ViewCase {
    const char *name;
    const char *scene;
    ViewSetup view;
    const char *output;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// beside the one OrbViewTest already has.
class OrbViewWrites : public OrbViewTest, public testing::WithParamInterface<ViewCase> {};

TEST_P(OrbViewWrites, TheViewTheKernelRenders)
{
    const ViewCase &c = GetParam();
    std::vector<std::string> args = ViewArguments(c.view);
    args.insert(args.end(), {c.scene, "-o", c.output});
    ToolRun run = View(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(c.output) + "\n");
    RgbPicture written = ReadBack(c.output);
    RgbPicture expected = KernelView(c.scene, c.view);
    ASSERT_EQ(written.width, c.view.width);
    ASSERT_EQ(written.height, c.view.height);
    // Guards the comparisons below, since MeanDifference relies on equal sample counts.
    ASSERT_EQ(expected.rgb.size(), written.rgb.size());
    // JPEG loses detail, so a mean of up to 2.5 levels a sample is let through; PNG and TIFF must
    // match in every byte.
    if (std::string(c.output).ends_with(".jpg"))
        EXPECT_LT(MeanDifference(written, expected), 2.5);
    else
        EXPECT_TRUE(written.rgb == expected.rgb) << "differs by " << MeanDifference(written, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Views, OrbViewWrites,
    testing::Values(
        ViewCase{"HomeViewOfAControlFile", kScene, {}, "view.png"},
        ViewCase{"TurnedAndTilted", kScene, {135, 12, 45, 320, 200}, "turned.png"},
        ViewCase{"AntiAliasedAsTiff", kScene, {250, -8, 75, 300, 180, true}, "smooth.tif"},
        ViewCase{"WiderThanTheSceneIsHigh", kScene, {300, 0, 120, 400, 300}, "wide.png"},
        ViewCase{"PanoramicImage", kPanorama, {30, 5, 50, 256, 160}, "pano-view.png"},
        ViewCase{"ControlFileAsJpeg", kScene, {200, 0, 60, 320, 240}, "view.jpg"},
        ViewCase{"OctahedralLookingDown", kPanorama, {80, 60, 70, 240, 180, false, true}, "down.png"},
        ViewCase{"OctahedralAntiAliased", kPanorama, {330, -20, 90, 200, 150, true, true},
                 "octa.tiff"}),
    [](const testing::TestParamInfo<ViewCase> &row) { return std::string(row.param.name); });

TEST_F(OrbViewTest, TurnWritesNumberedViewsEvenlyRound)
{
    // Listed before the run, so that taking these names out of the later listing leaves just what
    // the run made.
    const std::set<std::string> before = NamesIn(folder.Path(""));
    ToolRun run = View({kScene, "--turn", "4", "--az", "10", "--size", "160x120", "-o", "turn.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LinesOf(run.out),
              (std::vector<std::string>{"turn-1.png", "turn-2.png", "turn-3.png", "turn-4.png"}));
    std::set<std::string> after = NamesIn(folder.Path(""));
    for (const std::string &name : before)
        after.erase(name);
    EXPECT_EQ(after, (std::set<std::string>{"turn-1.png", "turn-2.png", "turn-3.png", "turn-4.png"}))
        << "nothing but the four views is left";
    for (int k = 0; k < 4; ++k) {
        ViewSetup setup;
        // The turn starts at --az and steps by 360 / 4: views 1 to 4 look at 10, 100, 190 and 280
        // degrees.
        setup.azimuth = 10 + 90.0f * k;
        setup.width = 160;
        setup.height = 120;
        EXPECT_TRUE(ReadPng("turn-" + std::to_string(k + 1) + ".png").rgb ==
                    KernelView(kScene, setup).rgb)
            << "view " << k + 1;
    }
}

TEST_F(OrbViewTest, TurnOfTenNumbersWithTwoDigits)
{
    ToolRun run = View({kPanorama, "--turn", "10", "--size", "16x16", "-o", "out/ring.tif"});
    // The same command fails first and succeeds once the folder exists, which shows that the
    // program does not create output folders itself.
    ASSERT_NE(run.status, 0) << "no folder out yet";
    ASSERT_EQ(std::system("mkdir out"), 0);
    run = View({kPanorama, "--turn", "10", "--size", "16x16", "-o", "out/ring.tif"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = LinesOf(run.out);
    ASSERT_EQ(lines.size(), 10u);
    // The number is padded to the digits of the count, so the names sort in the order of the turn.
    EXPECT_EQ(lines.front(), "out/ring-01.tif");
    EXPECT_EQ(lines.back(), "out/ring-10.tif");
    EXPECT_EQ(NamesIn(folder.Path("out")).size(), 10u);
}

struct PickCase {
    float azimuth;
    const char *point;
    const char *line;
};

// No --size or --fov is given, so the points refer to the default view of 640 x 480 and 60
// degrees: x = 320 is the centre, x = 0 lies 30 degrees to one side and x = 639 about 30 to the
// other. At azimuth 100, x = 0 gives 70, column 359 x 70 / 360 = 69, hot spot 5.
TEST_F(OrbViewTest, PickNamesTheHotSpotUnderThePoint)
{
    // The link map is addressed by azimuth: column 359 x azimuth / 360.
    const PickCase cases[] = {
        {45, "320,240", "5 gallery.pan"},                 // azimuth 45
        {45, "0,240", "5 gallery.pan"},                   // 15
        {45, "639,479", "5 gallery.pan"},                 // 75
        {225, "320,100", "7 http://example.org/page.html"}, // 225
        {100, "320,240", "0"},                            // 100: no hot spot
        {100, "0,240", "5 gallery.pan"},                  // 70
        {160, "639,240", "7 http://example.org/page.html"}, // 190
    };
    for (const PickCase &c : cases) {
        ToolRun run = View({kLinked, "--az", std::to_string(c.azimuth), "--pick", c.point});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, std::string(c.line) + "\n") << "azimuth " << c.azimuth << " at " << c.point;
    }
    EXPECT_EQ(NamesIn(folder.Path("")).count("view.png"), 0u) << "a pick alone writes nothing";

    ToolRun both = View({kLinked, "--az", "225", "--pick", "10,10", "-o", "picked.png"});
    ASSERT_EQ(both.status, 0) << both.err;
    // With an output file as well, the pick's line comes before the file name.
    EXPECT_EQ(both.out, "7 http://example.org/page.html\npicked.png\n");
}

struct ErrorCase {
    const char *name;
    std::vector<std::string> args;
    // In the rows below, 1 means a file or folder failed and 2 that the command line itself was
    // refused.
    int status;
    std::vector<std::string> said; // each somewhere on standard error
};

class OrbViewRefuses : public OrbViewTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(OrbViewRefuses, SaysWhyAndWritesNothing)
{
    const ErrorCase &c = GetParam();
    // Inputs that fail in different ways: text under a picture's extension, an end without its
    // begin, a scene naming an image that does not exist, and a file standing where a folder is
    // needed. They are written before the listing, so they count as already there.
    folder.WriteText("notes.jpg", "these are notes, not a picture\n");
    folder.WriteText("broken.pan", "pano.tif panorama\nend\n");
    folder.WriteText("lost.pan", "gone.tif 90\n");
    folder.WriteText("plain.txt", "a file, not a folder\n");
    const std::set<std::string> before = NamesIn(folder.Path(""));
    ToolRun run = View(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string &text : c.said)
        EXPECT_NE(run.err.find(text), std::string::npos) << "no \"" << text << "\" in:\n" << run.err;
    EXPECT_EQ(run.out, "");
    // Comparing whole sets catches a file removed as well as one added.
    EXPECT_EQ(NamesIn(folder.Path("")), before) << "nothing is left behind";
}

// The option rows that name a scene use the good one, so the option is all there is to refuse.
// Some sit on an edge: a view 64 wide has columns 0 to 63, so a pick at 64 is the first outside.
// The nan row matters because every ordered comparison with it is false, which can slip past a
// plain range check.
INSTANTIATE_TEST_SUITE_P(
    Errors, OrbViewRefuses,
    testing::Values(
        ErrorCase{"MissingScene", {"nothere.pan"}, 1, {"nothere.pan: missing (no such file)"}},
        ErrorCase{"SceneIsAFolder", {"."}, 1, {".: not a file"}},
        ErrorCase{"NotAPicture", {"notes.jpg"}, 1, {"notes.jpg", "cannot be read as an image"}},
        ErrorCase{"BlockOutOfPlace", {"broken.pan"}, 1, {"broken.pan", "block keyword", "status 8"}},
        ErrorCase{"SceneNamesAMissingImage", {"lost.pan"}, 1,
                  {"lost.pan", "an image it names cannot be opened or read"}},
        ErrorCase{"MissingOutputFolder", {kScene, "-o", "no/such/view.png"}, 1,
                  {"no/such/view.png", "No such file or directory"}},
        ErrorCase{"OutputFolderIsAFile", {kScene, "--turn", "3", "-o", "plain.txt/view.png"}, 1,
                  {"plain.txt/view.png", "Not a directory"}},
        ErrorCase{"SizeWithoutHeight", {kScene, "--size", "640"}, 2, {"--size", "WxH"}},
        ErrorCase{"SizeTooSmall", {kScene, "--size", "1x480"}, 2, {"--size"}},
        ErrorCase{"SizeTooLarge", {kScene, "--size", "20000x480"}, 2, {"--size"}},
        ErrorCase{"SizeNotANumber", {kScene, "--size", "wide"}, 2, {"--size"}},
        ErrorCase{"UnknownFileKind", {kScene, "-o", "view.bmp"}, 2, {"view.bmp", ".png"}},
        ErrorCase{"EmptyFileName", {kScene, "-o", ""}, 2, {"-o"}},
        ErrorCase{"PickOutsideTheView", {kScene, "--size", "64x48", "--pick", "64,0"}, 2, {"--pick"}},
        ErrorCase{"PickAndTurn", {kScene, "--pick", "1,1", "--turn", "2"}, 2, {"--turn"}},
        ErrorCase{"ElevationBeyond", {kScene, "--el", "95"}, 2, {"--el"}},
        ErrorCase{"FieldOfViewNotFinite", {kScene, "--fov", "nan"}, 2, {"--fov"}},
        ErrorCase{"NoScene", {}, 2, {"scene"}},
        ErrorCase{"UnknownOption", {kScene, "--zoom", "2"}, 2, {"--zoom"}}),
    [](const testing::TestParamInfo<ErrorCase> &row) { return std::string(row.param.name); });

TEST_F(OrbViewTest, HelpAndVersion)
{
    ToolRun help = View({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"--az", "--el", "--fov", "--size", "--aa", "--turn", "--pick", "-o"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    ToolRun version = View({"--version"});
    EXPECT_EQ(version.status, 0);
    // Compared whole, so this line has to change together with the program's version.
    EXPECT_EQ(version.out, "orb-view 1.0.9\n");
}

} // namespace
