// Fuzzes the renderers: a small synthetic panorama (a cylinder of one- or
// four-byte pixels with optional caps and depth maps, or octahedral faces of
// a few rows with optional depth faces) seen through a view that the
// navigation exports move anywhere they allow, extremes and all, rendered
// into outputs from 1 x 1 up with every path and flag, on one thread or
// several, a few frames in a row. Nothing may crash, read or write past a
// buffer, or leak.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/byte_reader.h"
#include "kernel/api/orb32.h"
#include "kernel/render/render_bands.h"
#include "kernel/render/tile_rows.h"
#include "platform/memory.h"

namespace {

constexpr size_t kMaxInput = 4096;

template <typename T>
T *NewBlock(size_t count)
{
    return static_cast<T *>(PlatCalloc(count == 0 ? 1 : count, sizeof(T)));
}

// A palette of count entries (1 to 256) whose colours vary.
SvrPaletteEntry *NewPalette(int32_t count)
{
    auto *palette = NewBlock<SvrPaletteEntry>(static_cast<size_t>(count));
    if (palette == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
        palette[i] = {static_cast<uint16_t>(i * 257), static_cast<uint16_t>((255 - i) * 257),
                      static_cast<uint16_t>((i * 7 & 0xFF) * 257)};
    return palette;
}

void FillPattern(uint8_t *bytes, size_t count, uint8_t seed)
{
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 7) + seed);
}

// A raster of rows x entries (nHeight x nWidth) pixels of bytesPerPixel,
// rows padded by up to 3 bytes, with a palette of one to 256 entries for
// one-byte pixels and, when asked, a depth map. Null when an allocation
// fails.
SvrImageInfo *NewRaster(ByteReader &in, int32_t entries, int32_t rows, int32_t bytesPerPixel,
                        bool depth)
{
    auto *image = NewBlock<SvrImageInfo>(1);
    if (image == nullptr)
        return nullptr;
    image->nWidth = entries;
    image->nHeight = rows;
    image->nBytesPerPixel = bytesPerPixel;
    image->nStride = entries * bytesPerPixel + in.Byte() % 4;
    image->nSize = image->nStride * rows;
    image->pBits = NewBlock<uint8_t>(static_cast<size_t>(image->nSize));
    if (image->pBits != nullptr)
        FillPattern(image->pBits, static_cast<size_t>(image->nSize), in.Byte());
    if (bytesPerPixel == 1) {
        image->nColors = 1 + in.Byte();
        image->pPalette = NewPalette(image->nColors);
    }
    if (depth) {
        const auto depthBytes = static_cast<size_t>(entries) * rows;
        image->pDepth = NewBlock<uint8_t>(depthBytes);
        if (image->pDepth != nullptr)
            FillPattern(image->pDepth, depthBytes, in.Byte());
    }
    return image;
}

// A type-0 panorama: a colour raster of 1 to 64 columns of 1 to 64 entries,
// caps of up to 32 x 32, and the settings a control file may give, as any
// floats.
void BuildCylinder(ByteReader &in, SvrPanoramaInfo *pano)
{
    const uint8_t shape = in.Byte();
    const int32_t bytes = (shape & 1) != 0 ? 4 : 1;
    const bool depth = (shape & 2) != 0;
    const int32_t columns = 1 + in.Byte() % 64;
    const int32_t entries = 1 + in.Byte() % 64;
    pano->pColor = NewRaster(in, entries, columns, bytes, depth);
    pano->nPanoBytesPerPixel = bytes;
    for (int cap = 0; cap < 2; ++cap) {
        if ((shape & (4 << cap)) == 0)
            continue;
        const int32_t capBytes = (shape & (16 << cap)) != 0 ? 4 : 1;
        const int32_t width = 1 + in.Byte() % 32;
        const int32_t height = 1 + in.Byte() % 32;
        SvrImageInfo *image = NewRaster(in, width, height, capBytes, (shape & 64) != 0);
        (cap == 0 ? pano->pTop : pano->pBottom) = image;
    }
    const bool given = (shape & 128) != 0;
    pano->fMaxAngle = given ? in.Between(0, 400) : 0;
    pano->fUpperFov = given ? in.Between(0, 90) : 0;
    pano->fLowerFov = given ? in.Between(0, 90) : 0;
    pano->fFirstSideAngle = in.Between(-360, 360);
    pano->fTopAngle = in.Between(-360, 360);
    pano->fBottomAngle = in.Between(-360, 360);
    pano->nMinSideRows = in.Byte() < 128 ? 30000 : in.Byte() % 80;
}

// A type-1 panorama: eight faces of 1 to 40 rows, of one-byte entries with
// a shared palette or of four-byte entries, and depth faces when asked.
void BuildOctahedron(ByteReader &in, SvrPanoramaInfo *pano)
{
    const uint8_t shape = in.Byte();
    const int32_t bytes = (shape & 1) != 0 ? 4 : 1;
    SvrOctaInfo *octa = pano->pOcta;
    const int32_t rows = 1 + in.Byte() % 40;
    octa->nFaceRows = rows;
    octa->nFaceEntries = rows * (rows + 1) / 2;
    octa->bDepthFaces = (shape & 2) != 0 ? 1 : 0;
    pano->nPanoBytesPerPixel = bytes;
    if (bytes == 1) {
        pano->nSharedColors = 1 + in.Byte();
        pano->pSharedPalette = NewPalette(pano->nSharedColors);
    }
    const auto entries = static_cast<size_t>(octa->nFaceEntries);
    for (int32_t f = 0; f < 8; ++f) {
        octa->apColorFace[f] = NewBlock<uint8_t>(entries * bytes);
        if (octa->apColorFace[f] != nullptr)
            FillPattern(octa->apColorFace[f], entries * bytes, static_cast<uint8_t>(f * 29));
        if (octa->bDepthFaces == 0)
            continue;
        octa->apDepthFace[f] = NewBlock<uint8_t>(entries);
        if (octa->apDepthFace[f] != nullptr)
            FillPattern(octa->apDepthFace[f], entries, static_cast<uint8_t>(f * 53));
    }
}

