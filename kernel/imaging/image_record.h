/*
 * Kernel-internal operations on the image record and the octahedral face
 * record. All return a composite status (site * 256 + status), 0 on success.
 */
#ifndef KERNEL_IMAGING_IMAGE_RECORD_H
#define KERNEL_IMAGING_IMAGE_RECORD_H

#include <cstdint>

#include "kernel/api/orb32.h"

// n rounded up to a multiple of 4 (0 stays 0), the row padding of records
// made by SvrCreateImage and SvrImageSize.
constexpr int32_t RoundUpTo4(int32_t n)
{
    return n - ((n - 1) & 3) + 3;
}

// True when the record's size fields describe a raster of nBytesPerPixel
// bytes that fits its nSize bytes (at least one row and one column).
bool ImageLayoutFits(const SvrImageInfo *image);

// Gives the image a display copy of its own when pDisplay is null or is the
// pixel buffer: a block of nSize bytes, so that it can take any display's
// conversion of the pixels; *made (when given) says whether one was
// allocated. SVR_OK, or SVR_OUT_OF_MEMORY with the record unchanged.
int OwnDisplayCopy(SvrImageInfo *image, bool *made = nullptr);

// Turns a one-byte palette image into four bytes per pixel (blue, green, red,
// 0) with unpadded rows, dropping the palette. Images of other depths are
// left alone. On failure the record is unchanged.
int PromoteImageTo32(SvrImageInfo *image);

// Releases the face buffers of a face record and clears it; the record's own
// memory stays with the caller.
int ReleaseOctaFaces(SvrOctaInfo *octa);

#endif
