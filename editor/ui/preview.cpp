// The preview: rendering through the kernel into the main window, the
// navigation keys and drags, the hot-spot cursor and the image choice.

#include "editor/ui/preview.h"

#include <algorithm>
#include <cstring>

#include "editor/project/editor_messages.h"
#include "editor/project/stitch_state.h"
#include "editor/ui/desk.h"
#include "editor/ui/sprite_step.h"
#include "platform/clock.h"
#include "platform/mutex.h"

namespace {

constexpr int kPickTextSize = 1024; // the kernel copies a link text whole
constexpr int kCursorNormal = 0;
constexpr int kCursorBusy = 1;
constexpr int kCursorPanorama = 3;
constexpr int kCursorSound = 5;
constexpr int kCursorOther = 7;

// The flag alone is not enough, because CreateKernelObjects sets it even when the image or the
// view could not be made. It does vouch for pPanWin, which is allocated before the flag is set and
// is used without a test by the mouse code.
bool Ready(const DeskContext *desk)
{
    return desk->bKernelReady && desk->pProject->pDspyInfo != nullptr &&
           desk->pProject->pViewImage != nullptr && desk->pProject->hView != nullptr;
}

// Takes hMutex while an AutoStitch worker runs: the mutex held, or null.
PlatMutex TakeRenderMutex(const EditorContext *ctx)
{
    return LockStitchMutex(*ctx, RunningStitchMutex(*ctx));
}

void ReleaseRenderMutex(PlatMutex held)
{
    // Accepts the null that stands for no running worker, so callers can pair take and release
    // without a test of their own.
    if (held != nullptr)
        PlatUnlockMutex(held);
}

// The preview image covers the window record below the button bar.
void FitViewImage(EditorContext *ctx)
{
    SvrImageInfo *image = ctx->pViewImage;
    // At least one row remains when the window is no taller than the bar.
    image->nHeight = std::max(ctx->pDspyInfo->nHeight - kButtonBarHeight, 1);
    // Depends on the new height. OnSize gives the image the full client height, so this must run
    // before projecting.
    image->nSize = image->nStride * image->nHeight;
    ctx->pDspyInfo->yDest = kButtonBarHeight;
}

// Draws the panorama and, with animation on, the sprites over it. Callers take the render mutex
// and call FitViewImage first.
void Project(DeskContext *desk, int flags)
{
    EditorContext *ctx = desk->pProject;
    SvrProjectImage(ctx->hPanorama, ctx->hView, ctx->pViewImage, flags);
    if (desk->bAnimate)
        RunSpriteStep(desk, ctx->pViewImage);
}

// Sum of the angular widths of the side images before slot.
float SidesWidthBefore(const EditorContext &ctx, int slot)
{
    // If the first two slots are side images with angles 20 + 20 and 25 + 25, slot 2 starts at 90.
    // Slots of other kinds add nothing.
    float sum = 0.0f;
    for (int i = 0; i < slot && i < ctx.nSlots; ++i) {
        if (ctx.aSlot[i].nKind == kKindSide)
            sum += ctx.aSlot[i].fLeftAngle + ctx.aSlot[i].fRightAngle;
    }
    return sum;
}

// Steps forward and wraps: with three images, slot 2 is followed by (2 + 1) % 3 = 0. A project
// with fewer than two images is left alone.
void NextImage(DeskContext *desk, int turnTo)
{
    const EditorContext &ctx = *desk->pProject;
    if (ctx.nSlots < 2)
        return;
    SelectImage(desk, (ctx.nCurSlot + 1) % ctx.nSlots, turnTo);
}

void PreviousImage(DeskContext *desk, int turnTo)
{
    const EditorContext &ctx = *desk->pProject;
    if (ctx.nSlots < 2)
        return;
    // Slot 0 is handled apart because -1 % nSlots would be negative in C++.
    SelectImage(desk, ctx.nCurSlot == 0 ? ctx.nSlots - 1 : ctx.nCurSlot - 1, turnTo);
}

float FieldOfView(SvrHandle view)
{
    float angles[4] = {};
    SvrGetViewAngles(view, angles);
    // The fourth angle is the field of view; OnDoubleClick uses the first one as the direction.
    return angles[3];
}

void DragTurn(DeskContext *desk, int dx, int dy)
{
    EditorContext *ctx = desk->pProject;
    // Scales the drag so that a narrower view or a larger window turns less per pixel. At a field
    // of 60 with width plus height of 560, f is 1, and dragging 10 pixels sideways turns by 5; at
    // a field of 30 it turns by 2.5. The max avoids dividing by zero.
    float f = (FieldOfView(ctx->hView) / 60.0f) * 560.0f /
              static_cast<float>(std::max(desk->pPanWin->nWidth + desk->pPanWin->nHeight, 1));
    SvrViewRightLeft(ctx->hView, static_cast<float>(dx) * f * 0.5f);
    // Vertical movement tilts normally, and zooms while the right button has cleared bTiltDrag.
    // The zoom does not use f: 10 pixels give 0.1.
    if (desk->bTiltDrag)
        SvrViewUpDown(ctx->hView, static_cast<float>(dy) * f * -0.25f);
    else
        SvrViewInOut(ctx->hView, static_cast<float>(dy) * 0.01f);
}

// A pick view of the desk's, made at first use; null after the fatal box.
SvrHandle PickView(SvrHandle *view)
{
    // Kept in the desk's field for later calls and destroyed by ReleaseDesk. After a failure the
    // field is null, so the next call tries again.
    if (*view == nullptr && SvrCreateView(view) != 0) {
        *view = nullptr;
        ShowFatal("AArrgghh!  Could not create pick view handle.\n");
    }
    return *view;
}

// The link text of the hot spot at (x, y), seen through pick view; false
// when there is none.
bool LinkTextAt(DeskContext *desk, SvrHandle pick, int x, int y, unsigned char *number,
                char *text)
{
    EditorContext *ctx = desk->pProject;
    // Rewrites the pick view on each call, so its earlier direction is lost. Callers must have
    // checked pDspyInfo.
    SvrViewFromXY(ctx->hView, ctx->pDspyInfo, x, y, pick);
    *number = 0;
    // Number 0 means that no hot spot lies under the point.
    if (SvrGetPickMask(ctx->hPanorama, pick, number) != 0 || *number == 0)
        return false;
    int found = 0;
    // Leaves a valid empty text if the kernel writes none. The buffer must hold kPickTextSize
    // bytes.
    text[0] = '\0';
    return SvrGetPickInfo(ctx->hPanorama, *number, &found, text) == 0 && found;
}

int CursorOfLink(const char *text)
{
    // Sound is tested first and wins when a text contains both endings. The endings are matched
    // anywhere in the text, in lower or upper case.
    if (std::strstr(text, ".wav") != nullptr || std::strstr(text, ".WAV") != nullptr)
        return kCursorSound;
    if (std::strstr(text, ".pan") != nullptr || std::strstr(text, ".PAN") != nullptr)
        return kCursorPanorama;
    return kCursorOther;
}

// The controllable sprite whose hot spot lies at (x, y), or null.
SvrSpriteInfo *ControllableSpriteAt(DeskContext *desk, int x, int y)
{
    EditorContext *ctx = desk->pProject;
    // The remembered sprite points into the panorama, so it is dropped when the kernel objects are
    // gone.
    if (ctx->hView == nullptr || ctx->pDspyInfo == nullptr || ctx->hPanorama == nullptr) {
        desk->pickedSpriteId = -1;
        desk->pPickedSprite = nullptr;
        return nullptr;
    }
    SvrHandle pick = PickView(&desk->hSpritePickView);
    unsigned char number = 0;
    char text[kPickTextSize];
    // The order matters: LinkTextAt needs the view, and the text is valid only after it succeeds.
    if (pick == nullptr || !LinkTextAt(desk, pick, x, y, &number, text) ||
        std::strstr(text, "@SPRITE") == nullptr)
        return nullptr;
    // The same hot spot as last time returns the remembered sprite without searching the table
    // again.
    if (number == desk->pickedSpriteId)
        return desk->pPickedSprite;
    const char *id = std::strstr(text, "ID=");
    if (id == nullptr)
        return nullptr;
    // Steps over "ID=" and takes what follows up to the next blank. "@SPRITE ID=ball Control=1"
    // gives the name "ball"; an empty name ends the search.
    id += 3;
    size_t length = std::strcspn(id, " \t\r\n");
    if (length == 0)
        return nullptr;
    char name[kPickTextSize];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(length), id);
    for (int i = 0; i < SVR_MAX_SPRITES; ++i) {
        SvrSpriteInfo *sprite = nullptr;
        // Entries without a sprite are skipped, and the scan goes on behind them.
        if (SvrSpritePointer(ctx->hPanorama, i, &sprite) != 0 || sprite == nullptr)
            continue;
        if (sprite->pszFile == nullptr || std::strstr(sprite->pszFile, name) == nullptr)
            continue;
        // Searched behind the name only. A sprite without it is not controllable and is not
        // remembered.
        if (std::strstr(id + length, "Control=") == nullptr)
            return nullptr;
        desk->pickedSpriteId = number;
        desk->pPickedSprite = sprite;
        return sprite;
    }
    return nullptr;
}

} // namespace

