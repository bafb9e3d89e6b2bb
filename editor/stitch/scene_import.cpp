/*
 * Imports one image file into the project and tells a new slot by comparing slot counts around the
 * import.
 */
#include "editor/stitch/scene_import.h"

#include <string>

#include "editor/project/editor_paths.h"
#include "editor/project/image_import.h"
#include "editor/project/project_model.h"
#include "editor/stitch/build_panorama.h"

bool ImportIntoScene(EditorContext *ctx, const char *path, int kind)
{
    const std::string name = EnterFolderOf(path);
    const int before = ctx->nSlots;
    // An empty name from EnterFolderOf falls back to the path as given.
    ImportImage(ctx, name.empty() ? path : name.c_str(), kind, SVR_LAYER_COLOR, ctx->camera);
    RecomputePresence(ctx);
    const bool added = ctx->nSlots > before;
    if (added && kind == kKindSide)
        AdvanceMaxAzimuth(ctx, ctx->hPanorama, ctx->camera.fHorzFov);
    // Set even when no slot was added.
    ctx->bNeedsBuild = 1;
    return added;
}
