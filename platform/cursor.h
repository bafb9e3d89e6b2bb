/*
 * Mouse cursors: the standard shapes, and cursor resources by number. The
 * resources are those the kernel and the editor ship; their pictures are
 * standard shapes too. Cursors are shared and never destroyed.
 */
#ifndef PLATFORM_CURSOR_H
#define PLATFORM_CURSOR_H

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Standard shapes. */
enum PlatCursorShape {
    PLAT_CURSOR_ARROW = 1,
    PLAT_CURSOR_WAIT = 2,
    PLAT_CURSOR_SIZE_WE = 3,  /* east-west sizing */
    PLAT_CURSOR_SIZE_NS = 4,  /* north-south sizing */
    PLAT_CURSOR_MOVE = 5,     /* four-way move */
    PLAT_CURSOR_NO_ENTRY = 6,
    PLAT_CURSOR_HAND = 7,     /* pointing hand */
    PLAT_CURSOR_CROSS = 8,
    PLAT_CURSOR_HELP = 9,     /* arrow with a question mark */
    PLAT_CURSOR_BUSY = 10     /* arrow with an hourglass */
};

/* The standard cursor of a shape. */
PLAT_API int PlatStandardCursor(int shape, PlatCursor *cursor);

/* The cursor resource id; PLAT_E_NOT_FOUND (and null in *cursor) when there
 * is none, so that the caller falls back to a standard shape. */
PLAT_API int PlatLoadCursorResource(int id, PlatCursor *cursor);

/* The cursor's shape. */
PLAT_API int PlatCursorShape(PlatCursor cursor, int *shape);

/* Shows cursor while the mouse is over window. */
PLAT_API int PlatSetCursor(PlatWindow window, PlatCursor cursor);

/* The cursor set for window; the arrow until one is set. */
PLAT_API int PlatGetCursor(PlatWindow window, PlatCursor *cursor);

/* Test control: hides (1) or restores (0) resource id, to exercise the
 * callers' fall-backs. */
PLAT_API void PlatTestWithholdCursorResource(int id, int withhold);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_CURSOR_H */