void RenderPreview(DeskContext *desk, int flags)
{
    if (!Ready(desk))
        return;
    EditorContext *ctx = desk->pProject;
    // Held over fitting, projecting and copying, so that the stitch worker does not change the
    // picture in between.
    PlatMutex held = TakeRenderMutex(ctx);
    // Taken after the mutex, so waiting for the worker does not count as render time.
    uint32_t start = PlatMilliseconds();
    FitViewImage(ctx);
    Project(desk, flags);
    SvrWinCopy(ctx->pDspyInfo, ctx->pViewImage);
    double t = static_cast<double>(PlatMilliseconds() - start);
    // The steps are adjusted when the time moved by more than a fifth of the new value. After 100
    // ms, a render of 110 ms changes nothing (10 against 22), while one of 130 ms does (30 against
    // 26).
    if (std::abs(t - desk->tLastRender) > 0.2 * t) {
        double s = std::clamp(2e-8 * t, 0.001, 2.0);
        desk->fZoomStep = 0.05f;
        desk->tLastRender = t;
        desk->fTurnStep = static_cast<float>(desk->fSpeed * s * 2000.0);
    }
    ReleaseRenderMutex(held);
}

void RepaintPreview(DeskContext *desk)
{
    if (!Ready(desk))
        return;
    EditorContext *ctx = desk->pProject;
    if (!desk->bProjectOpen || ctx->nSlots == 0) {
        // The empty panorama renders as a plain grey frame under the prompt.
        RenderPreview(desk, desk->nRenderFlags);
        return;
    }
    if (ctx->bNeedsBuild) {
        // Cleared before the rebuild, so a request raised while RunRebuild works survives for the
        // next paint.
        ctx->bNeedsBuild = 0;
        SvrWinCursor(ctx->pDspyInfo, kCursorBusy);
        RunRebuild(ctx, &desk->host);
        // The colours are set again for the rebuilt panorama before it is rendered.
        SvrSetColors(ctx->hPanorama, ctx->pDspyInfo);
        RenderPreview(desk, desk->nRenderFlags);
    }
    SvrWinCursor(ctx->pDspyInfo, kCursorNormal);
    FitViewImage(ctx);
    // With no build pending, the last rendered image is copied again without projecting, which
    // keeps an ordinary repaint cheap.
    SvrWinCopy(ctx->pDspyInfo, ctx->pViewImage);
}

