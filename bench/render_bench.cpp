// Rendering speed of every path, in nanoseconds per output pixel, at
// 640 x 480, 1920 x 1080 and 3840 x 2160, on one thread and on all cores,
// beside a memset of the same output bytes and, where OpenCV is installed,
// its remap of the same view (the cylinder-to-view map built per frame,
// nearest and bilinear) on as many threads. The last argument of a
// benchmark's name is its thread count.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "kernel/api/orb32.h"
#include "kernel/imaging/image_record.h"
#include "kernel/render/cylinder_frame.h"
#include "kernel/render/cylinder_paths.h"
#include "kernel/render/octa_render.h"
#include "kernel/render/render_bands.h"
#include "platform/memory.h"

#ifdef ORB_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// The cylinder raster is stored transposed: kColumns is its number of raster rows and kEntries the
// pixels in each. At four bytes per pixel that makes 8192 * 2048 * 4 = 67,108,864 bytes, which
// still fits the 32-bit nSize.
constexpr int32_t kColumns = 8192;
constexpr int32_t kEntries = 2048;
constexpr int32_t kFaceRows = 724;

// Builds a cylinder raster whose pixel bytes follow from their index, so each run of the program
// measures the same picture. The record comes from PlatCalloc, so whatever is not set here stays
// zero; pDepth in particular is null unless depth is asked for.
SvrImageInfo *NewRaster(int32_t bytesPerPixel, bool depth)
{
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    image->nWidth = kEntries;
    image->nHeight = kColumns;
    image->nBytesPerPixel = bytesPerPixel;
    // Rows lie without padding: 2048 pixels of one or four bytes are already a multiple of four.
    // Remap relies on this when it wraps the bits in a cv::Mat without giving a stride.
    image->nStride = kEntries * bytesPerPixel;
    image->nSize = image->nStride * kColumns;
    image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
    for (int32_t i = 0; i < image->nSize; ++i)
        image->pBits[i] = static_cast<uint8_t>(i * 131 + (i >> 13));
    if (bytesPerPixel == 1) {
        image->nColors = 256;
        image->pPalette = static_cast<SvrPaletteEntry *>(PlatCalloc(256, sizeof(SvrPaletteEntry)));
    }
    if (depth) {
        // Depth takes one byte per pixel whatever the colour format, hence no factor of
        // bytesPerPixel in its size.
        image->pDepth = static_cast<uint8_t *>(PlatMalloc(size_t{kEntries} * kColumns));
        std::memset(image->pDepth, 40, size_t{kEntries} * kColumns);
    }
    return image;
}

// The panoramas, built once.
struct Panoramas {
    SvrHandle cylinder4 = nullptr;
    SvrHandle cylinder1 = nullptr;
    SvrHandle octa4 = nullptr;
    SvrHandle octa1 = nullptr;

    Panoramas()
    {
        SvrCreatePanorama(&cylinder4, 0);
        SvrCreatePanorama(&cylinder1, 0);
        // Only the four-byte cylinder gets a depth map. The colour benchmarks on it have to detach
        // that map first, while those on cylinder1 can render as they are.
        Cylinder(cylinder4)->pColor = NewRaster(4, true);
        Cylinder(cylinder1)->pColor = NewRaster(1, false);
        for (SvrHandle handle : {cylinder4, cylinder1}) {
            Cylinder(handle)->nMinSideRows = 30000;
            Cylinder(handle)->nPanoBytesPerPixel = Cylinder(handle)->pColor->nBytesPerPixel;
        }
        // Created with 1 where the cylinders have 0. FillFaces uses pOcta straight away, so it
        // depends on this call having set it.
        SvrCreatePanorama(&octa4, 1);
        SvrCreatePanorama(&octa1, 1);
        FillFaces(Cylinder(octa4), 4);
        FillFaces(Cylinder(octa1), 1);
    }
    static SvrPanoramaInfo *Cylinder(SvrHandle handle)
    {
        return static_cast<SvrPanoramaInfo *>(handle);
    }
    // Fills in the eight triangular faces of an octahedral panorama, with colour of the given
    // pixel size and one depth byte per entry.
    static void FillFaces(SvrPanoramaInfo *pano, int32_t bytes)
    {
        SvrOctaInfo *octa = pano->pOcta;
        octa->nFaceRows = kFaceRows;
        // A face is a triangle whose rows grow by one entry, so its size is the sum 1 + 2 + ... +
        // 724 = 724 * 725 / 2 = 262,450 entries.
        octa->nFaceEntries = kFaceRows * (kFaceRows + 1) / 2;
        octa->bDepthFaces = 1;
        pano->nPanoBytesPerPixel = bytes;
        pano->nSharedColors = 256;
        pano->pSharedPalette =
            static_cast<SvrPaletteEntry *>(PlatCalloc(256, sizeof(SvrPaletteEntry)));
        for (int f = 0; f < 8; ++f) {
            size_t size = static_cast<size_t>(octa->nFaceEntries) * bytes;
            octa->apColorFace[f] = static_cast<uint8_t *>(PlatMalloc(size));
            octa->apDepthFace[f] = static_cast<uint8_t *>(PlatMalloc(octa->nFaceEntries));
            for (size_t i = 0; i < size; ++i)
                octa->apColorFace[f][i] = static_cast<uint8_t>(i * 7 + f);
            // Depth is constant within a face but differs between faces, from 0 on face 0 to 140
            // on face 7.
            std::memset(octa->apDepthFace[f], f * 20, octa->nFaceEntries);
        }
    }
};

