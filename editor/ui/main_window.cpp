// The main window: its messages, the five buttons and their enabling.

#include "editor/project/editor_messages.h"
#include "editor/project/project_model.h"
#include "editor/project/stitch_state.h"
#include "editor/ui/button_bar.h"
#include "editor/ui/desk.h"
#include "editor/ui/preview.h"
#include "editor/ui/thumbnails.h"
#include "platform/file_drop.h"
#include "platform/message_box.h"

namespace {

// Menu commands of the main window and the actions they run.
constexpr struct {
    // The number that arrives in wParam of PLAT_MSG_COMMAND. OnCommand searches the table after
    // the button ids and kCmdNew. Action 32 is also what the V key runs in OnKey.
    int nCommand;
    int nAction;
} kMenuCommands[] = {
    {57634, kActCopy}, {57637, kActPaste}, {57643, kActUndo}, {57644, kActRedo},
    {40026, 32},       {40043, kActHome},  {40044, kActLevel},
};

// Asked both on closing the window and on starting a new project.
constexpr const char *kLoseChanges = "Are you sure that you want to lose your changes?";

// Changes are recorded in two places: the project's own flag and the edit flags of the single
// images. Either is enough, so an image edit counts even while bModified is clear.
bool HasUnsavedChanges(const EditorContext &ctx)
{
    if (ctx.bModified)
        return true;
    for (int i = 0; i < ctx.nSlots; ++i) {
        if (ctx.aSlot[i].nEditFlags != 0)
            return true;
    }
    return false;
}

// False for an empty project.
bool AnyKind(const EditorContext &ctx, int kind)
{
    for (int i = 0; i < ctx.nSlots; ++i) {
        if (ctx.aSlot[i].nKind == kind)
            return true;
    }
    return false;
}

// The action a button runs, or 0 when the project gives it none.
int ButtonAction(const DeskContext *desk, int id)
{
    const EditorContext &ctx = *desk->pProject;
    // Side images decide three of the five buttons, so they are looked for once.
    bool sides = AnyKind(ctx, kKindSide);
    switch (id) {
    case kIdScene:
        return ctx.nSlots >= 1 ? kActSceneDialog : 0;
    case kIdStitch:
        // Side images win over a panorama when the project holds both. With neither kind the
        // stitch button has no action.
        return sides ? kActStitchDialog : AnyKind(ctx, kKindPanorama) ? kActPanoDialog : 0;
    case kIdExposure:
        return sides ? kActBalanceDialog : 0;
    case kIdBlend:
        return sides ? kActBlend : 0;
    case kIdSave:
        return ctx.nSlots >= 1 ? kActBuildAndSave : 0;
    default:
        return 0;
    }
}

// Clicks are dropped while the bar is locked. The action is worked out at this moment from the
// slots, independently of the bEnabled flags that RefreshButtons keeps.
void OnButtonCommand(DeskContext *desk, int id)
{
    if (desk->bButtonsLocked)
        return;
    int action = ButtonAction(desk, id);
    if (action != 0)
        PerformAction(desk, action);
}

// The size message: the display record, the preview image and the buttons
// follow the client area.
void OnSize(DeskContext *desk, int width, int height)
{
    EditorContext *ctx = desk->pProject;
    // The buttons need no kernel objects, so they are laid out even for size messages that arrive
    // before CreateKernelObjects has finished.
    LayoutButtons(desk, width);
    if (ctx->pDspyInfo == nullptr || desk->pPanWin == nullptr || !desk->bKernelReady)
        return;
    // An unchanged size skips the reallocation but still renders and repaints below.
    if (ctx->pDspyInfo->nWidth != width || ctx->pDspyInfo->nHeight != height) {
        // The image is resized only after the display record has accepted the new size. It gets
        // the full client height here; FitViewImage takes the button bar off before rendering.
        if (SvrWinResize(ctx->pDspyInfo, width, height) == 0 && ctx->pViewImage != nullptr)
            SvrImageSize(ctx->pViewImage, width, height);
        desk->pPanWin->nWidth = width;
        desk->pPanWin->nHeight = height;
    }
    RenderPreview(desk, desk->nRenderFlags);
    PlatInvalidateWindow(desk->hMainWnd);
}

// Needs pDspyInfo and pPanWin, which its callers test. The display record gets the palette first,
// because the panorama then takes its colours from that record.
void RealisePalette(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    SvrWinPalette(ctx->pDspyInfo, desk->pPanWin->nColors, desk->pPanWin->pPalette);
    SvrSetColors(ctx->hPanorama, ctx->pDspyInfo);
}

void OnPaint(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    if (ctx->pDspyInfo != nullptr && desk->pPanWin != nullptr) {
        // The palette has to be in place before the picture is copied to the window.
        RealisePalette(desk);
        RepaintPreview(desk);
        // Drawn after RepaintPreview, whose grey frame would otherwise cover the prompt.
        if (ctx->nSlots == 0)
            DrawEmptyPrompt(desk);
    }
    // Outside the test above, so the bar appears even when the kernel objects are missing.
    DrawButtonBar(desk);
}

void OnClose(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    // The question is put just when there is something to lose; an answer other than yes leaves
    // the window open.
    if (HasUnsavedChanges(*ctx) &&
        PlatMessageBox(desk->hMainWnd, kAppTitle, kLoseChanges, PLAT_BOX_YES_NO) != PLAT_ANSWER_YES)
        return;
    // The stitch worker uses the project, so closing waits for it. Each round raises the stop flag
    // and shows a box; if the worker still runs when the user clicks OK, the box comes again.
    while (StitchRuns(*ctx)) {
        StopStitchFlag(*ctx).store(1);
        PlatMessageBox(desk->hMainWnd, kAppTitle, "Click OK when the stitching stops", PLAT_BOX_OK);
    }
    // Stopped before the exit action, so that no new animation ticks are requested during the
    // shutdown.
    PlatKillTimer(desk->hMainWnd, kPreviewTimer);
    desk->bTimerRunning = 0;
    PerformAction(desk, kActExit);
    PlatWindow window = desk->hMainWnd;
    // hMainWnd is still set during this call, so messages sent by it pass the handle test in
    // MainWindowProc. Clearing the field afterwards makes ReleaseDesk skip the window.
    PlatDestroyWindow(window);
    desk->hMainWnd = nullptr;
}

// Ctrl+C is taken here; other keys go to OnKey with their modifiers. The buttons are refreshed
// afterwards because a key's action can change the project.
void OnKeyDown(DeskContext *desk, int key, int modifiers)
{
    bool ctrl = (modifiers & PLAT_MOD_CTRL) != 0;
    if (ctrl && key == 'C')
        PerformAction(desk, kActCopy);
    // Paste needs a bitmap on the clipboard, which the platform does not
    // offer yet: Ctrl+V and Ctrl+A find none.
    else
        OnKey(desk, key, modifiers);
    RefreshButtons(desk);
}

void OnCommand(DeskContext *desk, int id)
{
    // Relies on the five button ids forming one unbroken range from kIdScene to kIdSave.
    if (id >= kIdScene && id <= kIdSave) {
        OnButtonCommand(desk, id);
        return;
    }
    if (id == kCmdNew) {
        // Declining leaves the project untouched, since nothing has been closed yet.
        if (HasUnsavedChanges(*desk->pProject) &&
            PlatMessageBox(desk->hMainWnd, kAppTitle, kLoseChanges, PLAT_BOX_YES_NO) !=
                PLAT_ANSWER_YES)
            return;
        // The old project is closed before SetNewProjectDefaults writes to the same context.
        PerformAction(desk, kActCloseProject);
        PlatSetWindowTitle(desk->hMainWnd, kAppTitle);
        for (DeskButton &button : desk->aButton)
            button.bShown = 0;
        EditorContext *ctx = desk->pProject;
        SetNewProjectDefaults(ctx);
        PlatInvalidateWindow(desk->hMainWnd);
        return;
    }
    // An id that is not in the table does nothing.
    for (const auto &entry : kMenuCommands) {
        if (entry.nCommand == id)
            PerformAction(desk, entry.nAction);
    }
}

// Mouse messages: the bar's buttons take left clicks, the preview the rest.
void OnMouse(DeskContext *desk, const PlatMessage &message)
{
    int x = PlatPointX(message.lParam);
    int y = PlatPointY(message.lParam);
    // Drops the other bits of wParam, so that comparing with PLAT_BUTTON_LEFT means the left
    // button and no other.
    int buttons = static_cast<int>(message.wParam) &
                  (PLAT_BUTTON_LEFT | PLAT_BUTTON_MIDDLE | PLAT_BUTTON_RIGHT);
    int pressed = ButtonAt(desk, x, y);
    switch (message.nMessage) {
    case PLAT_MSG_BUTTON_DOWN:
        if (pressed >= 0) {
            // Stored as index plus one, leaving 0 to mean no pressed button: the bar's first
            // button is kept as 1. A press with another mouse button is swallowed here without
            // arming anything.
            desk->nPressButton = buttons == PLAT_BUTTON_LEFT ? pressed + 1 : 0;
            return;
        }
        desk->nPressButton = 0;
        if (buttons == PLAT_BUTTON_LEFT && desk->pProject->pDspyInfo != nullptr &&
            desk->pPanWin != nullptr)
            RealisePalette(desk);
        OnButtonDown(desk, x, y, buttons);
        return;
    case PLAT_MSG_BUTTON_UP:
        // A press that began on the bar also ends there, wherever the pointer is now; the preview
        // does not see the release.
        if (desk->nPressButton != 0) {
            int index = desk->nPressButton - 1;
            desk->nPressButton = 0;
            const DeskButton &button = desk->aButton[index];
            // The click counts only over the same button that was pressed, and if that button is
            // enabled. Posting the command sends it back through MainWindowProc to OnCommand after
            // this message is done.
            if (pressed == index && button.bEnabled)
                PlatPostMessage(desk->hMainWnd, PLAT_MSG_COMMAND, button.nId, 0);
            return;
        }
        OnButtonUp(desk, x, y, buttons);
        return;
    case PLAT_MSG_MOUSE_MOVE:
        // While a bar button is held, moving the mouse must not turn the preview.
        if (desk->nPressButton == 0)
            OnMouseMove(desk, x, y, buttons);
        return;
    case PLAT_MSG_DOUBLE_CLICK:
        if (pressed < 0)
            OnDoubleClick(desk, x, y, buttons);
        return;
    default:
        return;
    }
}

void OnTimer(DeskContext *desk, uintptr_t id)
{
    // Ticks of other timers and ticks without a display are ignored; RealisePalette below relies
    // on both pointers.
    if (id != kPreviewTimer || desk->pProject->pDspyInfo == nullptr || desk->pPanWin == nullptr)
        return;
    // MainWindowProc just records the palette change; the work is done here, once, however many
    // changes came since the last tick.
    if (desk->bPaletteChanged) {
        desk->bPaletteChanged = 0;
        RealisePalette(desk);
    }
    AnimationTick(desk);
}

} // namespace

