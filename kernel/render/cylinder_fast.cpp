// The fast path: four-byte raster into a four-byte output with nothing but
// the nearest-sample copy.
//
// The output is drawn as tiles (see cylinder_tiles.h) of the column pairs'
// left columns and of their mirrors on the right. Each half is cut at its
// own lines, so a left tile and a right tile seldom cover the same pairs:
// a band draws tiles [from, to) of both halves, walking their pairs once
// each, in order, into a ring that holds every pair the next tile of
// either half can ask for, and drawing next the tile that ends first.

#include <algorithm>
#include <climits>

#include "kernel/render/column_walk.h"
#include "kernel/render/cylinder_paths.h"
#include "kernel/render/cylinder_tiles.h"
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
    TileRows rows;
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
    for (int32_t j = 0; j < tile.rows.nLanes; ++j) {
        lanes.aSource[j] = tile.aSource[j];
        lanes.aPos[j] = static_cast<uint32_t>(tile.aPos[j]);
        lanes.aStep[j] = static_cast<uint32_t>(tile.aStep[j]);
    }
    return lanes;
}

// Which rows of the tile the vector kernels draw, and with how many windows.
void PlanVectorRows(const SvrImageInfo *color, bool vectors, SampledTile *tile)
{
    const int32_t lanes = tile->rows.nLanes;
    tile->rows.nAllFrom = *std::max_element(tile->aAbove, tile->aAbove + lanes);
    tile->rows.nAllTo = *std::min_element(tile->aEnd, tile->aEnd + lanes);
    tile->rows.nWindows = 0;
    if (!vectors || tile->rows.nAllFrom >= tile->rows.nAllTo)
        return;
    int32_t windows = WindowsForSamples(*std::max_element(tile->aStep, tile->aStep + lanes),
                                        kGroupRows);
    if (windows != 0 && WindowsInsideRaster(color, LanesOf(*tile), lanes, windows))
        tile->rows.nWindows = windows;
}

// Rows [from, to) of the tile, a lane at a time, from row (the tile's
// first pixel in row from) down.
void CopyRowsByLane(const uint8_t *raster, SampledTile *tile, uint8_t *row, int64_t stride,
                    int32_t from, int32_t to)
{
    for (int32_t r = from; r < to; ++r, row -= stride) {
        for (int32_t j = 0; j < tile->rows.nLanes; ++j) {
            uint32_t value = 0;
            if (r >= tile->aAbove[j] && r < tile->aEnd[j]) {
                value = LoadPixel(raster + tile->aSource[j] + (tile->aPos[j] >> 16) * 4);
                tile->aPos[j] += tile->aStep[j];
            }
            StorePixel(row + j * 4, value);
        }
    }
}

// groups whole groups of rows, in which every lane samples, with the vector
// kernels, from row down.
void DrawGroups(const SvrImageInfo *color, SampledTile *tile, uint8_t *row, int64_t stride,
                int32_t groups)
{
    TileLanes lanes = LanesOf(*tile);
    TileNearestRows(color->pBits, &lanes, tile->rows.nLanes, tile->rows.nWindows, row, stride,
                    groups);
    const int32_t rows = groups * kGroupRows;
    for (int32_t j = 0; j < tile->rows.nLanes; ++j)
        tile->aPos[j] += rows * tile->aStep[j];
}

// What every band of a fast render draws with.
struct FastPlan {
    const CylinderFrame &frame;
    const SvrImageInfo *color;
    bool bVectors;
    uint8_t *pTop; // the top output row
    int64_t nStride;
    // The tiles of the left columns (pairs [0, W / 2): the middle column of
    // an odd width is the right half's) and of the right columns (all
    // pairs), each as pairs cut where the tile's first column starts a line.
    TileCuts left;
    TileCuts right;
};

// Walked pairs: the last kRingPairs of those walked so far, from pair
// nNext - kRingPairs on.
constexpr int32_t kRingPairs = 2 * kTileLanes;
struct PairRing {
    const CylinderFrame &frame;
    int32_t nNext;
    ColumnPair aPair[kRingPairs];
};

// Pair k, walking the pairs up to it; k is never below nNext - kRingPairs.
const ColumnPair &PairAt(PairRing *ring, int32_t k)
{
    for (; ring->nNext <= k; ++ring->nNext)
        WalkColumnPair(ring->frame, ring->nNext, &ring->aPair[ring->nNext % kRingPairs]);
    return ring->aPair[k % kRingPairs];
}

// The tile of the left columns of pairs [first, end), or of their right
// columns (left to right, so from pair end - 1 down to first).
void DrawTile(const FastPlan &plan, PairRing *ring, bool right, int32_t first, int32_t end)
{
    SampledTile tile;
    tile.rows.nLanes = end - first;
    tile.rows.nFirstColumn = right ? plan.frame.nOutWidth - end : first;
    for (int32_t j = 0; j < tile.rows.nLanes; ++j) {
        const ColumnPair &pair = PairAt(ring, right ? end - 1 - j : first + j);
        PutLane(pair, right ? pair.nSourceRight : pair.nSourceLeft, plan.color->nStride, j,
                &tile);
    }
    PlanVectorRows(plan.color, plan.bVectors, &tile);
    uint8_t *column = plan.pTop + static_cast<int64_t>(tile.rows.nFirstColumn) * 4;
    const int64_t stride = plan.nStride;
    DrawTileDown(
        tile.rows, plan.frame.nOutHeight,
        [&](int32_t from, int32_t to) {
            CopyRowsByLane(plan.color->pBits, &tile, column - stride * from, stride, from, to);
        },
        [&](int32_t from, int32_t groups) {
            DrawGroups(plan.color, &tile, column - stride * from, stride, groups);
        });
}

// Tiles [from, to) of each half.
void DrawTiles(const FastPlan &plan, int32_t from, int32_t to)
{
    const int32_t leftTo = std::min(to, TileCount(plan.left));
    const int32_t rightTo = std::min(to, TileCount(plan.right));
    PairRing ring{plan.frame, std::min(TileStart(plan.left, from), TileStart(plan.right, from)),
                  {}};
    // The next tile of each half.
    int32_t left = from;
    int32_t right = from;
    while (left < leftTo || right < rightTo) {
        const int32_t leftEnd = left < leftTo ? TileStart(plan.left, left + 1) : INT32_MAX;
        const int32_t rightEnd = right < rightTo ? TileStart(plan.right, right + 1) : INT32_MAX;
        if (leftEnd <= rightEnd) {
            DrawTile(plan, &ring, false, TileStart(plan.left, left), leftEnd);
            ++left;
        } else {
            DrawTile(plan, &ring, true, TileStart(plan.right, right), rightEnd);
            ++right;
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
    uint8_t *top = out->pBits + out->nStride * (out->nHeight - 1);
    const int32_t width = frame->nOutWidth;
    const int32_t phase = TilePhase(top);
    const FastPlan plan{*frame,
                        color,
                        TileRowsUsable(color),
                        top,
                        out->nStride,
                        CutsOf(width / 2, phase),
                        CutsOf(ColumnPairCount(*frame), ((width - phase) % kTileLanes + kTileLanes) % kTileLanes)};
    DrawInBands(std::max(TileCount(plan.left), TileCount(plan.right)), 1,
                static_cast<int64_t>(width) * frame->nOutHeight,
                [&plan](int32_t from, int32_t to) { DrawTiles(plan, from, to); });
    out->bDisplayStale = 1;
    return SVR_OK;
}
