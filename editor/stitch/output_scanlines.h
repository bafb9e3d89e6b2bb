/*
 * The panorama's colour record as ordinary picture scanlines. The record is
 * transposed (a raster row is a panorama column, entry r of it picture row
 * r), 4 bytes blue, green, red, 0 per pixel, or 1 byte that its palette
 * turns into a colour. The writers take the picture in blocks of rows, so
 * that each raster row is read a cache line at a time.
 */
#ifndef EDITOR_STITCH_OUTPUT_SCANLINES_H
#define EDITOR_STITCH_OUTPUT_SCANLINES_H

#include <cstddef>
#include <cstdint>

#include "editor/stitch/progress.h"
#include "kernel/api/orb32.h"

// Picture rows in one block of scanlines.
inline constexpr int kScanlineBlockRows = 64;

// Picture size of a colour record: columns are its raster rows.
inline int32_t PictureColumns(const SvrImageInfo &color) { return color.nHeight; }
inline int32_t PictureRows(const SvrImageInfo &color) { return color.nWidth; }

// A record the writers can read: pixels present, a positive size, 1 or 4
// bytes per pixel and raster rows long enough for them.
bool IsWritableColorRecord(const SvrImageInfo *color);

// Bytes of one block of scanlines (kScanlineBlockRows rows of red, green,
// blue), or 0 when that does not fit in a size_t.
size_t ScanlineBlockBytes(const SvrImageInfo &color);

// Picture rows first to first + count - 1 as scanlines of red, green and
// blue, one after another in rows (count * columns * 3 bytes). Palette
// indices past the palette's end come out black.
void FillScanlines(const SvrImageInfo &color, int32_t first, int32_t count, uint8_t *rows);

// STAGE_SAVE progress, told only when the percentage moves on.
struct SaveProgress {
    const ProgressSink *pSink;
    int32_t nRows;
    int nLast; // last percentage told, -1 before the first
};

SaveProgress StartSaveProgress(const ProgressSink *sink, int32_t rows);
void TellRowsDone(SaveProgress *progress, int32_t done);

#endif
