/*
 * Controls of the headless backend, for tests and command-line programs.
 *
 * Message boxes: by default each box is printed to standard error as
 * "caption: text" and answered with its default button. A test that takes
 * the boxes over gets every box recorded instead, and answered from a queue
 * it fills (the default button once the queue is empty).
 *
 * Clock: real by default; a test may switch to a virtual clock that moves
 * only when the test advances it. With the virtual clock the message loop
 * waits for posts, quit requests and clock advances, not for time: a test
 * advances the clock and pumps the messages to fire the timers then due.
 *
 * Windows are 32-bit memory surfaces, white when made, that a test reads
 * back. The screen is 1920 x 1080 pixels of 32 bits; every window has a
 * caption of 20 pixels and a sizing frame of 4, a horizontal scroll bar is
 * 16 pixels high.
 */
#ifndef PLATFORM_HEADLESS_H
#define PLATFORM_HEADLESS_H

#include <stddef.h>
#include <stdint.h>

#include "platform_api.h"
#include "window.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The headless frame (screen.h PlatGetFrameMetrics). */
enum PlatHeadlessFrame {
    PLAT_HEADLESS_CAPTION = 20,
    PLAT_HEADLESS_FRAME = 4,
    PLAT_HEADLESS_SCROLL_BAR = 16
};

/* One recorded message box. The texts stay valid until the record is
 * cleared. */
typedef struct PlatRecordedBox {
    const char *pszCaption;
    const char *pszText;
    unsigned nStyle;
    int nAnswer;
} PlatRecordedBox;

/* Takes the boxes over (1) or gives them back (0); either way clears the
 * record and the answer queue. */
PLAT_API void PlatHeadlessTakeOverBoxes(int takeOver);

/* Queues the answer of the next box. */
PLAT_API void PlatHeadlessQueueAnswer(int answer);

/* Number of boxes recorded since the last take-over. */
PLAT_API int PlatHeadlessBoxCount(void);

/* Recorded box number index (0 first), or null. */
PLAT_API const PlatRecordedBox *PlatHeadlessBox(int index);

/* Switches the virtual clock on (1, starting at start) or off (0). */
PLAT_API void PlatHeadlessUseVirtualClock(int on, uint32_t start);

/* Moves the virtual clock on by ms. */
PLAT_API void PlatHeadlessAdvanceClock(uint32_t ms);

/* Copies the area of a headless window's picture into pixels, row after
 * row from the top, each pixel 0x00RRGGBB. PLAT_E_HANDLE for a window of
 * another backend; PLAT_E_ARGUMENT for an area not wholly inside. */
PLAT_API int PlatHeadlessReadWindow(PlatWindow window, const PlatRect *area, uint32_t *pixels);
/* File dialogs: by default each is cancelled. A test that takes them over
 * gets every dialog recorded, and answered from a queue of chosen paths it
 * fills (null for cancel; cancel once the queue is empty). */

/* One recorded file dialog. The texts stay valid until the record is
 * cleared; absent texts are null. */
typedef struct PlatRecordedFileDialog {
    int bSave;
    int bOwner;                   /* an owner window was given */
    const char *pszTitle;
    const char *pszFilterName;
    const char *pszFilterPattern;
    const char *pszDefaultExt;
    const char *pszInitialName;   /* the path buffer on entry */
    unsigned nFlags;
    size_t nSize;                 /* the path buffer's size */
    const char *pszAnswer;        /* the path chosen, or null when cancelled */
} PlatRecordedFileDialog;

/* Takes the file dialogs over (1) or gives them back (0); either way
 * clears the record and the answer queue. */
PLAT_API void PlatHeadlessTakeOverFileDialogs(int takeOver);

/* Queues the answer of the next file dialog: a path, or null to cancel. */
PLAT_API void PlatHeadlessQueueFileAnswer(const char *path);

/* Number of file dialogs recorded since the last take-over. */
PLAT_API int PlatHeadlessFileDialogCount(void);

/* Recorded file dialog number index (0 first), or null. */
PLAT_API const PlatRecordedFileDialog *PlatHeadlessFileDialog(int index);


/* Files dropped on a headless window, as a file manager drops them: posts
 * PLAT_MSG_DROP_FILES with these names when the window accepts files
 * (file_drop.h); PLAT_E_FAILED when it does not. */
PLAT_API int PlatHeadlessDropFiles(PlatWindow window, const char *const *names, int count);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_HEADLESS_H */
