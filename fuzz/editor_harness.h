// What the editor's fuzz targets share: a folder of tiny images that the
// inputs may name, a project to read into, and the checks every read must
// pass whatever its input: the slot list whole, nothing left behind once the
// project is reset.
#ifndef FUZZ_EDITOR_HARNESS_H
#define FUZZ_EDITOR_HARNESS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/project/editor_context.h"
#include "editor/project/project_model.h"
#include "fuzz/fuzz_images.h"
#include "platform/headless.h"
#include "platform/memory.h"

inline constexpr size_t kMaxEditorInput = 1 << 14;

// A fresh folder holding a.tif, b.tif, c.tif, p.tif (palette), top.tif and
// l.tif, made the current folder.
inline void EnterImageFolder(const char *pattern)
{
    static const FuzzImage kImages[] = {{"a.tif", 12, 8, 3},  {"b.tif", 8, 12, 3},
                                        {"c.tif", 10, 10, 3}, {"p.tif", 10, 10, 1},
                                        {"top.tif", 6, 6, 3}, {"l.tif", 5, 7, 1}};
    EnterFuzzImageFolder(pattern, kImages);
}

inline void WriteFuzzFile(const char *name, const uint8_t *data, size_t size)
{
    std::FILE *file = std::fopen(name, "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// The slot list after any read: nSlots within 0 to 32, an image in every
// slot of the list, none past it, and every layer within its record.
inline void CheckSlots(const EditorContext &ctx)
{
    if (ctx.nSlots < 0 || ctx.nSlots > kMaxSlots)
        std::abort();
    for (int i = 0; i < kMaxSlots; ++i) {
        const ImageSlot &slot = ctx.aSlot[i];
        if ((slot.pImage != nullptr) != (i < ctx.nSlots))
            std::abort();
        if (slot.pImage == nullptr)
            continue;
        const SvrImageInfo &image = *slot.pImage;
        if (image.pDepth != nullptr && (image.nWidth <= 0 || image.nHeight <= 0))
            std::abort();
        if (image.pBits != nullptr &&
            (image.nSize <= 0 || int64_t{image.nStride} * image.nHeight > image.nSize))
            std::abort();
        if (image.pLink != nullptr && (image.nLinkWidth <= 0 || image.nLinkHeight <= 0))
            std::abort();
        if (slot.nKind < kKindSide || slot.nKind > kKindAnnular)
            std::abort();
    }
}

#endif
