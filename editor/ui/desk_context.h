/*
 * The desktop program's record: the project (EditorContext) and what the
 * user interface keeps beside it: the windows, the five buttons, the
 * modeless dialogs, the preview's kernel objects and navigation state, and
 * the recent-files list.
 *
 * One DeskContext exists per run, allocated zero-filled at start and freed
 * at exit. Window procedures reach it through their window's user data.
 */
#ifndef EDITOR_UI_DESK_CONTEXT_H
#define EDITOR_UI_DESK_CONTEXT_H

#include <cstdint>

#include "editor/project/control_loading.h"
#include "editor/project/editor_context.h"
#include "editor/project/project_host.h"
#include "editor/stitch/build_panorama.h"
#include "editor/ui/recent_files.h"
#include "platform/window.h"

// Window sizes and places.
inline constexpr int kDefaultWidth = 480;
inline constexpr int kDefaultHeight = 360;
inline constexpr int kMainX = 200;
inline constexpr int kMainY = 100;
inline constexpr int kButtonBarHeight = 32;

// Ids of the buttons, the preview timer, the private messages and commands.
inline constexpr int kIdScene = 16011;
inline constexpr int kIdStitch = 16012;
inline constexpr int kIdExposure = 16013;
inline constexpr int kIdBlend = 16014;
inline constexpr int kIdSave = 16015;
inline constexpr uintptr_t kPreviewTimer = 3136;
inline constexpr uint32_t kPreviewPeriodMs = 100;
inline constexpr uintptr_t kThumbTimer = 3138;
inline constexpr uint32_t kThumbPeriodMs = 100;
inline constexpr uint32_t kMsgOpenControl = 1025;
inline constexpr uint32_t kMsgStopTimer = 1030;
inline constexpr int kCmdNew = 40017;

inline constexpr const char *kAppTitle = "Lumenarc - Panorama Stitching Tool";

// Buttons in bar order.
enum DeskButtonIndex { kBtnStitch = 0, kBtnExposure, kBtnBlend, kBtnScene, kBtnSave, kButtons };

// One command button: a labelled rectangle of the main window's bar.
struct DeskButton {
    int nId;
    const char *pszLabel;
    int32_t nX;
    int32_t nWidth;
    int bCreated;   // a creation that failed leaves the bar without it
    int bShown;
    int bEnabled;
    int bChecked;   // the Blend button's state, set by the program
};

// The modeless dialogs, and the windows that the actions toggle.
enum DeskDialog { kDlgScene = 0, kDlgSides, kDlgPano, kDlgStitch, kDlgBalance, kDialogs };

// Preview size and palette.
struct PanWin {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nColors;
    SvrPaletteEntry *pPalette;  // 256 entries (1536 bytes)
};

// One thumbnail of the thumbnails window's strip: 7 ints.
struct ThumbEntry {
    int32_t nX;         // left edge in the strip, pixels
    int32_t nScreenX;   // nX less the scroll position
    int32_t nSlot;      // the image slot shown
    int32_t bSelected;
    int32_t bAnimate;   // sprites: frames are being cycled
    int32_t nWidth;     // thumbnail width plus the 3-pixel gap
    int32_t nFrame;     // sprites: frame shown
};

inline constexpr int kThumbEntries = 32;

struct DeskPoint {
    int32_t nX;
    int32_t nY;
};

struct DeskContext {
    EditorContext *pProject;

    PlatWindow hMainWnd;
    PlatWindow hEditWnd;
    PlatWindow hThumbWnd;
    DeskButton aButton[kButtons];
    int abDialogOpen[kDialogs];     // the dialogs are not built yet: open or closed only

    SvrHandle hObject;
    PanWin *pPanWin;
    int32_t nRenderFlags;
    int bProjectOpen;
    int bButtonsLocked;
    int bEditShown;
    int bThumbsShown;
    int bThumbsDocked;              // the thumbnails travel under the main window
    float fTurnStep;
    float fSpeed;
    float fZoomStep;
    int bKeepLevel;
    int bHasSprites;
    int bAnimate;
    int bRefineOnRelease;
    int bKernelCompatible;
    int bKernelReady;
    int bTimerRunning;
    int bPaletteChanged;            // another window changed the screen's palette
    char szControlFile[kControlPathSize];
    RecentFiles recent;             // the control files dropped, newest first

    double tLastRender;
    uint32_t tActivity;
    int bTiltDrag;
    int bDragging;
    DeskPoint ptLast;
    DeskPoint ptPress;
    int nPressButton;
    int32_t pickedSpriteId;
    SvrSpriteInfo *pPickedSprite;
    SvrSpriteInfo *pPressSprite;
    int bCtrlDown;
    int bShiftDown;
    SvrHandle hPickView;            // hot-spot cursor's view, made at first use
    SvrHandle hSpritePickView;      // controllable sprite's view, made at first use

    // The thumbnails window's strip (thumbnails.h).
    SvrWinInfo *pThumbWin;          // while open: a copy of pDspyInfo for the window;
                                    // its palette, header and index map are pDspyInfo's
    ThumbEntry *pThumbs;            // kThumbEntries, allocated at start-up
    int32_t nThumbs;
    int32_t nStripHeight;           // thumbnail height
    int32_t nStripWidth;
    int32_t nStripLength;           // the entries' widths together
    int32_t nScrollPos;             // 0 to nScrollMax
    int32_t nScrollMax;
    int bThumbDrag;                 // a press selected a thumbnail and the mouse is held
    int bOrderChanged;              // images were reordered during the drag
    int bThumbLayout;               // a layout runs: the sizes it makes wait
    int bPlacingThumbs;             // the program moves the window, not the user

    RebuildSteps rebuild;
    ProjectHost host;

    int bEndRun;                    // start-up asked the run to end with nExitCode
    int nExitCode;
};

// The record behind a window of the program, or null.
DeskContext *DeskOf(PlatWindow window);

#endif
