/*
 * Supplies the engine's own preparation and rebuild as hooks and leaves the other callbacks null;
 * a rebuild runs only when bNeedsBuild is set, and the flag is cleared before it starts.
 */
#include "editor/stitch/autostitch_hooks.h"

#include "editor/stitch/build_panorama.h"
#include "editor/stitch/prepare_side.h"

namespace {

int32_t Prepare(EditorContext *ctx, ImageSlot *slot, int32_t holdsMutex)
{
    return PrepareForAlignment(ctx, slot, holdsMutex != 0);
}

void Apply(EditorContext *ctx, void *)
{
    if (ctx->bNeedsBuild == 0)
        return;
    ctx->bNeedsBuild = 0;
    RebuildPanorama(ctx, nullptr);
}

}  // namespace

AutoStitchHooks EngineAutoStitchHooks(const ProgressSink *sink, int32_t threads)
{
    return AutoStitchHooks{Prepare, Apply, nullptr, nullptr, nullptr, nullptr, sink, threads};
}
