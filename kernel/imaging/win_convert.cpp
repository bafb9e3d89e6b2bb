#include "kernel/imaging/win_convert.h"

#include <array>
#include <cstring>

#include "kernel/imaging/image_record.h"

namespace {

// A channel value i as its 5-bit level in bits 0 to 4 and its 3-bit
// remainder in bits 16 to 18: v = i - i / 32 spans 0 to 248, so level 31
// comes only with remainder 0.
constexpr uint32_t LevelAndRemainder(int i)
{
    const int v = i - i / 32;
    return static_cast<uint32_t>(v >> 3) + (static_cast<uint32_t>(v & 7) << 16);
}

struct Tables555 {
    std::array<uint32_t, 256> aRed;   // level in bits 10-14, remainder 26-28
    std::array<uint32_t, 256> aGreen; // level in bits 5-9, remainder 21-23
    std::array<uint32_t, 256> aBlue;  // level in bits 0-4, remainder 16-18
};

constexpr Tables555 MakeTables555()
{
    Tables555 tables{};
    for (int i = 0; i < 256; ++i) {
        tables.aRed[i] = LevelAndRemainder(i) << 10;
        tables.aGreen[i] = LevelAndRemainder(i) << 5;
        tables.aBlue[i] = LevelAndRemainder(i);
    }
    return tables;
}

constexpr Tables555 k555 = MakeTables555();

// The accumulator keeps each channel's remainder sum in its high half; a sum
// of 8 or more sets the bit above it (19, 24, 29), which shifted down by 19
// lands on the channel's lowest level bit (0, 5, 10).
constexpr uint32_t kRemainders = 0xFFFF0000u;
constexpr uint32_t kCarries = 0x0C63u;
constexpr uint32_t kKeptRemainders = 0x1CE70000u;

void Store16(uint8_t *at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

int32_t ConvertedStride(int32_t width, int32_t bitCount)
{
    return RoundUpTo4(width * (bitCount / 8));
}

void ConvertTo555(const SvrImageInfo &image, uint8_t *out)
{
    const int32_t outStride = ConvertedStride(image.nWidth, 16);
    uint32_t accumulator = 0;
    for (int32_t r = 0; r < image.nHeight; ++r) {
        const uint8_t *in = image.pBits + static_cast<size_t>(r) * image.nStride;
        uint8_t *row = out + static_cast<size_t>(r) * outStride;
        for (int32_t x = 0; x < image.nWidth; ++x) {
            const uint8_t *pixel = in + 4 * static_cast<size_t>(x);
            const uint32_t e = k555.aRed[pixel[2]] + k555.aGreen[pixel[1]] + k555.aBlue[pixel[0]];
            accumulator += e & kRemainders;
            Store16(row + 2 * static_cast<size_t>(x), e + ((accumulator >> 19) & kCarries));
            accumulator &= kKeptRemainders;
        }
        if (image.nWidth % 2 != 0)
            Store16(row + 2 * static_cast<size_t>(image.nWidth), 0);
    }
}

void ConvertTo24(const SvrImageInfo &image, uint8_t *out)
{
    const int32_t outStride = ConvertedStride(image.nWidth, 24);
    const int32_t padding = outStride - 3 * image.nWidth;
    for (int32_t r = 0; r < image.nHeight; ++r) {
        const uint8_t *in = image.pBits + static_cast<size_t>(r) * image.nStride;
        uint8_t *row = out + static_cast<size_t>(r) * outStride;
        for (int32_t x = 0; x < image.nWidth; ++x) {
            row[3 * x] = in[4 * x];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x + 2];
        }
        std::memset(row + 3 * static_cast<size_t>(image.nWidth), 0, static_cast<size_t>(padding));
    }
}
