/*
 * Pictures of four-byte pixels (blue, green, red, a fourth byte), stored row
 * after row, turned into the layout the writers take: transposed, raster row
 * x holding picture column x from the top down, as the editor's panoramas
 * lie.
 */
#ifndef TOOLS_CLI_SUPPORT_PICTURE_LAYOUT_H
#define TOOLS_CLI_SUPPORT_PICTURE_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "kernel/api/orb32.h"

struct PictureRows {
    const uint8_t *pBits = nullptr; // the first stored row
    int32_t nWidth = 0;             // pixels in a row, 1 or more
    int32_t nHeight = 0;            // rows, 1 or more
    size_t nStride = 0;             // bytes from one stored row to the next
    bool bBottomUp = false;         // the bottom row is stored first
};

// The picture in the writers' layout, its pixels in a block from PlatMalloc
// for the caller to free. pBits is null when the block cannot be had (or
// its size not counted in the record's fields).
SvrImageInfo TransposedPicture(const PictureRows &rows);

#endif
