#include "kernel/imaging/win_dither.h"

#include <array>

#include "kernel/imaging/image_record.h"
#include "platform/memory.h"

namespace {

// The threshold matrix; its seventh row repeats 35 where the classical
// Bayer matrix has 37.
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
// green dither against 63 - d, blue against d. One lookup per channel.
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

void DitherRow(const uint8_t *in, int32_t width, const uint8_t *thresholds,
               const uint8_t *cubeToIndex, uint8_t *out)
{
    for (int32_t x = 0; x < width; ++x) {
        const int d = thresholds[x & 7];
        const uint8_t *pixel = in + 4 * static_cast<size_t>(x);
        const int cube = kTables.aRed[d][pixel[2]] | kTables.aGreen[d][pixel[1]] |
                         kTables.aBlue[d][pixel[0]];
        out[x] = cubeToIndex[cube];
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

    uint8_t *display = image->pDisplay;
    if (display == nullptr || display == image->pBits) {
        display = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
        if (display == nullptr)
            return svr_status_code(kSiteDitherMemory, SVR_OUT_OF_MEMORY);
        image->pDisplay = display;
    }
    image->nDisplayStride = RoundUpTo4(image->nDisplayStride);

    std::array<uint8_t, kThresholds> cubeToIndex{};
    for (int j = 0; j < kThresholds; ++j)
        cubeToIndex[j] = static_cast<uint8_t>(window->pIndexMap[j]);
    for (int32_t r = 0; r < image->nHeight; ++r) {
        DitherRow(image->pBits + static_cast<size_t>(r) * image->nStride, image->nWidth,
                  kMatrix[r & 7], cubeToIndex.data(),
                  display + static_cast<size_t>(r) * image->nDisplayStride);
    }
    return SVR_OK;
}
