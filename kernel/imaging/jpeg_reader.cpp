// JPEG files through libjpeg. The library's error exit jumps back here, so
// that a corrupt file ends the read with its message in the kernel's error
// box and everything the library holds released.
//
// CMYK and YCCK files come out of the library as four inks, which are turned
// into colours here. The library cannot quantise them, so at 8 bits they are
// decoded to colours and quantised by the kernel (median_cut.h).
#include <csetjmp>
#include <cstring>

// libjpeg's headers need size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include "kernel/control/kernel_messages.h"
#include "kernel/imaging/image_layer.h"
#include "kernel/imaging/image_readers.h"
#include "kernel/imaging/median_cut.h"
#include "platform/memory.h"

namespace {

// The start of the JPEG stream in a ".svh" file.
constexpr int kSvhMarker[4] = {0xFF, 0xD8, 0xFF, 0xE0};
// The header in front of the JPEG stream of a ".svj" file.
constexpr long kSvjHeader = 16;
// Palette sizes the library's two-pass quantiser accepts; the kernel's
// quantiser of ink pictures keeps to the same.
constexpr int kFewestColours = 8;
constexpr int kMostColours = 256;

struct JpegErrors {
    jpeg_error_mgr manager; // first: libjpeg sees only this part
    std::jmp_buf back;
};

void ShowLibraryMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    ShowKernelError("%s", text);
}

[[noreturn]] void JumpBackToReader(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->back, 1);
}

// Everything a read holds, kept outside the frame that the error exit
// jumps back to.
struct JpegRead {
    jpeg_decompress_struct info;
    JpegErrors errors;
    std::FILE *file;
    JSAMPLE *row;
    uint8_t *colours; // an ink picture's colours while the kernel quantises it
    SvrImageInfo *image;
    int layer;
    bool palettised;
    int paletteSize;
    bool svh;
    bool svj;
    bool inks; // CMYK or YCCK: the library delivers cyan, magenta, yellow, black
};

bool NameHas(const char *path, const char *lower, const char *upper)
{
    return std::strstr(path, lower) != nullptr || std::strstr(path, upper) != nullptr;
}

// Positions file at the first FF D8 FF E0, or at its start when there is
// none. A mismatch resumes the search after the mismatching byte.
void SeekSvhStream(std::FILE *file)
{
    for (;;) {
        long start = std::ftell(file);
        int matched = 0;
        while (matched < 4) {
            int c = getc_unlocked(file);
            if (c == EOF) {
                std::rewind(file);
                return;
            }
            if (c != kSvhMarker[matched])
                break;
            ++matched;
        }
        if (matched == 4) {
            std::fseek(file, start, SEEK_SET);
            return;
        }
    }
}

// Attaches a palette of count entries from rows of red, green and blue.
int StorePalette(SvrImageInfo *image, int count, const JSAMPLE *red, const JSAMPLE *green,
                 const JSAMPLE *blue)
{
    SvrPaletteEntry *palette = NewPalette(count);
    if (palette == nullptr)
        return svr_status_code(kSiteReadPalette, SVR_OUT_OF_MEMORY);
    for (int i = 0; i < count; ++i) {
        palette[i].nRed = WideComponent(red[i]);
        palette[i].nGreen = WideComponent(green[i]);
        palette[i].nBlue = WideComponent(blue[i]);
    }
    AttachPalette(image, palette, count);
    return SVR_OK;
}

// The palette of a decode the library quantised: its colour map, a grey map
// supplying all three components.
int StoreLibraryPalette(JpegRead *read)
{
    JSAMPARRAY map = read->info.colormap;
    const bool colour = read->info.out_color_components >= 3;
    return StorePalette(read->image, read->info.actual_number_of_colors, map[0],
                        map[colour ? 1 : 0], map[colour ? 2 : 0]);
}

// An ink picture's colours onto a palette of the kernel's choosing; maps
// keep only the indices.
int QuantiseInkPicture(JpegRead *read, uint8_t *indices)
{
    PickedPalette palette;
    int status = QuantisePixels(read->colours, read->info.output_height,
                                read->info.output_width, read->paletteSize, &palette, indices);
    if (status != SVR_OK || read->layer != SVR_LAYER_COLOR)
        return status;
    return StorePalette(read->image, palette.count, palette.red, palette.green, palette.blue);
}

// A colour level from an ink and black as the library delivers them, stored
// inverted, as CMYK files usually are (255: no ink).
uint8_t InkLevel(JSAMPLE ink, JSAMPLE black)
{
    return static_cast<uint8_t>((ink * black + 127) / 255);
}

