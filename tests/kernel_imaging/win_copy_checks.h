// What a copy must show, shared by the copies into headless and into Qt
// windows: the kernel-wide copy decision forced for a test, the window made
// ready as the editor makes it, and the picture a display depth shows.
#ifndef TESTS_KERNEL_IMAGING_WIN_COPY_CHECKS_H
#define TESTS_KERNEL_IMAGING_WIN_COPY_CHECKS_H

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "kernel/imaging/win_copy_decision.h"
#include "tests/kernel_imaging/win_fixture.h"

inline constexpr uint32_t kWhite = PLAT_RGB(255, 255, 255);

// The kernel-wide copy decision forced to a state for the life of the
// object, and put back as it was afterwards.
class ForcedDecision {
public:
    explicit ForcedDecision(CopyDecision state) : m_saved(KernelCopyDecision())
    {
        KernelCopyDecision() = state;
    }
    ~ForcedDecision() { KernelCopyDecision() = m_saved; }
    ForcedDecision(const ForcedDecision &) = delete;
    ForcedDecision &operator=(const ForcedDecision &) = delete;

private:
    CopyDecision m_saved;
};

// The window made ready as the editor makes it: the cube palette (no
// palette of its own) and the colour table turned into indices.
inline void PrepareColors(SvrWinInfo *window)
{
    ASSERT_EQ(SvrWinPalette(window, 0, nullptr), SVR_OK);
    SvrHandle panorama = nullptr;
    ASSERT_EQ(SvrCreatePanorama(&panorama, 0), SVR_OK);
    EXPECT_EQ(SvrSetColors(panorama, window), SVR_OK);
    SvrDestroyPanorama(panorama);
}

// What a display of bits shows for the image's pixel at picture (x, y), the
// kernel converting (true) or drawing 32-bit pixels (false) on 16 and 24.
inline uint32_t Expected(const PixelImage &image, int bits, bool converted, int x, int y,
                  const std::vector<uint16_t> &diffused)
{
    const SvrImageInfo &record = *image.Record();
    const int r = record.nHeight - 1 - y;
    if (bits == 8) {
        const uint8_t *at = image.At(x, r);
        return CubeColor(DitheredCube(x, r, at[0], at[1], at[2]));
    }
    if (bits == 16 && converted)
        return Drawn555(diffused[static_cast<size_t>(r) * record.nWidth + x]);
    return image.Color(x, y);
}

// Compares the window with the image drawn at (left, top) and white around.
inline void ExpectPicture(OutputWindow &window, int width, const PixelImage &image, int left, int top,
                   const std::function<uint32_t(int x, int y)> &expected)
{
    const SvrImageInfo &record = *image.Record();
    std::vector<uint32_t> picture = window.Picture();
    int wrong = 0;
    for (size_t i = 0; i < picture.size() && wrong < 5; ++i) {
        const int wx = static_cast<int>(i) % width;
        const int wy = static_cast<int>(i) / width;
        const bool inside = wx >= left && wx < left + record.nWidth && wy >= top &&
                            wy < top + record.nHeight;
        const uint32_t want = inside ? expected(wx - left, wy - top) : kWhite;
        if (picture[i] != want) {
            ++wrong;
            ADD_FAILURE() << "window pixel (" << wx << ", " << wy << ") is " << std::hex
                          << picture[i] << ", expected " << want;
        }
    }
}

// A copy at one display depth, the decision forced for 16 and 24 bits.
struct DepthCase {
    const char *name;
    int bits;
    int16_t decision;
};

inline constexpr DepthCase kDepthCases[] = {
    {"32 bits", 32, kCopyUndecided},
    {"24 bits converted", 24, kCopyConvert},
    {"24 bits drawn as 32", 24, kCopyDraw32},
    {"16 bits converted", 16, kCopyConvert},
    {"16 bits drawn as 32", 16, kCopyDraw32},
    {"8 bits dithered", 8, kCopyUndecided},
};

// An image of odd width with padded rows copied at (7, 5) of a window of
// 40 x 24 read back through reader: the image there, white around it.
inline void ExpectCopyLands(const DepthCase &c, OutputWindow::Reader reader)
{
    OutputWindow window(40, 24, c.bits, reader);
    PrepareColors(window.Record());
    window.Record()->xDest = 7;
    window.Record()->yDest = 5;
    PixelImage image(13, 9, 13 * 4 + 8, Pattern);
    ForcedDecision forced({window.Handle(), 13, 9, c.decision});
    const std::vector<uint16_t> diffused = Diffused555(*image.Record());

    ASSERT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
    const bool converted = c.decision == kCopyConvert;
    ExpectPicture(window, 40, image, 7, 5, [&](int x, int y) {
        return Expected(image, c.bits, converted, x, y, diffused);
    });
}

#endif
