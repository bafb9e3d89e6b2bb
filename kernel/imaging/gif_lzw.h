/*
 * The LZW decoder of one GIF image: from the minimum code size byte through
 * the data sub-blocks to the block terminator, delivering the image's pixel
 * rows (interlaced or not) as they complete.
 */
#ifndef KERNEL_IMAGING_GIF_LZW_H
#define KERNEL_IMAGING_GIF_LZW_H

#include <cstdint>
#include <cstdio>

// Receives each complete row of width indices with its image row number.
struct GifRowSink {
    void (*store)(void *context, const uint8_t *line, int32_t row);
    void *context;
};

// The longest string one code stands for: the line buffer's slack.
inline constexpr int32_t kLzwMaxString = 4096;

// Decodes one image of width x height from file. line has room for width +
// kLzwMaxString bytes. False when the image cannot be decoded (bad initial
// code size, reported in the kernel's error box; a code beyond the table; the
// data ending before the end code); rows completed so far were delivered.
bool DecodeGifLzw(std::FILE *file, int32_t width, int32_t height, bool interlaced,
                  uint8_t *line, GifRowSink sink);

#endif
