/*
 * The LZW decoder of one GIF image: from the minimum code size byte through
 * the data sub-blocks to the block terminator, into the image's indices in
 * the order the file gives its rows.
 */
#ifndef KERNEL_IMAGING_GIF_LZW_H
#define KERNEL_IMAGING_GIF_LZW_H

#include <cstdint>
#include <cstdio>

inline constexpr int kLzwMaxCodeBits = 12;
inline constexpr int kLzwTableSize = 1 << kLzwMaxCodeBits;

// The string table. Every string above the literals has already been
// written out once, so an entry is where that copy starts and its length:
// emitting a code is a copy from earlier output. Its contents are scratch
// (the caller keeps it only to avoid setting it up for every image).
struct GifLzwTable {
    uint32_t start[kLzwTableSize];
    uint16_t length[kLzwTableSize];
};

// Room an index buffer needs beyond the image's pixels: the longest string
// one code stands for, plus what a string copy may write past its end.
inline constexpr size_t kLzwSlack = kLzwTableSize + 16;

// Decodes pixels indices from file into indices (room for pixels +
// kLzwSlack); *decoded receives how many arrived, at most pixels (further
// ones are dropped). False when the image cannot be decoded: a bad initial
// code size (reported in the kernel's error box), a code beyond the table,
// or the data ending before the end code.
bool DecodeGifLzw(std::FILE *file, size_t pixels, uint8_t *indices, size_t *decoded,
                  GifLzwTable &table);

#endif
