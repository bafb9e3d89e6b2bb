#include "tests/support/image_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <jpeglib.h>
#include <tiffio.h>

namespace {

// Compresses width x height pixels of components samples each, which
// setUp (given the compressor after its defaults) describes further.
template <typename SetUp>
Bytes Compress(int width, int height, int components, J_COLOR_SPACE space,
               const Bytes &samples, int quality, SetUp setUp)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    setUp(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPLE *>(samples.data()) +
                       size_t{info.next_scanline} * static_cast<size_t>(width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

} // namespace

Bytes EncodeJpeg(int width, int height, int components, const Bytes &samples, int quality)
{
    return Compress(width, height, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                    samples, quality, [](jpeg_compress_struct *) {});
}

Bytes EncodeInkJpeg(int width, int height, const Bytes &samples, InkJpeg form, int quality)
{
    return Compress(width, height, 4, JCS_CMYK, samples, quality,
                    [form](jpeg_compress_struct *info) {
                        if (form == InkJpeg::Ycck)
                            jpeg_set_colorspace(info, JCS_YCCK);
                    });
}

Bytes PackSamples(const std::vector<int> &values, int bits)
{
    Bytes bytes((values.size() * static_cast<size_t>(bits) + 7) / 8, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        size_t bit = i * static_cast<size_t>(bits);
        bytes[bit / 8] |= static_cast<uint8_t>(values[i] << (8 - bits - bit % 8));
    }
    return bytes;
}

bool WriteTiff(const std::string &path, const TiffImage &image)
{
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, image.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, image.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, image.photometric);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, image.orientation);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (image.photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(tif, TIFFTAG_COLORMAP, image.red.data(), image.green.data(),
                     image.blue.data());
    const size_t rowBytes =
        (static_cast<size_t>(image.width) * image.samplesPerPixel * image.bitsPerSample + 7) / 8;
    bool ok = true;
    if (image.tileSize > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, image.tileSize);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, image.tileSize);
        const size_t tileRow =
            (static_cast<size_t>(image.tileSize) * image.samplesPerPixel * image.bitsPerSample +
             7) / 8;
        // Tiles are cut from the rows; only byte-aligned tile columns are used.
        for (int ty = 0; ty < image.height; ty += image.tileSize) {
            for (int tx = 0; tx < image.width; tx += image.tileSize) {
                Bytes tile(tileRow * static_cast<size_t>(image.tileSize), 0);
                const size_t startByte = static_cast<size_t>(tx) * image.samplesPerPixel *
                                         image.bitsPerSample / 8;
                for (int r = 0; r < image.tileSize && ty + r < image.height; ++r)
                    for (size_t b = 0; b < tileRow && startByte + b < rowBytes; ++b)
                        tile[static_cast<size_t>(r) * tileRow + b] =
                            image.rows[static_cast<size_t>(ty + r) * rowBytes + startByte + b];
                ok = ok && TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx),
                                         static_cast<uint32_t>(ty), 0, 0) >= 0;
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        Bytes row(rowBytes);
        for (int y = 0; y < image.height && ok; ++y) {
            std::copy_n(image.rows.begin() + static_cast<long>(y * rowBytes), rowBytes,
                        row.begin());
            ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
        }
    }
    TIFFClose(tif);
    return ok;
}

bool WriteRingTiff(const std::string &path, const RgbPicture &picture)
{
    TiffImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.samplesPerPixel = 3;
    image.photometric = 2;
    image.rows = picture.rgb;
    return WriteTiff(path, image);
}

ScratchFolder::ScratchFolder()
{
    char pattern[] = "/tmp/orb-images-XXXXXX";
    const char *made = mkdtemp(pattern);
    m_path = made != nullptr ? made : "/tmp";
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
