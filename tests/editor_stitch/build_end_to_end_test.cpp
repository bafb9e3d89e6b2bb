// End to end with ground truth: a ring of photographs of the textured
// cylinder, taken at known azimuths with a known focal length, with
// exposure differences, one camera tilted up and one rolled, is written as
// TIFF files, imported as an author would, corrected by the known values and
// built. Away from the seams the panorama's colour layer must show the
// cylinder's texture again.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "editor/stitch/build_panorama.h"
#include "tests/editor_stitch/build_fixture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/photo_ring.h"

namespace {

constexpr int kPhotos = 12;
constexpr double kFov = 40;         // every photograph's horizontal field of view
constexpr double kSideWidth = 30;   // what each covers once the ring closes

PhotoRing TheRing()
{
    PhotoRing ring = EvenRing(kPhotos, 240, 180, kFov);
    const double exposures[kPhotos] = {1, 0.9, 1.1, 0.95, 1.05, 1, 0.85, 1.12, 1, 0.92, 1.08, 1};
    for (int i = 0; i < kPhotos; ++i)
        ring.photos[static_cast<size_t>(i)].fExposure = exposures[i];
    ring.photos[4].nElevShift = 23;   // tilted up by atan2(23, focal length), about 4 degrees
    ring.photos[7].fSkew = 24;        // rolled: 24 pixels across its width
    return ring;
}

TEST(BuildEndToEnd, RingOfPhotographsGivesTheSceneBack)
{
    PhotoRing ring = TheRing();
    ScratchFolder folder;
    BuildContextPtr ctx = ImportPhotoRing(ring, folder);
    ASSERT_EQ(ctx->nSlots, kPhotos);
    EXPECT_FLOAT_EQ(ctx->fMaxAzimuth, 0) << "twelve photographs close the scene";
    EXPECT_EQ(ctx->bWrapEnds, 1);
    EXPECT_NEAR(ctx->aSlot[0].fDist, ring.FocalPixels(), 1e-3);
    CorrectRing(ctx.get(), ring);

    ASSERT_EQ(Build(ctx.get()), 0);
    // The fresh 480 degrees of photographs are clipped to 30 degrees each.
    for (int i = 0; i < kPhotos; ++i) {
        EXPECT_FLOAT_EQ(ctx->aSlot[i].fLeftAngle, kSideWidth / 2);
        EXPECT_FLOAT_EQ(ctx->aSlot[i].fRightAngle, kSideWidth / 2);
    }
    ASSERT_NE(Panorama(*ctx)->pColor->pBits, nullptr);

    // Compared: rows within 8 degrees of the horizon (every photograph, the
    // tilted one too, covers them) and columns more than a degree from a
    // seam. Bound: nearest-neighbour sampling with truncations moves a
    // sample by up to about a pixel, where the texture changes by at most
    // about 2.5 levels a pixel, and the exposure correction's truncation
    // adds up to 2 levels; measured: worst 4, mean 0.65.
    SceneError error = CompareWithScene(*Panorama(*ctx), kSideWidth, 1, 8);
    ASSERT_GT(error.nCompared, 100000);
    EXPECT_LE(error.nWorst, 6);
    EXPECT_LE(error.fMean, 1.0);
    std::printf("end to end: %ld pixels compared, worst %d, mean %.3f\n", error.nCompared,
                error.nWorst, error.fMean);
}

// Each correction left out makes the ring visibly wrong where it matters:
// the comparison tells a wrong build from a right one.
struct LeftOut {
    const char *name;
    void (*undo)(EditorContext *ctx);
};

class BuildEndToEndWithout : public testing::TestWithParam<LeftOut> {};

TEST_P(BuildEndToEndWithout, IsFarFromTheScene)
{
    PhotoRing ring = TheRing();
    ScratchFolder folder;
    BuildContextPtr ctx = ImportPhotoRing(ring, folder);
    CorrectRing(ctx.get(), ring);
    GetParam().undo(ctx.get());
    ASSERT_EQ(Build(ctx.get()), 0);
    SceneError error = CompareWithScene(*Panorama(*ctx), kSideWidth, 1, 8);
    EXPECT_GT(error.nWorst, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Corrections, BuildEndToEndWithout,
    testing::Values(LeftOut{"Tilt", [](EditorContext *ctx) { ctx->aSlot[4].nElevShift = 0; }},
                    LeftOut{"Roll", [](EditorContext *ctx) { ctx->aSlot[7].fSkew = 0; }},
                    LeftOut{"Exposure", [](EditorContext *ctx) { ctx->aSlot[2].fGain = 1; }}),
    [](const testing::TestParamInfo<LeftOut> &param) { return std::string(param.param.name); });

} // namespace
