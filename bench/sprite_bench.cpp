// Sprite compositing speed: a 256 x 256 four-byte sprite, keyed (a disc on
// black), scaled 1.5 times into the middle of a 1920 x 1080 four-byte view,
// in nanoseconds per sprite pixel drawn over. Where OpenCV is installed the
// same picture goes through its nearest-neighbour resize and a copy under
// the resized key mask (the mask of the source made once, outside the
// timing), single-threaded; the ratio of the two is printed after the table.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "kernel/api/orb32.h"

#ifdef ORB_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int32_t kSide = 256;
constexpr float kScale = 1.5f;
constexpr int32_t kScaled = 384; // kSide * kScale
constexpr int32_t kViewWidth = 1920;
constexpr int32_t kViewHeight = 1080;

// Picture pixel (column, row from the top), blue, green, red, 0: a coloured
// disc on black, the black keyed out.
uint32_t PicturePixel(int32_t column, int32_t row)
{
    int32_t dx = column - kSide / 2;
    int32_t dy = row - kSide / 2;
    if (dx * dx + dy * dy > (kSide / 2 - 8) * (kSide / 2 - 8))
        return 0;
    return static_cast<uint32_t>(column) | static_cast<uint32_t>(row) << 8 |
           static_cast<uint32_t>((column + row) & 0xFF) << 16 | 0x00010101u;
}

// The sprite as the kernel's readers store it: transposed, so that raster
// row c is picture column c.
struct Sprite {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kSide * kSide);
    SvrImageInfo image{};

    Sprite()
    {
        for (int32_t c = 0; c < kSide; ++c)
            for (int32_t r = 0; r < kSide; ++r)
                pixels[static_cast<size_t>(c) * kSide + r] = PicturePixel(c, r);
        image.nWidth = kSide;
        image.nHeight = kSide;
        image.nBytesPerPixel = 4;
        image.nStride = kSide * 4;
        image.nSize = image.nStride * kSide;
        image.pBits = reinterpret_cast<uint8_t *>(pixels.data());
        image.nChromaKey = 1;
    }
};

struct View {
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t{kViewWidth} * kViewHeight * 4, 0x40);
    SvrImageInfo image{};

    View()
    {
        image.nWidth = kViewWidth;
        image.nHeight = kViewHeight;
        image.nBytesPerPixel = 4;
        image.nStride = kViewWidth * 4;
        image.nSize = image.nStride * kViewHeight;
        image.pBits = bits.data();
    }
};

void PerSpritePixel(benchmark::State &state)
{
    state.counters["time_per_pixel"] = benchmark::Counter(
        double{kScaled} * kScaled,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SpriteAdd(benchmark::State &state)
{
    Sprite sprite;
    View view;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SvrImageAdd(&sprite.image, &view.image, kViewWidth / 2,
                                             kViewHeight / 2, kScale, 0, 0, nullptr, nullptr));
        benchmark::ClobberMemory();
    }
    PerSpritePixel(state);
}
BENCHMARK(BM_SpriteAdd)->Unit(benchmark::kMicrosecond);

#ifdef ORB_BENCH_OPENCV
void BM_OpenCvResizeMaskedCopy(benchmark::State &state)
{
    cv::setNumThreads(0);
    cv::Mat picture(kSide, kSide, CV_8UC4);
    for (int32_t r = 0; r < kSide; ++r)
        for (int32_t c = 0; c < kSide; ++c) {
            uint32_t pixel = PicturePixel(c, r);
            std::memcpy(picture.ptr<uint8_t>(r) + c * 4, &pixel, 4);
        }
    cv::Mat mask;
    cv::inRange(picture, cv::Scalar(0, 0, 0, 0), cv::Scalar(0, 0, 0, 255), mask);
    cv::bitwise_not(mask, mask);
    View view;
    cv::Mat target(kViewHeight, kViewWidth, CV_8UC4, view.bits.data());
    cv::Mat region = target(cv::Rect(kViewWidth / 2 - kScaled / 2, kViewHeight / 2 - kScaled / 2,
                                     kScaled, kScaled));
    cv::Mat scaled, scaledMask;
    for (auto _ : state) {
        cv::resize(picture, scaled, cv::Size(kScaled, kScaled), 0, 0, cv::INTER_NEAREST);
        cv::resize(mask, scaledMask, cv::Size(kScaled, kScaled), 0, 0, cv::INTER_NEAREST);
        scaled.copyTo(region, scaledMask);
        benchmark::DoNotOptimize(view.bits.data());
        benchmark::ClobberMemory();
    }
    PerSpritePixel(state);
}
BENCHMARK(BM_OpenCvResizeMaskedCopy)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

int main(int argc, char **argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"sprite add over OpenCV resize and masked copy", "BM_SpriteAdd",
          "BM_OpenCvResizeMaskedCopy"}});
}
