// What the build's tests share: a context with its start values and a
// panorama, and sides of a photo ring put into its slots as an import does.
#ifndef TESTS_EDITOR_STITCH_BUILD_FIXTURE_H
#define TESTS_EDITOR_STITCH_BUILD_FIXTURE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "editor/project/editor_context.h"
#include "editor/project/image_import.h"
#include "editor/project/project_model.h"
#include "editor/stitch/build_panorama.h"
#include "platform/memory.h"
#include "shared/sample_scene/photo_ring.h"
#include "tests/support/image_fixtures.h"

struct BuildContextDeleter {
    void operator()(EditorContext *ctx) const { DestroyEditorContext(ctx); }
};
using BuildContextPtr = std::unique_ptr<EditorContext, BuildContextDeleter>;

// A context with its start values and an empty panorama.
inline BuildContextPtr NewBuildContext()
{
    BuildContextPtr ctx(CreateEditorContext());
    EXPECT_NE(ctx, nullptr);
    if (ctx != nullptr) {
        EXPECT_EQ(SvrCreatePanorama(&ctx->hPanorama, 0), 0);
    }
    return ctx;
}

inline SvrPanoramaInfo *Panorama(const EditorContext &ctx)
{
    return static_cast<SvrPanoramaInfo *>(ctx.hPanorama);
}

// The build of the whole project, without a progress sink.
inline int32_t Build(EditorContext *ctx)
{
    return BuildPanorama(ctx, ctx->hPanorama, ctx->aSlot, ctx->nSlots, nullptr);
}

// Adds picture as an image of kind with the side angle a either side of its
// centre (degrees), as an import does; depth and link maps of the picture's
// size are added when asked for. Returns the slot index.
inline int AddPicture(EditorContext *ctx, const RgbPicture &picture, int kind, float a,
                      bool depth = false, bool link = false)
{
    SvrImageInfo *image = NewPictureImage(picture);
    EXPECT_NE(image, nullptr);
    size_t entries = static_cast<size_t>(picture.width) * picture.height;
    if (depth) {
        image->pDepth = static_cast<uint8_t *>(PlatMalloc(entries));
        image->fDepthScale = 1;
        for (size_t i = 0; i < entries; ++i)
            image->pDepth[i] = static_cast<uint8_t>(1 + i % 200);
    }
    if (link) {
        image->nLinkWidth = picture.height;
        image->nLinkHeight = picture.width;
        image->pLink = static_cast<uint8_t *>(PlatMalloc(entries));
        for (size_t i = 0; i < entries; ++i)
            image->pLink[i] = static_cast<uint8_t>(i % 7 == 0 ? 5 : 0);
    }
    int index = ctx->nSlots;
    int next = index;
    EXPECT_EQ(AddImageToSlot(ctx, *image, "picture.tif", kind, a, a, 0, &next), 0);
    ctx->nSlots = next;
    SvrImageFree(image);
    PlatFree(image);
    RecomputePresence(ctx);
    return index;
}

// count sides of a ring of width x height photographs, each fov degrees.
inline void AddRingSides(EditorContext *ctx, int count, double fov, int width = 40,
                         int height = 30, bool layers = false)
{
    PhotoRing ring = EvenRing(count, width, height, fov);
    for (int i = 0; i < count; ++i)
        AddPicture(ctx, PhotographRing(ring, static_cast<size_t>(i)), kKindSide,
                   static_cast<float>(fov / 2), layers, layers);
}

// The ring's photographs written as TIFF files into folder and imported one
// by one as dropping them on the window does (each import widens the
// scene), with a camera whose film and focal length give the ring's field
// of view. The corrections are not set: see CorrectRing.
inline BuildContextPtr ImportPhotoRing(const PhotoRing &ring, const ScratchFolder &folder)
{
    BuildContextPtr ctx = NewBuildContext();
    ctx->camera.fFilmWidth = 36;
    ctx->camera.fFocalLength =
        static_cast<float>(18 / std::tan(ring.fieldOfView * 3.14159265358979323846 / 360));
    ctx->camera.fHorzFov = static_cast<float>(ring.fieldOfView);
    for (size_t i = 0; i < ring.photos.size(); ++i) {
        std::string path = folder.Path("photo" + std::to_string(i) + ".tif");
        EXPECT_TRUE(WriteRingTiff(path, PhotographRing(ring, i)));
        ImportImage(ctx.get(), path.c_str(), kKindSide, SVR_LAYER_COLOR, ctx->camera);
        RecomputePresence(ctx.get());
        AdvanceMaxAzimuth(ctx.get(), ctx->hPanorama, ctx->camera.fHorzFov);
    }
    return ctx;
}

// The known corrections of the ring: each side's gain undoes its exposure,
// the tilt and the roll are those the photographs were taken with.
inline void CorrectRing(EditorContext *ctx, const PhotoRing &ring)
{
    for (size_t i = 0; i < ring.photos.size(); ++i) {
        ImageSlot &slot = ctx->aSlot[i];
        slot.fGain = static_cast<float>(ring.photos[i].fExposure);
        slot.nElevShift = ring.photos[i].nElevShift;
        slot.fSkew = static_cast<float>(ring.photos[i].fSkew);
    }
}

// How far a built panorama's colour layer lies from the scene.
struct SceneError {
    long nCompared = 0;   // pixels compared
    int nWorst = 0;       // largest difference of one channel
    double fMean = 0;     // mean difference per channel
};

// Compares the panorama's colour layer of a ring of equal sides (each
// sideWidth degrees, the first side's axis at azimuth 0) with the
// cylinder's texture: every column more than seamMargin degrees from a
// seam (0 compares the seams too) and every row within maxElevation
// degrees of the horizon.
inline SceneError CompareWithScene(const SvrPanoramaInfo &pano, double sideWidth,
                                   double seamMargin, double maxElevation)
{
    constexpr double kPi = 3.14159265358979323846;
    const SvrImageInfo &color = *pano.pColor;
    const int columns = color.nHeight, rows = color.nWidth;
    const double perRadian = columns / (2 * kPi);
    const double horizon = perRadian * std::tan(pano.fUpperFov * kPi / 180);
    const double vLimit = std::tan(maxElevation * kPi / 180);
    SceneError error;
    long total = 0;
    for (int c = 0; c < columns; ++c) {
        double z = c * 360.0 / columns;   // from the first side's left edge
        double fromSeam = std::fmod(z, sideWidth);
        if (fromSeam < seamMargin || fromSeam > sideWidth - seamMargin)
            continue;
        for (int r = 0; r < rows; ++r) {
            double v = (r - horizon) / perRadian;
            if (std::fabs(v) > vLimit)
                continue;
            uint8_t want[3];
            CylinderTexture(z - sideWidth / 2, v, want);
            const uint8_t *got = color.pBits + (static_cast<size_t>(c) * rows + r) * 4;
            for (int ch = 0; ch < 3; ++ch) {
                int d = std::abs(int(got[2 - ch]) - int(want[ch]));
                error.nWorst = std::max(error.nWorst, d);
                total += d;
            }
            ++error.nCompared;
        }
    }
    if (error.nCompared > 0)
        error.fMean = static_cast<double>(total) / (3.0 * error.nCompared);
    return error;
}

#endif
