/*
 * Derives a test picture from per-pixel formulas twice: once encoded into a bitmap in the case's
 * pixel format, once as the colours a white window should show after the draw. MakeCaseBitmap
 * fills the storage and header, and ExpectCasePicture compares the pixels read back. Both sides
 * share the pattern and colour formulas, so changing one of those changes both, whereas a new
 * storage format needs matching branches in StorePixel and ExpectedColor.
 */
#include "bitmap_cases.h"

#include <gtest/gtest.h>

namespace {

constexpr int kTableColors = 7;   // pixel value 7 lies past the table
constexpr int kPaletteColors = 10; // indices 10 and 11 lie past the palette
constexpr uint32_t kWhite = 0x00FFFFFF;

struct Rgb {
    uint8_t red, green, blue;
};

// The true colour of picture pixel (px, py), py counted from the top.
Rgb PatternColor(int px, int py)
{
    // The casts wrap modulo 256: at (7, 0) red is 264 and becomes 8, and at (0, 14) green is -122
    // and becomes 134.
    return {static_cast<uint8_t>(37 * px + 20 * py + 5),
            static_cast<uint8_t>(200 - 23 * py + 3 * px),
            static_cast<uint8_t>(11 * px * py + 60)};
}

// The 8-bit value of picture pixel (px, py): 0 to 7.
uint8_t PatternValue(int px, int py)
{
    // Each row starts five values on from the row above, so swapped rows differ. Small cases reach
    // value 7 too, for instance at (2, 1).
    return static_cast<uint8_t>((px + 5 * py) % 8);
}

Rgb TableColor(int value)
{
    return {static_cast<uint8_t>(value * 31), static_cast<uint8_t>(255 - value * 29),
            static_cast<uint8_t>(value * 17 + 3)};
}

int PaletteIndexOf(int value)
{
    return value * 3 % 12;
}

Rgb PaletteColor(int index)
{
    return {static_cast<uint8_t>(index * 20 + 5), static_cast<uint8_t>(index * 7),
            static_cast<uint8_t>(250 - index * 13)};
}

uint32_t Packed(Rgb c)
{
    return PLAT_RGB(c.red, c.green, c.blue);
}

// Stretches a 5-bit level to 8 bits by repeating its top three bits at the bottom: 31 becomes 248
// | 7 = 255, where a plain shift would stop at 248.
uint32_t Widen5(uint32_t level)
{
    return (level << 3) | (level >> 2);
}

uint32_t ExpectedColor(const DrawCase &c, int px, int py)
{
    Rgb rgb = PatternColor(px, py);
    switch (c.bitCount) {
    case 8: {
        int value = PatternValue(px, py);
        if (c.colorUse == PLAT_COLORS_TABLE)
            return value < kTableColors ? Packed(TableColor(value)) : 0;
        int index = PaletteIndexOf(value);
        return index < kPaletteColors ? Packed(PaletteColor(index)) : 0;
    }
    case 16:
        // Loses the same three low bits as StorePixel, then widens: at (0, 0) green 200 becomes
        // level 25 and is expected as 200 | 6 = 206.
        return PLAT_RGB(Widen5(rgb.red >> 3), Widen5(rgb.green >> 3), Widen5(rgb.blue >> 3));
    default:
        return Packed(rgb);
    }
}

// Stores picture pixel (px, py) at out, in the case's pixel format.
void StorePixel(const DrawCase &c, int px, int py, uint8_t *out)
{
    Rgb rgb = PatternColor(px, py);
    switch (c.bitCount) {
    case 8:
        out[0] = PatternValue(px, py);
        break;
    case 16: {
        // Bit 15 is set to show that it is ignored.
        uint16_t value = static_cast<uint16_t>(0x8000 | ((rgb.red >> 3) << 10) |
                                               ((rgb.green >> 3) << 5) | (rgb.blue >> 3));
        // Low byte first: pixel (0, 0) has levels 0, 25 and 7, giving 0x8327, stored as 0x27,
        // 0x83.
        out[0] = static_cast<uint8_t>(value & 0xFF);
        out[1] = static_cast<uint8_t>(value >> 8);
        break;
    }
    default:
        out[0] = rgb.blue;
        out[1] = rgb.green;
        out[2] = rgb.red;
        if (c.bitCount == 32)
            out[3] = 0x5A; // the unused byte, not zero to show that it is ignored
        break;
    }
}

void MakeColors(const DrawCase &c, CaseBitmap *bitmap)
{
    if (c.colorUse == PLAT_COLORS_TABLE) {
        bitmap->colors.resize(sizeof(PlatColorQuad) * kTableColors);
        auto *table = reinterpret_cast<PlatColorQuad *>(bitmap->colors.data());
        for (int v = 0; v < kTableColors; ++v) {
            Rgb rgb = TableColor(v);
            table[v] = {rgb.blue, rgb.green, rgb.red, 0};
        }
        bitmap->header.nColors = kTableColors;
    } else {
        bitmap->colors.resize(sizeof(uint16_t) * 256);
        auto *indices = reinterpret_cast<uint16_t *>(bitmap->colors.data());
        for (int v = 0; v < 256; ++v)
            indices[v] = static_cast<uint16_t>(PaletteIndexOf(v));
        bitmap->header.nColors = 256;
    }
    bitmap->header.nColorUse = c.colorUse;
    // Set after the resize, which may move the storage. The header only borrows it, so a copied
    // CaseBitmap has a header that still points into the original.
    bitmap->header.pColors = bitmap->colors.data();
}

} // namespace

