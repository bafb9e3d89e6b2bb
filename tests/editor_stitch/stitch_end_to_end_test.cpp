// End to end with ground truth: a ring of photographs of the textured
// cylinder, taken at known azimuths with a known focal length, with
// exposure differences, one camera tilted up and one rolled, is written as
// TIFF files and imported as an author would. Corrected by the known values
// and built, the panorama's colour layer must show the cylinder's texture
// again away from the seams; with the exposures balanced by the engine
// instead, blended and saved through the Save command, the saved files read
// back must show it seams included.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "editor/project/project_host.h"
#include "editor/stitch/build_panorama.h"
#include "editor/stitch/engine_steps.h"
#include "editor/stitch/output_save.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "shared/sample_scene/photo_ring.h"
#include "tests/editor_stitch/build_fixture.h"
#include "tests/support/image_fixtures.h"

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

// A saved panorama read back by the kernel, which stores it transposed as
// the panorama's colour layer is, and set in place of that layer.
struct SavedPanorama {
    SvrPanoramaInfo pano{};
    SvrImageInfo *pImage = nullptr;

    SavedPanorama(const SvrPanoramaInfo &built, const std::string &path)
        : pano(built), pImage(static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo))))
    {
        EXPECT_EQ(_SvrImageRead(path.c_str(), 0, pImage, SVR_LAYER_COLOR, 24, 80), 0) << path;
        EXPECT_EQ(pImage->nWidth, built.pColor->nWidth);
        EXPECT_EQ(pImage->nHeight, built.pColor->nHeight);
        pano.pColor = pImage;
    }
    ~SavedPanorama()
    {
        SvrImageFree(pImage);
        PlatFree(pImage);
    }
    SavedPanorama(const SavedPanorama &) = delete;
    SavedPanorama &operator=(const SavedPanorama &) = delete;
};

// The Save command with the dialog answered by path: the host's rebuild
// builds and blends before the file is written.
int32_t SaveAs(EditorContext *ctx, const std::string &path)
{
    RebuildSteps steps = EngineRebuildSteps(nullptr);
    const ProjectHost host = {nullptr, RebuildPanorama, &steps};
    PlatHeadlessTakeOverFileDialogs(1);
    PlatHeadlessQueueFileAnswer(path.c_str());
    int32_t status = RunSaveCommand(ctx, &host, nullptr);
    PlatHeadlessTakeOverFileDialogs(0);
    return status;
}

TEST(StitchEndToEnd, BalancedBlendedSavedRingShowsTheScene)
{
    PhotoRing ring = TheRing();
    ScratchFolder folder;
    BuildContextPtr ctx = ImportPhotoRing(ring, folder);
    CorrectRing(ctx.get(), ring);
    for (int i = 0; i < kPhotos; ++i)
        ctx->aSlot[i].fGain = 1; // the balance's to find

    ASSERT_EQ(Build(ctx.get()), 0);
    EXPECT_GT(CompareWithScene(*Panorama(*ctx), kSideWidth, 1, 8).nWorst, 10)
        << "unbalanced, the exposures show";
    ASSERT_EQ(BalanceProject(ctx.get(), ctx->nSlots, nullptr), 0);
    // Each gain undoes its photograph's exposure, relative to the first
    // photograph's (1); the gammas, folded from gains of 1, stay 1.
    for (int i = 0; i < kPhotos; ++i) {
        const ImageSlot &slot = ctx->aSlot[i];
        EXPECT_NEAR(slot.fGain, ring.photos[static_cast<size_t>(i)].fExposure, 0.03)
            << "side " << i;
        EXPECT_FLOAT_EQ(slot.fGamma, 1) << "side " << i;
    }

    // Compared: rows within 8 degrees of the horizon, every column, the seams
    // included. Bounds: the build's (nearest-neighbour sampling, about 2.5
    // levels a pixel of texture, 2 levels of exposure truncation), the
    // balance's gains within 3 percent (up to 4 levels at 130), and for JPEG
    // its quality-80 error on this texture; measured: TIFF worst 7, mean
    // 1.23; JPEG worst 8, mean 1.38.
    struct Saved {
        const char *name;
        int worst;
        double mean;
    };
    ctx->bBlend = 1;
    for (const Saved &s : {Saved{"pano.tif", 10, 1.6}, Saved{"pano.jpg", 14, 1.8}}) {
        const char *name = s.name;
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        ASSERT_EQ(SaveAs(ctx.get(), path), 0);
        SavedPanorama saved(*Panorama(*ctx), path);
        SceneError error = CompareWithScene(saved.pano, kSideWidth, 0, 8);
        ASSERT_GT(error.nCompared, 100000);
        EXPECT_LE(error.nWorst, s.worst);
        EXPECT_LE(error.fMean, s.mean);
        std::printf("%s: %ld pixels compared, seams included, worst %d, mean %.3f\n", name,
                    error.nCompared, error.nWorst, error.fMean);
    }
}

} // namespace
