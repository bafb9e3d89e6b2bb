// orb-stitch end to end: rings of photographs the tests make, stitched by
// the program as a user runs it, the panorama read back and compared with
// the texture the ring photographed.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/orb_stitch_fixture.h"

namespace {

// Six photographs of 90 degrees round the scene whose axes lie up to 4
// degrees off the even 60: the even first guess of the seams is wrong by
// up to about 3 degrees (some 8 columns) and the alignment must find them.
PhotoRing TheRing()
{
    PhotoRing ring = UnevenRing(6, 320, 240, 90, {0, 3, -2, 4, -1, -3});
    ring.photos[2].fExposure = 1.12;
    ring.photos[4].fExposure = 0.9;
    return ring;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string> &more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The seam angles the edit list gives, against the ring's true ones (half
// way between neighbouring axes).
double WorstSeamError(const EditListValues &list, const PhotoRing &ring)
{
    const size_t n = ring.photos.size();
    double worst = 0;
    for (size_t i = 0; i < n && i < list.images.size(); ++i) {
        const size_t left = (i + n - 1) % n;
        double truth = ring.photos[i].fAzimuth - ring.photos[left].fAzimuth;
        if (truth < 0)
            truth += 360;
        const double found = list.images[i].fLeftAngle + list.images[left].fRightAngle;
        worst = std::max(worst, std::fabs(found - truth));
    }
    return worst;
}

TEST(OrbStitch, StitchesARingOfPhotographs)
{
    ScratchFolder folder;
    const PhotoRing ring = TheRing();
    const std::vector<std::string> photos = WriteRing(ring, folder, "photo", ".jpg");
    ASSERT_EQ(photos.size(), 6u);
    RunResult run = RunStitch(folder, With(photos, {"--hfov", "90", "--edit-list", "ring.edt"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EditListValues list = ReadWrittenEditList(folder.Path("ring.edt"));
    ASSERT_EQ(list.images.size(), 6u);
    EXPECT_EQ(list.bBlend, 1);
    EXPECT_LE(WorstSeamError(list, ring), 0.5);
    PanoramaError error = CompareWithTexture(folder.Path("panorama.jpg"), list, 8);
    std::printf("ring: %d x %d, mean %.2f, worst column %.2f, worst seam %.2f\n%s", error.nColumns,
                error.nRows, error.fMean, error.fWorstColumn, WorstSeamError(list, ring),
                run.err.c_str());
    EXPECT_GT(error.nCompared, 10000);
}

} // namespace
