/*
 * Backends of the platform layer. A backend is a table of functions, one
 * group per service; the front functions of each service forward to the
 * active table and answer "unsupported" for an entry left null. The headless
 * backend is active until a program registers another. New services append
 * their entries to the table.
 *
 * The front keeps what every backend shares: the handles, the message
 * queue, timers and paint requests, palettes, the checks and clipping of
 * bitmaps. A backend supplies what only a windowing system can: the
 * windows' pictures, waiting for events, the screen. Windows live with the
 * backend that made them, even if another is registered later.
 */
#ifndef PLATFORM_BACKEND_H
#define PLATFORM_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#include "bitmap.h"
#include "platform_api.h"
#include "screen.h"
#include "scroll_bar.h"
#include "window.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A bitmap draw as the front hands it to a backend: the bitmap has been
 * checked, and only the part inside the client area is to be drawn. */
typedef struct PlatDrawJob {
    const PlatBitmap *pBitmap;
    PlatRect rcSource;      /* the part to draw, in picture coordinates: x from
                               the left, y from the top row */
    int32_t nDestX;         /* where that part's top-left corner lands in the */
    int32_t nDestY;         /* client area */
    const uint32_t *pColors; /* 8 bits: the colour (0x00RRGGBB) of each of the
                                256 pixel values; null for other bit counts */
} PlatDrawJob;

typedef struct PlatBackend {
    const char *pszName;

    /* Message boxes. */
    int (*MessageBox)(PlatWindow owner, const char *caption, const char *text, unsigned style);

    /* Clock. */
    uint32_t (*Milliseconds)(void);

    /* Windows. The backend makes its side of window (*native) from desc;
     * the other entries receive that. A new window's picture is white.
     * PlaceWindow reports the place the window took (PlatCoreWindowPlaced),
     * as the backend does whenever the user moves or sizes a window. */
    int (*CreateWindow)(PlatWindow window, const PlatWindowDesc *desc, void **native);
    void (*DestroyWindow)(void *native);
    int (*ShowWindow)(void *native, int show);
    int (*PlaceWindow)(void *native, const PlatRect *place);
    int (*SetWindowTitle)(void *native, const char *title);

    /* Message loop: waits until WakeUp is called (from any thread, also
     * before the wait began) or timeoutMs have passed (-1: no limit). */
    void (*WaitForEvents)(int32_t timeoutMs);
    void (*WakeUp)(void);

    /* Bitmaps. */
    int (*DrawBitmap)(void *native, const PlatDrawJob *job);

    /* Cursors: shows the standard shape over the window. */
    int (*SetCursor)(void *native, int shape);

    /* Screen. */
    int (*GetScreen)(PlatScreen *screen);

    /* File dialogs (file_dialog.h): 1 on OK with the path in path. */
    int (*FileDialog)(int save, const struct PlatFileDialog *dialog, char *path, size_t size);

    /* File drops (file_drop.h): lets files be dropped on window, whose side
     * is native (accept 1), or no longer (0); the backend reports each drop
     * with PlatCoreDropFiles. */
    int (*AcceptFiles)(PlatWindow window, void *native, int accept);

    /* Screen: the frame around every window (screen.h). */
    int (*GetFrameMetrics)(PlatFrameMetrics *metrics);

    /* Scroll bars (scroll_bar.h): shows the window's horizontal bar as the
     * front now keeps it; the backend reports the user's requests by
     * posting PLAT_MSG_HSCROLL. */
    int (*SetScrollBar)(void *native, const PlatScrollBar *bar);

    /* Mouse capture (window.h): the window takes (1) or gives back (0) the
     * mouse. */
    int (*SetCapture)(void *native, int capture);

    /* Bitmaps: fills the rectangle (inside the client area) with a colour
     * 0x00RRGGBB. */
    int (*FillRect)(void *native, const PlatRect *rect, uint32_t color);
} PlatBackend;

/* Makes backend the active one (null restores the headless backend). The
 * table must outlive its use. */
PLAT_API void PlatSetBackend(const PlatBackend *backend);

/* The active backend; never null. */
PLAT_API const PlatBackend *PlatActiveBackend(void);

/* The headless backend's table. */
PLAT_API const PlatBackend *PlatHeadlessBackend(void);

/* ---- What the front offers backends ---- */

/* The backend's side of window when backend made it, else null. */
PLAT_API void *PlatCoreNativeWindow(PlatWindow window, const PlatBackend *backend);

/* Reports where the window is now: its procedure receives MOVE and SIZE
 * for what changed. */
PLAT_API void PlatCoreWindowPlaced(PlatWindow window, const PlatRect *place);

/* Waits, through the active backend, for the next event or due timer;
 * for the modal loops of a backend. */
PLAT_API void PlatCoreWaitForEvents(void);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_BACKEND_H */
