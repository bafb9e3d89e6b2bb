/*
 * Filling one layer of an image record from a file: the helpers every image
 * reader shares, the failure sites of image reading, and the cap on the size
 * of a layer read from a file.
 *
 * Layers: 0 colour (pBits, the record's dimensions and its palette), 1 depth
 * map (pDepth, sharing nWidth and nHeight), 2 link map (pLink with its own
 * nLinkWidth and nLinkHeight). Pictures are stored transposed: a raster row is
 * a picture column, so a layer has picture-height entries per row and
 * picture-width rows.
 */
#ifndef KERNEL_IMAGING_IMAGE_LAYER_H
#define KERNEL_IMAGING_IMAGE_LAYER_H

#include <cstdint>

#include "kernel/api/orb32.h"

// Failure sites of image reading.
inline constexpr int32_t kSiteReadLayer = 6000;      // the layer buffer
inline constexpr int32_t kSiteReadOrientation = 6001; // TIFF orientation unknown
inline constexpr int32_t kSiteReadWorkBuffer = 6002;  // a reader's own work buffer
inline constexpr int32_t kSiteReadPalette = 6100;     // the layer's palette
inline constexpr int32_t kSiteReadFile = 6201;        // unreadable file or name
inline constexpr int32_t kSiteReadEnded = 6202;       // a GIF or TIFF read given up

inline constexpr int32_t kReadUnreadable = kSiteReadFile * 256 + SVR_FILE;
inline constexpr int32_t kReadEnded = kSiteReadEnded * 256 + SVR_FILE;

// Most pixels a layer read from a file may hold (the record's 32-bit fields
// bound its bytes as well). Lowering it keeps hostile dimensions cheap.
int64_t LayerPixelLimit();
void SetLayerPixelLimit(int64_t pixels);

// True when a layer of entries x rows pixels is within the limit.
bool LayerFits(int64_t entries, int64_t rows, int32_t bytesPerPixel);

// Releases the layer's buffer and allocates one for entries x rows pixels of
// bytesPerPixel bytes (1 for depth and link maps), setting the layer's
// dimensions; an empty layer gets no buffer. A size beyond the limit or the
// record's fields is refused like a failed allocation: status 1 through
// kSiteReadLayer, the layer left without buffer and its dimensions unchanged.
int AllocateLayer(SvrImageInfo *image, int layer, int64_t entries, int64_t rows,
                  int32_t bytesPerPixel, uint8_t **pixels);

// Releases the record's palette (nColors 0).
void ReleasePalette(SvrImageInfo *image);

// A zeroed palette of count entries (null on failure), for the caller to
// fill and attach.
SvrPaletteEntry *NewPalette(int32_t count);

// Replaces the record's palette with palette of count entries.
void AttachPalette(SvrImageInfo *image, SvrPaletteEntry *palette, int32_t count);

// An 8-bit component as the GIF and JPEG readers store it: both bytes v.
constexpr uint16_t WideComponent(uint8_t v)
{
    return static_cast<uint16_t>(v * 257);
}

#endif
