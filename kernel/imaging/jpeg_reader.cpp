// JPEG files through libjpeg. The library's error exit jumps back here, so
// that a corrupt file ends the read with its message in the kernel's error
// box and everything the library holds released.
#include <csetjmp>
#include <cstring>

// libjpeg's header needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include "kernel/control/kernel_messages.h"
#include "kernel/imaging/image_layer.h"
#include "kernel/imaging/image_readers.h"
#include "platform/memory.h"

namespace {

// The start of the JPEG stream in a ".svh" file.
constexpr int kSvhMarker[4] = {0xFF, 0xD8, 0xFF, 0xE0};
// The header in front of the JPEG stream of a ".svj" file.
constexpr long kSvjHeader = 16;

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
    SvrImageInfo *image;
    int layer;
    bool palettised;
    int paletteSize;
    bool svh;
    bool svj;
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

// The palette of an 8-bit decode: the quantiser's colour map, a grey map
// supplying all three components.
int StoreQuantisedPalette(JpegRead *read)
{
    const int count = read->info.actual_number_of_colors;
    SvrPaletteEntry *palette = NewPalette(count);
    if (palette == nullptr)
        return svr_status_code(kSiteReadPalette, SVR_OUT_OF_MEMORY);
    JSAMPARRAY map = read->info.colormap;
    const bool colour = read->info.out_color_components >= 3;
    for (int i = 0; i < count; ++i) {
        palette[i].nRed = WideComponent(map[0][i]);
        palette[i].nGreen = WideComponent(map[colour ? 1 : 0][i]);
        palette[i].nBlue = WideComponent(map[colour ? 2 : 0][i]);
    }
    AttachPalette(read->image, palette, count);
    return SVR_OK;
}

// Scanline y into entry y of every raster row. Outputs of one or two
// components are grey; of three or more, the first three are red, green, blue.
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
        out[0] = in[blue];
        out[1] = in[green];
        out[2] = in[0];
        out[3] = 0;
    }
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
    const int bytesPerPixel =
        read->layer == SVR_LAYER_COLOR && !read->palettised ? 4 : 1;
    // Refused before the library buffers a whole image of this size.
    if (!LayerFits(info->image_height, info->image_width, bytesPerPixel))
        return svr_status_code(kSiteReadLayer, SVR_OUT_OF_MEMORY);
    if (read->palettised) {
        info->quantize_colors = TRUE;
        info->desired_number_of_colors = read->paletteSize;
        info->dct_method = JDCT_IFAST;
        info->do_fancy_upsampling = FALSE;
    }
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
        if (read->palettised && (status = StoreQuantisedPalette(read)) != SVR_OK)
            return status;
    }
    while (info->output_scanline < info->output_height) {
        JSAMPROW rows[1] = {read->row};
        if (jpeg_read_scanlines(info, rows, 1) != 1)
            break;
        StoreScanline(read, pixels, info->output_height, info->output_scanline - 1,
                      bytesPerPixel);
    }
    jpeg_finish_decompress(info);
    return SVR_OK;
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
    std::fclose(file);
    return status;
}