void AnimationTick(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    // During a build the panorama is left alone.
    if (!Ready(desk) || ctx->bBuilding)
        return;
    // Renewed even when nothing is animated; OnMouseMove measures the age of the last activity
    // from it.
    desk->tActivity = PlatMilliseconds();
    if (!desk->bAnimate || SvrSelfAnimatedSprite(ctx->hPanorama) != 0)
        return;
    PlatMutex held = TakeRenderMutex(ctx);
    // Draws without RenderPreview, so the timer's frames do not affect the turn step.
    FitViewImage(ctx);
    Project(desk, desk->nRenderFlags);
    SvrWinCopy(ctx->pDspyInfo, ctx->pViewImage);
    ReleaseRenderMutex(held);
}

void OnKey(DeskContext *desk, int key, int modifiers)
{
    if (!Ready(desk))
        return;
    // Kept in the desk as well, where OnKeyUp brings them up to date.
    desk->bCtrlDown = (modifiers & PLAT_MOD_CTRL) != 0;
    desk->bShiftDown = (modifiers & PLAT_MOD_SHIFT) != 0;
    SvrHandle view = desk->pProject->hView;
    // Keys that change the view or the animation break out to the one render at the end. Keys that
    // run an action or select an image return, since that work does its own drawing where needed.
    switch (key) {
    case PLAT_KEY_LEFT:
        SvrViewRightLeft(view, -desk->fTurnStep);
        break;
    case PLAT_KEY_RIGHT:
        SvrViewRightLeft(view, desk->fTurnStep);
        break;
    case PLAT_KEY_UP:
        // Shift turns the up and down keys from tilting into zooming.
        if (desk->bShiftDown)
            SvrViewInOut(view, -desk->fZoomStep);
        else
            SvrViewUpDown(view, desk->fTurnStep);
        break;
    case PLAT_KEY_DOWN:
        if (desk->bShiftDown)
            SvrViewInOut(view, desk->fZoomStep);
        else
            SvrViewUpDown(view, -desk->fTurnStep);
        break;
    case PLAT_KEY_HOME:
    case PLAT_KEY_PAD_0 + 8:
        PerformAction(desk, kActHome);
        return;
    case PLAT_KEY_PAD_0 + 5:
        PerformAction(desk, kActLevel);
        return;
    case PLAT_KEY_INSERT:
        // Animation and the refined picture on mouse release exclude each other; Insert and Delete
        // switch between them.
        desk->bAnimate = 1;
        desk->bRefineOnRelease = 0;
        break;
    case PLAT_KEY_DELETE:
        desk->bAnimate = 0;
        desk->bRefineOnRelease = 1;
        break;
    case PLAT_KEY_TAB:
        if (desk->bShiftDown)
            PreviousImage(desk, 1);
        else
            NextImage(desk, 1);
        return;
    case PLAT_KEY_PAD_ADD:
        NextImage(desk, 1);
        return;
    case PLAT_KEY_PAD_SUBTRACT:
        PreviousImage(desk, 0);
        return;
    case 'L':
        PerformAction(desk, kActKeepLevel);
        return;
    case 'M':
        PerformAction(desk, kActRenderFlag);
        return;
    case 'V':
        // OnKeyDown passes Ctrl+V on to here, and it must not run the plain V action.
        if (!desk->bCtrlDown)
            PerformAction(desk, 32);
        return;
    default:
        return;
    }
    RenderPreview(desk, desk->nRenderFlags);
}