// Builds the panoramas on the first call and returns the same mutable set afterwards. The library
// may enter a benchmark function several times while it settles the iteration count, and this
// keeps the costly setup out of all but the first entry.
Panoramas &Shared()
{
    static Panoramas panoramas;
    return panoramas;
}

// Makes a level set of axes turned by the azimuth in degrees: forward (cos a, sin a, 0), side
// (-sin a, cos a, 0) and down (0, 0, 1). At 90 degrees forward is (0, 1, 0) and side is (-1, 0,
// 0). Components not assigned are zero from the initialisation.
SvrViewInfo View(float azimuth)
{
    SvrViewInfo view{};
    view.fFov = 70;
    view.fAzimuth = azimuth;
    view.fElevation = 5;
    double a = azimuth * 3.14159265358979 / 180;
    view.vForward[0] = static_cast<float>(std::cos(a));
    view.vForward[1] = static_cast<float>(std::sin(a));
    view.vDown[2] = 1;
    view.vSide[0] = static_cast<float>(-std::sin(a));
    view.vSide[1] = static_cast<float>(std::cos(a));
    return view;
}

// Describes an output image by its sizes only; pBits starts out null. The destructor hands the
// record to SvrImageFree, so pixels attached to it must come from the allocator that call expects,
// as PlatMalloc in BM_MemsetOutput.
struct Output {
    SvrImageInfo image{};
    Output(int32_t width, int32_t height, int32_t bytes)
    {
        image.nWidth = width;
        image.nHeight = height;
        image.nBytesPerPixel = bytes;
        image.nStride = RoundUpTo4(width * bytes);
        image.nSize = image.nStride * height;
    }
    ~Output() { SvrImageFree(&image); }
};

// The render threads the benchmark's third argument asks for.
void UseThreads(benchmark::State &state)
{
    // The setting is global to the renderer and outlasts the benchmark, so each rendering
    // benchmark calls this before its timed loop instead of relying on what the previous one left.
    SetRenderThreads(static_cast<int32_t>(state.range(2)));
}

