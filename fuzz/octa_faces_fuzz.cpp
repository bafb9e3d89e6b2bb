// The face builders over image records and panorama settings as a control
// file can make them: any sizes, pixel sizes, palettes, depth maps, angles
// (NaN and infinities included) and sprites. Nothing may crash, read past a
// buffer or leak; a second build reuses the faces of the first.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/byte_reader.h"
#include "kernel/control/octa_face_builders.h"
#include "platform/memory.h"

namespace {

// An image record of up to 48 x 48 with pixels (or none), a pixel size of 1,
// 2 or 4, optionally a palette and a depth map; the pixel bytes are the
// input's. Null when the input asks for no record.
SvrImageInfo *ReadImage(ByteReader &in)
{
    const uint8_t shape = in.Byte();
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    if (image == nullptr)
        return nullptr;
    image->nWidth = in.Byte() % 49;
    image->nHeight = in.Byte() % 49;
    static constexpr int32_t kPixelSizes[] = {1, 4, 2, 4};
    image->nBytesPerPixel = kPixelSizes[shape & 3];
    image->nStride = image->nWidth * image->nBytesPerPixel + (shape >> 6);
    image->nSize = image->nStride * image->nHeight;
    if ((shape & 4) != 0 && image->nSize > 0) {
        image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
        if (image->pBits != nullptr) {
            for (int32_t i = 0; i < image->nSize; ++i)
                image->pBits[i] = in.Byte();
        }
    }
    if ((shape & 8) != 0) {
        image->nColors = 1 + in.Byte() % 200;
        image->pPalette =
            static_cast<SvrPaletteEntry *>(PlatCalloc(image->nColors, sizeof(SvrPaletteEntry)));
        if (image->pPalette != nullptr) {
            for (int32_t i = 0; i < image->nColors; ++i)
                image->pPalette[i] = {in.Byte(), in.Byte(), in.Byte()};
        }
    }
    const size_t depthBytes = static_cast<size_t>(image->nWidth) * image->nHeight;
    if ((shape & 16) != 0 && depthBytes > 0) {
        image->pDepth = static_cast<uint8_t *>(PlatMalloc(depthBytes));
        if (image->pDepth != nullptr)
            std::memset(image->pDepth, in.Byte(), depthBytes);
    }
    return image;
}

void DeleteImage(SvrImageInfo *image)
{
    if (image == nullptr)
        return;
    SvrImageFree(image);
    PlatFree(image);
}

void ReadSettings(ByteReader &in, SvrPanoramaInfo *pano)
{
    pano->fMaxAngle = in.Float();
    pano->fFirstSideAngle = in.Float();
    pano->fUpperFov = in.Float();
    pano->fLowerFov = in.Float();
    pano->fTopAngle = in.Float();
    pano->fBottomAngle = in.Float();
}

void ReadSprites(ByteReader &in, SvrPanoramaInfo *pano)
{
    pano->nSprites = in.Byte() % 3;
    for (int32_t slot = 0; slot < pano->nSprites; ++slot) {
        auto *sprite = static_cast<SvrSpriteInfo *>(PlatCalloc(1, sizeof(SvrSpriteInfo)));
        pano->apSprite[slot] = sprite;
        if (sprite != nullptr)
            sprite->pSpriteImage = ReadImage(in);
    }
}

void BuildFromCylinder(ByteReader &in, SvrPanoramaInfo *pano)
{
    pano->pColor = ReadImage(in);
    pano->pTop = ReadImage(in);
    pano->pBottom = ReadImage(in);
    BuildOctaFacesFromCylinder(pano);
    BuildOctaFacesFromCylinder(pano);
}

void BuildFromSides(ByteReader &in, SvrPanoramaInfo *pano)
{
    SvrImageInfo *faceSet[kFaceSetImages] = {};
    bool complete = true;
    for (SvrImageInfo *&image : faceSet) {
        image = ReadImage(in);
        complete = complete && image != nullptr;
    }
    if (complete) {
        BuildOctaFacesFromSides(pano, faceSet);
        BuildOctaFacesFromSides(pano, faceSet);
    }
    for (SvrImageInfo *image : faceSet)
        DeleteImage(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ByteReader in{data, size};
    SvrHandle handle = nullptr;
    if (SvrCreatePanorama(&handle, 1) != SVR_OK)
        return 0;
    auto *pano = static_cast<SvrPanoramaInfo *>(handle);
    const bool sides = (in.Byte() & 1) != 0;
    ReadSettings(in, pano);
    ReadSprites(in, pano);
    if (sides)
        BuildFromSides(in, pano);
    else
        BuildFromCylinder(in, pano);
    SvrDestroyPanorama(handle);
    return 0;
}