const std::vector<DrawCase> &DrawCases()
{
    // The wholly outside cases touch the window's edge: x 16 is the first column past it, and five
    // rows starting at -5 end at row -1.
    static const std::vector<DrawCase> cases = {
        {"8-bit colour table at an offset", 8, PLAT_COLORS_TABLE, 3, 2, 5, 4, 0},
        {"8-bit palette indices at an offset", 8, PLAT_COLORS_PALETTE, 3, 2, 5, 4, 0},
        {"16-bit at an offset, rows padded", 16, 0, 3, 2, 3, 4, 0},
        {"24-bit at an offset, rows padded", 24, 0, 3, 2, 3, 4, 0},
        {"32-bit at an offset", 32, 0, 3, 2, 5, 4, 0},
        {"32-bit clipped at the right and bottom", 32, 0, 13, 9, 6, 5, 0},
        {"24-bit clipped at the left and top", 24, 0, -2, -3, 6, 5, 0},
        {"8-bit clipped on every side", 8, PLAT_COLORS_TABLE, -1, -1, 18, 14, 0},
        {"32-bit clipped on every side, rows padded", 32, 0, -1, -2, 18, 15, 8},
        {"16-bit with a wider stride", 16, 0, 1, 1, 5, 3, 8},
        {"8-bit palette indices clipped at the bottom", 8, PLAT_COLORS_PALETTE, 9, 10, 7, 4, 4},
        {"32-bit wholly right of the window", 32, 0, 16, 0, 4, 4, 0},
        {"16-bit wholly above the window", 16, 0, 0, -5, 4, 5, 0},
    };
    return cases;
}

void MakeCaseBitmap(const DrawCase &c, CaseBitmap *bitmap)
{
    bitmap->header = {};
    int32_t stride = PlatBitmapStride(c.width, c.bitCount) + c.extraStride;
    bitmap->bits.assign(static_cast<size_t>(stride) * c.height, 0xEE);
    int bytesPerPixel = c.bitCount / 8;
    for (int py = 0; py < c.height; ++py) {
        // Rows are stored bottom up: with height 4, picture row 0 goes into stored row 3, the last
        // one.
        uint8_t *row = bitmap->bits.data() + static_cast<size_t>(c.height - 1 - py) * stride;
        for (int px = 0; px < c.width; ++px)
            StorePixel(c, px, py, row + px * bytesPerPixel);
    }
    bitmap->header.nWidth = c.width;
    bitmap->header.nHeight = c.height;
    bitmap->header.nBitCount = c.bitCount;
    bitmap->header.nStride = stride;
    bitmap->header.nSize = bitmap->bits.size();
    bitmap->header.pBits = bitmap->bits.data();
    if (c.bitCount == 8)
        MakeColors(c, bitmap);
}

std::vector<PlatColorQuad> CasePalette()
{
    std::vector<PlatColorQuad> palette;
    for (int i = 0; i < kPaletteColors; ++i) {
        Rgb rgb = PaletteColor(i);
        palette.push_back({rgb.blue, rgb.green, rgb.red, 0});
    }
    return palette;
}

void ExpectCasePicture(const DrawCase &c, const std::vector<uint32_t> &pixels)
{
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kCaseWindowWidth * kCaseWindowHeight));
    int wrong = 0;
    for (int wy = 0; wy < kCaseWindowHeight; ++wy) {
        for (int wx = 0; wx < kCaseWindowWidth; ++wx) {
            // A negative offset hides the start of the picture: with x -2 and y -3, window pixel
            // (0, 0) shows picture pixel (2, 3).
            bool inside = wx >= c.x && wx < c.x + c.width && wy >= c.y && wy < c.y + c.height;
            uint32_t expected = inside ? ExpectedColor(c, wx - c.x, wy - c.y) : kWhite;
            uint32_t seen = pixels[static_cast<size_t>(wy) * kCaseWindowWidth + wx];
            // Every mismatch is counted but only the first four are printed, so a wholly wrong
            // picture does not print 192 failures.
            if (seen != expected && ++wrong <= 4) {
                ADD_FAILURE() << "pixel " << wx << "," << wy << ": 0x" << std::hex << seen
                              << ", expected 0x" << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels wrong";
}
