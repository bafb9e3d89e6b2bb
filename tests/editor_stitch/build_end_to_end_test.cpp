// End to end with ground truth: a ring of photographs of the textured
// cylinder, taken at known azimuths with a known focal length, with
// exposure differences, one camera tilted up and one rolled, is written as
// TIFF files, imported as an author would, corrected by the known values and
// built. Away from the seams the panorama's colour layer must show the
// cylinder's texture again.
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "editor/project/image_import.h"
#include "editor/stitch/build_panorama.h"
#include "tests/editor_stitch/build_fixture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/photo_ring.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPhotos = 12;
constexpr double kFov = 40;         // every photograph's horizontal field of view
constexpr int kTilted = 4;          // photograph tilted up
constexpr int kTiltPixels = 23;     // ... by atan2(23, focal length), about 4 degrees
constexpr int kRolled = 7;          // photograph rolled
constexpr double kRoll = 6;         // ... by 6 pixels across its width

PhotoRing TheRing()
{
    PhotoRing ring = EvenRing(kPhotos, 240, 180, kFov);
    const double exposures[kPhotos] = {1, 0.9, 1.1, 0.95, 1.05, 1, 0.85, 1.12, 1, 0.92, 1.08, 1};
    for (int i = 0; i < kPhotos; ++i)
        ring.photos[static_cast<size_t>(i)].fExposure = exposures[i];
    ring.photos[kTilted].nElevShift = kTiltPixels;
    ring.photos[kRolled].fSkew = kRoll;
    return ring;
}

// The import of every photograph, as dropping the files on the window does
// it, with the scene widened after each.
BuildContextPtr ImportRing(const PhotoRing &ring, const ScratchFolder &folder)
{
    BuildContextPtr ctx = NewBuildContext();
    // A camera whose film width and focal length give the ring's field of view.
    ctx->camera.fFilmWidth = 36;
    ctx->camera.fFocalLength = static_cast<float>(18 / std::tan(kFov * kPi / 360));
    ctx->camera.fHorzFov = static_cast<float>(kFov);
    for (size_t i = 0; i < ring.photos.size(); ++i) {
        std::string path = folder.Path("photo" + std::to_string(i) + ".tif");
        EXPECT_TRUE(WriteRingTiff(path, PhotographRing(ring, i)));
        ImportImage(ctx.get(), path.c_str(), kKindSide, SVR_LAYER_COLOR, ctx->camera);
        RecomputePresence(ctx.get());
        AdvanceMaxAzimuth(ctx.get(), ctx->hPanorama, ctx->camera.fHorzFov);
    }
    return ctx;
}

TEST(BuildEndToEnd, RingOfPhotographsGivesTheSceneBack)
{
    PhotoRing ring = TheRing();
    ScratchFolder folder;
    BuildContextPtr ctx = ImportRing(ring, folder);
    ASSERT_EQ(ctx->nSlots, kPhotos);
    EXPECT_FLOAT_EQ(ctx->fMaxAzimuth, 0) << "twelve photographs close the scene";
    EXPECT_EQ(ctx->bWrapEnds, 1);
    EXPECT_NEAR(ctx->aSlot[0].fDist, ring.FocalPixels(), 1e-3);
    // The corrections the author (or AutoStitch and the balance) would set.
    for (int i = 0; i < kPhotos; ++i)
        ctx->aSlot[i].fGain = static_cast<float>(ring.photos[static_cast<size_t>(i)].fExposure);
    ctx->aSlot[kTilted].nElevShift = kTiltPixels;
    ctx->aSlot[kRolled].fSkew = static_cast<float>(kRoll);

    ASSERT_EQ(Build(ctx.get()), 0);
    // The fresh 480 degrees of photographs are clipped to 30 degrees each.
    for (int i = 0; i < kPhotos; ++i) {
        EXPECT_FLOAT_EQ(ctx->aSlot[i].fLeftAngle, 15);
        EXPECT_FLOAT_EQ(ctx->aSlot[i].fRightAngle, 15);
    }
    const SvrImageInfo &color = *Panorama(*ctx)->pColor;
    ASSERT_NE(color.pBits, nullptr);
    const int columns = color.nHeight, rows = color.nWidth;
    // Columns per radian, and the horizon's row, as the projection laid them.
    const double perRadian = columns / (2 * kPi);
    const double horizon = perRadian * std::tan(Panorama(*ctx)->fUpperFov * kPi / 180);

    // Compared: rows within 8 degrees of the horizon (every photograph, the
    // tilted one too, covers them) and columns more than a degree from a
    // seam. Bound: nearest-neighbour sampling with truncations moves a
    // sample by up to about a pixel, where the texture changes by at most
    // about 2.5 levels a pixel, and the exposure correction's truncation
    // adds up to 2 levels; measured: worst 4, mean 0.65.
    const int maxBound = 6;
    const double meanBound = 1.0;
    long compared = 0, total = 0;
    int worst = 0;
    for (int c = 0; c < columns; ++c) {
        double z = c * 360.0 / columns;          // from the first side's left edge
        double fromSeam = std::fmod(z, 30.0);
        if (fromSeam < 1 || fromSeam > 29)
            continue;
        for (int r = 0; r < rows; ++r) {
            double v = (r - horizon) / perRadian;
            if (std::fabs(v) > std::tan(8 * kPi / 180))
                continue;
            uint8_t want[3];
            CylinderTexture(z - 15, v, want);
            const uint8_t *got = color.pBits + (static_cast<size_t>(c) * rows + r) * 4;
            for (int ch = 0; ch < 3; ++ch) {
                int d = std::abs(int(got[2 - ch]) - int(want[ch]));
                worst = std::max(worst, d);
                total += d;
            }
            ++compared;
        }
    }
    ASSERT_GT(compared, columns * 20);
    double mean = static_cast<double>(total) / (3.0 * compared);
    EXPECT_LE(worst, maxBound);
    EXPECT_LE(mean, meanBound);
    RecordProperty("worst", worst);
    RecordProperty("mean_x1000", static_cast<int>(mean * 1000));
    std::printf("end to end: %ld pixels compared, worst %d, mean %.3f\n", compared, worst, mean);
}

} // namespace