// Works without the kernel objects, so a released key is noticed even when Ready is false.
void OnKeyUp(DeskContext *desk, int modifiers)
{
    desk->bCtrlDown = (modifiers & PLAT_MOD_CTRL) != 0;
    desk->bShiftDown = (modifiers & PLAT_MOD_SHIFT) != 0;
}

void OnChar(DeskContext *desk, int character)
{
    if (!Ready(desk))
        return;
    switch (character) {
    case '+':
        NextImage(desk, 1);
        NextImage(desk, 0);
        break;
    case '=':
        NextImage(desk, 0);
        break;
    case '_':
        PreviousImage(desk, 1);
        PreviousImage(desk, 0);
        break;
    case '-':
        PreviousImage(desk, 0);
        break;
    default:
        break;
    }
}

void OnButtonDown(DeskContext *desk, int x, int y, int button)
{
    if (!Ready(desk))
        return;
    desk->bDragging = 1;
    // OnMouseMove measures each step from ptLast and moves it along; ptPress keeps the place of
    // the press.
    desk->ptLast = {x, y};
    desk->ptPress = {x, y};
    // Null when no controllable sprite lies there; OnButtonUp tests for that.
    if (button & (PLAT_BUTTON_LEFT | PLAT_BUTTON_MIDDLE))
        desk->pPressSprite = ControllableSpriteAt(desk, x, y);
    // Makes vertical dragging zoom until OnButtonUp sets the flag again.
    if (button & PLAT_BUTTON_RIGHT)
        desk->bTiltDrag = 0;
}

void OnMouseMove(DeskContext *desk, int x, int y, int buttons)
{
    if (!Ready(desk))
        return;
    uint32_t now = PlatMilliseconds();
    // A move message for the same point is ignored for 100 ms after the last activity. Later than
    // that it counts as a drag of zero pixels and renders the view again.
    bool still = x == desk->ptLast.nX && y == desk->ptLast.nY && now - desk->tActivity <= 100;
    if (buttons != 0 && desk->bDragging && !still) {
        DragTurn(desk, x - desk->ptLast.nX, y - desk->ptLast.nY);
        // Levelling comes after the turn and before the render, so the tilted state is not shown.
        if (desk->bKeepLevel)
            SvrViewLevel(desk->pProject->hView);
        RenderPreview(desk, desk->nRenderFlags);
        desk->tActivity = now;
        desk->ptLast = {x, y};
    }
    // The pointer can leave the window during a drag; the view still turns, but no hot spot is
    // looked up out there.
    if (x < 0 || y < 0 || x >= desk->pPanWin->nWidth || y >= desk->pPanWin->nHeight)
        return;
    SetHotSpotCursor(desk, x, y);
}

