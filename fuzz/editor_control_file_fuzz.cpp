// Fuzzes the editor's control-file reader, text and XML form: the input is
// the text of a control file in a folder of tiny images that its lines may
// name. Whatever a read gives, the slot list stays whole, the hot-spot table
// composes into link texts, and a reset leaves nothing behind.
#include <cstdint>
#include <cstdlib>

#include "editor/project/control_loading.h"
#include "editor/project/hot_spots.h"
#include "fuzz/editor_harness.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    EnterImageFolder("/tmp/fuzz_editor_control_XXXXXX");
    return 0;
}

// The first byte chooses: bit 0 the XML form, bit 1 a second read into the
// same project, bit 2 the link texts composed after the read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxEditorInput)
        return 0;
    PlatHeadlessTakeOverBoxes(1);
    const uint8_t mode = data[0];
    const char *name = (mode & 1) != 0 ? "scene.xml" : "scene.pan";
    WriteFuzzFile(name, data + 1, size - 1);

    const long live = PlatMemLiveBlocks();
    EditorContext *ctx = CreateEditorContext();
    if (ctx == nullptr || SvrCreatePanorama(&ctx->hPanorama, 0) != SVR_OK)
        std::abort();
    char path[kControlPathSize];
    for (int read = 0; read < ((mode & 2) != 0 ? 2 : 1); ++read) {
        std::snprintf(path, sizeof path, "%s", name);
        const int32_t status = ReadProjectControlFile(ctx, ctx->hPanorama, path);
        CheckSlots(*ctx);
        if (status != SVR_OK && (ctx->nSlots != 0 || ctx->nHotSpotCount != 0))
            std::abort();
    }
    if ((mode & 4) != 0)
        ComposeLinkValues(ctx, ctx->hPanorama);
    RecomputePresence(ctx);
    DestroyEditorContext(ctx);
    if (PlatMemLiveBlocks() != live)
        std::abort();
    return 0;
}