// Scanline y into entry y of every raster row. Outputs of one or two
// components are grey; of three, red, green, blue; of four, inks.
void StoreScanline(const JpegRead *read, uint8_t *pixels, size_t entries, size_t y,
                   int bytesPerPixel)
{
    const JSAMPLE *in = read->row;
    const size_t width = read->info.output_width;
    const int components = read->info.out_color_components;
    if (bytesPerPixel == 1) {
        for (size_t x = 0; x < width; ++x)
            pixels[x * entries + y] = in[x];
        return;
    }
    const int blue = components >= 3 ? 2 : 0;
    const int green = components >= 3 ? 1 : 0;
    for (size_t x = 0; x < width; ++x, in += components) {
        uint8_t *out = pixels + (x * entries + y) * 4;
        if (read->inks) {
            out[0] = InkLevel(in[2], in[3]);
            out[1] = InkLevel(in[1], in[3]);
            out[2] = InkLevel(in[0], in[3]);
        } else {
            out[0] = in[blue];
            out[1] = in[green];
            out[2] = in[0];
        }
        out[3] = 0;
    }
}

// Decoding for palette indices: the library quantises, or for ink pictures
// the kernel does after the decode, within the library's bounds.
void SetUpPalettised(JpegRead *read)
{
    jpeg_decompress_struct *info = &read->info;
    if (!read->inks) {
        info->quantize_colors = TRUE;
        info->desired_number_of_colors = read->paletteSize;
    } else if (read->paletteSize < kFewestColours) {
        ERREXIT1(info, JERR_QUANT_FEW_COLORS, kFewestColours);
    } else if (read->paletteSize > kMostColours) {
        ERREXIT1(info, JERR_QUANT_MANY_COLORS, kMostColours);
    }
    info->dct_method = JDCT_IFAST;
    info->do_fancy_upsampling = FALSE;
}

// The decode proper. Library errors come back through setjmp; the caller
// then releases what read holds.
int Decode(JpegRead *read)
{
    if (setjmp(read->errors.back) != 0)
        return kReadUnreadable;
    jpeg_decompress_struct *info = &read->info;
    jpeg_create_decompress(info);
    jpeg_stdio_src(info, read->file);
    if (read->svh)
        SeekSvhStream(read->file);
    else if (read->svj)
        std::fseek(read->file, kSvjHeader, SEEK_SET);
    jpeg_read_header(info, TRUE);
    read->inks = info->out_color_space == JCS_CMYK;
    const int bytesPerPixel =
        read->layer == SVR_LAYER_COLOR && !read->palettised ? 4 : 1;
    const bool kernelQuantises = read->palettised && read->inks;
    // Refused before the library buffers a whole image of this size.
    if (!LayerFits(info->image_height, info->image_width, kernelQuantises ? 4 : bytesPerPixel))
        return svr_status_code(kSiteReadLayer, SVR_OUT_OF_MEMORY);
    if (read->palettised)
        SetUpPalettised(read);
    jpeg_start_decompress(info);

    const size_t rowBytes = size_t{info->output_width} * info->output_components;
    read->row = static_cast<JSAMPLE *>(PlatMalloc(rowBytes));
    if (read->row == nullptr)
        return svr_status_code(kSiteReadWorkBuffer, SVR_OUT_OF_MEMORY);
    uint8_t *pixels = nullptr;
    int status = AllocateLayer(read->image, read->layer, info->output_height,
                               info->output_width, bytesPerPixel, &pixels);
    if (status != SVR_OK)
        return status;
    if (read->layer == SVR_LAYER_COLOR) {
        ReleasePalette(read->image);
        if (read->palettised && !read->inks && (status = StoreLibraryPalette(read)) != SVR_OK)
            return status;
    }
    uint8_t *target = pixels;
    int targetBytes = bytesPerPixel;
    if (kernelQuantises) {
        read->colours = static_cast<uint8_t *>(
            PlatCalloc(size_t{info->output_width} * info->output_height, 4));
        if (read->colours == nullptr)
            return svr_status_code(kSiteReadWorkBuffer, SVR_OUT_OF_MEMORY);
        target = read->colours;
        targetBytes = 4;
    }
    while (info->output_scanline < info->output_height) {
        JSAMPROW rows[1] = {read->row};
        if (jpeg_read_scanlines(info, rows, 1) != 1)
            break;
        StoreScanline(read, target, info->output_height, info->output_scanline - 1, targetBytes);
    }
    jpeg_finish_decompress(info);
    return kernelQuantises ? QuantiseInkPicture(read, pixels) : SVR_OK;
}

} // namespace

int ReadJpegFile(const char *path, SvrImageInfo *image, int layer, int displayBits,
                 int paletteSize)
{
    std::FILE *file = KernelOpenFile(path, "rb");
    if (file == nullptr)
        return kReadUnreadable;
    JpegRead read = {};
    read.file = file;
    read.image = image;
    read.layer = layer;
    // Depth and link maps are colour indices.
    read.palettised = layer != SVR_LAYER_COLOR || displayBits != 24;
    read.paletteSize = paletteSize;
    read.svh = NameHas(path, ".svh", ".SVH");
    read.svj = NameHas(path, ".svj", ".SVJ");
    read.info.err = jpeg_std_error(&read.errors.manager);
    read.errors.manager.error_exit = JumpBackToReader;
    read.errors.manager.output_message = ShowLibraryMessage;

    int status = Decode(&read);
    jpeg_destroy_decompress(&read.info);
    PlatFree(read.row);
    PlatFree(read.colours);
    std::fclose(file);
    return status;
}
