/*
 * Logical palettes: up to 256 colours that 8-bit bitmaps drawn in palette
 * mode index (bitmap.h). A palette is selected into a window (or into the
 * screen, the null window) and realised there. On an 8-bit screen (see
 * screen.h) realising a palette makes its colours the screen's palette:
 * every window then receives PALETTE_CHANGED. On deeper screens realising
 * succeeds and changes nothing. Every entry keeps a slot of its own: equal
 * colours are never merged.
 */
#ifndef PLATFORM_PALETTE_H
#define PLATFORM_PALETTE_H

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a palette of count (1 to 256) entries; stores its handle in
 * *palette (null on failure). */
PLAT_API int PlatCreatePalette(const PlatColorQuad *entries, int count, PlatPalette *palette);

/* Deletes a palette; windows that had it selected are left with none. */
PLAT_API int PlatDeletePalette(PlatPalette palette);

/* The number of entries in *count. */
PLAT_API int PlatGetPaletteSize(PlatPalette palette, int *count);

/* Copies entries first to first + count - 1 (all within the palette). */
PLAT_API int PlatGetPaletteEntries(PlatPalette palette, int first, int count,
                                   PlatColorQuad *entries);

/* The index of the entry nearest to the colour (components 0 to 255): the
 * least sum of squared differences, the first of equal distances winning. */
PLAT_API int PlatNearestPaletteIndex(PlatPalette palette, int red, int green, int blue,
                                     int *index);

/* Selects palette (null for none) into window (null for the screen) and
 * stores the one selected before in *previous (may be null). */
PLAT_API int PlatSelectPalette(PlatWindow window, PlatPalette palette, PlatPalette *previous);

/* Realises the palette selected into window (null for the screen); stores
 * in *changed (may be null) how many entries of the screen's palette
 * changed. PLAT_E_FAILED when the display refuses the realisation. */
PLAT_API int PlatRealizePalette(PlatWindow window, int *changed);

/* Test control: makes every realisation fail (1) or work again (0). */
PLAT_API void PlatTestFailRealization(int fail);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_PALETTE_H */
