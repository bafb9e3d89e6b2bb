/*
 * Builds JPEG streams in memory and TIFF files on disk from raw sample rows, and provides the
 * temporary folder that tests write into. The two JPEG encoders are thin callers of CompressJpeg,
 * which drives libjpeg through its fixed sequence and offers two hooks on the way. WriteTiff sets
 * the tags first, because libtiff sizes its strips and tiles from them, then hands the rows to
 * either the tile or the strip writer. Both writers find a row by the same rounded-up byte length,
 * so image.rows has to be padded to whole bytes per row.
 */
#include "tests/support/image_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <jpeglib.h>
#include <tiffio.h>

Bytes CompressJpeg(int width, int height, int components, const Bytes &samples, int quality,
                   const JpegStep &setUp, const JpegStep &markers)
{
    // The standard error manager ends the process on a fatal libjpeg error, so wrong arguments
    // stop the test program instead of coming back as an empty result.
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
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    if (setUp)
        setUp(&info);
    // This comes after setUp and rebuilds the standard quantization tables, so a setUp that
    // changes those tables is overridden here, while its colour space, sampling and restart
    // settings stay.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    if (markers)
        markers(&info);
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(components);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines advances next_scanline, which both picks the row and ends the loop.
        // The samples must hold height * rowBytes bytes, as nothing here checks their length.
        JSAMPROW row = const_cast<JSAMPLE *>(samples.data()) + info.next_scanline * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // jpeg_mem_dest allocates the buffer, and its address and size are final after
    // jpeg_finish_compress. jpeg_destroy_compress does not release it, hence the copy and the
    // separate free.
    Bytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

Bytes EncodeJpeg(int width, int height, int components, const Bytes &samples, int quality)
{
    return CompressJpeg(width, height, components, samples, quality, {});
}

Bytes EncodeInkJpeg(int width, int height, const Bytes &samples, InkJpeg form, int quality)
{
    return CompressJpeg(width, height, 4, samples, quality, [form](jpeg_compress_struct *info) {
        // The library's default for CMYK input is to store CMYK, so just the other form needs a
        // call. The input stays CMYK, and libjpeg converts the rows while compressing.
        if (form == InkJpeg::Ycck)
            jpeg_set_colorspace(info, JCS_YCCK);
    });
}

Bytes PackSamples(const std::vector<int> &values, int bits)
{
    // Rounded up to whole bytes: the values 1, 2, 3 at 4 bits make 12 bits, so two bytes, 0x12 and
    // 0x30.
    Bytes bytes((values.size() * static_cast<size_t>(bits) + 7) / 8, 0);
    size_t bit = 0;
    for (int value : values)
        for (int b = bits - 1; b >= 0; --b, ++bit)
            if ((value >> b & 1) != 0)
                bytes[bit / 8] |= static_cast<uint8_t>(0x80 >> bit % 8);
    return bytes;
}

namespace {

size_t StoredRowBytes(const TiffImage &image)
{
    return (static_cast<size_t>(image.width) * image.samplesPerPixel * image.bitsPerSample + 7) /
           8;
}

void SetFields(TIFF *tif, const TiffImage &image, const TiffStorage &storage)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, image.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, image.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, image.photometric);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, image.orientation);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 storage.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // The compression is set before the predictor and the JPEG colour mode, because libtiff knows
    // those two tags only once their codec has been chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, storage.compression);
    if (image.tileSize > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, image.tileSize);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, image.tileSize);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, storage.rowsPerStrip);
    }
    if (storage.predictor != PREDICTOR_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, storage.predictor);
    if (storage.compression == COMPRESSION_JPEG && image.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB); // RGB rows in
    if (storage.extraSample >= 0) {
        const uint16_t extra = static_cast<uint16_t>(storage.extraSample);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (image.photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(tif, TIFFTAG_COLORMAP, image.red.data(), image.green.data(),
                     image.blue.data());
}

// Tiles are cut from the rows; only byte-aligned tile columns are used.
bool WriteTiles(TIFF *tif, const TiffImage &image)
{
    const size_t rowBytes = StoredRowBytes(image);
    const size_t tileRow =
        (static_cast<size_t>(image.tileSize) * image.samplesPerPixel * image.bitsPerSample + 7) /
        8;
    bool ok = true;
    for (int ty = 0; ty < image.height; ty += image.tileSize) {
        for (int tx = 0; tx < image.width; tx += image.tileSize) {
            // Starts as zeros, so the part of an edge tile beyond the picture is zero. With width
            // 20 and 16-pixel tiles of one 8-bit sample, the second tile of a row takes 4 bytes
            // per row and keeps 12 zeros.
            Bytes tile(tileRow * static_cast<size_t>(image.tileSize), 0);
            const size_t startByte =
                static_cast<size_t>(tx) * image.samplesPerPixel * image.bitsPerSample / 8;
            for (int r = 0; r < image.tileSize && ty + r < image.height; ++r)
                for (size_t b = 0; b < tileRow && startByte + b < rowBytes; ++b)
                    tile[static_cast<size_t>(r) * tileRow + b] =
                        image.rows[static_cast<size_t>(ty + r) * rowBytes + startByte + b];
            // After a failed tile the && skips the remaining writes, and the loops just run out.
            ok = ok && TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx),
                                     static_cast<uint32_t>(ty), 0, 0) >= 0;
        }
    }
    return ok;
}

// Row y's bytes of sample s alone (8 or 16 bits per sample).
Bytes PlaneRow(const TiffImage &image, const uint8_t *row, int s)
{
    const size_t sampleBytes = static_cast<size_t>(image.bitsPerSample) / 8;
    const size_t pixelBytes = sampleBytes * image.samplesPerPixel;
    Bytes plane;
    for (int x = 0; x < image.width; ++x) {
        const uint8_t *sample = row + x * pixelBytes + s * sampleBytes;
        plane.insert(plane.end(), sample, sample + sampleBytes);
    }
    return plane;
}

// Each row goes through a copy: the codecs may change the bytes they take.
bool WriteStrips(TIFF *tif, const TiffImage &image, bool planar)
{
    const size_t rowBytes = StoredRowBytes(image);
    const int planes = planar ? image.samplesPerPixel : 1;
    // Planes are the outer loop, so one plane's rows are written from top to bottom before the
    // next begins; compressed strips have to be filled in sequence.
    for (int s = 0; s < planes; ++s)
        for (int y = 0; y < image.height; ++y) {
            const uint8_t *stored = image.rows.data() + static_cast<size_t>(y) * rowBytes;
            Bytes row = planar ? PlaneRow(image, stored, s) : Bytes(stored, stored + rowBytes);
            if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y),
                                  static_cast<uint16_t>(s)) < 0)
                return false;
        }
    return true;
}

} // namespace

bool WriteTiff(const std::string &path, const TiffImage &image, const TiffStorage &storage)
{
    // Asked before opening, so that an unavailable codec leaves no file behind.
    if (TIFFIsCODECConfigured(storage.compression) == 0)
        return false;
    TIFF *tif = TIFFOpen(path.c_str(), storage.mode);
    if (tif == nullptr)
        return false;
    SetFields(tif, image, storage);
    const bool ok = image.tileSize > 0 ? WriteTiles(tif, image) : WriteStrips(tif, image, storage.planar);
    // Closing also flushes the last data and writes the directory, so it is done whether or not
    // the rows went in.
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
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/orb-images-XXXXXX";
    const char *made = mkdtemp(pattern);
    m_path = made != nullptr ? made : "/tmp";
}

ScratchFolder::~ScratchFolder()
{
    // With an error_code, remove_all reports file system errors through it rather than throwing
    // out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
