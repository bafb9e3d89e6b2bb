// orb-sample-ring run as a user runs it: it writes the photographs it
// names, each the ring's photograph of the detailed scene as the tests'
// maker takes it (within JPEG's loss), and refuses what cannot be a ring.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/support/image_fixtures.h"
#include "tests/tools/tool_run.h"
#include "tools/sample_ring/sample_ring.h"

namespace {

class SampleRingTest : public testing::Test {
protected:
    ToolRun Make(const std::vector<std::string> &args)
    {
        return RunTool(ORB_SAMPLE_RING_PROGRAM, args, capture.Path(""));
    }

    ScratchFolder folder;
    ScratchFolder capture;
};

// Mean absolute difference, per sample, of the JPEG file at path read by
// the kernel and the picture; 255 when they do not even match in size.
double DifferenceFromFile(const std::string &path, const RgbPicture &picture)
{
    SvrImageInfo image{};
    double mean = 255;
    if (_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 24, 80) == SVR_OK &&
        image.nBytesPerPixel == 4 && image.nHeight == picture.width && image.nWidth == picture.height) {
        double sum = 0;
        for (int x = 0; x < picture.width; ++x)
            for (int y = 0; y < picture.height; ++y) {
                const uint8_t *read = image.pBits + static_cast<size_t>(x) * image.nStride + y * 4;
                const uint8_t *want = picture.At(x, y);
                sum += std::abs(read[2] - want[0]) + std::abs(read[1] - want[1]) +
                       std::abs(read[0] - want[2]);
            }
        mean = sum / (3.0 * picture.width * picture.height);
    }
    SvrImageFree(&image);
    return mean;
}

TEST_F(SampleRingTest, WritesThePhotographsItNames)
{
    const std::string out = folder.Path("made/ring");
    ToolRun run = Make({"-n", "6", "--size", "480x360", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    for (int k = 1; k <= 6; ++k)
        expected.push_back(out + "/photo-0" + std::to_string(k) + ".jpg");
    EXPECT_EQ(LinesOf(run.out), expected);
    EXPECT_EQ(NamesIn(out).size(), 6u) << "the photographs and nothing else";
    EXPECT_NE(run.err.find("6 photographs of 480x360, 100 degrees wide, 60 degrees apart"),
              std::string::npos)
        << run.err;

    SampleRingRequest request;
    request.nCount = 6;
    request.nWidth = 480;
    request.nHeight = 360;
    const PhotoRing ring = SampleRing(request);
    // Measured: about 4 levels of JPEG loss on the fine texture; an exposure
    // left out adds its 5 to 10 percent of the mean level, another
    // photograph's view tens of levels.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_LT(DifferenceFromFile(expected[i], PhotographRing(ring, i, DetailTexture)), 6.0)
            << expected[i];
}

TEST_F(SampleRingTest, DefaultRingOverlapsByFortyPercentWithExposuresApart)
{
    const SampleRingRequest request;
    const PhotoRing ring = SampleRing(request);
    EXPECT_EQ(ring.photos.size(), 12u);
    EXPECT_EQ(ring.width, 1632);
    EXPECT_EQ(ring.height, 1224);
    // 30 degrees apart, so 50 degrees wide shares 20 (40%) with each neighbour.
    EXPECT_DOUBLE_EQ(ring.fieldOfView, 50);
    double lowest = 2, highest = 0;
    for (const RingPhoto &photo : ring.photos) {
        lowest = std::min(lowest, photo.fExposure);
        highest = std::max(highest, photo.fExposure);
    }
    EXPECT_GE(lowest, 0.9);
    EXPECT_LE(highest, 1.1);
    EXPECT_GT(highest - lowest, 0.1) << "the exposures differ as a real set's do";
}

TEST_F(SampleRingTest, RefusesWhatCannotBeARing)
{
    const std::string out = folder.Path("ring");
    struct Row {
        std::vector<std::string> args;
        int status;
        const char *said;
    } rows[] = {
        {{"-n", "12", "--fov", "20", "-o", out}, 2, "cannot make a ring"},
        {{"-n", "3", "-o", out}, 2, "cannot make a ring"},    // 200 degrees at 40%
        {{"-n", "2", "-o", out}, 2, "--count"},
        {{"--size", "1632", "-o", out}, 2, "WxH"},
        {{"--fov", "60", "--overlap", "30", "-o", out}, 2, "excludes"},
        {{"-o", folder.Path("file.txt") + "/ring"}, 1, "file.txt"},
    };
    ASSERT_TRUE(WriteBytes(folder.Path("file.txt"), Bytes{'x'}));
    for (const Row &row : rows) {
        ToolRun run = Make(row.args);
        EXPECT_EQ(run.status, row.status) << row.args[1] << "\n" << run.err;
        EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(NamesIn(folder.Path("")), (std::set<std::string>{"file.txt"})) << "nothing made";
}

} // namespace
