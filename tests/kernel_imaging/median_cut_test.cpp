// The kernel's own palette choice for full-colour pixels (the 8-bit path of
// ink JPEG pictures): boxes of colour cells, their mean colours, dithering.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/imaging/median_cut.h"
#include "tests/support/memory_check.h"

namespace {

struct Colour {
    int red, green, blue;
};

// rows x entries pixels, blue, green, red, 0, pixel (row, entry) = colour(row, entry).
template <typename Pick>
std::vector<uint8_t> Pixels(size_t entries, size_t rows, Pick colour)
{
    std::vector<uint8_t> pixels(entries * rows * 4, 0);
    for (size_t r = 0; r < rows; ++r)
        for (size_t e = 0; e < entries; ++e) {
            const Colour c = colour(r, e);
            uint8_t *pixel = &pixels[(r * entries + e) * 4];
            pixel[0] = static_cast<uint8_t>(c.blue);
            pixel[1] = static_cast<uint8_t>(c.green);
            pixel[2] = static_cast<uint8_t>(c.red);
        }
    return pixels;
}

Colour Entry(const PickedPalette &palette, int index)
{
    return {palette.red[index], palette.green[index], palette.blue[index]};
}

class MedianCut : public testing::Test {
protected:
    int Quantise(const std::vector<uint8_t> &pixels, size_t entries, size_t rows, int colours)
    {
        indices.assign(entries * rows, 0xEE);
        return QuantisePixels(pixels.data(), entries, rows, colours, &palette, indices.data());
    }

    LeakGuard leaks;
    PickedPalette palette = {};
    std::vector<uint8_t> indices;
};

} // namespace

// Colours in cells of their own each get an entry of exactly their colour,
// and every pixel maps to it without dithering error.
TEST_F(MedianCut, FewColoursAreKeptExactly)
{
    const Colour colours[5] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 90}, {17, 140, 250},
                               {120, 121, 122}};
    const auto pixels = Pixels(7, 9, [&](size_t r, size_t e) { return colours[(r + 2 * e) % 5]; });
    for (int size : {5, 8, 256}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(Quantise(pixels, 7, 9, size), 0);
        ASSERT_EQ(palette.count, 5);
        for (size_t r = 0; r < 9; ++r)
            for (size_t e = 0; e < 7; ++e) {
                const Colour want = colours[(r + 2 * e) % 5];
                const Colour got = Entry(palette, indices[r * 7 + e]);
                ASSERT_EQ(got.red, want.red) << r << "," << e;
                ASSERT_EQ(got.green, want.green);
                ASSERT_EQ(got.blue, want.blue);
            }
    }
}

// Colours inside one cell cannot be told apart: they share one entry, the
// rounded mean of their pixels, however many colours are asked for.
TEST_F(MedianCut, ColoursOfOneCellShareTheirMean)
{
    const auto pixels = Pixels(4, 1, [](size_t, size_t e) {
        return e == 0 ? Colour{8, 4, 8} : Colour{11, 7, 15};
    });
    ASSERT_EQ(Quantise(pixels, 4, 1, 256), 0);
    ASSERT_EQ(palette.count, 1);
    EXPECT_EQ(palette.red[0], 10); // (8 + 3 * 11) / 4, rounded
    EXPECT_EQ(palette.green[0], 6);
    EXPECT_EQ(palette.blue[0], 13);
    for (uint8_t index : indices)
        EXPECT_EQ(index, 0);
}

// A picture of many colours gets exactly the palette size asked for.
TEST_F(MedianCut, ManyColoursFillThePalette)
{
    const auto pixels = Pixels(64, 48, [](size_t r, size_t e) {
        return Colour{int(4 * e), int(5 * r), int((e * r) % 256)};
    });
    for (int size : {1, 8, 80, 256}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(Quantise(pixels, 64, 48, size), 0);
        ASSERT_EQ(palette.count, size);
        for (uint8_t index : indices)
            ASSERT_LT(index, size);
    }
}

// Two entries for three greys: grey 40 on the left half with a square of
// grey 120 in its corner, grey 200 on the right half. The square's cells go
// with the dark half (entry (40 * 768 + 120 * 256) / 1024 = 60), and the square
// comes out dithered, a mix of both entries whose mean is near 120.
TEST_F(MedianCut, ColoursBetweenEntriesAreDitheredToTheirMean)
{
    const auto pixels = Pixels(64, 32, [](size_t r, size_t e) {
        const int grey = e >= 32 ? 200 : r < 16 && e < 16 ? 120 : 40;
        return Colour{grey, grey, grey};
    });
    ASSERT_EQ(Quantise(pixels, 64, 32, 2), 0);
    ASSERT_EQ(palette.count, 2);
    EXPECT_EQ(palette.red[0], 60);
    EXPECT_EQ(palette.red[1], 200);
    long sum = 0;
    int light = 0;
    for (size_t r = 0; r < 16; ++r)
        for (size_t e = 0; e < 16; ++e) {
            const int index = indices[r * 64 + e];
            sum += palette.red[index];
            light += index;
        }
    EXPECT_GT(light, 64);
    EXPECT_LT(light, 192);
    EXPECT_LE(std::labs(sum / 256 - 120), 6) << sum / 256;
    // The light half is its entry exactly.
    EXPECT_EQ(indices[5 * 64 + 40], 1);
}

TEST_F(MedianCut, EmptyPictureHasNoPalette)
{
    ASSERT_EQ(Quantise({}, 0, 5, 80), 0);
    EXPECT_EQ(palette.count, 0);
}

TEST_F(MedianCut, TablesThatCannotBeAllocatedAreReported)
{
    const auto pixels = Pixels(3, 3, [](size_t r, size_t e) { return Colour{int(r), int(e), 0}; });
    int status = 0;
    ForEachAllocationFailure([&] { status = Quantise(pixels, 3, 3, 80); },
                             [&](long) { EXPECT_EQ(status, 6002 * 256 + 1); });
}
