// TIFF files through libtiff's RGBA image reader. Palette and grey images
// keep their raw sample values (palette indices, grey levels) through put
// routines of the kernel's own; libtiff's messages go to the kernel's error
// box through handlers of this handle only, so other users of libtiff in the
// process keep theirs.
#include <cstdarg>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <tiffio.h>

#include "kernel/control/kernel_messages.h"
#include "kernel/imaging/image_layer.h"
#include "kernel/imaging/image_readers.h"
#include "platform/memory.h"

namespace {

int ShowLibraryMessage(TIFF *, void *, const char *module, const char *format, va_list args)
{
    char text[kKernelMessageMax + 1];
    std::vsnprintf(text, sizeof text, format, args);
    if (module != nullptr)
        ShowKernelError("%s: %s", module, text);
    else
        ShowKernelError("%s", text);
    return 1; // handled: the process-wide handlers stay silent
}

// libtiff reads the file the kernel opened.
tmsize_t ReadFile(thandle_t handle, void *buffer, tmsize_t size)
{
    return static_cast<tmsize_t>(
        std::fread(buffer, 1, static_cast<size_t>(size), static_cast<std::FILE *>(handle)));
}

tmsize_t WriteNothing(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t SeekFile(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<std::FILE *>(handle);
    if (offset > static_cast<toff_t>(INT64_MAX) ||
        fseeko(file, static_cast<off_t>(offset), whence) != 0)
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(ftello(file));
}

int LeaveOpen(thandle_t)
{
    return 0; // the reader closes the file
}

toff_t FileSize(thandle_t handle)
{
    auto *file = static_cast<std::FILE *>(handle);
    off_t here = ftello(file);
    fseeko(file, 0, SEEK_END);
    off_t size = ftello(file);
    fseeko(file, here, SEEK_SET);
    return size < 0 ? 0 : static_cast<toff_t>(size);
}

// Mapped reading, as libtiff prefers it (its unmapped tile reading refuses
// valid tiles); files that cannot be mapped are read.
int MapFile(thandle_t handle, void **base, toff_t *size)
{
    const int descriptor = fileno(static_cast<std::FILE *>(handle));
    struct stat status;
    if (fstat(descriptor, &status) != 0 || status.st_size <= 0)
        return 0;
    void *mapped = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE,
                        descriptor, 0);
    if (mapped == MAP_FAILED)
        return 0;
    *base = mapped;
    *size = static_cast<toff_t>(status.st_size);
    return 1;
}

void UnmapFile(thandle_t, void *base, toff_t size)
{
    munmap(base, static_cast<size_t>(size));
}

// Stores each pixel's first sample, raw, as one raster value. Sub-byte
// samples come most significant bits first; each source row starts on a byte.
void PutRawSamples(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w,
                   uint32_t h, int32_t fromskew, int32_t toskew, unsigned char *pp)
{
    const uint32_t bits = img->bitspersample;
    const uint32_t pixelBits = bits * img->samplesperpixel;
    const uint32_t mask = (1u << bits) - 1;
    const size_t rowBytes = (size_t{w + static_cast<uint32_t>(fromskew)} * pixelBits + 7) / 8;
    for (; h > 0; --h) {
        for (uint32_t x = 0; x < w; ++x) {
            const size_t bit = size_t{x} * pixelBits;
            cp[x] = (pp[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
        }
        cp += static_cast<int64_t>(w) + toskew;
        pp += rowBytes;
    }
}

bool KeepsRawSamples(const TIFFRGBAImage &img)
{
    const bool indexed = img.photometric == PHOTOMETRIC_MINISWHITE ||
                         img.photometric == PHOTOMETRIC_MINISBLACK ||
                         img.photometric == PHOTOMETRIC_PALETTE;
    const uint16_t bits = img.bitspersample;
    return img.isContig && indexed && img.samplesperpixel == 1 &&
           (bits == 8 || bits == 4 || bits == 2 || bits == 1);
}

// The palette of raw samples: the colour map, or a grey ramp of 2^bits
// levels (falling for min-is-white). 256 entries, the first 2^bits in use.
SvrPaletteEntry *RawPalette(const TIFFRGBAImage &img, int32_t *count)
{
    SvrPaletteEntry *palette = NewPalette(256);
    if (palette == nullptr)
        return nullptr;
    const int32_t levels = 1 << img.bitspersample;
    const int32_t step = 255 / (levels - 1);
    for (int32_t i = 0; i < levels; ++i) {
        if (img.photometric == PHOTOMETRIC_PALETTE) {
            palette[i] = {img.redcmap[i], img.greencmap[i], img.bluecmap[i]};
        } else {
            auto grey = static_cast<uint16_t>(img.photometric == PHOTOMETRIC_MINISBLACK
                                                  ? i * step
                                                  : 255 - i * step);
            palette[i] = {grey, grey, grey};
        }
    }
    *count = levels;
    return palette;
}

// How the raster (stored rows bottom up, columns as stored) maps onto the
// transposed layer: value (row i, entry e) is raster[base + i * rowStep +
// e * entryStep]. Orientations 5 to 8 store the picture's columns as rows.
struct RasterWalk {
    int64_t base;
    int64_t rowStep;
    int64_t entryStep;
    int64_t rows;
    int64_t entries;
};

bool WalkFor(int orientation, int64_t w, int64_t h, RasterWalk *walk)
{
    const int64_t top = (h - 1) * w; // the first stored row
    switch (orientation) {
    case ORIENTATION_TOPLEFT:  *walk = {top, 1, -w, w, h}; return true;
    case ORIENTATION_TOPRIGHT: *walk = {top + w - 1, -1, -w, w, h}; return true;
    case ORIENTATION_BOTRIGHT: *walk = {w - 1, -1, w, w, h}; return true;
    case ORIENTATION_BOTLEFT:  *walk = {0, 1, w, w, h}; return true;
    case ORIENTATION_LEFTTOP:  *walk = {top, -w, 1, h, w}; return true;
    case ORIENTATION_RIGHTTOP: *walk = {0, w, 1, h, w}; return true;
    case ORIENTATION_RIGHTBOT: *walk = {w - 1, w, -1, h, w}; return true;
    case ORIENTATION_LEFTBOT:  *walk = {top + w - 1, -w, -1, h, w}; return true;
    default: return false;
    }
}

struct TiffPicture {
    const uint32_t *raster;
    RasterWalk walk;
    bool raw;
    const uint16_t *redMap; // palette images with raw samples, else null
    size_t mapSize;
};

// One raster value as a depth or link byte.
uint8_t MapByte(const TiffPicture &picture, uint32_t v)
{
    if (picture.redMap != nullptr)
        return v < picture.mapSize ? static_cast<uint8_t>(picture.redMap[v]) : 0;
    return static_cast<uint8_t>(v);
}

int Convert(const TiffPicture &picture, SvrImageInfo *image, int layer)
{
    const RasterWalk &walk = picture.walk;
    const int32_t bytesPerPixel = layer == SVR_LAYER_COLOR && !picture.raw ? 4 : 1;
    uint8_t *out = nullptr;
    int status = AllocateLayer(image, layer, walk.entries, walk.rows, bytesPerPixel, &out);
    if (status != SVR_OK)
        return status;
    for (int64_t i = 0; i < walk.rows; ++i) {
        const uint32_t *in = picture.raster + walk.base + i * walk.rowStep;
        for (int64_t e = 0; e < walk.entries; ++e) {
            const uint32_t v = in[e * walk.entryStep];
            if (bytesPerPixel == 4) {
                *out++ = static_cast<uint8_t>(v >> 16); // blue
                *out++ = static_cast<uint8_t>(v >> 8);  // green
                *out++ = static_cast<uint8_t>(v);       // red
                *out++ = static_cast<uint8_t>(v >> 24); // alpha
            } else if (layer == SVR_LAYER_COLOR) {
                *out++ = static_cast<uint8_t>(v);
            } else {
                *out++ = MapByte(picture, v);
            }
        }
    }
    return SVR_OK;
}

// Reads the image through the RGBA reader set up in img, then fills the layer.
int ReadPicture(TIFFRGBAImage &img, SvrImageInfo *image, int layer)
{
    TiffPicture picture = {};
    if (img.width == 0 || img.height == 0)
        return kReadUnreadable;
    if (!WalkFor(img.orientation, img.width, img.height, &picture.walk))
        return svr_status_code(kSiteReadOrientation, SVR_FILE);
    // Deliver stored rows bottom up and never mirrored: the walk orients.
    img.orientation = ORIENTATION_TOPLEFT;
    img.req_orientation = ORIENTATION_BOTLEFT;
    if (!LayerFits(img.width, img.height, 4))
        return svr_status_code(kSiteReadLayer, SVR_OUT_OF_MEMORY);
    auto *raster = static_cast<uint32_t *>(
        PlatCalloc(size_t{img.width} * img.height, sizeof(uint32_t)));
    if (raster == nullptr)
        return svr_status_code(kSiteReadWorkBuffer, SVR_OUT_OF_MEMORY);
    picture.raster = raster;

    SvrPaletteEntry *palette = nullptr;
    int32_t colors = 0;
    int status = SVR_OK;
    picture.raw = KeepsRawSamples(img);
    if (picture.raw) {
        img.put.contig = PutRawSamples;
        if (img.photometric == PHOTOMETRIC_PALETTE) {
            picture.redMap = img.redcmap;
            picture.mapSize = size_t{1} << img.bitspersample;
        }
        if (layer == SVR_LAYER_COLOR && (palette = RawPalette(img, &colors)) == nullptr)
            status = svr_status_code(kSiteReadPalette, SVR_OUT_OF_MEMORY);
    }
    if (status == SVR_OK && !TIFFRGBAImageGet(&img, raster, img.width, img.height))
        status = kReadUnreadable;
    if (status == SVR_OK)
        status = Convert(picture, image, layer);
    if (status == SVR_OK && layer == SVR_LAYER_COLOR) {
        AttachPalette(image, palette, colors);
        palette = nullptr;
    }
    PlatFree(palette);
    PlatFree(raster);
    return status;
}

int ReadOpenTiff(TIFF *tif, SvrImageInfo *image, int layer)
{
    char message[1024] = {};
    TIFFRGBAImage img = {};
    if (!TIFFRGBAImageBegin(&img, tif, 0, message)) {
        TIFFErrorExtR(tif, TIFFFileName(tif), "%s", message);
        return kReadUnreadable;
    }
    int status = ReadPicture(img, image, layer);
    TIFFRGBAImageEnd(&img);
    return status;
}

TIFF *OpenTiff(const char *path, std::FILE *file)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, ShowLibraryMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ShowLibraryMessage, nullptr);
    // libtiff's own buffers stay within what a layer may hold.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options,
                                        static_cast<tmsize_t>(LayerPixelLimit() * 8));
    TIFF *tif = TIFFClientOpenExt(path, "r", file, ReadFile, WriteNothing, SeekFile, LeaveOpen,
                                  FileSize, MapFile, UnmapFile, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

} // namespace

int ReadTiffFile(const char *path, SvrImageInfo *image, int layer)
{
    std::FILE *file = KernelOpenFile(path, "rb");
    if (file == nullptr)
        return kReadEnded;
    TIFF *tif = OpenTiff(path, file);
    if (tif == nullptr) {
        OrbOpenFile(path, "rb");
        std::fclose(file);
        return kReadEnded;
    }
    int status = ReadOpenTiff(tif, image, layer);
    TIFFClose(tif);
    std::fclose(file);
    return status;
}
