/*
 * Conversions of four-byte pixels (blue, green, red, 0) for 16- and 24-bit
 * displays, into bottom-up device-independent bitmap rows padded to a
 * multiple of 4 bytes. Both read the source rows nStride bytes apart and may
 * write over the source itself (out == pixels): every output row is shorter
 * than its source row and starts no later.
 */
#ifndef KERNEL_IMAGING_WIN_CONVERT_H
#define KERNEL_IMAGING_WIN_CONVERT_H

#include <cstdint>

#include "kernel/api/orb32.h"

// Bytes of one output row: 2 or 3 bytes per pixel rounded up to 4.
int32_t ConvertedStride(int32_t width, int32_t bitCount);

// 5-5-5 pixels (red in bits 14 to 10, green 9 to 5, blue 4 to 0) with a
// one-dimensional error diffusion: each channel's 3-bit remainder carries on
// from pixel to pixel through the whole image, rows included, and never lifts
// a level above 31.
void ConvertTo555(const SvrImageInfo &image, uint8_t *out);

// Blue, green, red bytes.
void ConvertTo24(const SvrImageInfo &image, uint8_t *out);

#endif
