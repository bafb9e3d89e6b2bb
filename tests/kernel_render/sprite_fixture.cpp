/*
 * Makes sprites, views and palettes whose contents follow from column, row or index, so that a
 * reference and the kernel can be run on equal data. MakeSprite and MakeView fill in the record,
 * then the pixels, key bounds, palette and depth, and end with Record(), which aims the record's
 * raw pointers at the vectors. Code that later replaces a vector or copies an image has to call
 * Record() again before the pointers are used.
 */
#include "tests/kernel_render/sprite_fixture.h"

namespace {

// Components are cut to their low byte, so callers may pass larger values: 400 is stored as 0x90
// under the noise.
SvrPaletteEntry Entry(int32_t red, int32_t green, int32_t blue)
{
    // The high bytes are noise that every reader must ignore.
    return SvrPaletteEntry{static_cast<uint16_t>(0x3100 | (red & 0xFF)),
                           static_cast<uint16_t>(0x4700 | (green & 0xFF)),
                           static_cast<uint16_t>(0x5300 | (blue & 0xFF))};
}

void SetKeyBox(SvrImageInfo *image, int32_t redLow, int32_t redHigh, int32_t greenLow,
               int32_t greenHigh, int32_t blueLow, int32_t blueHigh)
{
    image->nRedLow = redLow;
    image->nRedHigh = redHigh;
    image->nGreenLow = greenLow;
    image->nGreenHigh = greenHigh;
    image->nBlueLow = blueLow;
    image->nBlueHigh = blueHigh;
}

// Columns and rows have different weights, so swapping them usually gives another depth: column 2,
// row 1 gives 44, column 1, row 2 gives 38.
uint8_t SpriteDepth(int32_t column, int32_t row)
{
    return static_cast<uint8_t>(column * 11 + row * 5 + 17);
}

// Transposed: raster row c holds picture column c, entry e picture row e.
void FillTransposed(const SpriteShape &shape, TestImage *image)
{
    const int32_t bytes = shape.nBytesPerPixel;
    // One raster row is one picture column, packed without padding; nRowPadding has no effect in
    // this layout.
    image->info.nStride = shape.nRows * bytes;
    image->bits.assign(static_cast<size_t>(image->info.nStride) * shape.nColumns, 0);
    for (int32_t c = 0; c < shape.nColumns; ++c)
        for (int32_t e = 0; e < shape.nRows; ++e) {
            uint8_t *at = &image->bits[static_cast<size_t>(c * shape.nRows + e) * bytes];
            if (bytes == 1) {
                *at = static_cast<uint8_t>(c * 7 + e * 3 + 1);
                continue;
            }
            // Mixes the two colours the black key must tell apart into the picture: column 1,
            // entry 1 gives 3 and turns black, column 1, entry 2 gives 5 and turns 1, 1, 1.
            // Elsewhere blue is c + 1, so for the small shapes used here no other pixel is black.
            int32_t pattern = (c + 2 * e) % 7;
            uint8_t blue = static_cast<uint8_t>(c + 1);
            uint8_t green = static_cast<uint8_t>(e + 1);
            uint8_t red = static_cast<uint8_t>(c * 7 + e * 13);
            if (pattern == 3)
                blue = green = red = 0;
            if (pattern == 5)
                blue = green = red = 1;
            at[0] = blue;
            at[1] = green;
            at[2] = red;
            // Differs from the 0xA5 of a four-byte view, so a fourth byte copied from the sprite
            // can be recognised.
            at[3] = 0x5A;
        }
    image->info.nSize = image->info.nStride * shape.nColumns;
}

// Row-major: raster row r (0 at the bottom) holds picture row nRows - 1 - r.
void FillRowMajor(const SpriteShape &shape, TestImage *image)
{
    // nBytesPerPixel names a kind here, and for kSpriteGiven it is not the pixel size, which is 1.
    const int32_t bytes = shape.nBytesPerPixel == kSprite24 ? 3 : 1;
    image->info.nStride = shape.nColumns * bytes + shape.nRowPadding;
    // The padding keeps this filler, so a reader that ignores the stride picks up bytes that are
    // not part of the picture.
    image->bits.assign(static_cast<size_t>(image->info.nStride) * shape.nRows, 0xEE);
    for (int32_t r = 0; r < shape.nRows; ++r)
        for (int32_t c = 0; c < shape.nColumns; ++c) {
            uint8_t *at = &image->bits[static_cast<size_t>(r) * image->info.nStride + c * bytes];
            if (bytes == 1) {
                *at = static_cast<uint8_t>(c + r * 16);
                continue;
            }
            // Every fifth diagonal gets red 10, green 220, blue 20, inside the box MakeSprite sets
            // for this kind. Other pixels have green r + 1, below that box's lower bound of 200
            // for the row counts in use.
            bool key = (c + r) % 5 == 0;
            at[0] = key ? 20 : static_cast<uint8_t>(c + 1);
            at[1] = key ? 220 : static_cast<uint8_t>(r + 1);
            at[2] = key ? 10 : static_cast<uint8_t>(c * 5 + r * 11);
        }
    image->info.nSize = image->info.nStride * shape.nRows;
}

} // namespace