// Adds the time per output pixel as a counter. The library multiplies the value by the iterations
// and divides by the time, and kInvert turns that into seconds per pixel: 640 x 480 is 307,200
// pixels, so a frame of 307.2 microseconds gives one nanosecond.
void PerPixel(benchmark::State &state, int32_t width, int32_t height)
{
    state.counters["time_per_pixel"] = benchmark::Counter(
        static_cast<double>(width) * height,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A view turning a little each frame, rendered through the export.
void Render(benchmark::State &state, SvrHandle pano, int32_t bytes, int flags)
{
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    Output out(width, height, bytes);
    UseThreads(state);
    float azimuth = 10;
    for (auto _ : state) {
        SvrViewInfo view = View(azimuth);
        // Starting at 10 degrees and stepping by 0.37, the view returns to 10 after the first
        // frame beyond 350. Each entry starts again at 10, so runs of equal length render the same
        // views, and Remap steps in the same way to stay comparable.
        azimuth = azimuth > 350 ? 10 : azimuth + 0.37f;
        benchmark::DoNotOptimize(SvrProjectImage(pano, &view, &out.image, flags));
        benchmark::ClobberMemory();
    }
    PerPixel(state, width, height);
}

void BM_CylinderFast(benchmark::State &state)
{
    // The depth map of the shared raster is moved aside so that only the
    // colour path is timed.
    SvrPanoramaInfo *pano = Panoramas::Cylinder(Shared().cylinder4);
    uint8_t *depth = pano->pColor->pDepth;
    pano->pColor->pDepth = nullptr;
    Render(state, Shared().cylinder4, 4, 0);
    // The local variable is the only holder of the map in the meantime. Without this line
    // BM_CylinderDepth would find no depth on the shared raster.
    pano->pColor->pDepth = depth;
}

// Uses the source and output of BM_CylinderFast, again with the depth map detached, so that the
// blend flag is the only difference between the two.
void BM_CylinderGeneralBlend(benchmark::State &state)
{
    SvrPanoramaInfo *pano = Panoramas::Cylinder(Shared().cylinder4);
    uint8_t *depth = pano->pColor->pDepth;
    pano->pColor->pDepth = nullptr;
    Render(state, Shared().cylinder4, 4, SVR_RENDER_BLEND);
    pano->pColor->pDepth = depth;
}

// One-byte palette pixels rendered into a four-byte output. This raster has no depth map, so
// nothing has to be detached.
void BM_CylinderGeneralPalette(benchmark::State &state)
{
    Render(state, Shared().cylinder1, 4, SVR_RENDER_BLEND);
}

void BM_CylinderAntialiased(benchmark::State &state)
{
    SvrPanoramaInfo *pano = Panoramas::Cylinder(Shared().cylinder4);
    uint8_t *depth = pano->pColor->pDepth;
    pano->pColor->pDepth = nullptr;
    Render(state, Shared().cylinder4, 4, SVR_RENDER_ANTIALIAS);
    pano->pColor->pDepth = depth;
}

void BM_Cylinder8Bit(benchmark::State &state)
{
    Render(state, Shared().cylinder1, 1, 0);
}

// Times the depth pass alone. The view is fixed, and both the colour render and the frame setup
// are done once before the loop, so neither counts. It needs the depth map attached to cylinder4,
// which the colour benchmarks restore.
void BM_CylinderDepth(benchmark::State &state)
{
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    SvrPanoramaInfo *pano = Panoramas::Cylinder(Shared().cylinder4);
    Output out(width, height, 4);
    SvrViewInfo view = View(40);
    SvrProjectImage(pano, &view, &out.image, 0);
    CylinderFrame frame;
    SetUpCylinderFrame(pano, &view, width, height, &frame);
    UseThreads(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderCylinderDepth(pano, frame, &out.image, 0));
        benchmark::ClobberMemory();
    }
    PerPixel(state, width, height);
}

// The octahedral benchmarks detach nothing: octa4 keeps its depth faces while the colour render is
// timed.
void BM_OctaPlain(benchmark::State &state)
{
    Render(state, Shared().octa4, 4, 0);
}

void BM_OctaAntialiased(benchmark::State &state)
{
    Render(state, Shared().octa4, 4, SVR_RENDER_ANTIALIAS);
}

void BM_Octa8Bit(benchmark::State &state)
{
    Render(state, Shared().octa1, 1, 0);
}

// RenderOctaDepth takes the view itself where the cylinder's pass takes a prepared frame, so any
// setup it does per view is part of the time.
void BM_OctaDepth(benchmark::State &state)
{
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    Output out(width, height, 4);
    SvrViewInfo view = View(40);
    UseThreads(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            RenderOctaDepth(Panoramas::Cylinder(Shared().octa4), &view, &out.image));
        benchmark::ClobberMemory();
    }
    PerPixel(state, width, height);
}

// The floor: writing the output's bytes once, into the same kind of
// output buffer the renderers write.
void BM_MemsetOutput(benchmark::State &state)
{
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    Output out(width, height, 4);
    // No renderer runs here, so the buffer is allocated by hand; the destructor of Output releases
    // it.
    out.image.pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(out.image.nSize)));
    int value = 0;
    for (auto _ : state) {
        // The byte changes with each pass, and the two calls below make the compiler treat the
        // buffer as read, so the writes cannot be dropped as repeated or unused.
        std::memset(out.image.pBits, value++ & 0xFF, static_cast<size_t>(out.image.nSize));
        benchmark::DoNotOptimize(out.image.pBits);
        benchmark::ClobberMemory();
    }
    PerPixel(state, width, height);
}

