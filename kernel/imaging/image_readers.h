/*
 * The image file readers behind _SvrImageRead and _SvrSpriteRead. Each
 * fills one layer of an image record (image_layer.h), stored transposed, and
 * returns a composite status; a file that cannot be opened has already been
 * reported through OrbOpenFile.
 */
#ifndef KERNEL_IMAGING_IMAGE_READERS_H
#define KERNEL_IMAGING_IMAGE_READERS_H

#include <cstdio>

#include "kernel/api/orb32.h"

// The kernel's own GIF decoder on an open stream: frames side by side,
// *frames the frames decoded, *rate frames per second. 0 when the trailer is
// reached; on any other end the frames decoded so far stay in the layer.
int DecodeGifStream(std::FILE *file, SvrImageInfo *image, int layer, int *frames, float *rate);

// DecodeGifStream on the file at path.
int ReadGifFile(const char *path, SvrImageInfo *image, int layer, int *frames, float *rate);

// JPEG through libjpeg, also the wrapped forms (".svh", ".svj" in the name).
// displayBits 24 gives 4 bytes per pixel, otherwise palette indices of at
// most paletteSize colours; depth and link maps are always indices.
int ReadJpegFile(const char *path, SvrImageInfo *image, int layer, int displayBits,
                 int paletteSize);

// TIFF through libtiff's RGBA reader; palette and grey images keep their raw
// sample values as palette indices.
int ReadTiffFile(const char *path, SvrImageInfo *image, int layer);

// A recognised format without a reader: shows message, leaves the layer
// empty (no buffer, one byte per pixel) and succeeds; the promotion of a
// colour read at 24 bits then fails.
int ReadStubFile(const char *path, SvrImageInfo *image, int layer, const char *message);

#endif
