/*
 * Hot spots as picking and the preview read them: the link map of the
 * panorama's colour image (pLink, nLinkWidth entries in a row, nLinkHeight
 * rows, one hot-spot number per byte, 0 for none) and the link texts by
 * number.
 *
 * A record tells the size of its link map only through nLinkWidth and
 * nLinkHeight; the allocation itself cannot be seen from here. So a map is
 * read only when those two describe a buffer a record can hold: at least
 * one entry and row, and no more bytes than a raster size field counts.
 */
#ifndef KERNEL_RENDER_HOT_SPOT_MAP_H
#define KERNEL_RENDER_HOT_SPOT_MAP_H

#include <cstdint>
#include <limits>

#include "kernel/api/orb32.h"

// True when image holds a link map whose size fields describe a buffer.
inline bool LinkMapFits(const SvrImageInfo *image)
{
    constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();
    int64_t entries = image->nLinkWidth;
    int64_t rows = image->nLinkHeight;
    return image->pLink != nullptr && entries >= 1 && rows >= 1 && entries * rows <= kMaxBytes;
}

// The link text of hot spot (number AND 0xFF), or null when it has none.
inline const char *LinkText(const SvrPanoramaInfo *pano, int number)
{
    return pano->apszLink[number & 0xFF];
}

#endif
