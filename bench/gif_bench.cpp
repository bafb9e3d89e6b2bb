// GIF decoding speed of the kernel's decoder, in bytes of output pixels per
// second, beside giflib's decoding of the same files when it is installed.
// After the runs the ratio of the two rates is printed for each file.
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "kernel/api/orb32.h"
#include "tests/support/gif_builder.h"

#ifdef ORB_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

// Ties a file on disk to the number of pixel bytes counted for decoding it, at one byte per pixel
// over all its frames. The benchmarks turn that number into a rate.
struct GifSample {
    std::string path;
    int64_t outputBytes;
};

// All 256 entries are filled, so any index byte that Picture writes has a colour. Blue wraps
// modulo 256: entry 37 gets 259 - 256 = 3.
std::vector<Rgb> FullPalette()
{
    std::vector<Rgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    return palette;
}

// Photograph-like content: smooth bands with noisy patches.
GifFrame Picture(int width, int height, int seed)
{
    // The generator's sequence is fixed by the C++ standard, so a given seed draws the same noise
    // on every run.
    std::mt19937 random(static_cast<unsigned>(seed));
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.indices.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int value = (x / 6 + y / 9 + seed) % 128;
            // Blocks of 64 x 48 pixels are noisy where block column plus block row is a multiple
            // of 3, such as x = 64, y = 96 (1 + 2). Noise adds at most 23 to a band value of at
            // most 127, so the index never passes 150 and fits a byte.
            if (((x / 64) + (y / 48)) % 3 == 0)
                value += static_cast<int>(random() % 24);
            frame.indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(value);
        }
    return frame;
}

GifSample Write(const std::string &name, int width, int height, int frames)
{
    Bytes gif;
    AppendGifHeader(gif, width, height, FullPalette());
    for (int f = 0; f < frames; ++f) {
        if (frames > 1)
            AppendGraphicControl(gif, 1, 4, -1);
        AppendImage(gif, Picture(width, height, f));
    }
    AppendTrailer(gif);
    GifSample sample;
    // The process id keeps two runs at the same time from writing over each other's files.
    sample.path = "/tmp/orb-bench-" + std::to_string(getpid()) + "-" + name + ".gif";
    // Widened before multiplying, so the product is taken in 64 bits. The animation gives 320 *
    // 240 * 300 = 23040000.
    sample.outputBytes = int64_t{width} * height * frames;
    WriteBytes(sample.path, gif);
    return sample;
}

// The file is written on the first call, before the decoding loop starts, so its making is not
// timed. Later calls return the same sample, which gives both decoders identical input.
const GifSample &LargeImage()
{
    static const GifSample sample = Write("large", 4000, 3000, 1);
    return sample;
}

const GifSample &LongAnimation()
{
    static const GifSample sample = Write("animation", 320, 240, 300);
    return sample;
}

void KernelDecode(benchmark::State &state, const GifSample &sample)
{
    for (auto _ : state) {
        // Each pass starts from a zeroed record and frees its pixels at the end, so the time
        // covers reading, decoding and release.
        SvrImageInfo image = {};
        if (_SvrImageRead(sample.path.c_str(), 0, &image, SVR_LAYER_COLOR, 8, 80) != 0)
            state.SkipWithError("the kernel could not decode the file");
        benchmark::DoNotOptimize(image.pBits);
        SvrImageFree(&image);
    }
    state.SetBytesProcessed(state.iterations() * sample.outputBytes);
}

void BM_KernelLargeImage(benchmark::State &state)
{
    KernelDecode(state, LargeImage());
}
void BM_KernelLongAnimation(benchmark::State &state)
{
    KernelDecode(state, LongAnimation());
}
BENCHMARK(BM_KernelLargeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelLongAnimation)->Unit(benchmark::kMillisecond);

#ifdef ORB_HAVE_GIFLIB
void GiflibDecode(benchmark::State &state, const GifSample &sample)
{
    for (auto _ : state) {
        int error = 0;
        GifFileType *gif = DGifOpenFileName(sample.path.c_str(), &error);
        if (gif == nullptr || DGifSlurp(gif) != GIF_OK)
            state.SkipWithError("giflib could not decode the file");
        // A file that opened but failed to decode must still be closed; one that never opened has
        // nothing to close.
        if (gif != nullptr) {
            benchmark::DoNotOptimize(gif->SavedImages);
            DGifCloseFile(gif, &error);
        }
    }
    state.SetBytesProcessed(state.iterations() * sample.outputBytes);
}

void BM_GiflibLargeImage(benchmark::State &state)
{
    GiflibDecode(state, LargeImage());
}
void BM_GiflibLongAnimation(benchmark::State &state)
{
    GiflibDecode(state, LongAnimation());
}
BENCHMARK(BM_GiflibLargeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiflibLongAnimation)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char **argv)
{
    // The ratio is the peer's time over the subject's, so 2.00 means the kernel decoder took half
    // as long. Without giflib the peers are not registered, and the report says they are missing.
    int result = bench::RunWithRatios(
        argc, argv,
        {{"large image, kernel decoder over giflib", "BM_KernelLargeImage", "BM_GiflibLargeImage"},
         {"long animation, kernel decoder over giflib", "BM_KernelLongAnimation",
          "BM_GiflibLongAnimation"}});
    // The files go only after the run, because the benchmarks share them.
    std::remove(LargeImage().path.c_str());
    std::remove(LongAnimation().path.c_str());
    return result;
}
