// The two edit-list actions of the dispatcher: their file dialogs, the
// folder the chosen file makes current, and the rebuilds around them.

#include <string>

#include "editor/project/edit_list.h"
#include "editor/project/editor_paths.h"
#include "platform/file_dialog.h"

namespace {

constexpr const char *kFilterName = "Lumenarc - Panorama Edit Data";
constexpr const char *kPattern = "*.edt";

// Asks for an edit list; on OK makes its folder the current one and gives
// its name there. False when cancelled.
bool ChooseEditList(const ProjectHost *host, bool save, std::string *name)
{
    PlatFileDialog dialog = {};
    dialog.hOwner = host != nullptr ? host->hOwner : nullptr;
    dialog.pszTitle = save ? "Save Lumenarc - Panorama Edit Data"
                           : "Open Lumenarc - Panorama Edit Data File";
    dialog.pszFilterName = kFilterName;
    dialog.pszFilterPattern = kPattern;
    dialog.pszDefaultExt = save ? "edt" : nullptr;
    dialog.nFlags = save ? PLAT_FILE_OVERWRITE_PROMPT : PLAT_FILE_MUST_EXIST;
    char path[512] = "*.edt";
    if (PlatFileDialogShow(save ? 1 : 0, &dialog, path, sizeof path) == 0)
        return false;
    *name = EnterFolderOf(path);
    // A folder that cannot be entered leaves the path as it was chosen.
    if (name->empty())
        *name = path;
    return true;
}

} // namespace

int32_t SaveEditList(EditorContext *ctx, const ProjectHost *host)
{
    if (ctx->nSlots < 1)
        return SVR_OK;
    if (ctx->bNeedsBuild != 0) {
        RunRebuild(ctx, host);
        ctx->bNeedsBuild = 0;
    }
    std::string name;
    if (!ChooseEditList(host, true, &name))
        return SVR_OK;
    return WriteEditList(*ctx, name.c_str());
}

int32_t LoadEditList(EditorContext *ctx, const ProjectHost *host)
{
    if (ctx->nSlots < 1)
        return SVR_OK;
    std::string name;
    if (!ChooseEditList(host, false, &name))
        return SVR_OK;
    int32_t status = ReadEditList(ctx, name.c_str());
    if (status == SVR_OK)
        RunRebuild(ctx, host);
    return status;
}
