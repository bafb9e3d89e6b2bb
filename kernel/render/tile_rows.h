/*
 * Row kernels over a tile of up to 16 adjacent output columns of a
 * four-byte raster, walked down together eight output rows at a time, so
 * that each output row of the tile is written as one run of pixels rather
 * than a pixel per row a stride apart.
 *
 * Down one column, the samples of eight rows lie within a few adjacent
 * entries: the kernels load those entries as one to four windows of eight
 * pixels, pick each row's entry out of them, and turn the tile's columns
 * of eight rows into rows of the tile. They use the processor's 256-bit
 * vector instructions; without them the renderers walk the same tiles a
 * lane at a time.
 */
#ifndef KERNEL_RENDER_TILE_ROWS_H
#define KERNEL_RENDER_TILE_ROWS_H

#include <cstdint>

#include "kernel/api/orb32.h"

constexpr int32_t kTileLanes = 16;
constexpr int32_t kGroupRows = 8;
// The bytes of a cache line: a row of a whole tile.
constexpr int32_t kLineBytes = 64;

// One walk down a source column per lane. Positions and steps keep their
// low 32 bits: the kernels are given only rows whose samples all lie
// inside the raster, where positions are below 2^32 (see TileRowsUsable),
// so the wrapping sums are exact. Unused lanes hold zeros and are not
// stored.
struct TileLanes {
    int32_t aSource[kTileLanes]; // byte offset of each lane's source column
    uint32_t aPos[kTileLanes];   // 16.16 position of the lane's next sample
    uint32_t aStep[kTileLanes];  // 16.16 step per sample
};

// True when the processor has the 256-bit vector instructions and the
// portable code has not been asked for: the condition of every vector row
// kernel (these and the octahedral renderers').
bool VectorRowCodeUsable();

// True when the kernels may read raster: vector row code is usable, the
// raster has four bytes per pixel and its 16.16 positions fit 32 bits.
bool TileRowsUsable(const SvrImageInfo *raster);

// Makes VectorRowCodeUsable answer false from now on (portable set) or as
// the processor allows: lets the portable code be checked on any machine.
void UsePortableRowCode(bool portable);

// Windows of eight pixels that hold `samples` consecutive samples of a
// walk of 16.16 step `step`, wherever the first one falls; 0 when more
// than the kernels take.
int32_t WindowsForSamples(int64_t step, int32_t samples);

// True when every lane's windows lie inside the raster's nSize bytes.
bool WindowsInsideRaster(const SvrImageInfo *raster, const TileLanes &lanes, int32_t used,
                         int32_t windows);

// groups x 8 output rows, from row (the tile's first pixel in its top row)
// down by stride per row: each lane takes the nearest sample at its
// position, then steps once. windows from WindowsForSamples(step, 8).
// The rows are written through the caches: whoever reads the output next
// (the copy to the window, the next frame's blend) finds it there, and
// one thread's cached stores outrun its stores past the caches.
void TileNearestRows(const uint8_t *raster, TileLanes *lanes, int32_t used, int32_t windows,
                     uint8_t *row, int64_t stride, int32_t groups);

// groups x 8 output rows of four-sample means: per row each lane samples
// a, then b, stepping each after every sample, twice, and writes the
// bytewise mean. windows from WindowsForSamples(step, 16).
void TileMeanRows(const uint8_t *raster, TileLanes *a, TileLanes *b, int32_t used,
                  int32_t windows, uint8_t *row, int64_t stride, int32_t groups);

#endif
