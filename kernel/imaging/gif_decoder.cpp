// The kernel's GIF decoder: a pre-scan sizes the layer, then the blocks are
// read again and every image is decoded into its frame. Frames lie side by
// side in one transposed raster (frame f is raster rows f * W to f * W + W - 1),
// and colour images are prepared for chroma keying: the transparent colour
// becomes pure black and every other pure black 1, 1, 1.
#include <algorithm>
#include <cstring>

#include "kernel/control/kernel_messages.h"
#include "kernel/imaging/gif_lzw.h"
#include "kernel/imaging/image_layer.h"
#include "kernel/imaging/image_readers.h"
#include "platform/memory.h"

namespace {

// Blocks read in one pass before the file is given up.
constexpr int kBlockLimit = 1001;

constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImageBlock = 0x2C;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kComment = 0xFE;
constexpr uint8_t kPlainText = 0x01;
constexpr uint8_t kApplication = 0xFF;

constexpr const char *kUndecodable = "GIF image block could not be decoded.\n";

// A byte of the file; the end of the file reads as 255.
uint8_t NextByte(std::FILE *file)
{
    return static_cast<uint8_t>(getc_unlocked(file));
}

int32_t NextWord(std::FILE *file)
{
    int32_t low = NextByte(file);
    return low | NextByte(file) << 8;
}

// Skips by reading, which notices the end of the file where a seek would not.
void SkipBytes(std::FILE *file, size_t count)
{
    uint8_t scratch[256];
    while (count > 0) {
        size_t part = std::min(count, sizeof scratch);
        if (std::fread(scratch, 1, part, file) != part)
            return;
        count -= part;
    }
}

// Skips length-prefixed sub-blocks up to the zero length or the end of file.
void SkipSubBlocks(std::FILE *file)
{
    for (;;) {
        int length = getc_unlocked(file);
        if (length == EOF || length == 0)
            return;
        uint8_t scratch[255];
        if (fread_unlocked(scratch, 1, static_cast<size_t>(length), file) !=
            static_cast<size_t>(length))
            return;
    }
}

int TableSize(uint8_t packed)
{
    return 2 << (packed & 7);
}

struct ImageDescriptor {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    bool localTable;
    bool interlaced;
    int localSize;
};

ImageDescriptor ReadDescriptor(std::FILE *file)
{
    ImageDescriptor image;
    image.left = NextWord(file);
    image.top = NextWord(file);
    image.width = NextWord(file);
    image.height = NextWord(file);
    uint8_t packed = NextByte(file);
    image.localTable = (packed & 0x80) != 0;
    image.interlaced = (packed & 0x40) != 0;
    image.localSize = TableSize(packed);
    return image;
}

struct GraphicControl {
    uint8_t packed;
    int32_t delay;
    uint8_t index;
};

GraphicControl ReadGraphicControl(std::FILE *file)
{
    GraphicControl control;
    NextByte(file); // block size
    control.packed = NextByte(file);
    control.delay = NextWord(file);
    control.index = NextByte(file);
    NextByte(file); // terminator
    return control;
}

void ReportInvalidExtension()
{
    ShowKernelError("Invalid GIF extension block code.  Good-bye...\n");
}

void ReportInvalidBlock(uint8_t code)
{
    ShowKernelError("Invalid data block [%d] found in GIF file.\n", code);
}

// What the pre-scan finds: frame count, grown screen, last delay, fill byte.
struct ScreenScan {
    int32_t frames;
    int32_t width;
    int32_t height;
    int32_t delay;
    uint8_t fill;
};

ScreenScan PreScan(std::FILE *file, int32_t width, int32_t height, int globalSize)
{
    ScreenScan scan = {0, width, height, 0, 0};
    bool sawControl = false;
    int transparent = -1;
    SkipBytes(file, 3 * static_cast<size_t>(globalSize));
    for (int blocks = 0; blocks < kBlockLimit; ++blocks) {
        uint8_t code = NextByte(file);
        if (code == kTrailer)
            break;
        if (code == kExtension) {
            uint8_t label = NextByte(file);
            if (label == kGraphicControl) {
                GraphicControl control = ReadGraphicControl(file);
                sawControl = true;
                scan.delay = control.delay;
                transparent = (control.packed & 1) != 0 ? control.index : -1;
            } else if (label == kComment || label == kPlainText || label == kApplication) {
                // The header is itself a sub-block: skipping takes it too.
                SkipSubBlocks(file);
            } else {
                ReportInvalidExtension();
                break;
            }
        } else if (code == kImageBlock) {
            ImageDescriptor image = ReadDescriptor(file);
            scan.width = std::max(scan.width, image.width);
            scan.height = std::max(scan.height, image.height);
            ++scan.frames;
            if (image.localTable)
                SkipBytes(file, 3 * static_cast<size_t>(image.localSize));
            uint8_t minimum = NextByte(file);
            if (minimum < 2 || minimum > 8)
                ShowKernelError("  Warning: Invalid GIF initial code size.\n");
            SkipSubBlocks(file);
        } else {
            ReportInvalidBlock(code);
            break;
        }
    }
    if (sawControl)
        scan.fill = transparent >= 0 ? static_cast<uint8_t>(transparent) : 255;
    return scan;
}

struct GifDecoder {
    std::FILE *file;
    SvrImageInfo *image;
    int layer;
    int *frames;
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    int globalSize; // 0 without a global table
    bool controlled; // a graphic control has been read
    int transparent;
    int disposal;
    uint8_t fill;
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t frameCount;
    size_t frameBytes;
    uint8_t *pixels;
    size_t previousStart;
    int32_t imagesSeen;
    int32_t decoded;
    uint8_t *indices; // one image's indices in file order
    size_t indexCapacity;
    GifLzwTable strings;
};

// The palette that colour reads keep in step with the lookup tables.
SvrPaletteEntry *ColorPalette(const GifDecoder &decoder)
{
    return decoder.layer == SVR_LAYER_COLOR ? decoder.image->pPalette : nullptr;
}

void SetPaletteEntry(SvrPaletteEntry &entry, uint8_t red, uint8_t green, uint8_t blue)
{
    entry = {WideComponent(red), WideComponent(green), WideComponent(blue)};
}

// Makes the record's palette hold at least count entries: a new palette, or
// the present one grown with its entries kept.
int ReservePalette(SvrImageInfo *image, int count)
{
    if (image->pPalette != nullptr && image->nColors >= count)
        return SVR_OK;
    SvrPaletteEntry *palette = NewPalette(count);
    if (palette == nullptr)
        return svr_status_code(kSiteReadPalette, SVR_OUT_OF_MEMORY);
    if (image->pPalette != nullptr)
        std::copy_n(image->pPalette, image->nColors, palette);
    AttachPalette(image, palette, count);
    return SVR_OK;
}

// Reads a colour table of count entries into the lookup tables, and for a
// colour read into the palette's first entries, the palette growing to count
// entries when it is smaller.
int ReadColorTable(GifDecoder &decoder, int count)
{
    uint8_t table[3 * 256];
    std::memset(table, 0xFF, sizeof table); // what the end of the file reads as
    std::fread(table, 1, 3 * static_cast<size_t>(count), decoder.file);
    for (int i = 0; i < count; ++i) {
        decoder.red[i] = table[3 * i];
        decoder.green[i] = table[3 * i + 1];
        decoder.blue[i] = table[3 * i + 2];
    }
    if (decoder.layer != SVR_LAYER_COLOR)
        return SVR_OK;
    SvrImageInfo *image = decoder.image;
    int status = ReservePalette(image, count);
    if (status != SVR_OK)
        return status;
    for (int i = 0; i < count; ++i)
        SetPaletteEntry(image->pPalette[i], decoder.red[i], decoder.green[i], decoder.blue[i]);
    return SVR_OK;
}

// Chroma keying of the colours below count: the transparent index becomes
// pure black and, while the first frame's colours are prepared, every other
// pure black becomes 1, 1, 1. Runs at each graphic control and again after a
// local table, which would otherwise bring the unprepared colours back.
void PrepareForChromaKey(GifDecoder &decoder, int count)
{
    SvrPaletteEntry *palette = ColorPalette(decoder);
    const int colors = decoder.image->nColors;
    const int transparent = decoder.transparent;
    if (transparent >= 0) {
        decoder.blue[transparent] = 0;
        if (palette != nullptr && transparent < colors)
            palette[transparent] = {0, 0, 0};
    }
    if (!decoder.controlled || decoder.decoded > 0)
        return;
    for (int i = 0; i < count; ++i) {
        if (decoder.red[i] != 0 || decoder.green[i] != 0 || decoder.blue[i] != 0 ||
            i == decoder.transparent)
            continue;
        decoder.blue[i] = 1;
        if (palette != nullptr && i < colors)
            SetPaletteEntry(palette[i], 1, 1, 1);
    }
}

void ApplyGraphicControl(GifDecoder &decoder, const GraphicControl &control)
{
    decoder.disposal = (control.packed >> 2) & 7;
    decoder.transparent = (control.packed & 1) != 0 ? control.index : -1;
    decoder.controlled = true;
    PrepareForChromaKey(decoder, decoder.globalSize);
}

int ReadExtension(GifDecoder &decoder)
{
    uint8_t label = NextByte(decoder.file);
    if (label == kGraphicControl) {
        ApplyGraphicControl(decoder, ReadGraphicControl(decoder.file));
        return SVR_OK;
    }
    if (label == kComment || label == kPlainText || label == kApplication) {
        SkipSubBlocks(decoder.file);
        return SVR_OK;
    }
    ReportInvalidExtension();
    return kReadEnded;
}

constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

// Where picture row y of an interlaced image of height rows comes in the
// file: the rows of the earlier passes, then its place in its own pass.
int32_t InterlacedFileRow(int32_t y, int32_t height)
{
    const int pass = y % 8 == 0 ? 0 : y % 8 == 4 ? 1 : y % 4 == 2 ? 2 : 3;
    int32_t before = 0;
    for (int p = 0; p < pass; ++p)
        if (height > kPassStart[p])
            before += (height - kPassStart[p] + kPassStep[p] - 1) / kPassStep[p];
    return before + (y - kPassStart[pass]) / kPassStep[pass];
}

// Picture rows are stored in blocks, so that each column's part of a block
// is written as one run of the transposed layer.
constexpr int32_t kRowBlock = 64;

// Colour pixels equal to the fill byte keep what lies below them; depth and
// link pixels are the red value of their index.
template <bool kColor>
void StoreBlock(const GifDecoder &decoder, uint8_t *origin, int32_t columns,
                const uint8_t *const *source, int32_t count)
{
    const size_t step = static_cast<size_t>(decoder.screenHeight);
    const uint8_t fill = decoder.fill;
    for (int32_t x = 0; x < columns; ++x) {
        uint8_t *out = origin + static_cast<size_t>(x) * step;
        for (int32_t i = 0; i < count; ++i) {
            if (source[i] == nullptr)
                continue;
            const uint8_t v = source[i][x];
            if (!kColor)
                out[i] = decoder.red[v];
            else if (v != fill)
                out[i] = v;
        }
    }
}

// Stores the complete rows of an image, clipped to the screen, into its frame.
void StoreImage(const GifDecoder &decoder, size_t frameStart, const ImageDescriptor &image,
                size_t decoded)
{
    const int32_t columns = std::min(image.width, decoder.screenWidth - image.left);
    const int32_t rows = std::min(image.height, decoder.screenHeight - image.top);
    if (columns <= 0 || rows <= 0)
        return;
    const auto complete = static_cast<int32_t>(decoded / static_cast<size_t>(image.width));
    uint8_t *origin = decoder.pixels + frameStart +
                      static_cast<size_t>(image.left) * static_cast<size_t>(decoder.screenHeight) +
                      static_cast<size_t>(image.top);
    for (int32_t y0 = 0; y0 < rows; y0 += kRowBlock) {
        const int32_t count = std::min(kRowBlock, rows - y0);
        const uint8_t *source[kRowBlock];
        for (int32_t i = 0; i < count; ++i) {
            const int32_t y = y0 + i;
            const int32_t fileRow = image.interlaced ? InterlacedFileRow(y, image.height) : y;
            source[i] = fileRow < complete
                            ? decoder.indices + static_cast<size_t>(fileRow) * image.width
                            : nullptr;
        }
        if (decoder.layer == SVR_LAYER_COLOR)
            StoreBlock<true>(decoder, origin + y0, columns, source, count);
        else
            StoreBlock<false>(decoder, origin + y0, columns, source, count);
    }
}

// Room for one image's indices.
bool ReserveIndices(GifDecoder &decoder, size_t pixels)
{
    const size_t needed = pixels + kLzwSlack;
    if (needed <= decoder.indexCapacity)
        return true;
    auto *indices = static_cast<uint8_t *>(PlatMalloc(needed));
    if (indices == nullptr)
        return false;
    PlatFree(decoder.indices);
    decoder.indices = indices;
    decoder.indexCapacity = needed;
    return true;
}

int ReadImageBlock(GifDecoder &decoder)
{
    const ImageDescriptor image = ReadDescriptor(decoder.file);
    // Data the pre-scan skipped can read as an image here; the layer has no
    // frame for it, nor is the image one the screen was sized for.
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    if (decoder.imagesSeen >= decoder.frameCount || pixels > decoder.frameBytes) {
        ShowKernelError("%s", kUndecodable);
        return kReadEnded;
    }
    const size_t frameStart = static_cast<size_t>(decoder.imagesSeen) * decoder.frameBytes;
    if (decoder.layer == SVR_LAYER_COLOR && decoder.imagesSeen > 0) {
        uint8_t *frame = decoder.pixels + frameStart;
        if (decoder.disposal == 2)
            std::memset(frame, decoder.fill, decoder.frameBytes);
        else
            std::memcpy(frame, decoder.pixels + decoder.previousStart, decoder.frameBytes);
    }
    decoder.previousStart = frameStart;
    ++decoder.imagesSeen;

    if (image.localTable) {
        int status = ReadColorTable(decoder, image.localSize);
        if (status != SVR_OK)
            return status;
        PrepareForChromaKey(decoder, image.localSize);
    }
    if (!ReserveIndices(decoder, pixels))
        return svr_status_code(kSiteReadWorkBuffer, SVR_OUT_OF_MEMORY);
    size_t decoded = 0;
    const bool complete = DecodeGifLzw(decoder.file, pixels, decoder.indices, &decoded,
                                        decoder.strings);
    StoreImage(decoder, frameStart, image, decoded);
    if (!complete) {
        ShowKernelError("%s", kUndecodable);
        return kReadEnded;
    }
    *decoder.frames = ++decoder.decoded;
    return SVR_OK;
}

int ReadBlocks(GifDecoder &decoder)
{
    for (int blocks = 1;; ++blocks) {
        uint8_t code = NextByte(decoder.file);
        int status;
        if (code == kTrailer)
            return SVR_OK;
        if (code == kExtension) {
            status = ReadExtension(decoder);
        } else if (code == kImageBlock) {
            status = ReadImageBlock(decoder);
        } else {
            ReportInvalidBlock(code);
            return kReadEnded;
        }
        if (status != SVR_OK)
            return status;
        if (blocks == kBlockLimit)
            return kReadEnded;
    }
}

bool HasSignature(std::FILE *file)
{
    char head[6] = {};
    std::fread(head, 1, sizeof head, file);
    const char signature[] = {'G', 'I', 'F'};
    return std::search(head, head + sizeof head, signature, signature + 3) != head + sizeof head;
}

int DecodeLayer(GifDecoder &decoder)
{
    for (int i = 0; i < 256; ++i)
        decoder.red[i] = decoder.green[i] = decoder.blue[i] = static_cast<uint8_t>(i);
    std::memset(decoder.pixels, decoder.fill, decoder.frameBytes * decoder.frameCount);
    if (decoder.layer == SVR_LAYER_COLOR)
        ReleasePalette(decoder.image);
    if (decoder.globalSize > 0) {
        int status = ReadColorTable(decoder, decoder.globalSize);
        if (status != SVR_OK)
            return status;
    }
    return ReadBlocks(decoder);
}

} // namespace

