#include "tests/kernel_imaging/win_fixture.h"

#include <gtest/gtest.h>

#include "platform/headless.h"

OutputWindow::OutputWindow(int width, int height, int displayBits)
    : m_width(width), m_height(height), m_window(PlatRect{0, 0, width, height})
{
    EXPECT_EQ(m_window.status(), PLAT_OK);
    m_record.hWnd = m_window.handle();
    m_record.nDisplayBits = displayBits;
    EXPECT_EQ(SvrWinOpen(&m_record, width, height, 0, nullptr), SVR_OK);
}

OutputWindow::~OutputWindow()
{
    SvrWinClose(&m_record);
}

std::vector<uint32_t> OutputWindow::Picture() const
{
    std::vector<uint32_t> pixels(static_cast<size_t>(m_width) * m_height);
    PlatRect area{0, 0, m_width, m_height};
    EXPECT_EQ(PlatHeadlessReadWindow(m_window.handle(), &area, pixels.data()), PLAT_OK);
    return pixels;
}

uint32_t CubeColor(int j)
{
    return PLAT_RGB(85 * (j / 16), 85 * (j / 4 % 4), 85 * (j % 4));
}
