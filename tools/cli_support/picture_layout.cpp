/*
 * Copies a picture into a new block with rows and columns exchanged, putting rows stored bottom
 * first the right way up.
 */
#include "tools/cli_support/picture_layout.h"

#include <cstring>

#include "platform/memory.h"

SvrImageInfo TransposedPicture(const PictureRows &rows)
{
    SvrImageInfo picture{};
    picture.nWidth = rows.nHeight;
    picture.nHeight = rows.nWidth;
    picture.nBytesPerPixel = 4;
    int32_t size = 0;
    // Since nWidth is at least 1, a size that fits in 32 bits means the stride fits too.
    if (__builtin_mul_overflow(4 * int64_t{rows.nHeight}, int64_t{rows.nWidth}, &size))
        return picture;
    picture.nStride = 4 * rows.nHeight;
    picture.nSize = size;
    picture.pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(size)));
    if (picture.pBits == nullptr)
        return picture;
    for (int32_t y = 0; y < rows.nHeight; ++y) {
        const int32_t stored = rows.bBottomUp ? rows.nHeight - 1 - y : y;
        const uint8_t *in = rows.pBits + static_cast<size_t>(stored) * rows.nStride;
        uint8_t *out = picture.pBits + static_cast<size_t>(y) * 4;
        // Each pixel goes one raster row further: with 2 columns and 3 rows the stride is 12, so
        // column 1 of row 2 lands at byte 20.
        for (int32_t x = 0; x < rows.nWidth; ++x, in += 4, out += picture.nStride)
            std::memcpy(out, in, 4);
    }
    return picture;
}