SvrImageInfo *TestImage::Record()
{
    // An empty vector must give a null pointer, and data() alone does not promise that.
    info.pBits = bits.empty() ? nullptr : bits.data();
    info.pDepth = depth.empty() ? nullptr : depth.data();
    info.pPalette = palette.empty() ? nullptr : palette.data();
    return &info;
}

SvrPaletteEntry OwnPaletteEntry(int32_t i)
{
    // Entries 4, 13, 22 and so on are black and thus keyed. No other entry is black: red is 0 only
    // at entry 0, where green is 255.
    if (i % 9 == 4)
        return Entry(0, 0, 0);
    return Entry(i, 255 - i, 3 * i);
}

std::vector<SvrPaletteEntry> GivenPalette()
{
    std::vector<SvrPaletteEntry> palette;
    for (int32_t i = 0; i < 256; ++i) {
        // Pixel bytes are c + 16 r: a step right changes the green by 10, a
        // step up by 30 or 31, on either side of the jitter's limit.
        int32_t green = ((i % 16) * 10 + (i / 16) * 30 + (i / 32)) & 0xFF;
        // Red 3 and blue 250 fall inside the key box of a kSpriteGiven sprite. The other entries
        // have red 30 or more, above its limit of 20, so they stay visible.
        if (i % 11 == 7)
            palette.push_back(Entry(3, green, 250));
        else
            palette.push_back(Entry(30 + i % 100, green, i % 200));
    }
    return palette;
}

TestImage MakeSprite(const SpriteShape &shape)
{
    TestImage image;
    SvrImageInfo &info = image.info;
    // Width and height are swapped for both layouts, so nWidth is the number of picture rows even
    // when the raster is stored row by row.
    info.nWidth = shape.nRows;
    info.nHeight = shape.nColumns;
    info.nBytesPerPixel = shape.nBytesPerPixel;
    info.nPaintLevel = shape.nPaintLevel;
    info.nChromaKey = shape.bKey ? 1 : 0;
    bool rowMajor = shape.nBytesPerPixel == kSprite24 || shape.nBytesPerPixel == kSpriteGiven;
    if (rowMajor)
        FillRowMajor(shape, &image);
    else
        FillTransposed(shape, &image);
    switch (shape.nBytesPerPixel) {
    case kSprite24:
        // Bounds beyond a byte count by their low byte: 0 to 40, 200 to 255.
        SetKeyBox(&info, 256, 40 + 256, 200, 255 + 512, 0, 40);
        break;
    case kSpriteGiven:
        SetKeyBox(&info, 0, 20, 0, 255, 240, 255);
        break;
    default:
        // A box that holds every colour: kinds 4 and 1 key black, not by box.
        SetKeyBox(&info, 0, 255, 0, 255, 0, 255);
        break;
    }
    if (shape.nBytesPerPixel == kSpriteOwn || shape.nBytesPerPixel == kSpriteGiven) {
        for (int32_t i = 0; i < 256; ++i)
            image.palette.push_back(OwnPaletteEntry(i));
        // The palette always has 256 entries; nColors may claim fewer, which leaves pixels with
        // indices past the stated end.
        info.nColors = shape.nColors;
    }
    if (shape.bDepth) {
        image.depth.resize(static_cast<size_t>(shape.nRows) * shape.nColumns);
        for (int32_t c = 0; c < shape.nColumns; ++c)
            for (int32_t row = 0; row < shape.nRows; ++row) {
                // The depth map follows the layout of the pixels but has no row padding, even
                // where the pixel rows do.
                size_t at = rowMajor ? static_cast<size_t>(row) * shape.nColumns + c
                                     : static_cast<size_t>(c) * shape.nRows + row;
                image.depth[at] = SpriteDepth(c, row);
            }
    }
    image.Record();
    return image;
}

