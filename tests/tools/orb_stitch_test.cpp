// orb-stitch end to end: rings of photographs the tests make, stitched by
// the program as a user runs it, the panorama read back and compared with
// the texture the ring photographed.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/editor_stitch/autostitch_ring.h"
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

// What the panorama of TheRing must show: seams within half a degree of
// the true ones and the texture, blended seams included, within the
// nearest-neighbour sampling of a fine texture (measured: mean 13 to 15;
// a degree of azimuth or elevation off gives 40).
constexpr double kMostSeamError = 0.5;
constexpr double kMostMeanError = 18;

struct Stitched {
    ToolRun run;
    EditListValues list;
    PanoramaError error;
};

Stitched StitchIn(const ScratchFolder &folder, const std::vector<std::string> &args,
                  const std::string &panorama, const std::string &editList)
{
    Stitched s;
    s.run = RunStitch(folder, With(args, {"-o", panorama, "--edit-list", editList}));
    s.list = ReadWrittenEditList(folder.Path(editList));
    s.error = CompareWithTexture(folder.Path(panorama), s.list, 8);
    return s;
}

struct RingCase {
    const char *name;
    const char *ext;                 // the photographs' files
    std::vector<std::string> args;
    const char *output;
};

class StitchesTheRing : public testing::TestWithParam<RingCase> {};

TEST_P(StitchesTheRing, SeamsWhereTheRingSaysAndTheSceneBetween)
{
    ScratchFolder folder;
    const PhotoRing ring = TheRing();
    const std::vector<std::string> photos = WriteRing(ring, folder, "photo", GetParam().ext);
    ASSERT_EQ(photos.size(), 6u);
    Stitched s = StitchIn(folder, With(photos, GetParam().args), GetParam().output, "ring.edt");
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    ASSERT_EQ(s.list.images.size(), 6u);
    EXPECT_EQ(s.list.bBlend, 1);
    EXPECT_FLOAT_EQ(s.list.fMaxAzimuth, 0) << "six photographs close the scene";
    EXPECT_LE(WorstSeamError(s.list, ring), kMostSeamError);
    // 360 degrees at about the photographs' own scale (160 pixels a radian
    // at their centres, a little more towards the seams).
    EXPECT_NEAR(s.error.nColumns, 2 * 3.14159 * 187, 40);
    EXPECT_GT(s.error.nCompared, 50000);
    EXPECT_LE(s.error.fMean, kMostMeanError);
    std::printf("%s: %d x %d, mean %.2f, worst column %.2f, worst seam %.2f\n", GetParam().name,
                s.error.nColumns, s.error.nRows, s.error.fMean, s.error.fWorstColumn,
                WorstSeamError(s.list, ring));
}

INSTANTIATE_TEST_SUITE_P(
    Rings, StitchesTheRing,
    testing::Values(RingCase{"Jpeg", ".jpg", {"--hfov", "90"}, "pano.jpg"},
                    RingCase{"TiffToTiff", ".tif", {"--focal-length", "18"}, "pano.tif"},
                    RingCase{"NarrowSmall", ".jpg",
                             {"--hfov", "90", "--search", "narrow", "--pattern", "small"},
                             "pano.jpg"}),
    [](const testing::TestParamInfo<RingCase> &param) { return std::string(param.param.name); });

// The comparison tells a wrong stitch from a right one: without the
// alignment the even guess of the seams stays.
TEST(OrbStitch, WithoutAlignmentTheSeamsStayWrong)
{
    ScratchFolder folder;
    const PhotoRing ring = TheRing();
    const std::vector<std::string> photos = WriteRing(ring, folder, "photo", ".tif");
    Stitched s = StitchIn(folder, With(photos, {"--hfov", "90", "--search", "off"}), "pano.tif",
                          "ring.edt");
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    EXPECT_GT(WorstSeamError(s.list, ring), 3);
    EXPECT_GT(s.error.fMean, 25);
}