int ImageCount(const DeskContext *desk)
{
    return desk->pProject->nSlots;
}

// With no open project, no images or a running stitch, the five buttons are disabled; with two or
// more images they are enabled. A single image enables scene and save, plus stitch if it is not a
// side image and blend if it is a panorama. One side image therefore gives two buttons, one
// panorama four.
void RefreshButtons(DeskContext *desk)
{
    const EditorContext &ctx = *desk->pProject;
    bool all = false;
    bool stitch = false;
    bool blend = false;
    bool exposure = false;
    bool scene = false;
    if (desk->bProjectOpen && ctx.nSlots >= 1 && !StitchRuns(ctx)) {
        if (ctx.nSlots >= 2) {
            all = true;
        } else {
            int kind = ctx.aSlot[0].nKind;
            scene = true;
            stitch = kind != kKindSide;
            blend = kind == kKindPanorama;
        }
    }
    desk->aButton[kBtnStitch].bEnabled = all || stitch;
    desk->aButton[kBtnExposure].bEnabled = all || exposure;
    desk->aButton[kBtnBlend].bEnabled = all || blend;
    desk->aButton[kBtnScene].bEnabled = all || scene;
    desk->aButton[kBtnSave].bEnabled = all || scene;
    // The flags can be set without a window; drawing has to wait for one.
    if (desk->hMainWnd != nullptr)
        DrawButtonBar(desk);
}

