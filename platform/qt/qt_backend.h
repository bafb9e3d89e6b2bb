/*
 * The Qt 6 backend of the platform layer: windows are widgets that hold
 * their picture and paint it, the message loop waits in Qt's event loop,
 * message boxes are modal dialogs during which the platform's messages and
 * timers go on, cursors are the toolkit's. Screens here are never 8-bit;
 * the palette paths run as the front emulates them (screen.h).
 *
 * This header is plain C; no Qt header is needed to use the backend.
 */
#ifndef PLATFORM_QT_QT_BACKEND_H
#define PLATFORM_QT_QT_BACKEND_H

#include <stdint.h>

#include "platform/backend.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(PLATFORM_QT_BUILDING)
#define PLATQT_API __attribute__((visibility("default")))
#else
#define PLATQT_API
#endif

/* Makes the application object from the program's arguments, unless one
 * exists, and makes the Qt backend the active one. argc must outlive the
 * program's use of the backend. Calling it again only registers the
 * backend again. */
PLATQT_API int PlatQtStart(int *argc, char **argv);

/* The Qt backend's table. */
PLATQT_API const PlatBackend *PlatQtBackend(void);

/* ---- Test controls ---- */

/* Reads the area of a window as the toolkit paints it (the widget is
 * rendered anew), row after row from the top, each pixel 0x00RRGGBB.
 * PLAT_E_HANDLE for a window of another backend, PLAT_E_ARGUMENT for an
 * area not wholly inside. */
PLATQT_API int PlatQtReadWindow(PlatWindow window, const PlatRect *area, uint32_t *pixels);

/* The next message box is answered answer (a PLAT_ANSWER_...) by pressing
 * its button afterMs milliseconds after it is shown. */
PLATQT_API void PlatQtAnswerNextBox(int afterMs, int answer);

/* While on (1), message boxes are not shown: each is printed to standard
 * error as "caption: text" and answered with its default button, as the
 * headless backend answers them. For programs that run the backend with
 * nobody at the screen (the offscreen platform), where a box would wait
 * for ever. */
PLATQT_API void PlatQtPrintBoxes(int on);

/* The standard shape (PLAT_CURSOR_...) of the cursor the window's widget
 * shows. */
PLATQT_API int PlatQtWindowCursor(PlatWindow window, int *shape);

/* Delivers a key press and its release to the window's widget as the
 * toolkit would: key is the name of a Qt::Key ("Key_Left"), text what the
 * key types, modifiers any of "shift", "ctrl" and "keypad" separated by
 * blanks. PLAT_E_ARGUMENT for an unknown key name. */
PLATQT_API int PlatQtSimulateKey(PlatWindow window, const char *key, const char *text,
                                 const char *modifiers);

/* Delivers a mouse event to the window's widget: kind is "press",
 * "release", "double" or "move", button the name of a Qt::MouseButton
 * ("LeftButton"; "NoButton" for a move without one), at (x, y) of the
 * client area. */
PLATQT_API int PlatQtSimulateMouse(PlatWindow window, const char *kind, const char *button,
                                   int x, int y, const char *modifiers);

/* Asks the window's widget to close, as its frame's close button does. */
PLATQT_API int PlatQtRequestClose(PlatWindow window);

/* Drags the named local files onto the window's widget and drops them
 * there, as a file manager does. PLAT_E_FAILED when the widget refuses
 * them (it does not accept files). */
PLATQT_API int PlatQtSimulateDrop(PlatWindow window, const char *const *names, int count);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_QT_QT_BACKEND_H */
