// The tiny images the control-file fuzz targets write for their inputs to
// name, and the folder that holds them.
#ifndef FUZZ_FUZZ_IMAGES_H
#define FUZZ_FUZZ_IMAGES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <tiffio.h>

// An RGB (samples 3) or palette (samples 1) TIFF whose pixels vary.
inline void WriteFuzzTiff(const char *name, int width, int height, int samples)
{
    TIFF *tiff = TIFFOpen(name, "w");
    if (tiff == nullptr)
        std::abort();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    if (samples == 1) {
        static uint16_t red[256], green[256], blue[256];
        for (int i = 0; i < 256; ++i) {
            red[i] = static_cast<uint16_t>(i * 257);
            green[i] = static_cast<uint16_t>((255 - i) * 257);
            blue[i] = static_cast<uint16_t>((i * 7 % 256) * 257);
        }
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red, green, blue);
    } else {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    std::string row(static_cast<size_t>(width * samples), '\0');
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<char>((y * 31 + static_cast<int>(i) * 17) & 0xFF);
        TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tiff);
}

struct FuzzImage {
    const char *name;
    int width;
    int height;
    int samples;
};

// A fresh folder made from pattern (mkdtemp) holding the images, made the
// current folder.
template <size_t N>
inline void EnterFuzzImageFolder(const char *pattern, const FuzzImage (&images)[N])
{
    std::string folder = pattern;
    if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0)
        std::abort();
    for (const FuzzImage &image : images)
        WriteFuzzTiff(image.name, image.width, image.height, image.samples);
}

#endif
