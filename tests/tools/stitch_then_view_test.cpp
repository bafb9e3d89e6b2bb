// orb-stitch and orb-view together, as a user runs them: a view of the
// stitched panorama aimed where a photograph was taken shows that
// photograph.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/editor_stitch/autostitch_ring.h"
#include "tests/tools/orb_stitch_fixture.h"
#include "tests/tools/png_read.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr double kFov = 90;

// Mean difference per channel between two pictures of one size, over the
// middle half of each axis: the view's corners reach the panorama's blended
// seams, where a photograph and its neighbour meet.
double MiddleDifference(const RgbPicture &a, const RgbPicture &b)
{
    double sum = 0;
    long count = 0;
    for (int y = a.height / 4; y < a.height * 3 / 4; ++y)
        for (int x = a.width / 4; x < a.width * 3 / 4; ++x)
            for (int k = 0; k < 3; ++k, ++count)
                sum += std::abs(static_cast<int>(a.At(x, y)[k]) - b.At(x, y)[k]);
    return count > 0 ? sum / count : 1e9;
}

// The view of the panorama at azimuth (degrees, from its first column), as
// wide and as large as a photograph.
RgbPicture ViewAt(const ScratchFolder &folder, double azimuth, const std::string &name)
{
    const ScratchFolder capture;
    char az[32];
    std::snprintf(az, sizeof az, "%.4f", azimuth);
    const std::string fov = std::to_string(kFov);
    const ToolRun run = RunTool(ORB_VIEW_PROGRAM,
                                {"pano.tif", "--az", az, "--el", "0", "--fov", fov, "--size",
                                 std::to_string(kWidth) + "x" + std::to_string(kHeight), "-o",
                                 name},
                                capture.Path(""), folder.Path(""));
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadPng(folder.Path(name));
}

} // namespace

TEST(StitchThenView, AViewWherePhotographsWereTakenShowsThem)
{
    ScratchFolder folder;
    const PhotoRing ring = UnevenRing(6, kWidth, kHeight, kFov, {0, 3, -2, 4, -1, -3});
    std::vector<std::string> args = WriteRing(ring, folder, "ring", ".tif");
    for (const char *more : {"--hfov", "90", "--no-balance", "-o", "pano.tif", "--edit-list",
                             "pano.edt", "--quiet"})
        args.push_back(more);
    const ToolRun stitch = RunStitch(folder, args);
    ASSERT_EQ(stitch.status, 0) << stitch.err;
    const EditListValues list = ReadWrittenEditList(folder.Path("pano.edt"));
    ASSERT_FALSE(list.images.empty());

    // The panorama's first column lies at the first photograph's left
    // angle before its axis.
    const double left = list.images.front().fLeftAngle;
    for (size_t i : {size_t{0}, size_t{2}, size_t{5}}) {
        SCOPED_TRACE(i);
        const RgbPicture photo = PhotographDetail(ring, i);
        const double azimuth = std::fmod(ring.photos[i].fAzimuth + left + 360, 360);
        const RgbPicture aimed = ViewAt(folder, azimuth, "aimed.png");
        const RgbPicture beside = ViewAt(folder, azimuth + 1, "beside.png");
        ASSERT_EQ(aimed.width, kWidth);
        ASSERT_EQ(aimed.height, kHeight);
        const double there = MiddleDifference(aimed, photo);
        const double off = MiddleDifference(beside, photo);
        EXPECT_LT(there, 20) << "a degree off gives " << off;
        EXPECT_GT(off, there * 1.5);
    }
}
