// The frame around windows, their scroll bars, mouse capture and plain
// fills, on the headless backend.

#include <vector>

#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/headless.h"
#include "platform/screen.h"
#include "platform/scroll_bar.h"
#include "platform/window.h"
#include "tests/platform/window_fixture.h"

namespace {

TEST(WindowFrame, OuterRectangleAddsCaptionAndFrameBothWays)
{
    PlatFrameMetrics frame = {};
    ASSERT_EQ(PlatGetFrameMetrics(&frame), PLAT_OK);
    EXPECT_EQ(frame.nCaptionHeight, PLAT_HEADLESS_CAPTION);
    EXPECT_EQ(frame.nFrameWidth, PLAT_HEADLESS_FRAME);
    EXPECT_EQ(frame.nFrameHeight, PLAT_HEADLESS_FRAME);
    EXPECT_EQ(frame.nScrollBarHeight, PLAT_HEADLESS_SCROLL_BAR);
    EXPECT_EQ(PlatGetFrameMetrics(nullptr), PLAT_E_ARGUMENT);

    TestWindow window({100, 200, 50, 30});
    PlatRect outer = {};
    ASSERT_EQ(PlatGetWindowFrame(window.handle(), &outer), PLAT_OK);
    EXPECT_EQ(outer.nX, 96);
    EXPECT_EQ(outer.nY, 176);
    EXPECT_EQ(outer.nWidth, 58);
    EXPECT_EQ(outer.nHeight, 58);

    PlatRect moved = {10, 20, 108, 128};
    ASSERT_EQ(PlatPlaceWindowFrame(window.handle(), &moved), PLAT_OK);
    PlatRect client = {};
    PlatGetWindowPlace(window.handle(), &client);
    EXPECT_EQ(client.nX, 14);
    EXPECT_EQ(client.nY, 44);
    EXPECT_EQ(client.nWidth, 100);
    EXPECT_EQ(client.nHeight, 100);
    PlatGetWindowFrame(window.handle(), &outer);
    EXPECT_EQ(outer.nX, moved.nX);
    EXPECT_EQ(outer.nY, moved.nY);
    EXPECT_EQ(outer.nWidth, moved.nWidth);
    EXPECT_EQ(outer.nHeight, moved.nHeight);

    // Smaller than its frame: a client area of nothing, never negative.
    PlatRect tiny = {0, 0, 3, 3};
    ASSERT_EQ(PlatPlaceWindowFrame(window.handle(), &tiny), PLAT_OK);
    PlatGetWindowPlace(window.handle(), &client);
    EXPECT_EQ(client.nWidth, 0);
    EXPECT_EQ(client.nHeight, 0);
    EXPECT_EQ(PlatPlaceWindowFrame(window.handle(), nullptr), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatGetWindowFrame(window.handle(), nullptr), PLAT_E_ARGUMENT);
}

TEST(ScrollBar, PositionStaysInsideTheRange)
{
    TestWindow window;
    PlatScrollBar bar = {1, 1, 1, 1};
    ASSERT_EQ(PlatGetScrollBar(window.handle(), &bar), PLAT_OK);
    EXPECT_EQ(bar.bShown, 0);
    EXPECT_EQ(bar.nMax, 0);

    ASSERT_EQ(PlatSetScrollRange(window.handle(), 0, 50), PLAT_OK);
    ASSERT_EQ(PlatShowScrollBar(window.handle(), 1), PLAT_OK);
    struct Case {
        int32_t set;
        int32_t kept;
    } cases[] = {{20, 20}, {80, 50}, {-5, 0}, {50, 50}};
    for (const Case &c : cases) {
        ASSERT_EQ(PlatSetScrollPos(window.handle(), c.set), PLAT_OK);
        PlatGetScrollBar(window.handle(), &bar);
        EXPECT_EQ(bar.nPos, c.kept) << c.set;
    }
    // A narrower range brings the thumb in; a reversed one is refused.
    ASSERT_EQ(PlatSetScrollRange(window.handle(), 0, 30), PLAT_OK);
    PlatGetScrollBar(window.handle(), &bar);
    EXPECT_EQ(bar.nPos, 30);
    EXPECT_EQ(PlatSetScrollRange(window.handle(), 10, 9), PLAT_E_ARGUMENT);
    PlatGetScrollBar(window.handle(), &bar);
    EXPECT_EQ(bar.nMax, 30);
    EXPECT_EQ(bar.bShown, 1);
    ASSERT_EQ(PlatShowScrollBar(window.handle(), 0), PLAT_OK);
    PlatGetScrollBar(window.handle(), &bar);
    EXPECT_EQ(bar.bShown, 0);
    EXPECT_EQ(PlatGetScrollBar(window.handle(), nullptr), PLAT_E_ARGUMENT);
}

TEST(MouseCapture, OneWindowHoldsItUntilReleasedOrDestroyed)
{
    TestWindow first;
    EXPECT_EQ(PlatGetCapture(), nullptr);
    ASSERT_EQ(PlatSetCapture(first.handle()), PLAT_OK);
    EXPECT_EQ(PlatGetCapture(), first.handle());
    {
        TestWindow second;
        ASSERT_EQ(PlatSetCapture(second.handle()), PLAT_OK);
        EXPECT_EQ(PlatGetCapture(), second.handle());
    }
    EXPECT_EQ(PlatGetCapture(), nullptr);
    ASSERT_EQ(PlatSetCapture(first.handle()), PLAT_OK);
    EXPECT_EQ(PlatReleaseCapture(), PLAT_OK);
    EXPECT_EQ(PlatGetCapture(), nullptr);
    EXPECT_EQ(PlatReleaseCapture(), PLAT_OK);
}

TEST(FillRect, FillsOnlyTheClientAreaPart)
{
    TestWindow window({0, 0, 6, 4});
    PlatRect rect = {4, -2, 10, 4};
    ASSERT_EQ(PlatFillRect(window.handle(), &rect, 0xFF123456), PLAT_OK);
    std::vector<uint32_t> pixels(24);
    PlatRect all = {0, 0, 6, 4};
    ASSERT_EQ(PlatHeadlessReadWindow(window.handle(), &all, pixels.data()), PLAT_OK);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            uint32_t expected = x >= 4 && y < 2 ? 0x123456u : 0xFFFFFFu;
            EXPECT_EQ(pixels[static_cast<size_t>(y * 6 + x)], expected) << x << "," << y;
        }
    }
    PlatRect outside = {10, 10, 5, 5};
    EXPECT_EQ(PlatFillRect(window.handle(), &outside, 0), PLAT_OK);
    EXPECT_EQ(PlatFillRect(window.handle(), nullptr, 0), PLAT_E_ARGUMENT);
}

} // namespace