intptr_t MainWindowProc(const PlatMessage *message)
{
    DeskContext *desk = DeskOf(message->hWnd);
    // While the window is being created its handle is not yet in the desk, so early messages take
    // the default path.
    if (desk == nullptr || desk->hMainWnd != message->hWnd)
        return PlatDefWindowProc(message);
    switch (message->nMessage) {
    case PLAT_MSG_MOVE:
        KeepThumbnailsDocked(desk, 0);
        return 0;
    case PLAT_MSG_SIZE:
        OnSize(desk, PlatPointX(message->lParam), PlatPointY(message->lParam));
        KeepThumbnailsDocked(desk, 1);
        return 0;
    case PLAT_MSG_PAINT:
        OnPaint(desk);
        return 0;
    case PLAT_MSG_CLOSE:
        OnClose(desk);
        return 0;
    case PLAT_MSG_KEY_DOWN:
        OnKeyDown(desk, static_cast<int>(message->wParam), static_cast<int>(message->lParam));
        return 0;
    case PLAT_MSG_KEY_UP:
        OnKeyUp(desk, static_cast<int>(message->lParam));
        return 0;
    case PLAT_MSG_CHAR:
        OnChar(desk, static_cast<int>(message->wParam));
        return 0;
    case PLAT_MSG_ACTIVATE:
        RefreshButtons(desk);
        return 0;
    case PLAT_MSG_COMMAND:
        OnCommand(desk, static_cast<int>(message->wParam));
        return 0;
    case PLAT_MSG_TIMER:
        OnTimer(desk, message->wParam);
        return 0;
    case PLAT_MSG_PALETTE_CHANGED:
        // wParam names the window that changed the palette. Skipping our own keeps RealisePalette
        // from answering itself.
        if (reinterpret_cast<PlatWindow>(message->wParam) != desk->hMainWnd)
            desk->bPaletteChanged = 1;
        return 0;
    case PLAT_MSG_MOUSE_MOVE:
    case PLAT_MSG_BUTTON_DOWN:
    case PLAT_MSG_BUTTON_UP:
    case PLAT_MSG_DOUBLE_CLICK:
        OnMouse(desk, *message);
        return 0;
    case PLAT_MSG_DROP_FILES:
        OpenDroppedFiles(desk, reinterpret_cast<PlatDrop>(message->lParam));
        return 0;
    case kMsgOpenControl:
        // Without a text in lParam, the file already named in szControlFile is opened. Otherwise
        // the name is copied here, so the sender's text must stay valid until this message is
        // handled.
        if (message->lParam != 0)
            std::snprintf(desk->szControlFile, sizeof desk->szControlFile, "%s",
                          reinterpret_cast<const char *>(message->lParam));
        OpenControlFile(desk, 0);
        return 0;
    case kMsgStopTimer:
        // The timer and its flag change together, as they do in OnClose.
        PlatKillTimer(desk->hMainWnd, kPreviewTimer);
        desk->bTimerRunning = 0;
        return 0;
    default:
        return PlatDefWindowProc(message);
    }
}
