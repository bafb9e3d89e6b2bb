// JPEG and TIFF files written through libjpeg and libtiff for tests.
#ifndef TESTS_SUPPORT_IMAGE_FIXTURES_H
#define TESTS_SUPPORT_IMAGE_FIXTURES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/sample_scene/synthetic_scene.h"
#include "tests/support/gif_builder.h"

// A JPEG stream of width x height pixels, components 1 (grey) or 3 (RGB),
// samples row by row.
Bytes EncodeJpeg(int width, int height, int components, const Bytes &samples,
                 int quality = 95);

struct jpeg_compress_struct;
using JpegStep = std::function<void(jpeg_compress_struct *)>;

// As EncodeJpeg, also of 4 components (CMYK), with setUp changing the
// compressor after its defaults (colour space, sampling, coding, restarts)
// and markers, when given, writing markers before the first scan.
Bytes CompressJpeg(int width, int height, int components, const Bytes &samples, int quality,
                   const JpegStep &setUp, const JpegStep &markers = {});

// How EncodeInkJpeg stores its four samples: as they are (CMYK), or
// transformed to luminance, two colour differences and black (YCCK). Both
// carry an APP14 marker saying which colour transform was applied, which
// libjpeg writes for them.
enum class InkJpeg { Cmyk, Ycck };

// A four-component JPEG stream of width x height pixels, samples C, M, Y, K
// row by row in the inverted form that decoding gives back (255: no ink).
Bytes EncodeInkJpeg(int width, int height, const Bytes &samples, InkJpeg form,
                    int quality = 95);

struct TiffImage {
    int width = 0;
    int height = 0;
    int bitsPerSample = 8;
    int samplesPerPixel = 1;
    int photometric = 1;          // 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette
    int orientation = 1;
    std::vector<uint16_t> red;    // palette images: 2^bits entries each
    std::vector<uint16_t> green;
    std::vector<uint16_t> blue;
    Bytes rows;                   // stored rows, each ceil(width * samples * bits / 8) bytes
    int tileSize = 0;             // tiles of this size instead of strips
};

// Packs the low bits of each value, most significant bit first, across
// byte boundaries; the last byte is filled with zeros.
Bytes PackSamples(const std::vector<int> &values, int bits);

// How a file's rows are stored; by default uncompressed, contiguous, in
// strips of four rows, in the machine's byte order. A tiled image's tiles
// hold every sample (planar and rowsPerStrip are for strips).
struct TiffStorage {
    uint16_t compression = 1;  // COMPRESSION_...; 1 none
    uint16_t predictor = 1;    // PREDICTOR_...; 1 none
    bool planar = false;       // one plane per sample
    const char *mode = "w";    // the open mode: "wb" big-endian, "w8" BigTIFF
    int rowsPerStrip = 4;
    int extraSample = -1;      // EXTRASAMPLE_... of the last sample; -1 for none
};

// False also when this libtiff cannot write the storage asked for.
bool WriteTiff(const std::string &path, const TiffImage &image, const TiffStorage &storage = {});

// The picture as a three-sample RGB TIFF file.
bool WriteRingTiff(const std::string &path, const RgbPicture &picture);

// A fresh empty folder for one test's files; removed by ~ScratchFolder.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    std::string Path(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

#endif
