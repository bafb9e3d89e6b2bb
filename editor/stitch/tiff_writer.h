/*
 * The editor's TIFF writer: one fixed layout of an uncompressed 8-bit RGB,
 * little-endian file with one directory, laid out in this order:
 *
 *   header (8) | directory: count, 16 entries (15 without the software
 *   string), next 0 | software string | bits per sample 8, 8, 8 |
 *   X resolution 300/1 | Y resolution 300/1 | pixels, rows from the top |
 *   strip offsets | strip byte counts (both tables only for several strips)
 *
 * Strips: a row is f = width * 3 bytes; 1 row per strip when f > 4000, else
 * 8000 / f rows, at most the picture's rows; strips follow one another
 * without gaps, the last holding what remains.
 *
 * Width and height are SHORT entries; a side past 65535 pixels is written
 * as a LONG entry instead, which every TIFF reader takes.
 */
#ifndef EDITOR_STITCH_TIFF_WRITER_H
#define EDITOR_STITCH_TIFF_WRITER_H

#include <cstdint>

#include "editor/stitch/progress.h"
#include "kernel/api/orb32.h"

// "Seamwright, Tarnel Lumenarc - Panorama Editor", without its zero.
extern const char kTiffSoftware[];

// Writes the colour record to path through a temporary file, reporting
// STAGE_SAVE to sink (may be null). Returns 0, or a status at
// kSiteWriteTiff; no file is left under path but an earlier one of that
// name, unchanged, and every failure but the missing pixels is shown:
//   17 no path ("Null pointer for Tiff file name!") or no pixels,
//   16 a file past the 4 GiB that 32-bit offsets reach,
//   12 the file cannot be created ("Failed to open output image [path]")
//      or written,
//    1 the row buffer cannot be allocated.
int32_t WriteTiffImage(const SvrImageInfo *color, const char *path, const ProgressSink *sink);

#endif
