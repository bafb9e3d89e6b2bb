#include "kernel/imaging/win_convert.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

uint32_t Load32(const uint8_t *at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void Store32(uint8_t *at, uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

void Store16(uint8_t *at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

#if defined(__SSE2__)
// Eight pixels at a time, four to a vector, with the same arithmetic on
// every byte: v = i - i / 32, level v >> 3, remainder v & 7. Within a vector
// each pixel's remainders are summed with those of the pixels before it and
// with the remainders carried in (at most 4 x 7 + 7, within a byte); a level
// gains one where that running sum passes a multiple of 8, just as the
// accumulator carries from pixel to pixel. Takes and gives the accumulator
// in its scalar form; returns the pixels done, a multiple of 8.
int32_t Row555Vector(const uint8_t *in, int32_t width, uint32_t *accumulator, uint8_t *out)
{
    const __m128i low3 = _mm_set1_epi8(0x07);
    const __m128i low5 = _mm_set1_epi8(0x1F);
    const __m128i colourRemainders = _mm_set1_epi32(0x00070707);
    const uint32_t a = *accumulator;
    __m128i carried = _mm_set1_epi32(static_cast<int32_t>(
        (a >> 16 & 7) | (a >> 21 & 7) << 8 | (a >> 26 & 7) << 16));
    auto four = [&](const uint8_t *at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i value = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 5), low3));
        const __m128i level = _mm_and_si128(_mm_srli_epi16(value, 3), low5);
        const __m128i remainder = _mm_and_si128(value, colourRemainders);
        __m128i running = _mm_add_epi8(remainder, _mm_slli_si128(remainder, 4));
        running = _mm_add_epi8(running, _mm_slli_si128(running, 8));
        const __m128i total = _mm_add_epi8(running, carried);
        const __m128i before = _mm_sub_epi8(total, remainder);
        const __m128i carry = _mm_sub_epi8(_mm_and_si128(_mm_srli_epi16(total, 3), low5),
                                           _mm_and_si128(_mm_srli_epi16(before, 3), low5));
        carried = _mm_and_si128(_mm_shuffle_epi32(total, 0xFF), low3);
        const __m128i l = _mm_add_epi8(level, carry);
        // Blue bits 0-4 stay, green 8-12 go to 5-9, red 16-20 to 10-14.
        return _mm_or_si128(
            _mm_and_si128(l, _mm_set1_epi32(0x001F)),
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(l, 3), _mm_set1_epi32(0x03E0)),
                         _mm_and_si128(_mm_srli_epi32(l, 6), _mm_set1_epi32(0x7C00))));
    };
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const uint8_t *at = in + 4 * static_cast<size_t>(x);
        const __m128i first = four(at);
        const __m128i second = four(at + 16);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * static_cast<size_t>(x)),
                         _mm_packs_epi32(first, second));
    }
    const uint32_t c = static_cast<uint32_t>(_mm_cvtsi128_si32(carried));
    *accumulator = (c & 7) << 16 | (c >> 8 & 7) << 21 | (c >> 16 & 7) << 26;
    return x;
}
#else
int32_t Row555Vector(const uint8_t *, int32_t, uint32_t *, uint8_t *)
{
    return 0;
}
#endif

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
        for (int32_t x = Row555Vector(in, image.nWidth, &accumulator, row); x < image.nWidth; ++x) {
            const uint32_t pixel = Load32(in + 4 * static_cast<size_t>(x));
            const uint32_t e = k555.aRed[pixel >> 16 & 0xFF] + k555.aGreen[pixel >> 8 & 0xFF] +
                               k555.aBlue[pixel & 0xFF];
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
        int32_t x = 0;
        // Four pixels (16 bytes) read before their 12 bytes are written.
        for (; x + 4 <= image.nWidth; x += 4) {
            const uint32_t p0 = Load32(in + 4 * x), p1 = Load32(in + 4 * x + 4);
            const uint32_t p2 = Load32(in + 4 * x + 8), p3 = Load32(in + 4 * x + 12);
            Store32(row + 3 * x, (p0 & 0xFFFFFFu) | p1 << 24);
            Store32(row + 3 * x + 4, (p1 >> 8 & 0xFFFFu) | p2 << 16);
            Store32(row + 3 * x + 8, (p2 >> 16 & 0xFFu) | p3 << 8);
        }
        for (; x < image.nWidth; ++x) {
            row[3 * x] = in[4 * x];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x + 2];
        }
        std::memset(row + 3 * static_cast<size_t>(image.nWidth), 0, static_cast<size_t>(padding));
    }
}
