// The thumbnails window: start-up, opening and closing, its messages, the
// mouse (selection and reordering by dragging), the frame timer of sprites,
// the Delete key and scrolling.

#include <algorithm>
#include <cstdio>

#include "editor/project/editor_messages.h"
#include "editor/project/slot_order.h"
#include "editor/ui/desk.h"
#include "editor/ui/thumbnail_strip.h"
#include "editor/ui/thumbnails.h"
#include "platform/cursor.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/palette.h"
#include "shared/control_text/box_text.h"

namespace {

constexpr int32_t kInitialHeight = 100;
constexpr int32_t kInitialMaxWidth = 480;
constexpr int32_t kOpenHeight = 96;
constexpr int32_t kLineStep = 10;
constexpr int32_t kPageStep = 80;
constexpr int kMoveCursor = 119;

PlatRect PlaceOf(PlatWindow window)
{
    PlatRect place = {};
    PlatGetWindowPlace(window, &place);
    return place;
}

// The table, allocated once; 1 when it cannot be.
int EnsureTable(DeskContext *desk)
{
    if (desk->pThumbs == nullptr)
        desk->pThumbs = static_cast<ThumbEntry *>(PlatCalloc(kThumbEntries, sizeof(ThumbEntry)));
    return desk->pThumbs != nullptr ? SVR_OK : SVR_OUT_OF_MEMORY;
}

// pThumbWin goes: the palette, header and index map it was copied with
// stay with pDspyInfo, so they are handed back before the kernel closes the
// record.
void ReleaseThumbWin(DeskContext *desk)
{
    SvrWinInfo *window = desk->pThumbWin;
    desk->pThumbWin = nullptr;
    if (window == nullptr)
        return;
    UnshareDisplay(window);
    SvrWinClose(window);
    PlatFree(window);
}

// A copy of the main window's record attached to the thumbnails window, of
// the main window's width and height 96; 0, or the failing status with
// nothing made.
int MakeThumbWin(DeskContext *desk, SvrWinInfo **made)
{
    *made = nullptr;
    const SvrWinInfo &display = *desk->pProject->pDspyInfo;
    auto *window = static_cast<SvrWinInfo *>(PlatCalloc(1, sizeof(SvrWinInfo)));
    if (window == nullptr)
        return SVR_OUT_OF_MEMORY;
    *window = display;
    UnshareDisplay(window); // taken afresh for every drawing
    window->hWnd = desk->hThumbWnd;
    window->hDC = nullptr;
    window->xDest = 0;
    window->yDest = 0;
    const int32_t width = PlaceOf(desk->hMainWnd).nWidth;
    int status = SvrWinResize(window, width, kOpenHeight);
    if (status == SVR_OK)
        status = SvrWinOpen(window, width, kOpenHeight, 0, nullptr);
    if (status != SVR_OK) {
        PlatFree(window); // it owns nothing yet
        return status;
    }
    *made = window;
    return SVR_OK;
}

// The main window's palette, realised for the thumbnails too.
void RealiseThumbPalette(DeskContext *desk)
{
    void *palette = desk->pProject->pDspyInfo->hPalette;
    if (palette == nullptr)
        return;
    PlatSelectPalette(desk->hThumbWnd, static_cast<PlatPalette>(palette), nullptr);
    PlatRealizePalette(desk->hThumbWnd, nullptr);
}

void OpenThumbnails(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    if (ctx->nSlots < 1 || ctx->pDspyInfo == nullptr)
        return;
    // The table first: a record the kernel has opened is never left behind
    // by a later failure.
    SvrWinInfo *window = nullptr;
    int status = EnsureTable(desk);
    if (status == SVR_OK)
        status = MakeThumbWin(desk, &window);
    if (status != SVR_OK) {
        ShowFatal("Could not open edit window, status=%d\n", status);
        return;
    }
    desk->pThumbWin = window;
    RealiseThumbPalette(desk);
    desk->nStripWidth = PlaceOf(desk->hMainWnd).nWidth;
    desk->nStripHeight = kOpenHeight;
    desk->bThumbsShown = 1;
    InitThumbnails(desk);

    PlatRect main = {};
    PlatRect own = {};
    PlatGetWindowFrame(desk->hMainWnd, &main);
    PlatGetWindowFrame(desk->hThumbWnd, &own);
    if (main.nY + main.nHeight + std::max(own.nHeight, kOpenHeight) < FullScreenClientHeight()) {
        // Docked first, so that the layout the placement brings takes the
        // main window's width.
        desk->bThumbsDocked = 1;
        PlaceThumbsUnderMain(desk);
    }
    // Also when no size changed on the way, and so brought no layout.
    const PlatRect client = PlaceOf(desk->hThumbWnd);
    LayoutThumbnails(desk, client.nWidth, client.nHeight);
    PlatShowWindow(desk->hThumbWnd, 1);
    UpdateThumbCaption(desk);
    PlatUpdateWindow(desk->hThumbWnd);
}

// The window goes with its selection, animation switches and frames: the
// project it opens on next may be another.
void CloseThumbnails(DeskContext *desk)
{
    PlatShowWindow(desk->hThumbWnd, 0);
    if (desk->bThumbDrag)
        PlatReleaseCapture();
    desk->bThumbDrag = 0;
    desk->bOrderChanged = 0;
    ReleaseThumbWin(desk);
    desk->bThumbsShown = 0;
    std::fill(desk->pThumbs, desk->pThumbs + kThumbEntries, ThumbEntry{});
    desk->nThumbs = 0;
    UpdateThumbCaption(desk);
}

void SetCursorShape(DeskContext *desk, bool move)
{
    PlatCursor cursor = nullptr;
    if (!move || PlatLoadCursorResource(kMoveCursor, &cursor) != PLAT_OK)
        PlatStandardCursor(move ? PLAT_CURSOR_MOVE : PLAT_CURSOR_ARROW, &cursor);
    PlatSetCursor(desk->hThumbWnd, cursor);
}

int SelectedEntry(const DeskContext *desk)
{
    for (int e = 0; e < desk->nThumbs; ++e) {
        if (desk->pThumbs[e].bSelected)
            return e;
    }
    return -1;
}

// Side images trade places with side images, sprites with sprites.
bool Compatible(const EditorContext &ctx, int slotA, int slotB)
{
    const int a = ctx.aSlot[slotA].nKind;
    const int b = ctx.aSlot[slotB].nKind;
    return a == b && (a == kKindSide || a == kKindSprite);
}

// The selected image moves to entry target, trading places with each
// neighbour on the way; its selection, animation switch and frame go with
// it.
void MoveSelected(DeskContext *desk, int selected, int target)
{
    const int step = target > selected ? 1 : -1;
    for (int e = selected; e != target; e += step) {
        ThumbEntry &from = desk->pThumbs[e];
        ThumbEntry &to = desk->pThumbs[e + step];
        SwapSlots(desk->pProject, from.nSlot, to.nSlot);
        std::swap(from.bAnimate, to.bAnimate);
        std::swap(from.nFrame, to.nFrame);
        std::swap(from.bSelected, to.bSelected);
    }
}

void OnThumbButtonDown(DeskContext *desk, int x, int y)
{
    PlatSetCapture(desk->hThumbWnd);
    const int hit = y >= 0 && y < desk->nStripHeight ? ThumbEntryAt(desk, x, false) : -1;
    for (int e = 0; e < desk->nThumbs; ++e)
        desk->pThumbs[e].bSelected = e == hit ? 1 : 0;
    desk->bThumbDrag = hit >= 0 ? 1 : 0;
    PlatInvalidateWindow(desk->hThumbWnd);
    UpdateThumbCaption(desk);
}

void OnThumbMouseMove(DeskContext *desk, int x, int y)
{
    const bool inside = desk->bThumbDrag && y >= 0 && y < desk->nStripHeight;
    SetCursorShape(desk, inside);
    if (!inside)
        return;
    const int target = ThumbEntryAt(desk, x, true);
    const int selected = SelectedEntry(desk);
    if (target < 0 || selected < 0 || desk->pThumbs[target].bSelected ||
        !Compatible(*desk->pProject, desk->pThumbs[selected].nSlot, desk->pThumbs[target].nSlot))
        return;
    MoveSelected(desk, selected, target);
    desk->bOrderChanged = 1;
    PlatInvalidateWindow(desk->hMainWnd);
    PlatInvalidateWindow(desk->hThumbWnd);
}

void OnThumbButtonUp(DeskContext *desk)
{
    if (desk->bThumbDrag) {
        // A new order needs a build; a build already due stays due.
        if (desk->bOrderChanged) {
            desk->pProject->bNeedsBuild = 1;
            desk->pProject->bModified = 1;
        }
        PlatInvalidateWindow(desk->hMainWnd);
    }
    desk->bThumbDrag = 0;
    desk->bOrderChanged = 0;
    PlatReleaseCapture();
    SetCursorShape(desk, false);
    UpdateThumbCaption(desk);
}

void OnThumbDoubleClick(DeskContext *desk)
{
    const int selected = SelectedEntry(desk);
    if (selected >= 0)
        desk->pThumbs[selected].bAnimate = !desk->pThumbs[selected].bAnimate;
}

void OnThumbTimer(DeskContext *desk)
{
    if (desk->pThumbs == nullptr)
        return;
    const EditorContext &ctx = *desk->pProject;
    bool advanced = false;
    for (int e = 0; e < desk->nThumbs; ++e) {
        ThumbEntry &entry = desk->pThumbs[e];
        const ImageSlot &slot = ctx.aSlot[entry.nSlot];
        if (!entry.bAnimate || slot.nKind != kKindSprite)
            continue;
        entry.nFrame = entry.nFrame + 1 < slot.nFrames ? entry.nFrame + 1 : 0;
        advanced = true;
    }
    if (advanced)
        PlatInvalidateWindow(desk->hThumbWnd);
}

// Entry e goes from the table; the entries after it move down with their
// state, as their images do in the strip.
void RemoveEntry(DeskContext *desk, int e)
{
    std::copy(desk->pThumbs + e + 1, desk->pThumbs + kThumbEntries, desk->pThumbs + e);
    desk->pThumbs[kThumbEntries - 1] = {};
    --desk->nThumbs;
}

// The image the project cannot lose by itself: deleting it ends the
// project through New.
bool EndsProject(const EditorContext &ctx, int slot)
{
    const int kind = ctx.aSlot[slot].nKind;
    return kind == kKindPanorama || kind == kKindAnnular || IsOnlySide(ctx, slot) ||
           ctx.nSlots == 1;
}

void AfterDeletion(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    const int32_t scroll = desk->nScrollPos;
    const PlatRect client = PlaceOf(desk->hThumbWnd);
    LayoutThumbnails(desk, client.nWidth, client.nHeight);
    ScrollThumbnails(desk, scroll);
    ctx->bModified = 1;
    ctx->bNeedsBuild = 1;
    RefreshButtons(desk);
    PlatInvalidateWindow(desk->hMainWnd);
    UpdateThumbCaption(desk);
}

void DeleteSelected(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    for (int e = 0; e < desk->nThumbs; ++e) {
        if (!desk->pThumbs[e].bSelected)
            continue;
        const int slot = desk->pThumbs[e].nSlot;
        const char *name = ctx->aSlot[slot].pColorFile;
        char text[kBoxTextMax + 1];
        std::snprintf(text, sizeof text, "Delete image %d [%s]?", e, name != nullptr ? name : "");
        if (PlatMessageBox(desk->hThumbWnd, kAppTitle, text, PLAT_BOX_YES_NO) != PLAT_ANSWER_YES)
            continue;
        if (EndsProject(*ctx, slot)) {
            PlatSendMessage(desk->hMainWnd, PLAT_MSG_COMMAND, kCmdNew, 0, nullptr);
            return;
        }
        if (DeleteSlot(ctx, slot) != 0)
            continue;
        RemoveEntry(desk, e);
        --e;
        AfterDeletion(desk);
    }
}

void OnThumbScroll(DeskContext *desk, int request, int32_t thumb)
{
    int32_t pos = desk->nScrollPos;
    switch (request) {
    case PLAT_SCROLL_LINE_BACK:
        pos -= kLineStep;
        break;
    case PLAT_SCROLL_LINE_FORWARD:
        pos += kLineStep;
        break;
    case PLAT_SCROLL_PAGE_BACK:
        pos -= kPageStep;
        break;
    case PLAT_SCROLL_PAGE_FORWARD:
        pos += kPageStep;
        break;
    case PLAT_SCROLL_THUMB:
        pos = thumb;
        break;
    default:
        return;
    }
    ScrollThumbnails(desk, pos);
}

// Input waits for the kernel objects and the table.
bool TakesInput(const DeskContext *desk)
{
    return desk->bKernelReady && desk->pThumbs != nullptr;
}

intptr_t OnThumbMessage(DeskContext *desk, const PlatMessage &message)
{
    const int x = PlatPointX(message.lParam);
    const int y = PlatPointY(message.lParam);
    const bool left = (message.wParam & PLAT_BUTTON_LEFT) != 0;
    switch (message.nMessage) {
    case PLAT_MSG_PAINT:
        DrawThumbnails(desk);
        return 0;
    case PLAT_MSG_MOVE:
        if (!desk->bPlacingThumbs)
            desk->bThumbsDocked = 0; // the main window docks it again
        return 0;
    case PLAT_MSG_SIZE:
        LayoutThumbnails(desk, x, y);
        return 0;
    case PLAT_MSG_CLOSE:
        PlatSetWindowTitle(desk->hThumbWnd, "Images");
        if (desk->bThumbsShown)
            PerformAction(desk, kActThumbnails);
        return 0;
    case PLAT_MSG_TIMER:
        if (message.wParam == kThumbTimer)
            OnThumbTimer(desk);
        return 0;
    default:
        break;
    }
    if (!TakesInput(desk))
        return 0;
    switch (message.nMessage) {
    case PLAT_MSG_BUTTON_DOWN:
        if (left)
            OnThumbButtonDown(desk, x, y);
        return 0;
    case PLAT_MSG_MOUSE_MOVE:
        OnThumbMouseMove(desk, x, y);
        return 0;
    case PLAT_MSG_BUTTON_UP:
        if (left)
            OnThumbButtonUp(desk);
        return 0;
    case PLAT_MSG_DOUBLE_CLICK:
        if (left)
            OnThumbDoubleClick(desk);
        return 0;
    case PLAT_MSG_KEY_DOWN:
        if (message.wParam == PLAT_KEY_DELETE)
            DeleteSelected(desk);
        return 0;
    case PLAT_MSG_HSCROLL:
        OnThumbScroll(desk, static_cast<int>(message.wParam), static_cast<int32_t>(message.lParam));
        return 0;
    default:
        return PlatDefWindowProc(&message);
    }
}

} // namespace

