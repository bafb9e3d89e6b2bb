/*
 * The tiles of the fast and anti-aliased paths: runs of up to kTileLanes
 * adjacent output columns, walked down together by the row kernels.
 *
 * Tiles are cut where the output's lines start in the top row, so that,
 * where rows lie a whole number of lines apart, each row of a whole tile
 * is a line of its own: no line is written by two tiles long apart, nor by
 * two threads. A tile is drawn from its top row to its bottom one without
 * a break, so that its lanes' source columns are read as steady streams.
 */
#ifndef KERNEL_RENDER_CYLINDER_TILES_H
#define KERNEL_RENDER_CYLINDER_TILES_H

#include <algorithm>
#include <cstdint>

#include "kernel/render/tile_rows.h"

// The output columns of a tile and the rows the vector kernels draw.
struct TileRows {
    int32_t nLanes;
    int32_t nFirstColumn;
    int32_t nAllFrom; // rows [nAllFrom, nAllTo) can be drawn by the vector kernels
    int32_t nAllTo;
    int32_t nWindows; // windows per lane for the vector kernels; 0 when they cannot draw
};

// The column (modulo kTileLanes) whose first byte starts a line in the top
// output row top.
inline int32_t TilePhase(const uint8_t *top)
{
    const auto offset = static_cast<int32_t>(reinterpret_cast<uintptr_t>(top) % kLineBytes);
    return (kLineBytes - offset) % kLineBytes / 4;
}

// Columns [0, nWidth) cut into tiles at every column congruent to the
// phase modulo kTileLanes: the first tile ends at nFirst, the others are
// kTileLanes wide, the last one ends at nWidth. The tiles are the items a
// band draws, so that bands meet where tiles do.
struct TileCuts {
    int32_t nWidth;
    int32_t nFirst;
};

inline TileCuts CutsOf(int32_t width, int32_t phase)
{
    return TileCuts{width, phase == 0 ? kTileLanes : phase};
}

inline int32_t TileCount(const TileCuts &cuts)
{
    if (cuts.nWidth <= 0)
        return 0;
    if (cuts.nWidth <= cuts.nFirst)
        return 1;
    return 1 + (cuts.nWidth - cuts.nFirst + kTileLanes - 1) / kTileLanes;
}

// The first column of tile i (nWidth for i = TileCount).
inline int32_t TileStart(const TileCuts &cuts, int32_t i)
{
    if (i == 0)
        return 0;
    return static_cast<int32_t>(std::min<int64_t>(
        cuts.nFirst + static_cast<int64_t>(kTileLanes) * (i - 1), cuts.nWidth));
}

// Rows [0, height) of a tile: byLane(from, to) draws rows a lane at a time,
// groups(from, count) count whole groups of rows with the vector kernels.
template <typename ByLane, typename Groups>
void DrawTileDown(const TileRows &tile, int32_t height, const ByLane &byLane,
                  const Groups &groups)
{
    int32_t from = height;
    int32_t to = height;
    if (tile.nWindows != 0) {
        from = std::min(tile.nAllFrom, height);
        to = std::clamp(tile.nAllTo, from, height);
    }
    byLane(0, from);
    const int32_t count = (to - from) / kGroupRows;
    if (count > 0)
        groups(from, count);
    byLane(from + count * kGroupRows, height);
}

#endif
