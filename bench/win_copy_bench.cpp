// SvrWinCopy of a 1920 x 1080 rendered view into a headless window of the
// screen's size: 32-bit pixels as they are, the kernel's 24- and 16-bit
// conversions, and the ordered dither for 8-bit displays; beside a memcpy of
// the view's bytes and the platform's own draw of them, measured in the same
// run. The kernel's conversions are also measured without the draw.
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "kernel/api/orb32.h"
#include "kernel/imaging/win_convert.h"
#include "kernel/imaging/win_copy_decision.h"
#include "kernel/imaging/win_dither.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "platform/window.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr size_t kViewBytes = size_t{kWidth} * kHeight * 4;

intptr_t WindowProc(const PlatMessage *message)
{
    return PlatDefWindowProc(message);
}

// A view as a render leaves it (pixels changed since the last copy, a
// display copy of its own as blending renders keep one) and a window at the
// display depth, prepared as the editor prepares it.
class CopyScene {
public:
    explicit CopyScene(int32_t displayBits)
    {
        PlatWindowDesc desc = {"bench", {0, 0, kWidth, kHeight}, PLAT_WINDOW_VISIBLE, WindowProc,
                               nullptr};
        PlatCreateWindow(&desc, &m_window);
        m_record.hWnd = m_window;
        m_record.nDisplayBits = displayBits;
        SvrWinOpen(&m_record, kWidth, kHeight, 0, nullptr);
        SvrWinPalette(&m_record, 0, nullptr);
        SvrHandle panorama = nullptr;
        SvrCreatePanorama(&panorama, 0);
        SvrSetColors(panorama, &m_record);
        SvrDestroyPanorama(panorama);

        m_image.nWidth = kWidth;
        m_image.nHeight = kHeight;
        m_image.nBytesPerPixel = 4;
        m_image.nStride = kWidth * 4;
        m_image.nSize = m_image.nStride * kHeight;
        m_image.nDisplayStride = kWidth;
        m_image.pBits = static_cast<uint8_t *>(PlatMalloc(kViewBytes));
        m_image.pDisplay = static_cast<uint8_t *>(PlatMalloc(kViewBytes));
        for (size_t i = 0; i < kViewBytes; ++i)
            m_image.pBits[i] = (i & 3) == 3 ? 0 : static_cast<uint8_t>(i * 131 + (i >> 12));
    }
    ~CopyScene()
    {
        SvrImageFree(&m_image);
        SvrWinClose(&m_record);
        PlatDestroyWindow(m_window);
    }
    CopyScene(const CopyScene &) = delete;
    CopyScene &operator=(const CopyScene &) = delete;

    // One copy of a freshly rendered frame.
    int Copy()
    {
        m_image.bDisplayStale = 1;
        return SvrWinCopy(&m_record, &m_image);
    }
    PlatWindow Window() const { return m_window; }
    const SvrWinInfo &Record() const { return m_record; }
    SvrImageInfo &Image() { return m_image; }

private:
    PlatWindow m_window = nullptr;
    SvrWinInfo m_record{};
    SvrImageInfo m_image{};
};

void BM_Memcpy(benchmark::State &state)
{
    std::vector<uint8_t> from(kViewBytes, 0x5A);
    std::vector<uint8_t> to(kViewBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kViewBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// The platform's draw of the view's 32-bit pixels, without the kernel.
void BM_PlatformDraw32(benchmark::State &state)
{
    CopyScene scene(32);
    PlatBitmap bitmap{};
    bitmap.nWidth = kWidth;
    bitmap.nHeight = kHeight;
    bitmap.nBitCount = 32;
    bitmap.nStride = kWidth * 4;
    bitmap.nSize = kViewBytes;
    bitmap.pBits = scene.Image().pBits;
    for (auto _ : state) {
        if (PlatDrawBitmap(scene.Window(), 0, 0, &bitmap) != PLAT_OK)
            state.SkipWithError("the platform refused the draw");
    }
}

// SvrWinCopy at a display depth; 16 and 24 bits with the kernel converting.
void BM_WinCopy(benchmark::State &state)
{
    const int32_t bits = static_cast<int32_t>(state.range(0));
    CopyScene scene(bits);
    const CopyDecision saved = KernelCopyDecision();
    KernelCopyDecision() = {scene.Window(), kWidth, kHeight, kCopyConvert};
    for (auto _ : state) {
        if (scene.Copy() != SVR_OK)
            state.SkipWithError("the copy failed");
    }
    KernelCopyDecision() = saved;
}

// The kernel's part of a copy alone: the conversion for a display depth
// into the display copy, without drawing.
void BM_KernelConversion(benchmark::State &state)
{
    const int32_t bits = static_cast<int32_t>(state.range(0));
    CopyScene scene(bits);
    SvrImageInfo &image = scene.Image();
    for (auto _ : state) {
        if (bits == 16)
            ConvertTo555(image, image.pDisplay);
        else if (bits == 24)
            ConvertTo24(image, image.pDisplay);
        else if (DitherToIndices(&scene.Record(), &image) != SVR_OK)
            state.SkipWithError("the dither failed");
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlatformDraw32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WinCopy)->Arg(32)->Arg(24)->Arg(16)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KernelConversion)->Arg(24)->Arg(16)->Arg(8)->Unit(benchmark::kMicrosecond);

std::vector<bench::Comparison> Comparisons()
{
    return {
        {"32-bit copy against a memcpy of the view (goal: 1.2)", "BM_WinCopy/32", "BM_Memcpy", true},
        {"24-bit conversion and copy against a memcpy (goal: 3)", "BM_WinCopy/24", "BM_Memcpy",
         true},
        {"16-bit conversion and copy against a memcpy (goal: 3)", "BM_WinCopy/16", "BM_Memcpy",
         true},
        {"dither and 8-bit copy against a memcpy (goal: 3)", "BM_WinCopy/8", "BM_Memcpy", true},
        {"the platform's 32-bit draw against a memcpy", "BM_PlatformDraw32", "BM_Memcpy", true},
        {"32-bit copy against the platform's draw", "BM_WinCopy/32", "BM_PlatformDraw32", true},
        {"the kernel's 24-bit conversion alone against a memcpy", "BM_KernelConversion/24",
         "BM_Memcpy", true},
        {"the kernel's 16-bit conversion alone against a memcpy", "BM_KernelConversion/16",
         "BM_Memcpy", true},
        {"the kernel's dither alone against a memcpy", "BM_KernelConversion/8", "BM_Memcpy", true},
    };
}

} // namespace

int main(int argc, char **argv)
{
    return bench::RunWithRatios(argc, argv, Comparisons());
}
