// JPEG and TIFF files written through libjpeg and libtiff for tests.
#ifndef TESTS_SUPPORT_IMAGE_FIXTURES_H
#define TESTS_SUPPORT_IMAGE_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "shared/sample_scene/synthetic_scene.h"
#include "tests/support/gif_builder.h"

// A JPEG stream of width x height pixels, components 1 (grey) or 3 (RGB),
// samples row by row.
Bytes EncodeJpeg(int width, int height, int components, const Bytes &samples,
                 int quality = 95);

// How EncodeInkJpeg stores its four samples: as they are (CMYK), or
// transformed to luminance, two colour differences and black (YCCK). Both
// carry the Adobe marker, which libjpeg writes for them.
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

// Packs one value per pixel of bits each, most significant bits first.
Bytes PackSamples(const std::vector<int> &values, int bits);

bool WriteTiff(const std::string &path, const TiffImage &image);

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
