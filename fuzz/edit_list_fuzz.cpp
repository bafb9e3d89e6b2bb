// Fuzzes the edit-list reader: the input is an edit list read into a
// project of a side, a sprite, a top and two more sides, whose names the
// records may match. Whatever it holds, the slot list stays whole, every
// copy between slots has its own names and images, a project that reads
// back is written again, and a reset leaves nothing behind.
#include <cstdint>
#include <cstdlib>

#include "editor/project/edit_list.h"
#include "editor/project/image_import.h"
#include "fuzz/editor_harness.h"

namespace {

// Fills the project with images read from the folder.
void FillProject(EditorContext *ctx)
{
    const struct {
        const char *file;
        int kind;
        int layer;
    } images[] = {
        {"a.tif", kKindSide, SVR_LAYER_COLOR}, {"p.tif", kKindSprite, SVR_LAYER_COLOR},
        {"top.tif", kKindTop, SVR_LAYER_COLOR}, {"b.tif", kKindSide, SVR_LAYER_COLOR},
        {"c.tif", kKindSide, SVR_LAYER_COLOR},  {"l.tif", kKindSide, SVR_LAYER_LINK},
    };
    for (const auto &image : images)
        ImportImage(ctx, image.file, image.kind, image.layer, ctx->camera);
    if (ctx->nSlots != 5)
        std::abort();
}

// No two slots share a name or an image record.
void CheckOwnership(const EditorContext &ctx)
{
    for (int i = 0; i < ctx.nSlots; ++i)
        for (int j = i + 1; j < ctx.nSlots; ++j) {
            const ImageSlot &a = ctx.aSlot[i];
            const ImageSlot &b = ctx.aSlot[j];
            if (a.pImage == b.pImage || a.pProjected == b.pProjected ||
                (a.pColorFile != nullptr && a.pColorFile == b.pColorFile) ||
                (a.pImage->pBits != nullptr && a.pImage->pBits == b.pImage->pBits))
                std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    EnterImageFolder("/tmp/fuzz_edit_list_XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxEditorInput)
        return 0;
    PlatHeadlessTakeOverBoxes(1);
    WriteFuzzFile("input.edt", data, size);

    const long live = PlatMemLiveBlocks();
    EditorContext *ctx = CreateEditorContext();
    if (ctx == nullptr)
        std::abort();
    FillProject(ctx);
    if (ReadEditList(ctx, "input.edt") != SVR_OK)
        std::abort();
    CheckSlots(*ctx);
    CheckOwnership(*ctx);
    // What was read is written again, unless a name or value cannot be
    // held, and reads back.
    if (WriteEditList(*ctx, "again.edt") == SVR_OK && ReadEditList(ctx, "again.edt") != SVR_OK)
        std::abort();
    CheckSlots(*ctx);
    DestroyEditorContext(ctx);
    if (PlatMemLiveBlocks() != live)
        std::abort();
    return 0;
}
