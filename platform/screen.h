/*
 * The screen: its size, the part windows may cover, its depth, and the
 * sizes of the frame around every window. The environment setting
 * STITCHDESK_SCREEN_BITS (8, 16, 24 or 32) overrides the depth the backend
 * reports, so that the palette paths of an 8-bit display run on any
 * display.
 */
#ifndef PLATFORM_SCREEN_H
#define PLATFORM_SCREEN_H

#include <stdint.h>

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PlatScreen {
    int32_t nWidth;         /* the whole screen */
    int32_t nHeight;
    int32_t nWorkWidth;     /* the part windows may cover (less panels) */
    int32_t nWorkHeight;
    int32_t nBitsPerPixel;  /* 8, 16, 24 or 32 */
} PlatScreen;

PLAT_API int PlatGetScreen(PlatScreen *screen);

/* The screen's bits per pixel; 0 when the backend cannot tell. */
PLAT_API int PlatScreenBits(void);

/* The parts every window has around its client area: a caption above and a
 * sizing frame all round; and the height of a horizontal scroll bar. */
typedef struct PlatFrameMetrics {
    int32_t nCaptionHeight;
    int32_t nFrameWidth;      /* the sizing frame at the left and at the right */
    int32_t nFrameHeight;     /* the sizing frame at the top and at the bottom */
    int32_t nScrollBarHeight;
} PlatFrameMetrics;

/* The frame's sizes; all 0 (and PLAT_E_UNSUPPORTED) when the backend cannot
 * tell. */
PLAT_API int PlatGetFrameMetrics(PlatFrameMetrics *metrics);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_SCREEN_H */