#ifdef ORB_BENCH_OPENCV
// The same view as a remap of the transposed raster: for each output
// pixel the source (entry, column) under its ray, built every frame.
void BuildCylinderMap(const SvrPanoramaInfo *pano, SvrViewInfo view, int32_t width,
                      int32_t height, cv::Mat *mapX, cv::Mat *mapY)
{
    CylinderFrame f;
    SetUpCylinderFrame(pano, &view, width, height, &f);
    // Trigonometry per column, then the map filled row by row.
    std::vector<float> columns(static_cast<size_t>(width));
    std::vector<double> cosines(static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i) {
        // The centre of output column i is a point on the tangent plane, and the arctangent turns
        // it into an angle from the view direction. It depends on the column alone, so it is
        // worked out once per column and not once per pixel.
        double theta = std::atan(-f.fTangent + (i + 0.5) * f.fTangentStep);
        double column = f.fPixelsPerRadian * (f.fAzimuth + theta);
        // Wraps the column into the panorama's range, also from below: with 8192 columns, -100
        // gives floor(-0.012) = -1 and so 8092.
        column -= std::floor(column / f.nColumns) * f.nColumns;
        columns[i] = static_cast<float>(column);
        cosines[i] = std::cos(theta);
    }
    // In bands of rows on OpenCV's threads, as a program of its own would.
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range &rows) {
        for (int32_t r = rows.start; r < rows.end; ++r) {
            auto *x = mapX->ptr<float>(r);
            auto *y = mapY->ptr<float>(r);
            double v = (r + 0.5) * f.fRowStep - f.fTopOffset;
            for (int32_t i = 0; i < width; ++i) {
                // The raster is transposed, so the map's x is the entry within a column and its y
                // the column itself. A ray at angle theta meets the plane farther out by 1 /
                // cos(theta), so its height on the cylinder shrinks by the cosine: at 35 degrees
                // an offset of 100 becomes about 81.9.
                x[i] = static_cast<float>(f.fUp + v * cosines[i]);
                y[i] = columns[i];
            }
        }
    });
}

void Remap(benchmark::State &state, int interpolation)
{
    // 0: OpenCV runs everything on the calling thread.
    const auto threads = static_cast<int>(state.range(2));
    cv::setNumThreads(threads == 1 ? 0 : threads);
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    const SvrPanoramaInfo *pano = Panoramas::Cylinder(Shared().cylinder4);
    // Wraps the raster's memory without copying or owning it, with panorama columns as the matrix
    // rows.
    cv::Mat source(kColumns, kEntries, CV_8UC4, pano->pColor->pBits);
    cv::Mat mapX(height, width, CV_32FC1);
    cv::Mat mapY(height, width, CV_32FC1);
    cv::Mat out(height, width, CV_8UC4);
    float azimuth = 10;
    for (auto _ : state) {
        BuildCylinderMap(pano, View(azimuth), width, height, &mapX, &mapY);
        azimuth = azimuth > 350 ? 10 : azimuth + 0.37f;
        // The wrapping border lets bilinear sampling cross the seam, where a y of 8191.5 blends
        // raster rows 8191 and 0.
        cv::remap(source, out, mapX, mapY, interpolation, cv::BORDER_WRAP);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    PerPixel(state, width, height);
}

void BM_OpenCvRemapNearest(benchmark::State &state)
{
    Remap(state, cv::INTER_NEAREST);
}

void BM_OpenCvRemapBilinear(benchmark::State &state)
{
    Remap(state, cv::INTER_LINEAR);
}
#endif

// All cores: as many threads as the kernel's renders use by default.
int32_t AllCores()
{
    // Resets the global thread setting to the default in order to read it back. This happens while
    // the benchmarks are registered and again in Comparisons, both before a benchmark runs and
    // sets its own count.
    SetRenderThreads(0);
    return RenderThreads();
}

struct Size {
    int32_t width, height;
    const char *label;
};
const Size kSizes[] = {{640, 480, "640 x 480"}, {1920, 1080, "1920 x 1080"},
                       {3840, 2160, "3840 x 2160"}};

void Sizes(benchmark::internal::Benchmark *bench)
{
    // The third argument does not steer the memset. It is there so that the name ends in a thread
    // count like the others and Comparisons can look it up.
    for (const Size &size : kSizes)
        bench->Args({size.width, size.height, 1});
    // Wall time is needed because the processor time of the calling thread would leave out work
    // done on other threads; the per-pixel counter follows the same clock.
    bench->Unit(benchmark::kMicrosecond)->UseRealTime();
}

// Registers two runs per size, six in all. With a single core both thread counts are 1, and the
// same name is registered twice.
void SizesAndThreads(benchmark::internal::Benchmark *bench)
{
    for (const Size &size : kSizes)
        for (int32_t threads : {1, AllCores()})
            bench->Args({size.width, size.height, threads});
    bench->Unit(benchmark::kMicrosecond)->UseRealTime();
}

} // namespace

