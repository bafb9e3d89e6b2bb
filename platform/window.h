/*
 * Windows, their message procedures, posting and sending, timers and the
 * message loop.
 *
 * A window has a client area of a given size on the screen, a procedure
 * that receives its messages (messages.h) and, with the headless backend, a
 * 32-bit memory surface that tests read back. Messages posted to a window
 * wait in one queue, first in, first out, until the loop dispatches them;
 * sent messages reach the procedure at once. The loop dispatches, in this
 * order of precedence: posted messages, the quit request, paint messages of
 * visible invalid windows, due timers. A due timer delivers one message and
 * is due again one period later (periods missed while the program was busy
 * are not made up).
 *
 * Windows are created, drawn and destroyed on one thread, the one that runs
 * the loop. Posting and the quit request may come from any thread.
 */
#ifndef PLATFORM_WINDOW_H
#define PLATFORM_WINDOW_H

#include <stddef.h>
#include <stdint.h>

#include "messages.h"
#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A window procedure: handles one message and returns its result, or passes
 * the message on to PlatDefWindowProc. */
typedef intptr_t (*PlatWindowProc)(const PlatMessage *message);

/* A rectangle: top-left corner and size. */
typedef struct PlatRect {
    int32_t nX;
    int32_t nY;
    int32_t nWidth;
    int32_t nHeight;
} PlatRect;

/* Style bits of a window. */
enum PlatWindowStyle {
    PLAT_WINDOW_VISIBLE = 0x1 /* shown from its creation on */
};

/* What a window is made from. */
typedef struct PlatWindowDesc {
    const char *pszTitle;   /* caption; null for none */
    PlatRect rcPlace;       /* the client area on the screen; sizes 0 or more */
    uint32_t nStyle;        /* PLAT_WINDOW_... */
    PlatWindowProc pfnProc; /* required */
    void *pUserData;        /* CREATE's lParam, and PlatGetWindowData's answer */
} PlatWindowDesc;

/* Creates a window; its procedure receives CREATE, then SIZE. Stores the
 * handle in *window (null on failure). PLAT_E_FAILED when the procedure
 * refused the window. */
PLAT_API int PlatCreateWindow(const PlatWindowDesc *desc, PlatWindow *window);

/* Sends DESTROY, stops the window's timers and destroys it; messages still
 * queued for it are dropped. */
PLAT_API int PlatDestroyWindow(PlatWindow window);

/* 1 while window names a window that has not been destroyed, else 0. */
PLAT_API int PlatIsWindow(PlatWindow window);

/* Shows (1) or hides (0) a window; showing makes it invalid. */
PLAT_API int PlatShowWindow(PlatWindow window, int show);

/* 1 for a shown window, 0 for a hidden one or a bad handle. */
PLAT_API int PlatIsWindowVisible(PlatWindow window);

/* Moves and sizes the client area; the procedure receives MOVE and SIZE
 * for what changed, and a window whose size changed is invalid. The picture
 * keeps what lies in both the old and the new size. */
PLAT_API int PlatPlaceWindow(PlatWindow window, const PlatRect *place);

/* The client area's place on the screen and size. */
PLAT_API int PlatGetWindowPlace(PlatWindow window, PlatRect *place);

/* The window's outer rectangle: its client area with the caption above and
 * the sizing frame all round (PlatGetFrameMetrics; none when the backend
 * cannot tell). */
PLAT_API int PlatGetWindowFrame(PlatWindow window, PlatRect *outer);

/* Moves and sizes the window by its outer rectangle, as PlatPlaceWindow
 * does by the client area; an outer rectangle smaller than the frame gives
 * a client area of no width or height. */
PLAT_API int PlatPlaceWindowFrame(PlatWindow window, const PlatRect *outer);

/* Sets the caption (null for none). */
PLAT_API int PlatSetWindowTitle(PlatWindow window, const char *title);

/* Copies the caption into buffer, cut to size - 1 characters. */
PLAT_API int PlatGetWindowTitle(PlatWindow window, char *buffer, size_t size);

/* The pUserData the window was created with. */
PLAT_API int PlatGetWindowData(PlatWindow window, void **data);

/* Marks the window invalid: the loop sends it PAINT while it is shown. */
PLAT_API int PlatInvalidateWindow(PlatWindow window);

/* Sends PAINT now when the window is shown and invalid. */
PLAT_API int PlatUpdateWindow(PlatWindow window);

/* What a window does with a message its procedure does not handle: CLOSE
 * destroys it; every other message answers 0. */
PLAT_API intptr_t PlatDefWindowProc(const PlatMessage *message);

/* The window takes the mouse: it receives the mouse messages wherever the
 * pointer goes, until the capture is released or the window destroyed. */
PLAT_API int PlatSetCapture(PlatWindow window);

/* Gives the mouse back; nothing happens when no window holds it. */
PLAT_API int PlatReleaseCapture(void);

/* The window that holds the mouse, or null. */
PLAT_API PlatWindow PlatGetCapture(void);

/* Calls the window's procedure with the message now and stores its answer
 * in *result (may be null). */
PLAT_API int PlatSendMessage(PlatWindow window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam, intptr_t *result);

/* Queues the message for the window; any thread. */
PLAT_API int PlatPostMessage(PlatWindow window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);

/* Asks the loop to end with code as soon as no posted message waits; any
 * thread. */
PLAT_API void PlatPostQuitMessage(int code);

/* Starts, or restarts, the window's timer id: it is due periodMs (1 or
 * more) milliseconds from now and every periodMs after. */
PLAT_API int PlatSetTimer(PlatWindow window, uintptr_t id, uint32_t periodMs);

/* Stops the window's timer id; PLAT_E_NOT_FOUND when it does not run. */
PLAT_API int PlatKillTimer(PlatWindow window, uintptr_t id);

/* Dispatches messages, waiting for them, until the quit request; stores its
 * code in *exitCode. */
PLAT_API int PlatRunMessageLoop(int *exitCode);

/* Dispatches everything there is to dispatch now, without waiting. Returns
 * 1 when it stopped at the quit request (its code in *exitCode, which may
 * be null), else 0. */
PLAT_API int PlatPumpMessages(int *exitCode);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_WINDOW_H */
