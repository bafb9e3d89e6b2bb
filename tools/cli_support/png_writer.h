/*
 * A picture as an 8-bit RGB PNG file through libpng, from a colour record
 * laid out as the editor's writers take it (transposed: a raster row is a
 * picture column; output_scanlines.h). Like the editor's JPEG and TIFF
 * writers it goes through a temporary file, and every failure is shown in
 * the editor's warning box with the path and the reason.
 */
#ifndef TOOLS_CLI_SUPPORT_PNG_WRITER_H
#define TOOLS_CLI_SUPPORT_PNG_WRITER_H

#include <cstdint>

#include "kernel/api/orb32.h"

inline constexpr int32_t kSiteWritePng = 5503;

// Writes the colour record to path. Returns 0, or a status at
// kSiteWritePng; no file is left under path but an earlier one of that
// name, unchanged:
//   17 no path or no pixels,
//   12 the file cannot be created or written, or the library failed,
//    1 the row buffer cannot be allocated.
int32_t WritePngImage(const SvrImageInfo *color, const char *path);

#endif
