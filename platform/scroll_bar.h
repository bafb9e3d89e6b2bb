/*
 * A window's horizontal scroll bar. It is hidden until shown; while shown it
 * covers the bottom PlatFrameMetrics.nScrollBarHeight rows of the client
 * area, whose size stays as it is. Its position stays within its range, as
 * the position a program sets does. The user's requests reach the window's
 * procedure as PLAT_MSG_HSCROLL (messages.h); the program moves the thumb.
 */
#ifndef PLATFORM_SCROLL_BAR_H
#define PLATFORM_SCROLL_BAR_H

#include <stdint.h>

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a scroll bar shows. */
typedef struct PlatScrollBar {
    int32_t bShown;
    int32_t nMin;   /* range, nMin <= nMax */
    int32_t nMax;
    int32_t nPos;   /* thumb, within the range */
} PlatScrollBar;

/* Shows (1) or hides (0) the bar. */
PLAT_API int PlatShowScrollBar(PlatWindow window, int show);

/* Sets the range (PLAT_E_ARGUMENT when max < min); the position is brought
 * inside it. */
PLAT_API int PlatSetScrollRange(PlatWindow window, int32_t min, int32_t max);

/* Moves the thumb to pos, limited to the range. */
PLAT_API int PlatSetScrollPos(PlatWindow window, int32_t pos);

/* The bar as the window keeps it (a new window's: hidden, 0 to 0, at 0). */
PLAT_API int PlatGetScrollBar(PlatWindow window, PlatScrollBar *bar);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_SCROLL_BAR_H */