std::vector<SvrPaletteEntry> WindowPalette()
{
    std::vector<SvrPaletteEntry> palette;
    // Index 3 is pure blue, the colour of the view's key box, and is also the byte MakeView writes
    // for key pixels. Blue is at most 127 in the other entries, so none of them matches.
    for (int32_t i = 0; i < 256; ++i)
        palette.push_back(i == 3 ? Entry(0, 0, 255) : Entry(i, 2 * i, i / 2));
    return palette;
}

TestPlatformPalette::TestPlatformPalette(const std::vector<SvrPaletteEntry> &colours)
{
    std::vector<PlatColorQuad> quads;
    // The platform's quads run blue, green, red, and take only the low byte of each component.
    for (const SvrPaletteEntry &entry : colours)
        quads.push_back(PlatColorQuad{static_cast<unsigned char>(entry.nBlue & 0xFF),
                                      static_cast<unsigned char>(entry.nGreen & 0xFF),
                                      static_cast<unsigned char>(entry.nRed & 0xFF), 0});
    PlatCreatePalette(quads.data(), static_cast<int>(quads.size()), &m_handle);
}

TestPlatformPalette::~TestPlatformPalette()
{
    if (m_handle != nullptr)
        PlatDeletePalette(m_handle);
}

std::vector<int32_t> OffsetIndexMap()
{
    std::vector<int32_t> map(256);
    for (int32_t j = 0; j < 256; ++j)
        map[j] = j + 10;
    return map;
}

TestImage MakeView(const ViewShape &shape)
{
    TestImage image;
    SvrImageInfo &info = image.info;
    info.nWidth = shape.nWidth;
    info.nHeight = shape.nHeight;
    info.nBytesPerPixel = shape.nBytesPerPixel;
    // Rounds rows up to a multiple of four: 42 one-byte pixels give 45 / 4 * 4 = 44.
    info.nStride = (shape.nWidth * shape.nBytesPerPixel + 3) / 4 * 4;
    info.nSize = info.nStride * shape.nHeight;
    info.nPaintLevel = shape.nPaintLevel;
    info.nChromaKey = shape.bKey ? 1 : 0;
    SetKeyBox(&info, 0, 5, 0, 5, 250, 255);
    image.bits.assign(static_cast<size_t>(info.nSize), 0x77);
    for (int32_t y = 0; y < shape.nHeight; ++y)
        for (int32_t x = 0; x < shape.nWidth; ++x) {
            uint8_t *at = &image.bits[static_cast<size_t>(y) * info.nStride +
                                      static_cast<size_t>(x) * shape.nBytesPerPixel];
            // Columns 1, 4, 7 and so on show the key colour, so a sprite on a lower level appears
            // in stripes.
            bool key = x % 3 == 1;
            if (shape.nBytesPerPixel == 1) {
                *at = key ? 3 : static_cast<uint8_t>(x * 11 + y * 7 + 20);
                continue;
            }
            at[0] = key ? 255 : static_cast<uint8_t>(x * 3);
            at[1] = key ? 0 : static_cast<uint8_t>(y * 5);
            at[2] = key ? 0 : static_cast<uint8_t>(x + y * 2);
            at[3] = 0xA5;
        }
    if (shape.nBytesPerPixel == 1) {
        // The colour cube: its entries pIndexMap takes to the window's palette.
        for (int32_t j = 0; j < 64; ++j)
            image.palette.push_back(Entry((j >> 4) * 85, ((j >> 2) & 3) * 85, (j & 3) * 85));
        info.nColors = 64;
    }
    if (shape.bDepth) {
        image.depth.resize(static_cast<size_t>(shape.nWidth) * shape.nHeight);
        for (int32_t y = 0; y < shape.nHeight; ++y)
            for (int32_t x = 0; x < shape.nWidth; ++x)
                image.depth[static_cast<size_t>(y) * shape.nWidth + x] =
                    static_cast<uint8_t>(x * 13 + y * 7 + 3);
    }
    image.Record();
    return image;
}
