/*
 * What the cylindrical paths read: the colour raster, its depth map and the
 * caps, each behind a sampler whose Raster(column, entry) and Cap(side,
 * index) give the pixel the path writes. Source columns are raster rows
 * (the raster is transposed), so one column's entries are adjacent.
 */
#ifndef KERNEL_RENDER_CYLINDER_SAMPLERS_H
#define KERNEL_RENDER_CYLINDER_SAMPLERS_H

#include <cstdint>

#include "kernel/render/cap_lookup.h"
#include "kernel/render/render_output.h"
#include "kernel/render/stereo_table.h"

// One raster of one or four bytes per pixel; a one-byte raster is read
// through its palette when colours are wanted.
struct SourceRaster {
    const uint8_t *pBits = nullptr;
    int64_t nStride = 0;
    int32_t nBytesPerPixel = 0;
    PixelTable table{};
};

// The raster of image, with its palette as pixels when it has one byte per
// pixel.
void LoadSourceRaster(const SvrImageInfo *image, SourceRaster *raster);

inline uint32_t SourcePixel(const SourceRaster &raster, int64_t row, int64_t entry)
{
    const uint8_t *at = raster.pBits + row * raster.nStride;
    if (raster.nBytesPerPixel == 4)
        return LoadPixel(at + entry * 4);
    return raster.table.aPixel[at[entry]];
}

// Four-byte colours from a raster and caps of one or four bytes per pixel.
struct ColourSampler {
    using Pixel = uint32_t;
    SourceRaster raster;
    SourceRaster caps[2];
    StereoShift shift;

    Pixel Raster(int32_t column, int32_t entry) const
    {
        return SourcePixel(raster, ShiftedColumn(shift, column, entry), entry);
    }
    Pixel Cap(CapSide side, CapIndex index) const
    {
        return SourcePixel(caps[static_cast<int>(side)], index.nRow, index.nEntry);
    }
};

// The colour raster, the caps present in caps and, for the second eye of a
// stereo pair, the displacement table.
void LoadColourSampler(const SvrPanoramaInfo *pano, const CapFrame (&caps)[2], bool stereo,
                       ColourSampler *sampler);

// Palette indices, copied unchanged from one-byte rasters and caps.
struct IndexSampler {
    using Pixel = uint8_t;
    const uint8_t *pBits;
    int64_t nStride;
    const SvrImageInfo *caps[2];
    StereoShift shift;

    Pixel Raster(int32_t column, int32_t entry) const
    {
        return pBits[ShiftedColumn(shift, column, entry) * nStride + entry];
    }
    Pixel Cap(CapSide side, CapIndex index) const
    {
        const SvrImageInfo *cap = caps[static_cast<int>(side)];
        return cap->pBits[static_cast<int64_t>(index.nRow) * cap->nStride + index.nEntry];
    }
};

// Depth values from the colour raster's depth map and the caps' depth maps
// (0 where a cap has none).
struct DepthSampler {
    using Pixel = uint8_t;
    const uint8_t *pDepth;
    int64_t nEntries;
    const SvrImageInfo *caps[2];
    StereoShift shift;

    Pixel Raster(int32_t column, int32_t entry) const
    {
        return pDepth[ShiftedColumn(shift, column, entry) * nEntries + entry];
    }
    Pixel Cap(CapSide side, CapIndex index) const
    {
        const SvrImageInfo *cap = caps[static_cast<int>(side)];
        if (cap->pDepth == nullptr)
            return 0;
        return cap->pDepth[static_cast<int64_t>(index.nRow) * cap->nWidth + index.nEntry];
    }
};

#endif
