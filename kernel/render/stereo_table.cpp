/*
 * Builds and caches the bytes that tell the second eye how many columns further round to read each
 * entry. StereoScale yields the scale, PrepareStereoTable rebuilds the block when the scale or
 * raster size changes, and StereoShiftOf exposes the bytes past the size header. StereoShiftOf
 * checks neither scale nor size, so PrepareStereoTable has to run first after either changes.
 */
#include "kernel/render/stereo_table.h"

#include <cstdint>
#include <cstring>

#include "kernel/render/render_output.h"
#include "platform/memory.h"

namespace {

// The block in pDepthShift starts with the raster size the table was built
// for, then holds the Hp x Wp bytes: a colour raster replaced under an
// unchanged scale is never read through a table of another size.
struct TableSize {
    int32_t nColumns;
    int32_t nEntries;
};
constexpr size_t kTableStart = sizeof(TableSize);

size_t TableBytes(const SvrImageInfo *color)
{
    return static_cast<size_t>(color->nWidth) * static_cast<size_t>(color->nHeight);
}

bool TableFits(const SvrPanoramaInfo *pano)
{
    const SvrImageInfo *color = pano->pColor;
    TableSize size;
    std::memcpy(&size, pano->pDepthShift, sizeof size);
    return size.nColumns == color->nHeight && size.nEntries == color->nWidth;
}

void DropTable(SvrPanoramaInfo *pano)
{
    PlatFree(pano->pDepthShift);
    pano->pDepthShift = nullptr;
    pano->nDepthShiftScale = 0;
}

void FillTable(const SvrImageInfo *color, int32_t scale, uint8_t *table)
{
    const int64_t columns = color->nHeight;
    const int64_t entries = color->nWidth;
    const uint8_t *depth = color->pDepth;
    for (int64_t c = 0; c < columns; ++c) {
        for (int64_t e = 0; e < entries; ++e) {
            // Depth 128 at scale 4 gives n = 2. With a scale from StereoScale, at most 255, n
            // stays within 254 and j + 1 fits a byte.
            int32_t n = (depth[c * entries + e] * scale) >> 8;
            if (n <= 0)
                continue;
            // Read before the walk, because j = 0 writes this same entry.
            bool unset = table[c * entries + e] == 0;
            int64_t at = c;
            for (int32_t j = 0; j <= n; ++j) {
                // The remainder of a negative number is negative, hence the correction that wraps
                // to the last columns.
                at = (c - j) % columns;
                if (at < 0)
                    at += columns;
                if (unset)
                    table[at * entries + e] = static_cast<uint8_t>(j + 1);
            }
            // Written even if the entry was set. For c = 5, n = 2 and unset, columns 5, 4, 3 get
            // 1, 2, 3, then column 3 becomes 2: it reads column 5, the others column 6.
            table[at * entries + e] = static_cast<uint8_t>(n);
        }
    }
}

} // namespace

int32_t StereoScale(const SvrViewInfo *view, double pixelsPerRadian)
{
    constexpr int64_t kWide = int64_t{1} << 40;
    // The mask keeps the scale non-negative: -3 becomes 253.
    return static_cast<int32_t>(TruncClamped(view->vOffset[0] * pixelsPerRadian, -kWide, kWide) &
                                0xFF);
}

int PrepareStereoTable(SvrPanoramaInfo *pano, int32_t scale)
{
    const SvrImageInfo *color = pano->pColor;
    if (scale == pano->nDepthShiftScale && (pano->pDepthShift == nullptr || TableFits(pano)))
        return SVR_OK;
    // Resets the stored scale too, so after a failed allocation the same nonzero scale is tried
    // again.
    DropTable(pano);
    if (scale == 0 || color->pDepth == nullptr)
        return SVR_OK;
    size_t bytes = TableBytes(color);
    if (bytes > SIZE_MAX - kTableStart)
        return SVR_OUT_OF_MEMORY;
    auto *block = static_cast<uint8_t *>(PlatCalloc(kTableStart + bytes, 1));
    if (block == nullptr)
        return SVR_OUT_OF_MEMORY;
    TableSize size{color->nHeight, color->nWidth};
    std::memcpy(block, &size, sizeof size);
    FillTable(color, scale, block + kTableStart);
    pano->pDepthShift = block;
    pano->nDepthShiftScale = scale;
    return SVR_OK;
}

StereoShift StereoShiftOf(const SvrPanoramaInfo *pano, bool stereo)
{
    if (!stereo || pano->pDepthShift == nullptr)
        return StereoShift{nullptr, 0, 0};
    return StereoShift{pano->pDepthShift + kTableStart, pano->pColor->nWidth,
                       pano->pColor->nHeight};
}
