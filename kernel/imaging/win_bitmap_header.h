/*
 * The 1064-byte bitmap header of a display window (SvrWinInfo::pBmi): a
 * 40-byte device-independent bitmap information header followed by a colour
 * table of 256 four-byte entries (blue, green, red, 0). The table holds
 * colours from SvrWinPalette until SvrSetColors rewrites its first 512 bytes
 * as the 16-bit palette indices 0 to 255. Fields are little-endian at the
 * offsets below; SvrWinCopy writes the image's size into the header before
 * it draws and hands the table to the platform as palette indices.
 */
#ifndef KERNEL_IMAGING_WIN_BITMAP_HEADER_H
#define KERNEL_IMAGING_WIN_BITMAP_HEADER_H

#include <cstdint>

#include "platform/platform_api.h"

inline constexpr int32_t kHeaderInfoBytes = 40;
inline constexpr int32_t kHeaderTableEntries = 256;
inline constexpr int32_t kHeaderBytes = kHeaderInfoBytes + 4 * kHeaderTableEntries; // 1064

// Offsets of the information header's fields.
inline constexpr int32_t kHeaderSizeAt = 0;        // 32-bit: 40
inline constexpr int32_t kHeaderWidthAt = 4;       // 32-bit
inline constexpr int32_t kHeaderHeightAt = 8;      // 32-bit, positive: rows bottom-up
inline constexpr int32_t kHeaderPlanesAt = 12;     // 16-bit: 1
inline constexpr int32_t kHeaderBitCountAt = 14;   // 16-bit: 8
inline constexpr int32_t kHeaderCompressionAt = 16; // 32-bit: 0

// A zeroed header with its information fields filled (size 40, planes 1,
// 8 bits, no compression); null when it cannot be allocated.
uint8_t *NewBitmapHeader();

// Writes the picture's width and height into the header.
void SetHeaderSize(uint8_t *header, int32_t width, int32_t height);

// Sets colour table entry i (0 to 255).
void SetHeaderColor(uint8_t *header, int32_t i, PlatColorQuad color);

// Rewrites the table as the 256 16-bit palette indices 0, 1, ..., 255.
void SetHeaderPaletteIndices(uint8_t *header);

// The table read as 256 16-bit palette indices, as the platform takes them.
const void *HeaderPaletteIndices(const uint8_t *header);

#endif