void OnButtonUp(DeskContext *desk, int x, int y, int button)
{
    (void)x;
    (void)y;
    if (!Ready(desk))
        return;
    EditorContext *ctx = desk->pProject;
    if (desk->pPressSprite != nullptr) {
        // Resets the start time of the sprite that was under the press, even if the pointer has
        // moved off it.
        desk->pPressSprite->nStartTime = 0;
        desk->pPressSprite = nullptr;
    }
    desk->bDragging = 0;
    if (desk->bRefineOnRelease) {
        PlatMutex held = TakeRenderMutex(ctx);
        FitViewImage(ctx);
        // Antialiasing is added for this one picture; nRenderFlags stays as it is, so dragging
        // remains fast.
        Project(desk, desk->nRenderFlags | SVR_RENDER_ANTIALIAS);
        ReleaseRenderMutex(held);
        SvrWinCopy(ctx->pDspyInfo, ctx->pViewImage);
    }
    // Ends the right button's zoom mode. Releasing the middle button leaves the flag alone.
    if (button & (PLAT_BUTTON_LEFT | PLAT_BUTTON_RIGHT))
        desk->bTiltDrag = 1;
    // The AutoStitch, Balance Exposures and Edit Sides dialogs, which follow
    // the press point, are not built yet.
}

void OnDoubleClick(DeskContext *desk, int x, int y, int button)
{
    if (!Ready(desk) || (button & (PLAT_BUTTON_LEFT | PLAT_BUTTON_RIGHT)) == 0)
        return;
    EditorContext *ctx = desk->pProject;
    // In an empty project a double click offers the import of side images.
    if (ctx->nSlots == 0) {
        PerformAction(desk, kActImportSides);
        return;
    }
    if (!desk->bEditShown)
        PerformAction(desk, kActEditWindow);
    SvrHandle view = nullptr;
    if (SvrCreateView(&view) != 0) {
        ShowFatal("AArrgghh!  Could not create pick view handle.\n");
        return;
    }
    SvrViewFromXY(ctx->hView, ctx->pDspyInfo, x, y, view);
    float angles[4] = {};
    SvrGetViewAngles(view, angles);
    // Stays the answer if the direction lies beyond the last side image or there are no side
    // images.
    int slot = ctx->nCurSlot;
    float sum = 0.0f;
    for (int i = 0; i < ctx->nSlots; ++i) {
        if (ctx->aSlot[i].nKind != kKindSide)
            continue;
        sum += ctx->aSlot[i].fLeftAngle + ctx->aSlot[i].fRightAngle;
        // Finds the first side image whose right edge lies past the clicked direction. With widths
        // 40, 50 and 45 and a direction of 70, the sums are 40 and 90, so the second is chosen. A
        // direction of exactly 40 also belongs to the second.
        if (sum > angles[0]) {
            slot = i;
            break;
        }
    }
    // Selects without turning, so the view stays where the user clicked.
    if (slot != ctx->nCurSlot)
        SelectImage(desk, slot, 0);
    SvrDestroyView(view);
}

// An index outside the project is ignored. The current slot changes for images of every kind, but
// the view turns only for a side image and when turnTo asks for it.
void SelectImage(DeskContext *desk, int slot, int turnTo)
{
    EditorContext *ctx = desk->pProject;
    if (ctx->nSlots < 1 || slot < 0 || slot >= ctx->nSlots)
        return;
    ctx->nCurSlot = slot;
    if (ctx->aSlot[slot].nKind == kKindSide && turnTo) {
        // Going home first makes the turn count from a fixed direction, not from where the view
        // happens to point.
        SvrViewHome(ctx->hView);
        SvrViewRightLeft(ctx->hView, SidesWidthBefore(*ctx, slot));
        RenderPreview(desk, desk->nRenderFlags);
        // Carries out a build that is still pending and sets the normal cursor.
        RepaintPreview(desk);
    }
    // The image edit window, which shows the current slot, is not built yet.
}

void RefreshAll(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    RunRebuild(ctx, &desk->host);
    if (ctx->pDspyInfo != nullptr)
        SvrWinCursor(ctx->pDspyInfo, kCursorNormal);
    // The build has just been done, so the next paint need not repeat it.
    ctx->bNeedsBuild = 0;
    RenderPreview(desk, desk->nRenderFlags);
}

void SetHotSpotCursor(DeskContext *desk, int x, int y)
{
    EditorContext *ctx = desk->pProject;
    if (ctx->pDspyInfo == nullptr)
        return;
    // Shows the busy cursor and leaves the panorama's hot spots unread while it is being built.
    if (ctx->bBuilding) {
        SvrWinCursor(ctx->pDspyInfo, kCursorBusy);
        return;
    }
    SvrHandle pick = PickView(&desk->hPickView);
    if (pick == nullptr)
        return;
    unsigned char number = 0;
    char text[kPickTextSize];
    bool found = LinkTextAt(desk, pick, x, y, &number, text);
    // The text has a meaning only when found is true, so it is not looked at otherwise.
    SvrWinCursor(ctx->pDspyInfo, found ? CursorOfLink(text) : kCursorNormal);
}
