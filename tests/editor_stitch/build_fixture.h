// What the build's tests share: a context with its start values and a
// panorama, and sides of a photo ring put into its slots as an import does.
#ifndef TESTS_EDITOR_STITCH_BUILD_FIXTURE_H
#define TESTS_EDITOR_STITCH_BUILD_FIXTURE_H

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "editor/project/editor_context.h"
#include "editor/project/image_import.h"
#include "editor/project/project_model.h"
#include "editor/stitch/build_panorama.h"
#include "platform/memory.h"
#include "tests/support/photo_ring.h"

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

#endif
