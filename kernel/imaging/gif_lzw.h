/*
 * The LZW decoder of one GIF image: from the minimum code size byte through
 * the data sub-blocks to the block terminator, into the image's indices in
 * the order the file gives its rows.
 */
#ifndef KERNEL_IMAGING_GIF_LZW_H
#define KERNEL_IMAGING_GIF_LZW_H

#include <cstdint>
#include <cstdio>

// Room an index buffer needs beyond the image's pixels: the longest string
// one code stands for, plus what a string copy may write past its end.
inline constexpr size_t kLzwSlack = 4096 + 16;

// Decodes pixels indices from file into indices (room for pixels +
// kLzwSlack); *decoded receives how many arrived, at most pixels (further
// ones are dropped). False when the image cannot be decoded: a bad initial
// code size (reported in the kernel's error box), a code beyond the table,
// or the data ending before the end code.
bool DecodeGifLzw(std::FILE *file, size_t pixels, uint8_t *indices, size_t *decoded);

#endif
