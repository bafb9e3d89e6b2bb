/*
 * The panoramic image as a baseline JPEG file through libjpeg: the
 * library's defaults, the given quality with baseline tables forced, RGB
 * scanlines from the top. The library's errors jump back to the writer,
 * which shows them and releases everything; the editor goes on.
 */
#ifndef EDITOR_STITCH_JPEG_WRITER_H
#define EDITOR_STITCH_JPEG_WRITER_H

#include <cstdint>

#include "editor/stitch/progress.h"
#include "kernel/api/orb32.h"

// The quality the editor saves at.
inline constexpr int kJpegSaveQuality = 80;

// Largest side of a JPEG picture in pixels (the library's limit).
inline constexpr int32_t kJpegMaxSide = 65500;

// Writes the colour record to path at quality (1 to 100) through a
// temporary file, reporting STAGE_SAVE to sink (may be null). Returns 0, or
// a status at kSiteWriteJpeg; no file is left under path but an earlier one
// of that name, unchanged, and every failure but the missing pixels is shown:
//   17 no path or no pixels,
//   16 a side past kJpegMaxSide (the box points to TIFF),
//   12 the file cannot be created ("AArrgghh!  Can't open output image
//      file path" and the reason, in the fatal-error box) or written, or
//      the library failed,
//    1 the row buffer cannot be allocated.
int32_t WriteJpegImage(const SvrImageInfo *color, const char *path, int quality,
                       const ProgressSink *sink);

#endif
