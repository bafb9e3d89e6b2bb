// Display windows for the window-output tests: a headless platform window
// with the kernel's window record on it, and the display formulas worked out
// on their own to check the kernel by.
#ifndef TESTS_KERNEL_IMAGING_WIN_FIXTURE_H
#define TESTS_KERNEL_IMAGING_WIN_FIXTURE_H

#include <cstdint>
#include <vector>

#include "kernel/api/orb32.h"
#include "platform/platform_api.h"
#include "tests/platform/window_fixture.h"

// A shown headless window of width x height (white when made) and the
// kernel's record for it: hWnd set, the given display depth, opened at the
// window's size. The record is closed and the window destroyed at the end.
class OutputWindow {
public:
    OutputWindow(int width, int height, int displayBits);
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
    TestWindow m_window;
    SvrWinInfo m_record{};
};

// Oracles, from the display formulas taken one at a time.

// Cube colour j as 0x00RRGGBB.
uint32_t CubeColor(int j);

#endif
