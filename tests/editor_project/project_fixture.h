// What the editor's project tests share: a context with its start values,
// message boxes taken over, and slots filled with small image records.
#ifndef TESTS_EDITOR_PROJECT_PROJECT_FIXTURE_H
#define TESTS_EDITOR_PROJECT_PROJECT_FIXTURE_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/project/editor_context.h"
#include "editor/project/project_model.h"
#include "platform/memory.h"
#include "tests/support/box_capture.h"
#include "tests/support/memory_check.h"

struct ContextDeleter {
    void operator()(EditorContext *ctx) const { DestroyEditorContext(ctx); }
};
using ContextPtr = std::unique_ptr<EditorContext, ContextDeleter>;

inline ContextPtr NewContext()
{
    ContextPtr ctx(CreateEditorContext());
    EXPECT_NE(ctx, nullptr);
    return ctx;
}

// A record of a width x height picture: a transposed 4-byte raster whose
// bytes count up, so that copies can be told apart from clear planes.
inline SvrImageInfo *NewPictureRecord(int width, int height)
{
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    image->nWidth = height;
    image->nHeight = width;
    image->nBytesPerPixel = 4;
    image->nStride = height * 4;
    image->nSize = image->nStride * width;
    image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
    for (int i = 0; i < image->nSize; ++i)
        image->pBits[i] = static_cast<uint8_t>(i);
    return image;
}

// Fills slot index with a picture of the kind and its colour file name.
inline void PlaceImage(EditorContext *ctx, int index, int kind, const std::string &name,
                       int width = 40, int height = 30)
{
    ImageSlot &slot = ctx->aSlot[index];
    ReleaseSlot(&slot);
    slot.pImage = NewPictureRecord(width, height);
    slot.pProjected = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    slot.pColorFile = PlatStrdup(name.c_str());
    slot.nKind = kind;
}

// A project of images of the given kinds, named "image0.tif" and up.
inline void PlaceImages(EditorContext *ctx, const std::vector<int> &kinds)
{
    for (size_t i = 0; i < kinds.size(); ++i)
        PlaceImage(ctx, static_cast<int>(i), kinds[i], "image" + std::to_string(i) + ".tif");
    ctx->nSlots = static_cast<int32_t>(kinds.size());
}

// The kinds of slots 0 to nSlots - 1.
inline std::vector<int> Kinds(const EditorContext &ctx)
{
    std::vector<int> kinds;
    for (int i = 0; i < ctx.nSlots; ++i)
        kinds.push_back(ctx.aSlot[i].nKind);
    return kinds;
}

inline std::string ColorFile(const ImageSlot &slot)
{
    return slot.pColorFile != nullptr ? slot.pColorFile : "(none)";
}

#endif
