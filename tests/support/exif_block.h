// EXIF blocks written by hand for tests and fuzz seeds: a little-endian
// TIFF structure whose first directory points to an EXIF directory holding
// the focal length and, when given, its 35 mm equivalent.
#ifndef TESTS_SUPPORT_EXIF_BLOCK_H
#define TESTS_SUPPORT_EXIF_BLOCK_H

#include "tests/support/gif_builder.h"

// The APP1 segment ("Exif\0\0" and the TIFF structure, marker and length
// included) giving the focal length (mm, in hundredths) and, when focal35 >
// 0, its 35 mm equivalent.
Bytes ExifFocalSegment(double focal, int focal35);

// The JPEG stream with the segment after its SOI marker.
Bytes WithExifFocal(const Bytes &jpeg, double focal, int focal35);

#endif
