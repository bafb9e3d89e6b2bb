// The front's shared state: the records behind window handles, their
// timers, and the one lock that guards them, the message queue and the
// palettes. Functions marked "locked" expect the caller to hold the lock.
#ifndef PLATFORM_WINDOW_CORE_H
#define PLATFORM_WINDOW_CORE_H

#include <cstdint>
#include <mutex>

#include "backend.h"

namespace plat_core {

struct TimerRecord {
    TimerRecord *pNext;
    uintptr_t nId;
    uint32_t nPeriod;
    uint32_t nDue;
};

struct WindowRecord {
    WindowRecord *pNext;
    PlatWindow hWnd;
    const PlatBackend *pBackend; // the backend that made it
    void *pNative;
    PlatWindowProc pfnProc;
    void *pUserData;
    char *pszTitle;             // null for none
    PlatRect rcPlace;
    bool bVisible;
    bool bInvalid;
    bool bDestroying;           // DESTROY is on its way; no second destroy
    PlatPalette hPalette;       // selected palette, or null
    PlatCursor hCursor;         // null for the arrow
    PlatScrollBar scrollBar;    // the horizontal bar, hidden until shown
    TimerRecord *pTimers;
};

std::mutex &Lock();

// A fresh handle value, never handed out before (windows, palettes).
uintptr_t NewHandleValue();

// Locked: the record of a live window (also while its DESTROY runs), or null.
WindowRecord *FindWindow(PlatWindow window);

// Not locked (takes the lock itself): the backend and native side of a live
// window; false when it is gone.
bool NativeOf(PlatWindow window, const PlatBackend **backend, void **native);

// Locked: the first window in creation order, and the one after a record.
WindowRecord *FirstWindow();
WindowRecord *NextWindow(const WindowRecord *record);

// Calls the window's procedure with the message; PLAT_E_HANDLE when the
// window is gone. Not locked.
int Deliver(const PlatMessage &message, intptr_t *result);

// Sends a message made now to the window. Not locked.
int Send(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam,
         intptr_t *result);

// Not locked (and not to be called with the lock held): forgets the drops
// of a window that goes, read or not, and that it accepted files.
void ForgetDropsOf(PlatWindow window);

// Tells the active backend's loop to look again. Not locked.
void WakeLoop();

// Locked: the colours (0x00RRGGBB) of the palette selected into window
// (null for the screen) and their number; false for a bad window or no
// palette selected.
bool SelectedPaletteColors(PlatWindow window, uint32_t *colors, int *count);

} // namespace plat_core

#endif
