// Display windows for the window-output tests: a headless platform window
// with the kernel's window record on it, four-byte images to copy into it,
// and the display formulas worked out on their own to check the kernel by.
#ifndef TESTS_KERNEL_IMAGING_WIN_FIXTURE_H
#define TESTS_KERNEL_IMAGING_WIN_FIXTURE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/api/orb32.h"
#include "platform/platform_api.h"
#include "tests/platform/window_fixture.h"

// A shown headless window of width x height (white when made) and the
// kernel's record for it: hWnd set, the given display depth, opened at the
// window's size. The record is closed and the window destroyed at the end.
class OutputWindow {
public:
    // Reads a window's picture back (PlatHeadlessReadWindow, or the Qt
    // backend's reader).
    using Reader = int (*)(PlatWindow, const PlatRect *, uint32_t *);
    OutputWindow(int width, int height, int displayBits, Reader reader = PlatHeadlessReadWindow);
    ~OutputWindow();
    OutputWindow(const OutputWindow &) = delete;
    OutputWindow &operator=(const OutputWindow &) = delete;

    SvrWinInfo *Record() { return &m_record; }
    PlatWindow Handle() const { return m_window.handle(); }
    MessageLog &Log() { return m_window.log(); }
    // The whole picture, top row first, each pixel 0x00RRGGBB.
    std::vector<uint32_t> Picture() const;

private:
    int m_width;
    int m_height;
    Reader m_reader;
    TestWindow m_window;
    SvrWinInfo m_record{};
};

// A four-byte image of width x height, rows stride bytes apart (padded with
// 0xEE bytes), stored bottom row first like a rendered view: Color(x, y)
// gives the 0x00RRGGBB of picture column x, row y from the top. Released at
// the end with SvrImageFree.
class PixelImage {
public:
    using ColorOf = std::function<uint32_t(int x, int y)>;
    PixelImage(int width, int height, int stride, ColorOf color);
    ~PixelImage();
    PixelImage(const PixelImage &) = delete;
    PixelImage &operator=(const PixelImage &) = delete;

    SvrImageInfo *Record() { return &m_image; }
    const SvrImageInfo *Record() const { return &m_image; }
    // The pixel bytes (blue, green, red, 0) of raster row r, column x.
    const uint8_t *At(int x, int r) const;
    // The colour of picture column x, row y from the top.
    uint32_t Color(int x, int y) const;

private:
    SvrImageInfo m_image{};
};

// Colours of many kinds across a picture, and a few plain ones.
uint32_t Pattern(int x, int y);

// Oracles, from the display formulas taken one at a time.

// The colour-cube index the ordered dither gives the pixel (blue, green,
// red) at raster row r and column x.
int DitheredCube(int x, int r, uint8_t blue, uint8_t green, uint8_t red);

// Cube colour j as 0x00RRGGBB.
uint32_t CubeColor(int j);

// The 5-5-5 values of the image's pixels, raster row after raster row,
// with each channel's eighths carried from pixel to pixel as a separate
// count, through the whole image (or restarting on every row).
std::vector<uint16_t> Diffused555(const SvrImageInfo &image, bool restartRows = false);

// A 5-5-5 value as the platform draws it, each level widened to 8 bits.
uint32_t Drawn555(uint16_t value);

#endif