int DecodeGifStream(std::FILE *file, SvrImageInfo *image, int layer, int *frames, float *rate)
{
    *frames = 0;
    *rate = 1.0f;
    if (!HasSignature(file))
        return kReadEnded;
    const int32_t width = NextWord(file);
    const int32_t height = NextWord(file);
    const uint8_t packed = NextByte(file);
    NextByte(file); // background index
    NextByte(file); // aspect ratio
    const int globalSize = (packed & 0x80) != 0 ? TableSize(packed) : 0;

    std::fpos_t blocks;
    if (std::fgetpos(file, &blocks) != 0)
        return kReadEnded;
    const ScreenScan scan = PreScan(file, width, height, globalSize);
    if (std::fsetpos(file, &blocks) != 0)
        return kReadEnded;
    // A file without delay reports the rate of a still image.
    if (scan.delay > 0)
        *rate = 100.0f / static_cast<float>(scan.delay);

    const int64_t frameBytes = int64_t{scan.width} * scan.height;
    if (frameBytes * scan.frames == 0)
        return kReadUnreadable;
    uint8_t *pixels = nullptr;
    int status = AllocateLayer(image, layer, scan.height, int64_t{scan.frames} * scan.width, 1,
                               &pixels);
    if (status != SVR_OK)
        return status;

    GifDecoder decoder = {};
    decoder.file = file;
    decoder.image = image;
    decoder.layer = layer;
    decoder.frames = frames;
    decoder.globalSize = globalSize;
    decoder.transparent = -1;
    decoder.fill = scan.fill;
    decoder.screenWidth = scan.width;
    decoder.screenHeight = scan.height;
    decoder.frameCount = scan.frames;
    decoder.frameBytes = static_cast<size_t>(frameBytes);
    decoder.pixels = pixels;
    status = DecodeLayer(decoder);
    PlatFree(decoder.indices);
    return status;
}

int ReadGifFile(const char *path, SvrImageInfo *image, int layer, int *frames, float *rate)
{
    *frames = 0;
    *rate = 1.0f;
    std::FILE *file = KernelOpenFile(path, "rb");
    if (file == nullptr)
        return kReadUnreadable;
    int status = DecodeGifStream(file, image, layer, frames, rate);
    std::fclose(file);
    return status;
}
