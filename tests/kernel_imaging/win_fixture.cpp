/*
 * Sets up windows and four-byte images for the tests, and works out separately which colours the
 * display code should give. An OutputWindow ties a platform window to a kernel record and reads
 * the drawn picture back through its reader; a PixelImage is filled from a colour function and
 * handed to the kernel by its record. The formulas work in pairs: DitheredCube gives an index that
 * CubeColor turns into a colour, and Diffused555 gives values that Drawn555 does the same for.
 * Pictures count y from the top, while rasters count r from the bottom.
 */
#include "tests/kernel_imaging/win_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

#include "kernel/imaging/image_record.h"
#include "platform/headless.h"
#include "platform/memory.h"

namespace {

// The dither's threshold matrix, row by row, with 35 twice in row 6.
constexpr int kMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 35}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Repeats the top three of the five bits below them, so the ends of the range stay exact: 31 gives
// 248 | 7 = 255, 0 gives 0, and 16 gives 128 | 4 = 132.
int Widen(int level)
{
    return (level << 3) | (level >> 2);
}

} // namespace

OutputWindow::OutputWindow(int width, int height, int displayBits, Reader reader)
    : m_width(width), m_height(height), m_reader(reader), m_window(PlatRect{0, 0, width, height})
{
    EXPECT_EQ(m_window.status(), PLAT_OK);
    m_record.hWnd = m_window.handle();
    m_record.nDisplayBits = displayBits;
    EXPECT_EQ(SvrWinOpen(&m_record, width, height, 0, nullptr), SVR_OK);
}

OutputWindow::~OutputWindow()
{
    // Runs before the members are destroyed, so the record is closed while its window handle still
    // exists.
    SvrWinClose(&m_record);
}

std::vector<uint32_t> OutputWindow::Picture() const
{
    std::vector<uint32_t> pixels(static_cast<size_t>(m_width) * m_height);
    PlatRect area{0, 0, m_width, m_height};
    EXPECT_EQ(m_reader(m_window.handle(), &area, pixels.data()), PLAT_OK);
    return pixels;
}

PixelImage::PixelImage(int width, int height, int stride, ColorOf color)
{
    m_image.nWidth = width;
    m_image.nHeight = height;
    m_image.nBytesPerPixel = 4;
    m_image.nStride = stride;
    m_image.nSize = stride * height;
    m_image.nDisplayStride = RoundUpTo4(width);
    m_image.bDisplayStale = 1;
    m_image.pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(m_image.nSize)));
    std::memset(m_image.pBits, 0xEE, static_cast<size_t>(m_image.nSize));
    for (int r = 0; r < height; ++r) {
        for (int x = 0; x < width; ++x) {
            // Raster row 0 is the bottom of the picture, so it takes the colour of y = height - 1.
            uint32_t c = color(x, height - 1 - r);
            uint8_t *at = m_image.pBits + r * stride + 4 * x;
            at[0] = static_cast<uint8_t>(c);
            at[1] = static_cast<uint8_t>(c >> 8);
            at[2] = static_cast<uint8_t>(c >> 16);
            at[3] = 0;
        }
    }
}

PixelImage::~PixelImage()
{
    SvrImageFree(&m_image);
}

const uint8_t *PixelImage::At(int x, int r) const
{
    return m_image.pBits + r * m_image.nStride + 4 * x;
}

uint32_t PixelImage::Color(int x, int y) const
{
    const uint8_t *at = At(x, m_image.nHeight - 1 - y);
    return PLAT_RGB(at[2], at[1], at[0]);
}

uint32_t Pattern(int x, int y)
{
    switch ((x + 3 * y) % 5) {
    case 0:
        return PLAT_RGB(255, 255, 255);
    case 1:
        return PLAT_RGB(0, 0, 0);
    default:
        return PLAT_RGB((x * 37 + y * 11) & 0xFF, (x * 5 + y * 71) & 0xFF, (x * 113 + y * 3) & 0xFF);
    }
}

int DitheredCube(int x, int r, uint8_t blue, uint8_t green, uint8_t red)
{
    // Blue adds the threshold where red and green subtract it, so they step up in opposite cells.
    // For 128, scaled to 96, a threshold of 40 gives red (96 + 23) / 64 = 1 but blue 136 / 64 = 2.
    const int d = kMatrix[r % 8][x % 8];
    auto scaled = [](int v) { return v - v / 4; };
    const int redLevel = (scaled(red) + 63 - d) / 64;     // 0 to 3
    const int greenLevel = (scaled(green) + 63 - d) / 64; // 0 to 3
    const int blueLevel = (scaled(blue) + d) / 64;        // 0 to 3
    return redLevel * 16 + greenLevel * 4 + blueLevel;
}

uint32_t CubeColor(int j)
{
    // The index holds red, green and blue as base-4 digits: 27 = 16 + 2 * 4 + 3 gives (85, 170,
    // 255).
    return PLAT_RGB(85 * (j / 16), 85 * (j / 4 % 4), 85 * (j % 4));
}

std::vector<uint16_t> Diffused555(const SvrImageInfo &image, bool restartRows)
{
    std::vector<uint16_t> out;
    int eighths[3] = {}; // red, green, blue
    for (int r = 0; r < image.nHeight; ++r) {
        if (restartRows)
            eighths[0] = eighths[1] = eighths[2] = 0;
        for (int x = 0; x < image.nWidth; ++x) {
            const uint8_t *pixel = image.pBits + r * image.nStride + 4 * x;
            const int values[3] = {pixel[2], pixel[1], pixel[0]};
            int levels[3];
            for (int c = 0; c < 3; ++c) {
                // Taking off a 32nd leaves room for the carry: 255 becomes 248, level 31 with no
                // remainder, and 254 becomes 247, level 30 with 7 eighths, so a carry reaches 31
                // at most.
                const int v = values[c] - values[c] / 32; // 0 to 248 in eighths of a level
                levels[c] = v / 8;
                eighths[c] += v % 8;
                if (eighths[c] >= 8) {
                    eighths[c] -= 8;
                    ++levels[c];
                }
                EXPECT_LE(levels[c], 31) << "channel " << c << " of pixel " << x << ", row " << r;
            }
            out.push_back(static_cast<uint16_t>(levels[0] << 10 | levels[1] << 5 | levels[2]));
        }
    }
    return out;
}

uint32_t Drawn555(uint16_t value)
{
    return PLAT_RGB(Widen(value >> 10 & 31), Widen(value >> 5 & 31), Widen(value & 31));
}