// An edit list written with the panorama brings the project back: alone
// (its photographs found beside it) or given with the photographs.
TEST(OrbStitch, EditListRoundTrip)
{
    ScratchFolder folder;
    const PhotoRing ring = TheRing();
    const std::vector<std::string> photos = WriteRing(ring, folder, "photo", ".jpg");
    Stitched first = StitchIn(folder, With(photos, {"--hfov", "90"}), "a.jpg", "a.edt");
    ASSERT_EQ(first.run.status, 0) << first.run.err;
    const std::vector<std::string> keep = {"--search", "off", "--no-balance"};
    for (const std::vector<std::string> &inputs :
         {std::vector<std::string>{"a.edt"}, With(photos, {"a.edt"})}) {
        Stitched again = StitchIn(folder, With(inputs, keep), "b.jpg", "b.edt");
        ASSERT_EQ(again.run.status, 0) << again.run.err;
        ASSERT_EQ(again.list.images.size(), first.list.images.size());
        for (size_t i = 0; i < first.list.images.size(); ++i) {
            const EditListSide &was = first.list.images[i];
            const EditListSide &is = again.list.images[i];
            EXPECT_EQ(is.name, was.name);
            EXPECT_NEAR(is.fLeftAngle, was.fLeftAngle, 0.02) << i;
            EXPECT_NEAR(is.fRightAngle, was.fRightAngle, 0.02) << i;
            EXPECT_NEAR(is.fDist, was.fDist, 0.02) << i;
            EXPECT_NEAR(is.fGain, was.fGain, 1e-4) << i;
        }
        EXPECT_NEAR(again.error.nColumns, first.error.nColumns, 1);
        EXPECT_NEAR(again.error.nRows, first.error.nRows, 1);
        EXPECT_LE(again.error.fMean, kMostMeanError);
    }
}

// Without camera options the first photograph's EXIF data gives the focal
// length, else the editor's default camera is taken; either is said.
struct ExifCase {
    const char *name;
    double focal;        // EXIF focal length, mm (0: no EXIF block)
    int focal35;         // its 35 mm equivalent (0: absent)
    std::vector<std::string> args;
    const char *said;
    bool stitches;       // the camera found is the ring's (90 degrees)
};

class CameraFromExif : public testing::TestWithParam<ExifCase> {};

TEST_P(CameraFromExif, IsSaidAndUsed)
{
    const ExifCase &c = GetParam();
    ScratchFolder folder;
    const PhotoRing ring = TheRing();
    std::vector<std::string> photos;
    for (size_t i = 0; i < ring.photos.size(); ++i) {
        Bytes jpeg = JpegOfPicture(PhotographDetail(ring, i));
        if (c.focal > 0)
            jpeg = WithExifFocal(jpeg, c.focal, c.focal35);
        photos.push_back("photo" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(WriteBytes(folder.Path(photos.back()), jpeg));
    }
    Stitched s = StitchIn(folder, With(photos, c.args), "pano.jpg", "ring.edt");
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    EXPECT_NE(s.run.err.find(c.said), std::string::npos) << s.run.err;
    if (c.stitches) {
        EXPECT_LE(WorstSeamError(s.list, ring), kMostSeamError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraFromExif,
    testing::Values(
        ExifCase{"Equivalent", 4.1, 18, {}, "focal length 18 mm on 36 x 24 mm film, 90.0 degrees "
                                            "across (35 mm equivalent in the EXIF data of", true},
        ExifCase{"FocalOnFilmGiven", 3, 0, {"--film", "6x4"},
                 "focal length 3 mm on 6 x 4 mm film, 90.0 degrees across (focal length in the "
                 "EXIF data of",
                 true},
        ExifCase{"FocalWithoutFilm", 4.1, 0, {}, "the editor's default camera", false},
        ExifCase{"NoExif", 0, 0, {}, "focal length 45 mm on 36 x 24 mm film, 43.6 degrees across "
                                     "(no focal length in the first photograph's EXIF data",
                 false},
        ExifCase{"OptionsWin", 4.1, 18, {"--hfov", "90", "--portrait"},
                 "on 36 x 24 mm film held upright, 90.0 degrees across (from the field of view",
                 false}),
    [](const testing::TestParamInfo<ExifCase> &param) { return std::string(param.param.name); });

// Four photographs of the six-photograph ring, 60 degrees apart, do not
// close: --open keeps the scene to what they cover, and the three seams
// between them are found.
TEST(OrbStitch, OpenSceneSpansItsPhotographs)
{
    ScratchFolder folder;
    PhotoRing ring = TheRing();
    ring.photos.resize(4);
    const std::vector<std::string> photos = WriteRing(ring, folder, "photo", ".jpg");
    Stitched s = StitchIn(folder, With(photos, {"--hfov", "90", "--open"}), "pano.jpg", "open.edt");
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    ASSERT_EQ(s.list.images.size(), 4u);
    double total = 0;
    for (const EditListSide &side : s.list.images)
        total += side.fLeftAngle + side.fRightAngle;
    EXPECT_NEAR(s.list.fMaxAzimuth, total, 0.1) << "the sides fill the scene unstretched";
    EXPECT_GT(total, 3 * 60);
    EXPECT_LT(total, 4 * 90);
    for (size_t i = 1; i < 4; ++i) {
        const double seam = s.list.images[i].fLeftAngle + s.list.images[i - 1].fRightAngle;
        EXPECT_NEAR(seam, ring.photos[i].fAzimuth - ring.photos[i - 1].fAzimuth, kMostSeamError)
            << i;
    }
}

} // namespace