// Moves the view with one navigation export, or aims it straight at a
// direction within the navigation limits (field of view 15 to 100, azimuth
// 0 to 360, elevation -89 to 89).
void Navigate(ByteReader &in, SvrHandle view, const SvrWinInfo &window)
{
    auto *record = static_cast<SvrViewInfo *>(view);
    switch (in.Byte() % 10) {
    case 0:
        SvrViewRightLeft(view, in.Between(-720, 720));
        break;
    case 1:
        SvrViewUpDown(view, in.Between(-180, 180));
        break;
    case 2:
        SvrViewTwist(view, in.Between(-360, 360));
        break;
    case 3:
        SvrViewLevel(view);
        break;
    case 4:
        SvrViewInOut(view, in.Between(-10, 10));
        break;
    case 5:
        SvrViewSetFOV(view, in.Between(15, 100));
        break;
    case 6: {
        const float offset[3] = {in.Between(-64, 64), in.Between(-1, 1), in.Between(-1, 1)};
        SvrViewOffset(view, offset);
        break;
    }
    case 7: {
        const int x = static_cast<int16_t>(in.Word());
        const int y = static_cast<int16_t>(in.Word());
        SvrViewFromXY(view, &window, x, y, view);
        break;
    }
    case 8:
        SvrViewHome(view);
        break;
    default: {
        // Straight there: from home, turned, tilted and zoomed by the
        // exports, so that an octahedral frame follows.
        const float fov = in.Between(15, 100);
        const float azimuth = in.Between(0, 359.99997f);
        const float elevation = in.Between(-89, 89);
        SvrViewHome(view);
        SvrViewSetFOV(view, fov);
        SvrViewRightLeft(view, azimuth);
        SvrViewUpDown(view, -elevation);
        if (record->bOctahedral != 0)
            SvrViewTwist(view, in.Between(-180, 180));
        break;
    }
    }
}

// An output of 1 to 64 x 1 to 64 pixels, or a column of up to 4 pixels and
// up to 4096 rows, of one byte (a 256-colour display) or four; its pixels
// are allocated by the first render or beforehand, and its display buffer
// is the pixels or left to the render.
SvrImageInfo *NewOutput(ByteReader &in, SvrWinInfo *window)
{
    const uint8_t shape = in.Byte();
    const bool tall = (shape & 8) != 0;
    window->nWidth = 1 + (tall ? in.Byte() % 4 : in.Byte() % 64);
    window->nHeight = 1 + (tall ? in.Word() % 4096 : in.Byte() % 64);
    window->nColors = (shape & 1) != 0 ? 256 : 0;
    SvrImageInfo *image = nullptr;
    if (SvrCreateImage(window, &image) != SVR_OK)
        return nullptr;
    if ((shape & 2) != 0) {
        image->pBits = NewBlock<uint8_t>(static_cast<size_t>(image->nSize));
        if ((shape & 4) != 0)
            image->pDisplay = image->pBits;
    }
    return image;
}

void RenderFrames(ByteReader &in, SvrHandle panorama, SvrHandle view)
{
    SvrWinInfo window = {};
    SvrImageInfo *image = NewOutput(in, &window);
    if (image == nullptr)
        return;
    const int frames = 1 + in.Byte() % 3;
    for (int frame = 0; frame < frames; ++frame) {
        const int moves = in.Byte() % 5;
        for (int m = 0; m < moves; ++m)
            Navigate(in, view, window);
        const uint8_t flags = in.Byte();
        UsePortableRowCode((flags & 8) != 0);
        // On one thread, or split among three in bands as small as they
        // come, so that even these small outputs are shared out.
        const bool threads = (flags & 16) != 0;
        SetRenderThreads(threads ? 3 : 1);
        SetRenderBandPixels(threads ? 1 : 0);
        SvrProjectImage(panorama, view, image, flags & 7);
    }
    UsePortableRowCode(false);
    SetRenderThreads(0);
    SetRenderBandPixels(0);
    SvrImageFree(image);
    PlatFree(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    ByteReader in{data, size};
    const bool octahedral = (in.Byte() & 1) != 0;
    SvrHandle panorama = nullptr;
    if (SvrCreatePanorama(&panorama, octahedral ? 1 : 0) != SVR_OK)
        return 0;
    auto *pano = static_cast<SvrPanoramaInfo *>(panorama);
    if (octahedral)
        BuildOctahedron(in, pano);
    else
        BuildCylinder(in, pano);

    SvrHandle view = nullptr;
    if (SvrCreateView(&view) == SVR_OK) {
        SvrViewHome(view);
        // As a render would mark it, so that the first moves turn the frame.
        static_cast<SvrViewInfo *>(view)->bOctahedral = octahedral ? 1 : 0;
        const int outputs = 1 + in.Byte() % 2;
        for (int o = 0; o < outputs; ++o)
            RenderFrames(in, panorama, view);
        SvrDestroyView(view);
    }
    SvrDestroyPanorama(panorama);
    return 0;
}
