/*
 * Drawing device-independent bitmaps into windows. A bitmap is stored
 * bottom row first; each stored row takes nStride bytes, a multiple of 4.
 * Pixels are:
 *   8 bits:  an index into the colour table, which holds either colours
 *            (PLAT_COLORS_TABLE: PlatColorQuad entries) or 16-bit indices
 *            into the palette selected into the window (PLAT_COLORS_PALETTE);
 *            an index past the table, or a palette index past the palette,
 *            draws black;
 *   16 bits: 5-5-5 (red in bits 14 to 10, green 9 to 5, blue 4 to 0; bit 15
 *            unused), each 5-bit level v drawn as (v << 3) | (v >> 2);
 *   24 bits: blue, green, red bytes;
 *   32 bits: blue, green, red and an unused byte.
 * The part of the bitmap that falls outside the window is left out. Plain
 * rectangles of one colour are filled without a bitmap.
 */
#ifndef PLATFORM_BITMAP_H
#define PLATFORM_BITMAP_H

#include <stddef.h>
#include <stdint.h>

#include "platform_api.h"
#include "window.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where the colours of an 8-bit bitmap come from. */
enum PlatColorUse {
    PLAT_COLORS_TABLE = 0,  /* pColors: nColors PlatColorQuad colours */
    PLAT_COLORS_PALETTE = 1 /* pColors: nColors uint16_t palette indices */
};

/* A bitmap to draw: the header and the caller's pixels. */
typedef struct PlatBitmap {
    int32_t nWidth;       /* pixels in a row, 1 or more */
    int32_t nHeight;      /* rows, 1 or more; the bottom row is stored first */
    int32_t nBitCount;    /* 8, 16, 24 or 32 */
    int32_t nStride;      /* bytes from one stored row to the next: a multiple
                             of 4, at least a row's pixels */
    size_t nSize;         /* bytes at pBits: at least nStride * nHeight */
    const void *pBits;
    int32_t nColorUse;    /* 8 bits: PLAT_COLORS_... */
    int32_t nColors;      /* 8 bits: entries at pColors, 1 to 256 */
    const void *pColors;  /* 8 bits: the colour table */
} PlatBitmap;

/* The stride of a device-independent bitmap: a row's bytes rounded up to a
 * multiple of 4; 0 for a width below 1, an unknown bit count or a row too
 * long to count. */
PLAT_API int32_t PlatBitmapStride(int32_t width, int32_t bitCount);

/* Draws the whole bitmap with its top-left corner at (x, y) of the window's
 * client area. PLAT_E_ARGUMENT for a bad header, and for palette mode in a
 * window without a palette; nothing is drawn then. */
PLAT_API int PlatDrawBitmap(PlatWindow window, int x, int y, const PlatBitmap *bitmap);

/* Fills the rectangle of the window's client area with color (0x00RRGGBB);
 * the part outside the client area is left out. */
PLAT_API int PlatFillRect(PlatWindow window, const PlatRect *rect, uint32_t color);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_BITMAP_H */
