// Saving the panorama of a ring of twelve 1632 x 1224 sides around 360
// degrees (16000 x 1300 pixels) as JPEG at quality 80 and as TIFF, each
// through its temporary file, sync and rename; beside them, when OpenCV is
// installed, its imwrite of the same pixels as a JPEG at quality 80 (given
// ordinary BGR scanlines, so without the transposition the editor's writers
// do), and a plain write of the TIFF's bytes as the floor of the TIFF save.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "editor/stitch/jpeg_writer.h"
#include "editor/stitch/tiff_writer.h"
#include "kernel/api/orb32.h"

#ifdef ORB_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#endif

namespace {

constexpr int32_t kColumns = 16000;
constexpr int32_t kRows = 1300;

// Smooth ramps with some texture, as a photograph compresses.
uint8_t Sample(int32_t r, int32_t c, int channel)
{
    return static_cast<uint8_t>((c / (3 + channel) + r / 2 + ((r * 7 + c * 13) & 15)) & 0xFF);
}

// The panorama as the build leaves it: transposed, blue, green, red, 0.
struct Panorama {
    std::vector<uint8_t> bits;
    SvrImageInfo record{};

    Panorama() : bits(static_cast<size_t>(kColumns) * kRows * 4)
    {
        for (int32_t c = 0; c < kColumns; ++c)
            for (int32_t r = 0; r < kRows; ++r) {
                uint8_t *p = &bits[(static_cast<size_t>(c) * kRows + r) * 4];
                p[0] = Sample(r, c, 2);
                p[1] = Sample(r, c, 1);
                p[2] = Sample(r, c, 0);
            }
        record.nWidth = kRows;
        record.nHeight = kColumns;
        record.nBytesPerPixel = 4;
        record.nStride = kRows * 4;
        record.nSize = record.nStride * kColumns;
        record.pBits = bits.data();
    }
};

const Panorama &ThePanorama()
{
    static const Panorama panorama;
    return panorama;
}

std::string OutputPath(const char *name)
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/save_bench.XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder + "/" + name;
}

// Pixels per second, and the size of the file written in megabytes.
void ReportPixelsAndSize(benchmark::State &state, const std::string &path)
{
    state.SetItemsProcessed(state.iterations() * int64_t{kColumns} * kRows);
    state.counters["MB"] = benchmark::Counter(
        static_cast<double>(std::filesystem::file_size(path)) / 1e6);
}

void BM_SaveJpeg(benchmark::State &state)
{
    const SvrImageInfo &record = ThePanorama().record;
    const std::string path = OutputPath("pano.jpg");
    for (auto _ : state)
        if (WriteJpegImage(&record, path.c_str(), kJpegSaveQuality, nullptr) != 0)
            state.SkipWithError("the JPEG save failed");
    ReportPixelsAndSize(state, path);
}
BENCHMARK(BM_SaveJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveTiff(benchmark::State &state)
{
    const SvrImageInfo &record = ThePanorama().record;
    const std::string path = OutputPath("pano.tif");
    for (auto _ : state)
        if (WriteTiffImage(&record, path.c_str(), nullptr) != 0)
            state.SkipWithError("the TIFF save failed");
    ReportPixelsAndSize(state, path);
}
BENCHMARK(BM_SaveTiff)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the TIFF save: its bytes written, synced and renamed as they
// are, with no pixels to turn.
void BM_WriteTiffBytes(benchmark::State &state)
{
    const std::string path = OutputPath("pano.tif");
    const std::string temp = OutputPath("raw.part");
    if (!std::filesystem::exists(path))
        WriteTiffImage(&ThePanorama().record, path.c_str(), nullptr);
    std::vector<char> bytes(std::filesystem::file_size(path));
    std::FILE *in = std::fopen(path.c_str(), "rb");
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    std::fclose(in);
    if (got != bytes.size())
        state.SkipWithError("cannot read the TIFF back");
    for (auto _ : state) {
        std::FILE *out = std::fopen(temp.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fflush(out);
        fsync(fileno(out));
        std::fclose(out);
        std::rename(temp.c_str(), path.c_str());
    }
    ReportPixelsAndSize(state, path);
}
BENCHMARK(BM_WriteTiffBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORB_BENCH_OPENCV
void BM_OpenCvImwriteJpeg(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::Mat image(kRows, kColumns, CV_8UC3);
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kColumns; ++c) {
            uint8_t *p = image.ptr<uint8_t>(r) + c * 3;
            for (int channel = 0; channel < 3; ++channel)
                p[channel] = Sample(r, c, 2 - channel);
        }
    const std::string path = OutputPath("opencv.jpg");
    const std::vector<int> params = {cv::IMWRITE_JPEG_QUALITY, 80};
    for (auto _ : state)
        if (!cv::imwrite(path, image, params))
            state.SkipWithError("imwrite failed");
    ReportPixelsAndSize(state, path);
}
BENCHMARK(BM_OpenCvImwriteJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

std::vector<bench::Comparison> Comparisons()
{
    std::vector<bench::Comparison> comparisons = {
        {"TIFF save over a plain write of its bytes", "BM_SaveTiff",
         "BM_WriteTiffBytes", true},
    };
#ifdef ORB_BENCH_OPENCV
    comparisons.push_back({"JPEG save against OpenCV's imwrite", "BM_SaveJpeg",
                           "BM_OpenCvImwriteJpeg"});
#endif
    return comparisons;
}

} // namespace

int main(int argc, char **argv)
{
    const int status = bench::RunWithRatios(argc, argv, Comparisons());
    std::filesystem::remove_all(std::filesystem::path(OutputPath("x")).parent_path());
    return status;
}