// Apply runs during static initialisation, before main, so AllCores and the kernel's thread
// functions are already called then.
BENCHMARK(BM_MemsetOutput)->Apply(Sizes);
BENCHMARK(BM_CylinderFast)->Apply(SizesAndThreads);
BENCHMARK(BM_CylinderGeneralBlend)->Apply(SizesAndThreads);
BENCHMARK(BM_CylinderGeneralPalette)->Apply(SizesAndThreads);
BENCHMARK(BM_CylinderAntialiased)->Apply(SizesAndThreads);
BENCHMARK(BM_Cylinder8Bit)->Apply(SizesAndThreads);
BENCHMARK(BM_CylinderDepth)->Apply(SizesAndThreads);
BENCHMARK(BM_OctaPlain)->Apply(SizesAndThreads);
BENCHMARK(BM_OctaAntialiased)->Apply(SizesAndThreads);
BENCHMARK(BM_Octa8Bit)->Apply(SizesAndThreads);
BENCHMARK(BM_OctaDepth)->Apply(SizesAndThreads);
#ifdef ORB_BENCH_OPENCV
BENCHMARK(BM_OpenCvRemapNearest)->Apply(SizesAndThreads);
BENCHMARK(BM_OpenCvRemapBilinear)->Apply(SizesAndThreads);
#endif

namespace {

// At each size and thread count: the two cylinder paths that have a peer
// against it on as many threads; each path against a memset of its output
// on one thread; and each path on all cores against itself on one.
std::vector<bench::Comparison> Comparisons()
{
    // The first strings must match the registered function names exactly. The reporter silently
    // skips a comparison whose subject it did not measure, so a misspelt name would only make its
    // line disappear.
    const std::pair<const char *, const char *> paths[] = {
        {"BM_CylinderFast", "fast path"},
        {"BM_CylinderGeneralBlend", "general path, blending"},
        {"BM_CylinderGeneralPalette", "general path, palette source"},
        {"BM_CylinderAntialiased", "anti-aliased path"},
        {"BM_Cylinder8Bit", "8-bit path"},
        {"BM_CylinderDepth", "depth path"},
        {"BM_OctaPlain", "octahedral plain"},
        {"BM_OctaAntialiased", "octahedral anti-aliased"},
        {"BM_Octa8Bit", "octahedral 8-bit"},
        {"BM_OctaDepth", "octahedral depth"},
    };
    const int32_t all = AllCores();
    std::vector<bench::Comparison> comparisons;
    for (const Size &size : kSizes) {
        // Builds the key under which RatioReporter stores a result, the function name and its
        // arguments joined by slashes, such as "BM_CylinderFast/1920/1080/8".
        auto name = [&](const char *function, int32_t threads) {
            return std::string(function) + "/" + std::to_string(size.width) + "/" +
                   std::to_string(size.height) + "/" + std::to_string(threads);
        };
        for (int32_t threads : {1, all}) {
            std::string at = std::string(" at ") + size.label + " on " +
                             (threads == 1 ? std::string("one thread")
                                           : std::to_string(threads) + " threads");
            // Added with or without OpenCV. When the remap was not built or was filtered out, the
            // reporter prints that the peer is not in this run.
            comparisons.push_back({"fast path over OpenCV nearest remap" + at,
                                   name("BM_CylinderFast", threads),
                                   name("BM_OpenCvRemapNearest", threads)});
            comparisons.push_back({"anti-aliased path over OpenCV bilinear remap" + at,
                                   name("BM_CylinderAntialiased", threads),
                                   name("BM_OpenCvRemapBilinear", threads)});
        }
        // The final true asks for a time ratio: a path taking 5 ms against a memset of 2 ms prints
        // as 2.50 times the time.
        for (const auto &[function, label] : paths)
            comparisons.push_back({std::string(label) + " against a memset of its output at " +
                                       size.label + " on one thread",
                                   name(function, 1), name("BM_MemsetOutput", 1), true});
        // Here the run on all threads is the subject, so 2 ms against 8 ms on one thread prints as
        // 4.00 times as fast.
        for (const auto &[function, label] : paths)
            comparisons.push_back({std::string(label) + " on " + std::to_string(all) +
                                       " threads over one at " + size.label,
                                   name(function, all), name(function, 1)});
        // Without OpenCV the subject itself is absent, so unlike the comparisons with a remap as
        // peer this one prints nothing.
        comparisons.push_back({std::string("OpenCV nearest remap on ") + std::to_string(all) +
                                   " threads over one at " + size.label,
                               name("BM_OpenCvRemapNearest", all),
                               name("BM_OpenCvRemapNearest", 1)});
    }
    return comparisons;
}

} // namespace

// The list is built before the command line is parsed and covers every size, whatever filter is
// given; the reporter then leaves out the subjects that did not run.
int main(int argc, char **argv)
{
    return bench::RunWithRatios(argc, argv, Comparisons());
}
