// Pictures turned into the writers' layout: raster row x holds picture
// column x from the top, whichever way the rows were stored.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "tests/support/memory_check.h"
#include "tools/cli_support/picture_layout.h"

namespace {

constexpr int32_t kWidth = 3;
constexpr int32_t kHeight = 2;
constexpr size_t kStride = 16; // four bytes past the row's pixels

// Pixel (x, y from the top) is 0x00YYXX01; the padding bytes are 0xEE.
std::vector<uint8_t> StoredRows(bool bottomUp)
{
    std::vector<uint8_t> bytes(kStride * kHeight, 0xEE);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t pixel = 0x01u | static_cast<uint32_t>(x) << 8 |
                                   static_cast<uint32_t>(y) << 16;
            const int32_t stored = bottomUp ? kHeight - 1 - y : y;
            std::memcpy(&bytes[static_cast<size_t>(stored) * kStride + 4 * x], &pixel, 4);
        }
    return bytes;
}

TEST(TransposedPicture, EveryRasterRowIsAColumnFromTheTop)
{
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom row stored first" : "top row stored first");
        LeakGuard leaks;
        const std::vector<uint8_t> rows = StoredRows(bottomUp);
        SvrImageInfo picture = TransposedPicture({rows.data(), kWidth, kHeight, kStride, bottomUp});
        ASSERT_NE(picture.pBits, nullptr);
        EXPECT_EQ(picture.nWidth, kHeight);
        EXPECT_EQ(picture.nHeight, kWidth);
        EXPECT_EQ(picture.nBytesPerPixel, 4);
        EXPECT_EQ(picture.nStride, 4 * kHeight);
        EXPECT_EQ(picture.nSize, 4 * kHeight * kWidth);
        for (int32_t x = 0; x < kWidth; ++x)
            for (int32_t y = 0; y < kHeight; ++y) {
                uint32_t pixel = 0;
                std::memcpy(&pixel, picture.pBits + x * picture.nStride + 4 * y, 4);
                EXPECT_EQ(pixel, 0x01u | static_cast<uint32_t>(x) << 8 |
                                     static_cast<uint32_t>(y) << 16)
                    << "x " << x << ", y " << y;
            }
        PlatFree(picture.pBits);
    }
}

TEST(TransposedPicture, NoBlockNoPixels)
{
    LeakGuard leaks;
    const std::vector<uint8_t> rows = StoredRows(false);
    PlatMemFailAt(1);
    const SvrImageInfo picture = TransposedPicture({rows.data(), kWidth, kHeight, kStride, false});
    PlatMemFailAt(0);
    EXPECT_EQ(picture.pBits, nullptr);
    // A picture whose byte count the record cannot hold is not attempted.
    const SvrImageInfo huge = TransposedPicture({rows.data(), 50000, 50000, 200000, false});
    EXPECT_EQ(huge.pBits, nullptr);
}

} // namespace
