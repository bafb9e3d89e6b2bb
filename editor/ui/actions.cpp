// PerformAction: every command of the program runs through one of its
// codes.

#include "editor/project/blend_setting.h"
#include "editor/project/edit_list.h"
#include "editor/project/project_model.h"
#include "editor/project/undo_history.h"
#include "editor/stitch/output_save.h"
#include "editor/ui/desk.h"
#include "editor/ui/preview.h"
#include "editor/ui/thumbnails.h"
#include "platform/memory.h"

namespace {

// Buttons are refreshed before the preview is drawn, so both follow flags the caller has just
// changed.
void ReRender(DeskContext *desk)
{
    RefreshButtons(desk);
    RenderPreview(desk, desk->nRenderFlags);
}

// Opens a closed dialog, closes an open one. The dialogs are not built yet:
// toggling one keeps its state, which the buttons and the tests read.
void ToggleDialog(DeskContext *desk, DeskDialog dialog)
{
    desk->abDialogOpen[dialog] = !desk->abDialogOpen[dialog];
    RefreshButtons(desk);
}

// Balance Exposures and AutoStitch open only with two or more images.
void ToggleSidesDialog(DeskContext *desk, DeskDialog dialog)
{
    // The image count only guards opening; a dialog that is already open can be closed even after
    // the project has shrunk below two images.
    if (desk->abDialogOpen[dialog] || ImageCount(desk) >= 2)
        ToggleDialog(desk, dialog);
}

void ToggleWindow(PlatWindow window, int *shown)
{
    *shown = !*shown;
    // The flag was flipped first, so the window receives the new state.
    PlatShowWindow(window, *shown);
}

void ToggleBlending(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    if (ctx->nSlots < 2)
        return;
    SetBlending(ctx, !ctx->bBlend);
    desk->aButton[kBtnBlend].bChecked = ctx->bBlend;
    PlatInvalidateWindow(desk->hMainWnd);
    RefreshButtons(desk);
}

void BuildAndSave(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    if (ctx->nSlots < 1)
        return;
    // The save command builds (and blends) before and after the save and
    // clears the slots' edit flags once the file is written.
    ctx->bNeedsBuild = 0;
    RunSaveCommand(ctx, &desk->host, nullptr);
    ctx->bModified = 0;
    // Drawn last, so the preview follows the build the save command made.
    RenderPreview(desk, desk->nRenderFlags);
}

// Action 64: the dialogs, the project's images and the kernel objects go;
// the quit message follows.
void TearDown(DeskContext *desk)
{
    // Handles and pointers are set to null once released, so later checks find nothing left to
    // free or to use.
    EditorContext *ctx = desk->pProject;
    desk->abDialogOpen[kDlgStitch] = 0;
    desk->abDialogOpen[kDlgBalance] = 0;
    desk->abDialogOpen[kDlgScene] = 0;
    for (int i = 0; i < ctx->nSlots; ++i)
        ReleaseSlot(&ctx->aSlot[i]);
    // With the count at zero, loops over the slots no longer visit the released ones.
    ctx->nSlots = 0;
    if (desk->hObject != nullptr)
        SvrDeleteObject(desk->hObject);
    desk->hObject = nullptr;
    if (ctx->hView != nullptr)
        SvrDestroyView(ctx->hView);
    ctx->hView = nullptr;
    ReleaseImageRecord(&ctx->pViewImage);
    if (ctx->pDspyInfo != nullptr) {
        // The display has to be closed while its record still exists; the memory goes afterwards.
        SvrWinClose(ctx->pDspyInfo);
        PlatFree(ctx->pDspyInfo);
        ctx->pDspyInfo = nullptr;
    }
    if (ctx->hPanorama != nullptr)
        SvrDestroyPanorama(ctx->hPanorama);
    ctx->hPanorama = nullptr;
    // The palette is reached through pPanWin, so it must be freed before the structure that holds
    // its pointer.
    if (desk->pPanWin != nullptr)
        PlatFree(desk->pPanWin->pPalette);
    PlatFree(desk->pPanWin);
    desk->pPanWin = nullptr;
    desk->bKernelReady = 0;
}

} // namespace

int PerformAction(DeskContext *desk, int code)
{
    if (desk == nullptr || desk->hMainWnd == nullptr)
        return 0;
    EditorContext *ctx = desk->pProject;
    switch (code) {
    case kActExit:
        TearDown(desk);
        PlatPostQuitMessage(0);
        break;
    case kActKeepLevel:
        desk->bKeepLevel = !desk->bKeepLevel;
        RefreshButtons(desk);
        if (desk->bKeepLevel)
            SvrViewLevel(ctx->hView);
        RenderPreview(desk, desk->nRenderFlags);
        break;
    case kActRenderFlag:
        desk->nRenderFlags ^= SVR_RENDER_BLEND;
        ReRender(desk);
        break;
    case kActHome:
        SvrViewHome(ctx->hView);
        RenderPreview(desk, desk->nRenderFlags);
        break;
    case kActLevel:
        SvrViewLevel(ctx->hView);
        RenderPreview(desk, desk->nRenderFlags);
        break;
    case kActCloseProject:
        desk->szControlFile[0] = '\0';
        CloseProject(desk);
        break;
    case kActImportSides:
        ImportSideImages(desk);
        break;
    case kActLoadEditList:
        LoadEditList(ctx, &desk->host);
        break;
    case kActSaveEditList:
        SaveEditList(ctx, &desk->host);
        break;
    case kActBuildAndSave:
        BuildAndSave(desk);
        break;
    case kActBlend:
        ToggleBlending(desk);
        break;
    case kActBalanceDialog:
        ToggleSidesDialog(desk, kDlgBalance);
        break;
    case kActStitchDialog:
        ToggleSidesDialog(desk, kDlgStitch);
        break;
    case kActEditWindow:
        ToggleWindow(desk->hEditWnd, &desk->bEditShown);
        break;
    case kActThumbnails:
        ToggleThumbnails(desk);
        break;
    case kActUndo:
        UndoProject(ctx, &desk->host);
        break;
    case kActRedo:
        RedoProject(ctx, &desk->host);
        break;
    case kActCopy:
    case kActPaste:
        // The clipboard is not offered by the platform yet.
        break;
    case kActSceneDialog:
        ToggleDialog(desk, kDlgScene);
        break;
    case kActSidesDialog:
        ToggleDialog(desk, kDlgSides);
        break;
    case kActPanoDialog:
        ToggleDialog(desk, kDlgPano);
        break;
    default:
        break;
    }
    return 1;
}
