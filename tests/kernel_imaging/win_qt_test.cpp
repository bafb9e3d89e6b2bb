// SvrWinCopy through the Qt backend under the offscreen platform: what the
// kernel draws is read back from the painted widget, at every display depth.
#include <gtest/gtest.h>

#include "platform/qt/qt_backend.h"
#include "tests/kernel_imaging/win_copy_checks.h"

// The font library keeps a cache for the life of the process, which the
// leak checker of sanitizer builds would report at exit.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

TEST(WinCopyQt, LandsInThePaintedWindowAtEveryDepth)
{
    static int argc = 1;
    static char name[] = "test_kernel_window_qt";
    static char *argv[] = {name, nullptr};
    ASSERT_EQ(PlatQtStart(&argc, argv), PLAT_OK);
    for (const DepthCase &c : kDepthCases) {
        SCOPED_TRACE(c.name);
        ExpectCopyLands(c, PlatQtReadWindow);
    }
    Pump();
    PlatSetBackend(nullptr);
}
