#include "kernel/imaging/win_dither.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernel/imaging/image_record.h"

namespace {

// The threshold matrix; its seventh row repeats 35 where the classical
// ordered-dither matrix has 37.
constexpr uint8_t kMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 35},  {63, 31, 55, 23, 61, 29, 53, 21},
};

constexpr int kThresholds = 64;

// A channel's scale, i - i / 4, leaves room for the threshold on top.
constexpr int Scale(int i)
{
    return i - (i >> 2);
}
// The cube bits of each channel's level.
constexpr int RedLevel(int i)
{
    return (i >> 2) & 0x30;
}
constexpr int GreenLevel(int i)
{
    return (i >> 4) & 0x0C;
}
constexpr int BlueLevel(int i)
{
    return (i >> 6) & 0x03;
}

// For every threshold d and channel value, the channel's cube bits: red and
// green dither against 63 - d, blue against d. One lookup per channel, for
// the pixels that the vector code leaves.
struct DitherTables {
    uint8_t aRed[kThresholds][256];
    uint8_t aGreen[kThresholds][256];
    uint8_t aBlue[kThresholds][256];
};

constexpr DitherTables MakeDitherTables()
{
    DitherTables tables{};
    for (int d = 0; d < kThresholds; ++d) {
        for (int i = 0; i < 256; ++i) {
            tables.aRed[d][i] = static_cast<uint8_t>(RedLevel(Scale(i) + 63 - d));
            tables.aGreen[d][i] = static_cast<uint8_t>(GreenLevel(Scale(i) + 63 - d));
            tables.aBlue[d][i] = static_cast<uint8_t>(BlueLevel(Scale(i) + d));
        }
    }
    return tables;
}

constexpr DitherTables kTables = MakeDitherTables();

#if defined(__SSE2__)
// Sixteen pixels at a time into cube indices, the same sums taken on all of
// a pixel's bytes at once: the addends hold d for blue, 63 - d for green and
// red, 0 for the fourth byte. Returns the pixels done, a multiple of 16.
int32_t CubeRowVector(const uint8_t *in, int32_t width, const uint8_t *thresholds, uint8_t *out)
{
    auto addends = [&](int first) {
        alignas(16) uint8_t bytes[16];
        for (int k = 0; k < 4; ++k) {
            const int d = thresholds[first + k];
            bytes[4 * k] = static_cast<uint8_t>(d);
            bytes[4 * k + 1] = static_cast<uint8_t>(63 - d);
            bytes[4 * k + 2] = static_cast<uint8_t>(63 - d);
            bytes[4 * k + 3] = 0;
        }
        return _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
    };
    const __m128i first4 = addends(0);
    const __m128i last4 = addends(4);
    const __m128i low6 = _mm_set1_epi8(0x3F);
    const __m128i low2 = _mm_set1_epi8(0x03);
    const __m128i cubeBits = _mm_set1_epi32(0x3F);
    // Four pixels' cube indices, one in the low byte of each 32-bit lane:
    // blue's level in bits 0-1, green's (bits 8-9) shifted to 2-3, red's
    // (bits 16-17) to 4-5.
    auto cubes = [&](const uint8_t *at, __m128i add) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i scaled = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 2), low6));
        const __m128i level =
            _mm_and_si128(_mm_srli_epi16(_mm_add_epi8(scaled, add), 6), low2);
        const __m128i cube = _mm_or_si128(
            level, _mm_or_si128(_mm_srli_epi32(level, 6), _mm_srli_epi32(level, 12)));
        return _mm_and_si128(cube, cubeBits);
    };
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint8_t *at = in + 4 * static_cast<size_t>(x);
        const __m128i a = cubes(at, first4);
        const __m128i b = cubes(at + 16, last4);
        const __m128i c = cubes(at + 32, first4);
        const __m128i d = cubes(at + 48, last4);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), bytes);
    }
    return x;
}
#else
int32_t CubeRowVector(const uint8_t *, int32_t, const uint8_t *, uint8_t *)
{
    return 0;
}
#endif

// One raster row; thresholds is its row of the matrix. The cube indices go
// through the window's map unless it maps each to itself.
void DitherRow(const uint8_t *in, int32_t width, const uint8_t *thresholds,
               const uint8_t *cubeToIndex, bool identity, uint8_t *out)
{
    const int32_t done = CubeRowVector(in, width, thresholds, out);
    if (!identity) {
        for (int32_t x = 0; x < done; ++x)
            out[x] = cubeToIndex[out[x]];
    }
    for (int32_t x = done; x < width; ++x) {
        const int d = thresholds[x & 7];
        const uint8_t *pixel = in + 4 * static_cast<size_t>(x);
        out[x] = cubeToIndex[kTables.aRed[d][pixel[2]] | kTables.aGreen[d][pixel[1]] |
                             kTables.aBlue[d][pixel[0]]];
    }
}

} // namespace

int DitherToIndices(const SvrWinInfo *window, SvrImageInfo *image)
{
    if (image == nullptr)
        return svr_status_code(kSiteDitherImage, SVR_MISSING);
    if (image->pBits == nullptr)
        return svr_status_code(kSiteDitherPixels, SVR_MISSING);
    if (window == nullptr)
        return svr_status_code(kSiteDitherWindow, SVR_MISSING);
    if (window->pIndexMap == nullptr)
        return svr_status_code(kSiteDitherIndexMap, SVR_MISSING);

    if (OwnDisplayCopy(image) != SVR_OK)
        return svr_status_code(kSiteDitherMemory, SVR_OUT_OF_MEMORY);
    uint8_t *display = image->pDisplay;
    image->nDisplayStride = RoundUpTo4(image->nDisplayStride);

    std::array<uint8_t, kThresholds> cubeToIndex{};
    bool identity = true;
    for (int j = 0; j < kThresholds; ++j) {
        cubeToIndex[j] = static_cast<uint8_t>(window->pIndexMap[j]);
        identity = identity && cubeToIndex[j] == j;
    }
    for (int32_t r = 0; r < image->nHeight; ++r) {
        DitherRow(image->pBits + static_cast<size_t>(r) * image->nStride, image->nWidth,
                  kMatrix[r & 7], cubeToIndex.data(), identity,
                  display + static_cast<size_t>(r) * image->nDisplayStride);
    }
    return SVR_OK;
}
