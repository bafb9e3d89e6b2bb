// orb-desk-shot run as tools/screenshot.sh runs it, on a small ring of the
// built-in scene: the picture is the program's main window at the size it
// opens with, the five buttons across the bar at the top and the stitched
// ring previewed below; a photograph the program cannot take fails the run
// and leaves no picture.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/ui/button_bar.h"
#include "tests/support/image_fixtures.h"
#include "tests/tools/png_read.h"
#include "tests/tools/tool_run.h"
#include "tools/sample_ring/sample_ring.h"

namespace {

class DeskShot : public testing::Test {
protected:
    void SetUp() override
    {
        // The editor's camera sees 43.6 degrees across: then its first
        // build of the ring already meets at the seams.
        SampleRingRequest ring;
        ring.nWidth = 160;
        ring.nHeight = 120;
        ring.fFieldOfView = 43.6;
        ring.folder = folder.Path("ring");
        ASSERT_EQ(WriteSampleRing(ring), 0);
        photos = SamplePhotoPaths(ring);
    }

    ToolRun Shoot(std::vector<std::string> args)
    {
        args.insert(args.begin(), photos.begin(), photos.end());
        return RunTool(ORB_DESK_SHOT_PROGRAM, args, capture.Path(""));
    }

    static uint32_t Color(const RgbPicture &picture, int x, int y)
    {
        const uint8_t *p = picture.At(x, y);
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }

    ScratchFolder folder;
    ScratchFolder capture;
    std::vector<std::string> photos;
};

TEST_F(DeskShot, PicturesTheMainWindowWithItsButtonsAboveThePreview)
{
    const std::string shot = folder.Path("shot.png");
    ToolRun run = Shoot({"--zoom", "2", "--drag", "40,0", "-o", shot});
    ASSERT_EQ(run.status, 0) << run.err;
    RgbPicture picture = ReadPng(shot);
    ASSERT_EQ(picture.width, kDefaultWidth);
    ASSERT_EQ(picture.height, kDefaultHeight);
    ASSERT_FALSE(picture.rgb.empty());
    // Each button's face on either side of its label, at the bar's middle.
    const int button = kDefaultWidth / kButtons;
    for (int k = 0; k < kButtons; ++k) {
        EXPECT_EQ(Color(picture, k * button + 3, kButtonBarHeight / 2), kFaceEnabled) << k;
        EXPECT_EQ(Color(picture, (k + 1) * button - 4, kButtonBarHeight / 2), kFaceEnabled) << k;
    }
    // The textured scene below, not a plain frame.
    std::set<uint32_t> colors;
    for (int y = kButtonBarHeight; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            colors.insert(Color(picture, x, y));
    EXPECT_GT(colors.size(), 1000u);
}

TEST_F(DeskShot, APhotographTheProgramCannotTakeLeavesNoPicture)
{
    ASSERT_TRUE(WriteBytes(photos[3], Bytes{'n', 'o'}));
    ToolRun run = Shoot({"-o", folder.Path("shot.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("I cannot read that image!"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("took 11 of the 12 photographs"), std::string::npos) << run.err;
    EXPECT_EQ(NamesIn(folder.Path("")), std::set<std::string>{"ring"});
}

} // namespace
