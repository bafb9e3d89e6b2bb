// The fast path: four-byte raster into a four-byte output with nothing but
// the nearest-sample copy.
//
// Output rows lie a stride apart, so the columns are drawn in tiles of
// adjacent columns walked down together: every output row of a tile is
// written as one run, each output line is filled once, and the tile's
// source columns are read as parallel streams. Each block of column pairs
// gives two tiles, its left columns and their mirrors on the right.

#include <algorithm>

#include "kernel/render/column_walk.h"
#include "kernel/render/cylinder_paths.h"
#include "kernel/render/render_bands.h"
#include "kernel/render/tile_rows.h"

namespace {

constexpr int32_t kSite = 7400;

bool FastPathApplies(const SvrPanoramaInfo *pano, const SvrImageInfo *out, int flags)
{
    auto hasPixels = [](const SvrImageInfo *image) {
        return image != nullptr && image->pBits != nullptr;
    };
    return out != nullptr && out->nBytesPerPixel == 4 && pano->pColor != nullptr &&
           pano->pColor->nBytesPerPixel == 4 && !hasPixels(pano->pTop) &&
           !hasPixels(pano->pBottom) && (flags & (SVR_RENDER_BLEND | SVR_RENDER_STEREO)) == 0;
}

// Adjacent output columns, each with its source column and its rows: black
// above aAbove, sampled in [aAbove, aEnd), black from aEnd on.
struct SampledTile {
    int32_t nLanes;
    int32_t nFirstColumn;
    int32_t nAllFrom; // rows [nAllFrom, nAllTo) are sampled in every lane
    int32_t nAllTo;
    int32_t nWindows; // for the vector kernels; 0 when they cannot draw the tile
    int32_t aAbove[kTileLanes];
    int32_t aEnd[kTileLanes];
    int64_t aPos[kTileLanes]; // 16.16 position of the lane's next sampled row
    int64_t aStep[kTileLanes];
    int32_t aSource[kTileLanes]; // byte offset of the source column
};

void PutLane(const ColumnPair &pair, int32_t source, int32_t stride, int32_t lane,
             SampledTile *tile)
{
    tile->aAbove[lane] = pair.nRowsAbove;
    tile->aEnd[lane] = pair.nRowsEnd;
    tile->aPos[lane] = pair.nFirstPos;
    tile->aStep[lane] = pair.nStep;
    tile->aSource[lane] = source * stride;
}

// The lanes' walks as the vector kernels take them.
TileLanes LanesOf(const SampledTile &tile)
{
    TileLanes lanes{};
    for (int32_t j = 0; j < tile.nLanes; ++j) {
        lanes.aSource[j] = tile.aSource[j];
        lanes.aPos[j] = static_cast<uint32_t>(tile.aPos[j]);
        lanes.aStep[j] = static_cast<uint32_t>(tile.aStep[j]);
    }
    return lanes;
}

// Which rows of the tile the vector kernels draw, and with how many windows.
void PlanVectorRows(const SvrImageInfo *color, bool vectors, SampledTile *tile)
{
    const int32_t lanes = tile->nLanes;
    tile->nAllFrom = *std::max_element(tile->aAbove, tile->aAbove + lanes);
    tile->nAllTo = *std::min_element(tile->aEnd, tile->aEnd + lanes);
    tile->nWindows = 0;
    if (!vectors || tile->nAllFrom >= tile->nAllTo)
        return;
    int32_t windows = WindowsForSamples(*std::max_element(tile->aStep, tile->aStep + lanes),
                                        kGroupRows);
    if (windows != 0 && WindowsInsideRaster(color, LanesOf(*tile), lanes, windows))
        tile->nWindows = windows;
}

// Pairs [k0, k0 + count) as the tile of their left columns and the tile of
// their right columns (left to right, so in the opposite order).
void TilesOfPairs(const SvrImageInfo *color, bool vectors, const ColumnPair *pairs,
                  int32_t count, SampledTile *left, SampledTile *right)
{
    left->nLanes = right->nLanes = count;
    left->nFirstColumn = pairs[0].nLeft;
    right->nFirstColumn = pairs[count - 1].nRight;
    for (int32_t j = 0; j < count; ++j) {
        PutLane(pairs[j], pairs[j].nSourceLeft, color->nStride, j, left);
        const ColumnPair &mirror = pairs[count - 1 - j];
        PutLane(mirror, mirror.nSourceRight, color->nStride, j, right);
    }
    PlanVectorRows(color, vectors, left);
    PlanVectorRows(color, vectors, right);
}

// Rows [from, to) of the tile, a lane at a time.
void CopyRowsByLane(const uint8_t *raster, SampledTile *tile, uint8_t *row, int64_t stride,
                    int32_t from, int32_t to)
{
    for (int32_t r = from; r < to; ++r, row -= stride) {
        for (int32_t j = 0; j < tile->nLanes; ++j) {
            uint32_t value = 0;
            if (r >= tile->aAbove[j] && r < tile->aEnd[j]) {
                value = LoadPixel(raster + tile->aSource[j] + (tile->aPos[j] >> 16) * 4);
                tile->aPos[j] += tile->aStep[j];
            }
            StorePixel(row + j * 4, value);
        }
    }
}

// Whole groups of rows [from, to), in which every lane samples, with the
// vector kernels; returns the row after the last one drawn.
int32_t DrawGroups(const SvrImageInfo *color, SampledTile *tile, uint8_t *row, int64_t stride,
                   bool stream, int32_t from, int32_t to)
{
    const int32_t groups = (to - from) / kGroupRows;
    if (groups <= 0)
        return from;
    TileLanes lanes = LanesOf(*tile);
    TileNearestRows(color->pBits, &lanes, tile->nLanes, tile->nWindows, row, stride, groups,
                    stream);
    const int32_t rows = groups * kGroupRows;
    for (int32_t j = 0; j < tile->nLanes; ++j)
        tile->aPos[j] += rows * tile->aStep[j];
    return from + rows;
}

// Rows [r0, r1) of the tile.
void DrawTileRows(const SvrImageInfo *color, SampledTile *tile, uint8_t *top, int64_t stride,
                  bool stream, int32_t r0, int32_t r1)
{
    uint8_t *row = top + static_cast<int64_t>(tile->nFirstColumn) * 4 - stride * r0;
    int32_t from = r1;
    int32_t to = r1;
    if (tile->nWindows != 0) {
        from = std::clamp(tile->nAllFrom, r0, r1);
        to = std::clamp(tile->nAllTo, from, r1);
    }
    CopyRowsByLane(color->pBits, tile, row, stride, r0, from);
    int32_t drawn =
        DrawGroups(color, tile, row - stride * (from - r0), stride, stream, from, to);
    CopyRowsByLane(color->pBits, tile, row - stride * (drawn - r0), stride, drawn, r1);
}

// What every band of a fast render draws with.
struct FastPlan {
    const CylinderFrame &frame;
    const SvrImageInfo *color;
    bool bVectors;
    uint8_t *pTop; // the top output row
    int64_t nStride;
    bool bStream; // written past the caches
};

// Column pairs [from, to), from a whole number of tiles into the frame.
void DrawPairs(const FastPlan &plan, int32_t from, int32_t to)
{
    const int32_t height = plan.frame.nOutHeight;
    // A block of tiles is drawn a strip of rows at a time, so that the
    // output lines a strip touches stay cached until the neighbouring tiles
    // have filled them, and the pages under it stay few.
    constexpr int32_t kBlockTiles = 8;
    constexpr int32_t kStripRows = 64;
    ColumnPair walked[kTileLanes];
    SampledTile tiles[2 * kBlockTiles];
    for (int32_t k0 = from; k0 < to; k0 += kBlockTiles * kTileLanes) {
        int32_t count = 0;
        for (int32_t k = k0; k < to && count < 2 * kBlockTiles; k += kTileLanes) {
            int32_t lanes = std::min(kTileLanes, to - k);
            for (int32_t j = 0; j < lanes; ++j)
                WalkColumnPair(plan.frame, k + j, &walked[j]);
            TilesOfPairs(plan.color, plan.bVectors, walked, lanes, &tiles[count],
                         &tiles[count + 1]);
            count += 2;
        }
        for (int32_t r0 = 0; r0 < height; r0 += kStripRows) {
            int32_t r1 = std::min(r0 + kStripRows, height);
            for (int32_t t = 0; t < count; ++t)
                DrawTileRows(plan.color, &tiles[t], plan.pTop, plan.nStride, plan.bStream, r0,
                             r1);
        }
    }
}

} // namespace

int RenderCylinderFast(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out, int flags,
                       CylinderFrame *frame)
{
    if (!FastPathApplies(pano, out, flags))
        return svr_status_code(kSite, SVR_FORMAT);
    OutputClaim claim;
    int status =
        BeginCylinderRender(pano, view, out, flags, CylinderPath::kFast, frame, &claim);
    if (status != SVR_OK)
        return status;

    const SvrImageInfo *color = pano->pColor;
    const FastPlan plan{*frame, color, TileRowsUsable(color),
                        out->pBits + out->nStride * (out->nHeight - 1), out->nStride,
                        StreamTileRows(out)};
    DrawInBands(ColumnPairCount(*frame), kTileLanes,
                static_cast<int64_t>(frame->nOutWidth) * frame->nOutHeight,
                [&plan](int32_t from, int32_t to) { DrawPairs(plan, from, to); });
    out->bDisplayStale = 1;
    return SVR_OK;
}
