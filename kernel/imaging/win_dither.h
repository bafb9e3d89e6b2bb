/*
 * The ordered dither of four-byte pixels to palette indices for 8-bit
 * displays: each pixel becomes one of the 64 colours of the cube (four
 * levels of red, green and blue), chosen by an 8 x 8 threshold matrix, and
 * that cube colour becomes the window's palette index through its index map.
 */
#ifndef KERNEL_IMAGING_WIN_DITHER_H
#define KERNEL_IMAGING_WIN_DITHER_H

#include <cstdint>

#include "kernel/api/orb32.h"

// Failure sites of the dither.
inline constexpr int32_t kSiteDitherImage = 2000;   // null image
inline constexpr int32_t kSiteDitherWindow = 2001;  // null window
inline constexpr int32_t kSiteDitherPixels = 2002;  // image without pixels
inline constexpr int32_t kSiteDitherIndexMap = 2003; // window without an index map
inline constexpr int32_t kSiteDitherMemory = 2004;  // the display copy

// Dithers the image's four-byte pixels into its display copy: one byte per
// pixel, rows nDisplayStride bytes apart (rounded up to a multiple of 4 and
// stored back). A display copy that is the pixel buffer itself is replaced by
// one of its own, and a missing one is allocated; either holds nSize bytes,
// so that it can later take any display's conversion of the pixels. The
// record's layout must have been checked: nStride and the display rows fit
// nSize. Returns a composite status; on failure the display copy is as it
// was.
int DitherToIndices(const SvrWinInfo *window, SvrImageInfo *image);

#endif
