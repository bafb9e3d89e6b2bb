// The panorama build of a ring of twelve 1632 x 1224 photographs (2 MP,
// 30 degrees each) into a full turn, on one thread and on all cores: every
// side prepared (its colour copied through the levelling) and projected
// onto the cylinder. Beside it, when OpenCV is installed, its cylindrical warper of
// the same photographs on one thread, nearest neighbour as the build
// samples. The build's peak memory is reported against the records the
// project keeps: the sources, their prepared copies and the panorama.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "editor/project/editor_context.h"
#include "editor/project/image_import.h"
#include "editor/project/project_model.h"
#include "editor/stitch/build_panorama.h"
#include "platform/memory.h"
#include "shared/sample_scene/photo_ring.h"

#ifdef ORB_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/warpers.hpp>
#endif

namespace {

constexpr int kSides = 12;
constexpr int kWidth = 1632;
constexpr int kHeight = 1224;
constexpr double kFov = 30;
constexpr double kDegree = 3.14159265358979323846 / 180;

// Resident and peak resident memory of the process, bytes.
long StatusBytes(const char *key)
{
    std::FILE *file = std::fopen("/proc/self/status", "r");
    if (file == nullptr)
        return 0;
    char line[256];
    long kb = 0;
    size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, key, length) == 0)
            kb = std::atol(line + length);
    }
    std::fclose(file);
    return kb * 1024;
}

const PhotoRing &TheRing()
{
    static const PhotoRing ring = EvenRing(kSides, kWidth, kHeight, kFov);
    return ring;
}

// The photographs in display order, made once (before any measurement).
const std::vector<RgbPicture> &ThePhotos()
{
    static const std::vector<RgbPicture> photos = [] {
        std::vector<RgbPicture> list;
        for (size_t i = 0; i < kSides; ++i)
            list.push_back(PhotographRing(TheRing(), i));
        return list;
    }();
    return photos;
}

struct ContextDeleter {
    void operator()(EditorContext *ctx) const { DestroyEditorContext(ctx); }
};

// A project of the twelve sides as an import leaves it.
std::unique_ptr<EditorContext, ContextDeleter> RingProject()
{
    std::unique_ptr<EditorContext, ContextDeleter> ctx(CreateEditorContext());
    SvrCreatePanorama(&ctx->hPanorama, 0);
    for (const RgbPicture &photo : ThePhotos()) {
        SvrImageInfo *image = NewPictureImage(photo);
        int next = ctx->nSlots;
        AddImageToSlot(ctx.get(), *image, "photo.tif", kKindSide, static_cast<float>(kFov / 2),
                       static_cast<float>(kFov / 2), 0, &next);
        ctx->nSlots = next;
        SvrImageFree(image);
        PlatFree(image);
    }
    RecomputePresence(ctx.get());
    return ctx;
}

// The bytes of the records a built project keeps.
double RecordBytes(const EditorContext &ctx)
{
    double bytes = 0;
    for (int i = 0; i < ctx.nSlots; ++i) {
        bytes += ctx.aSlot[i].pImage->nSize;
        bytes += ctx.aSlot[i].pProjected->nSize;
    }
    const SvrImageInfo *color = static_cast<SvrPanoramaInfo *>(ctx.hPanorama)->pColor;
    return bytes + color->nSize;
}

void BM_BuildRing(benchmark::State &state)
{
    SetBuildThreads(static_cast<int32_t>(state.range(0)));
    ThePhotos();
    long before = StatusBytes("VmRSS:");
    auto ctx = RingProject();
    ctx->nUndoDepth = -1;
    if (BuildPanorama(ctx.get(), ctx->hPanorama, ctx->aSlot, ctx->nSlots, nullptr) != 0)
        state.SkipWithError("build failed");
    for (auto _ : state) {
        BuildPanorama(ctx.get(), ctx->hPanorama, ctx->aSlot, ctx->nSlots, nullptr);
        benchmark::DoNotOptimize(static_cast<SvrPanoramaInfo *>(ctx->hPanorama)->pColor->pBits);
    }
    const SvrImageInfo *color = static_cast<SvrPanoramaInfo *>(ctx->hPanorama)->pColor;
    double records = RecordBytes(*ctx);
    double peak = static_cast<double>(StatusBytes("VmHWM:") - before);
    SetBuildThreads(0);
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["pano_columns"] = color->nHeight;
    state.counters["pano_rows"] = color->nWidth;
    state.counters["records_MB"] = records / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_record"] = peak / records;
}
int AllCores()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

BENCHMARK(BM_BuildRing)->Arg(1)->Arg(AllCores())->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORB_BENCH_OPENCV
void BM_OpenCvCylindricalWarpRing(benchmark::State &state)
{
    cv::setNumThreads(1);
    std::vector<cv::Mat> photos;
    for (const RgbPicture &photo : ThePhotos()) {
        cv::Mat mat(kHeight, kWidth, CV_8UC4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t *rgb = photo.At(x, y);
                mat.at<cv::Vec4b>(y, x) = cv::Vec4b(rgb[2], rgb[1], rgb[0], 0);
            }
        photos.push_back(mat);
    }
    double focal = TheRing().FocalPixels();
    auto radius = static_cast<float>(focal / std::cos(kFov / 2 * kDegree));
    cv::detail::CylindricalWarper warper(radius);
    cv::Mat_<float> camera = cv::Mat::eye(3, 3, CV_32F);
    camera(0, 0) = camera(1, 1) = static_cast<float>(focal);
    camera(0, 2) = kWidth / 2.0f;
    camera(1, 2) = kHeight / 2.0f;
    cv::Mat warped;
    for (auto _ : state) {
        for (int s = 0; s < kSides; ++s) {
            double yaw = s * kFov * kDegree;
            cv::Mat_<float> rotation = cv::Mat::eye(3, 3, CV_32F);
            rotation(0, 0) = static_cast<float>(std::cos(yaw));
            rotation(0, 2) = static_cast<float>(std::sin(yaw));
            rotation(2, 0) = static_cast<float>(-std::sin(yaw));
            rotation(2, 2) = static_cast<float>(std::cos(yaw));
            warper.warp(photos[static_cast<size_t>(s)], camera, rotation, cv::INTER_NEAREST,
                        cv::BORDER_CONSTANT, warped);
        }
        benchmark::DoNotOptimize(warped.data);
    }
}
BENCHMARK(BM_OpenCvCylindricalWarpRing)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

int main(int argc, char **argv)
{
    std::string all = "BM_BuildRing/" + std::to_string(AllCores());
    return bench::RunWithRatios(
        argc, argv,
        {{"build, all cores vs one thread", all, "BM_BuildRing/1"},
         {"build vs OpenCV cylindrical warp, one thread", "BM_BuildRing/1",
          "BM_OpenCvCylindricalWarpRing"}});
}
