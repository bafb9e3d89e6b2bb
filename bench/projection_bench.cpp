// Twelve 2000 x 1500 four-byte photographs projected into a 360-degree
// panorama, in nanoseconds per panorama pixel written; beside it, when
// OpenCV is installed, its nearest-neighbour cylindrical warp of the same
// photographs on one thread, in nanoseconds per output pixel.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "kernel/api/orb32.h"
#include "platform/memory.h"
#include "shared/projection/side_projection.h"

#ifdef ORB_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/warpers.hpp>
#endif

namespace {

constexpr int32_t kSides = 12;
constexpr int32_t kPictureWidth = 2000;
constexpr int32_t kPictureHeight = 1500;
constexpr float kHalfAngle = 15; // twelve sides of 30 degrees
constexpr double kDegree = 3.14159265358979323846 / 180;

// A photograph's pixel (blue, green, red, 0) at picture column x, row y.
uint32_t Photo(int32_t side, int32_t x, int32_t y)
{
    uint32_t blue = static_cast<uint32_t>(x * 7 + side * 31) & 0xFF;
    uint32_t green = static_cast<uint32_t>(y * 5 + side * 17) & 0xFF;
    uint32_t red = static_cast<uint32_t>((x ^ y) + side) & 0xFF;
    return blue | green << 8 | red << 16;
}

// The photographs as the kernel holds them: transposed, a raster row per
// picture column.
struct Sides {
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<SvrImageInfo> records;

    Sides() : pixels(kSides), records(kSides)
    {
        for (int32_t s = 0; s < kSides; ++s) {
            std::vector<uint32_t> &p = pixels[static_cast<size_t>(s)];
            p.resize(static_cast<size_t>(kPictureWidth) * kPictureHeight);
            for (int32_t x = 0; x < kPictureWidth; ++x)
                for (int32_t y = 0; y < kPictureHeight; ++y)
                    p[static_cast<size_t>(x) * kPictureHeight + y] = Photo(s, x, y);
            SvrImageInfo &r = records[static_cast<size_t>(s)];
            r.nWidth = kPictureHeight;
            r.nHeight = kPictureWidth;
            r.nBytesPerPixel = 4;
            r.nStride = 4 * kPictureHeight;
            r.nSize = r.nStride * kPictureWidth;
            r.pBits = reinterpret_cast<uint8_t *>(p.data());
        }
    }
};

const Sides &TheSides()
{
    static const Sides sides;
    return sides;
}

SvrPanoramaInfo *NewPanorama()
{
    SvrHandle handle = nullptr;
    SvrCreatePanorama(&handle, 0);
    auto *pano = static_cast<SvrPanoramaInfo *>(handle);
    pano->pColor = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    return pano;
}

bool ProjectAll(SvrPanoramaInfo *pano)
{
    const Sides &sides = TheSides();
    bool ok = true;
    for (int32_t s = 0; s < kSides; ++s)
        ok = ProjectSide(&sides.records[static_cast<size_t>(s)], pano, s * 2 * kHalfAngle,
                         kHalfAngle, kHalfAngle, 0, SVR_LAYER_COLOR, 1) == 0 && ok;
    return ok;
}

void ReportPixels(benchmark::State &state, double pixels, const char *name)
{
    state.counters[name] = pixels;
    state.counters["ns_per_pixel"] = benchmark::Counter(
        pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The twelve sides into the panorama's existing colour layer.
void BM_ProjectPanorama(benchmark::State &state)
{
    SvrPanoramaInfo *pano = NewPanorama();
    if (!ProjectAll(pano))
        state.SkipWithError("projection failed");
    for (auto _ : state) {
        if (!ProjectAll(pano))
            state.SkipWithError("projection failed");
        benchmark::DoNotOptimize(pano->pColor->pBits);
    }
    ReportPixels(state, static_cast<double>(pano->pColor->nWidth) * pano->pColor->nHeight,
                 "pano_pixels");
    SvrDestroyPanorama(pano);
}
BENCHMARK(BM_ProjectPanorama)->Unit(benchmark::kMillisecond)->UseRealTime();

// As a build does it: the colour layer released first, so that the first side
// creates it anew (its first touch of a fresh 150 MB buffer included).
void BM_BuildPanorama(benchmark::State &state)
{
    SvrPanoramaInfo *pano = NewPanorama();
    for (auto _ : state) {
        PlatFree(pano->pColor->pBits);
        pano->pColor->pBits = nullptr;
        if (!ProjectAll(pano))
            state.SkipWithError("projection failed");
        benchmark::DoNotOptimize(pano->pColor->pBits);
    }
    ReportPixels(state, static_cast<double>(pano->pColor->nWidth) * pano->pColor->nHeight,
                 "pano_pixels");
    SvrDestroyPanorama(pano);
}
BENCHMARK(BM_BuildPanorama)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORB_BENCH_OPENCV
void BM_OpenCvCylindricalWarp(benchmark::State &state)
{
    cv::setNumThreads(1);
    std::vector<cv::Mat> photos;
    for (int32_t s = 0; s < kSides; ++s) {
        cv::Mat photo(kPictureHeight, kPictureWidth, CV_8UC4);
        for (int32_t y = 0; y < kPictureHeight; ++y)
            for (int32_t x = 0; x < kPictureWidth; ++x)
                photo.at<uint32_t>(y, x) = Photo(s, x, y);
        photos.push_back(photo);
    }
    // The same camera as the kernel's: focal length from the 30-degree field
    // of view, cylinder radius keeping the outer columns' resolution.
    double focal = kPictureWidth / (2 * std::tan(kHalfAngle * kDegree));
    auto radius = static_cast<float>(focal / std::cos(kHalfAngle * kDegree));
    cv::detail::CylindricalWarper warper(radius);
    cv::Mat_<float> camera = cv::Mat::eye(3, 3, CV_32F);
    camera(0, 0) = camera(1, 1) = static_cast<float>(focal);
    camera(0, 2) = kPictureWidth / 2.0f;
    camera(1, 2) = kPictureHeight / 2.0f;
    cv::Mat warped;
    double pixels = 0;
    for (auto _ : state) {
        pixels = 0;
        for (int32_t s = 0; s < kSides; ++s) {
            double yaw = s * 2 * kHalfAngle * kDegree;
            cv::Mat_<float> rotation = cv::Mat::eye(3, 3, CV_32F);
            rotation(0, 0) = static_cast<float>(std::cos(yaw));
            rotation(0, 2) = static_cast<float>(std::sin(yaw));
            rotation(2, 0) = static_cast<float>(-std::sin(yaw));
            rotation(2, 2) = static_cast<float>(std::cos(yaw));
            warper.warp(photos[static_cast<size_t>(s)], camera, rotation, cv::INTER_NEAREST,
                        cv::BORDER_CONSTANT, warped);
            pixels += static_cast<double>(warped.total());
        }
        benchmark::DoNotOptimize(warped.data);
    }
    ReportPixels(state, pixels, "out_pixels");
}
BENCHMARK(BM_OpenCvCylindricalWarp)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