int InitThumbnails(DeskContext *desk)
{
    int status = EnsureTable(desk);
    if (status != SVR_OK)
        return status;
    LayThumbEntries(desk, kInitialHeight);
    PlatRect outer = {};
    PlatGetWindowFrame(desk->hThumbWnd, &outer);
    outer.nWidth = std::min(desk->nStripLength, kInitialMaxWidth);
    outer.nHeight = kInitialHeight;
    PlatPlaceWindowFrame(desk->hThumbWnd, &outer);
    return SVR_OK;
}

void ToggleThumbnails(DeskContext *desk)
{
    if (desk->bThumbsShown)
        CloseThumbnails(desk);
    else
        OpenThumbnails(desk);
    RefreshButtons(desk);
}

void ReleaseThumbnails(DeskContext *desk)
{
    if (desk->hThumbWnd != nullptr)
        PlatKillTimer(desk->hThumbWnd, kThumbTimer);
    ReleaseThumbWin(desk);
    PlatFree(desk->pThumbs);
    desk->pThumbs = nullptr;
    desk->nThumbs = 0;
}

intptr_t ThumbnailsWindowProc(const PlatMessage *message)
{
    DeskContext *desk = DeskOf(message->hWnd);
    if (desk == nullptr || desk->hThumbWnd != message->hWnd)
        return PlatDefWindowProc(message);
    return OnThumbMessage(desk, *message);
}
