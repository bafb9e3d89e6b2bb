// What the editor's fuzz targets share: a folder of tiny images that the
// inputs may name, a project to read into, and the checks every read must
// pass whatever its input: the slot list whole, nothing left behind once the
// project is reset.
#ifndef FUZZ_EDITOR_HARNESS_H
#define FUZZ_EDITOR_HARNESS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <tiffio.h>

#include "editor/project/editor_context.h"
#include "editor/project/project_model.h"
#include "platform/headless.h"
#include "platform/memory.h"

inline constexpr size_t kMaxEditorInput = 1 << 14;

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

// A fresh folder holding a.tif, b.tif, c.tif, p.tif (palette), top.tif and
// l.tif, made the current folder.
inline void EnterImageFolder(const char *pattern)
{
    std::string folder = pattern;
    if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0)
        std::abort();
    WriteFuzzTiff("a.tif", 12, 8, 3);
    WriteFuzzTiff("b.tif", 8, 12, 3);
    WriteFuzzTiff("c.tif", 10, 10, 3);
    WriteFuzzTiff("p.tif", 10, 10, 1);
    WriteFuzzTiff("top.tif", 6, 6, 3);
    WriteFuzzTiff("l.tif", 5, 7, 1);
}

inline void WriteFuzzFile(const char *name, const uint8_t *data, size_t size)
{
    std::FILE *file = std::fopen(name, "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// The slot list after any read: nSlots within 0 to 32, an image in every
// slot of the list, none past it, and every layer within its record.
inline void CheckSlots(const EditorContext &ctx)
{
    if (ctx.nSlots < 0 || ctx.nSlots > kMaxSlots)
        std::abort();
    for (int i = 0; i < kMaxSlots; ++i) {
        const ImageSlot &slot = ctx.aSlot[i];
        if ((slot.pImage != nullptr) != (i < ctx.nSlots))
            std::abort();
        if (slot.pImage == nullptr)
            continue;
        const SvrImageInfo &image = *slot.pImage;
        if (image.pDepth != nullptr && (image.nWidth <= 0 || image.nHeight <= 0))
            std::abort();
        if (image.pBits != nullptr &&
            (image.nSize <= 0 || int64_t{image.nStride} * image.nHeight > image.nSize))
            std::abort();
        if (image.pLink != nullptr && (image.nLinkWidth <= 0 || image.nLinkHeight <= 0))
            std::abort();
        if (slot.nKind < kKindSide || slot.nKind > kKindAnnular)
            std::abort();
    }
}

#endif
