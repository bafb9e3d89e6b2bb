// The seam blend of a ring of 12 sides of 1632 x 1224 (2 MP) around 360
// degrees, on one thread and on eight, beside OpenCV's feather blender fed
// the same ring already warped (so OpenCV is timed for its blend alone, while
// the seam blend also samples the flat sides through the cylinder).
#include <cmath>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "editor/project/editor_context.h"
#include "editor/project/project_model.h"
#include "editor/stitch/blend_seams.h"
#include "platform/memory.h"

#ifdef ORB_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#endif

namespace {

constexpr int kSides = 12;
constexpr int kWidth = 1632;
constexpr int kHeight = 1224;
constexpr double kHalfAngle = 15.0 * 0.017453292519943295;   // 30 degrees a side

// The panorama the build makes of this ring: radius f / cos 15 degrees.
struct RingSize {
    double dist = kWidth / (2.0 * std::tan(kHalfAngle));
    double radius = dist / std::cos(kHalfAngle);
    int columns = static_cast<int>(2.0 * M_PI * radius + 0.5);
    int rows = static_cast<int>(2.0 * (kHeight / 2) / std::cos(kHalfAngle) + 0.5);
};

SvrImageInfo *NewSide(int seed)
{
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    image->nWidth = kHeight;
    image->nHeight = kWidth;
    image->nBytesPerPixel = 4;
    image->nStride = kHeight * 4;
    image->nSize = image->nStride * kWidth;
    image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y)
            for (int k = 0; k < 4; ++k)
                image->pBits[x * image->nStride + y * 4 + k] =
                    static_cast<uint8_t>(k == 3 ? 0 : (x / 8 + y / 8 + seed * 40 + k * 60) % 256);
    return image;
}

// A project of the ring, cropped 60 columns less than it is clipped at each
// edge so that neighbours overlap, and its panorama's colour layer.
struct Ring {
    EditorContext *ctx = CreateEditorContext();
    SvrHandle pano = nullptr;

    Ring()
    {
        RingSize size;
        for (int i = 0; i < kSides; ++i) {
            ImageSlot &slot = ctx->aSlot[i];
            slot.nKind = kKindSide;
            slot.pImage = NewSide(i);
            slot.nCenterX = kWidth / 2;
            slot.nCenterY = kHeight / 2;
            slot.fDist = static_cast<float>(size.dist);
            slot.fGain = slot.fGamma = 1.0f;
            slot.nClipLeft = slot.nClipRight = 60;
            slot.nCropLeft = slot.nCropRight = 0;
        }
        ctx->nSlots = kSides;
        // Clipping 60 columns leaves each side less than 30 degrees: widen
        // the focal distance so that the clipped sides close the turn.
        double half = 2.0 * M_PI / kSides / 2.0;
        for (int i = 0; i < kSides; ++i)
            ctx->aSlot[i].fDist = static_cast<float>((kWidth / 2 - 60) / std::tan(half));
        ctx->fUpperFov = static_cast<float>(std::atan((size.rows / 2.0) / (size.columns / (2 * M_PI))) *
                                            57.29577951308232);
        SvrCreatePanorama(&pano, 0);
        void *record = nullptr;
        _SvrHandleToPanorama(pano, &record);
        auto *info = static_cast<SvrPanoramaInfo *>(record);
        auto *color = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
        color->nWidth = size.rows;
        color->nHeight = size.columns;
        color->nBytesPerPixel = 4;
        color->nStride = size.rows * 4;
        color->nSize = color->nStride * size.columns;
        color->pBits = static_cast<uint8_t *>(PlatCalloc(1, static_cast<size_t>(color->nSize)));
        info->pColor = color;
    }
    ~Ring()
    {
        SvrDestroyPanorama(pano);
        DestroyEditorContext(ctx);
    }
    Ring(const Ring &) = delete;
    Ring &operator=(const Ring &) = delete;
};

void BM_SeamBlend(benchmark::State &state)
{
    Ring ring;
    BlendHooks hooks{};
    hooks.nThreads = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        BlendSeams(ring.ctx, ring.pano, ring.ctx->aSlot, kSides, &hooks);
        benchmark::ClobberMemory();
    }
    RingSize size;
    state.counters["MP"] = static_cast<double>(size.columns) * size.rows / 1e6;
}
BENCHMARK(BM_SeamBlend)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORB_BENCH_OPENCV
// The same ring as warped images of each side's footprint, overlapping their
// neighbours by the same 60 columns at each edge, with full masks.
void BM_OpenCvFeather(benchmark::State &state)
{
    cv::setNumThreads(1);
    RingSize size;
    int footprint = size.columns / kSides;
    int overlap = static_cast<int>(60 * size.radius / size.dist);
    std::vector<cv::Mat> images;
    std::vector<cv::Mat> masks;
    std::vector<cv::Point> corners;
    for (int i = 0; i < kSides; ++i) {
        cv::Mat image(size.rows, footprint + 2 * overlap, CV_16SC3);
        for (int y = 0; y < image.rows; ++y)
            for (int x = 0; x < image.cols; ++x)
                image.at<cv::Vec3s>(y, x) = cv::Vec3s(static_cast<short>((x / 8 + y / 8 + i * 40) % 256),
                                                      static_cast<short>((x / 8 + y / 8 + 60) % 256),
                                                      static_cast<short>((x / 8 + y / 8 + 120) % 256));
        images.push_back(image);
        masks.push_back(cv::Mat(image.size(), CV_8U, cv::Scalar(255)));
        corners.emplace_back(i * footprint, 0);
    }
    for (auto _ : state) {
        cv::detail::FeatherBlender blender;
        blender.prepare(cv::Rect(0, 0, size.columns + 2 * overlap, size.rows));
        for (int i = 0; i < kSides; ++i)
            blender.feed(images[static_cast<size_t>(i)], masks[static_cast<size_t>(i)],
                         corners[static_cast<size_t>(i)]);
        cv::Mat result;
        cv::Mat resultMask;
        blender.blend(result, resultMask);
        benchmark::DoNotOptimize(result.data);
    }
}
BENCHMARK(BM_OpenCvFeather)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char **argv)
{
    return bench::RunWithRatios(argc, argv,
                                {
#ifdef ORB_BENCH_OPENCV
                                    {"seam blend (1 thread) vs OpenCV feather blend", "BM_SeamBlend/1",
                                     "BM_OpenCvFeather"},
                                    {"seam blend (8 threads) vs OpenCV feather blend", "BM_SeamBlend/8",
                                     "BM_OpenCvFeather"},
#endif
                                    {"seam blend, 8 threads vs 1", "BM_SeamBlend/8",
                                     "BM_SeamBlend/1"},
                                });
}
