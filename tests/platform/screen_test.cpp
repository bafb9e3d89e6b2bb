/*
 * Checks the size and depth reported for the headless screen, and that a depth setting takes
 * precedence over the display's own 32 bits only when it is a supported number.
 */
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/screen.h"
#include "tests/platform/window_fixture.h"

namespace {

TEST(Screen, HeadlessScreenIsFullHdOf32Bits)
{
    PlatScreen screen = {};
    ASSERT_EQ(PlatGetScreen(&screen), PLAT_OK);
    EXPECT_EQ(screen.nWidth, 1920);
    EXPECT_EQ(screen.nHeight, 1080);
    EXPECT_EQ(screen.nWorkHeight, 1080);
    EXPECT_EQ(screen.nBitsPerPixel, 32);
    EXPECT_EQ(PlatScreenBits(), 32);
    EXPECT_EQ(PlatGetScreen(nullptr), PLAT_E_ARGUMENT);
}

TEST(Screen, TheDepthSettingOverridesTheDisplay)
{
    struct Case {
        const char *setting;
        int bits;
    } cases[] = {{"8", 8}, {"16", 16}, {"24", 24}, {"32", 32},
                 {"12", 32}, {"", 32}, {"8 bits", 32}, {"-8", 32}};
    for (const Case &c : cases) {
        // Lasts for one pass of the loop; the check after the loop shows that the display's own
        // depth applies again.
        ScreenBitsSetting setting(c.setting);
        EXPECT_EQ(PlatScreenBits(), c.bits) << '"' << c.setting << '"';
    }
    EXPECT_EQ(PlatScreenBits(), 32);
}

TEST(Screen, BackendWithoutAScreenAnswersUnsupported)
{
    PlatBackend bare = *PlatHeadlessBackend();
    bare.GetScreen = nullptr;
    PlatSetBackend(&bare);
    PlatScreen screen = {};
    // Both results are stored first and checked once the usual backend is back. Without a screen
    // the depth is 0, not a guessed default.
    int status = PlatGetScreen(&screen);
    int bits = PlatScreenBits();
    PlatSetBackend(nullptr);
    EXPECT_EQ(status, PLAT_E_UNSUPPORTED);
    EXPECT_EQ(bits, 0);
}

} // namespace
