/*
 * What a photograph's EXIF data says about the camera that took it: the
 * focal length, its 35 mm equivalent, and the sensor's size where the
 * focal-plane resolution gives it. Read with libexif from the start of a
 * JPEG file (or a bare "Exif" block); the library never prints.
 */
#ifndef TOOLS_ORB_STITCH_EXIF_CAMERA_H
#define TOOLS_ORB_STITCH_EXIF_CAMERA_H

#include <cstddef>

struct ExifCamera {
    float fFocal35mm = 0;    // FocalLengthIn35mmFilm, mm; 0 when absent
    float fFocalLength = 0;  // FocalLength, mm; 0 when absent
    float fSensorWidth = 0;  // mm, from the pixel dimensions and the focal-plane
    float fSensorHeight = 0; // resolution; both 0 when either is unknown
};

// The bytes read from a file's start: the EXIF block of a JPEG file lies in
// its first APP1 segment, at most 64 KiB, after at most a few small ones.
inline constexpr size_t kExifHeadBytes = 256 * 1024;

// Parses the EXIF data of a JPEG stream's start, or of a block starting with
// "Exif\0\0". Values that are missing, malformed or implausible are left at
// 0. True when a focal length or its equivalent was found.
bool ParseExifCamera(const unsigned char *data, size_t size, ExifCamera *camera);

// The same for the first kExifHeadBytes of the file at path; false also when
// the file cannot be read.
bool ReadExifCamera(const char *path, ExifCamera *camera);

#endif
