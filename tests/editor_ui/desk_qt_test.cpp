// The program on the Qt backend under the offscreen platform: it starts
// with its window and five buttons, takes a drop from the toolkit, and
// quits through its loop when its window is closed.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/ui/button_bar.h"
#include "editor/ui/desk.h"
#include "platform/memory.h"
#include "platform/qt/qt_backend.h"
#include "tests/support/image_fixtures.h"

// The font library keeps a cache for the life of the process, which the
// leak checker of sanitizer builds would report at exit.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

std::string Photo(const ScratchFolder &folder, const std::string &name)
{
    Bytes samples;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            for (int c = 0; c < 3; ++c)
                samples.push_back(static_cast<uint8_t>(x * 2 + y * c));
    Bytes jpeg = EncodeJpeg(120, 90, 3, samples);
    std::string path = folder.Path(name);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        std::fwrite(jpeg.data(), 1, jpeg.size(), file);
        std::fclose(file);
    }
    return path;
}

TEST(DeskOnQt, StartsWithFiveButtonsTakesADropAndQuitsCleanly)
{
    static int argc = 1;
    static char name[] = "stitchdesk";
    static char *argv0[] = {name, nullptr};
    ASSERT_EQ(PlatQtStart(&argc, argv0), PLAT_OK);
    ScratchFolder folder;
    std::string a = Photo(folder, "a.jpg");
    std::string b = Photo(folder, "b.jpg");
    std::vector<char *> argv = {name, a.data(), b.data(), nullptr};
    DeskContext *desk = nullptr;
    ASSERT_EQ(DeskStartUp(3, argv.data(), &desk), 0);
    ASSERT_NE(desk, nullptr);
    PlatPumpMessages(nullptr);

    std::vector<uint32_t> bar(static_cast<size_t>(kDefaultWidth) * kButtonBarHeight);
    PlatRect area = {0, 0, kDefaultWidth, kButtonBarHeight};
    ASSERT_EQ(PlatQtReadWindow(desk->hMainWnd, &area, bar.data()), PLAT_OK);
    for (int k = 0; k < kButtons; ++k) {
        int x = desk->aButton[k].nX + 3;
        EXPECT_EQ(bar[static_cast<size_t>(kButtonBarHeight / 2) * kDefaultWidth + x], kFaceEnabled)
            << "button " << k;
    }

    std::string c = Photo(folder, "c.jpg");
    const char *names[] = {c.c_str()};
    ASSERT_EQ(PlatQtSimulateDrop(desk->hMainWnd, names, 1), PLAT_OK);
    PlatPumpMessages(nullptr);
    EXPECT_EQ(desk->pProject->nSlots, 3);

    ASSERT_EQ(PlatQtRequestClose(desk->hMainWnd), PLAT_OK);
    EXPECT_EQ(DeskRunLoop(desk), 0);
    EXPECT_EQ(desk->hMainWnd, nullptr);
    DeskShutDown(desk);
    PlatSetBackend(nullptr);
}

} // namespace
