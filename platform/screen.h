/*
 * The screen: its size, the part windows may cover, and its depth. The
 * environment setting STITCHDESK_SCREEN_BITS (8, 16, 24 or 32) overrides
 * the depth the backend reports, so that the palette paths of an 8-bit
 * display run on any display.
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

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_SCREEN_H */
