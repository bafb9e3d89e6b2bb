// The program on the Qt backend under the offscreen platform: it starts
// with its window and five buttons, takes a drop from the toolkit, and
// quits through its loop when its window is closed; driven the same way on
// both backends it shows the same pixels.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/ui/button_bar.h"
#include "editor/ui/desk.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/qt/qt_backend.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/memory_check.h"

// The font library keeps a cache for the life of the process, which the
// leak checker of sanitizer builds would report at exit.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

// A JPEG photograph of 120 x 90 whose colours vary with seed; its path.
std::string Photo(const ScratchFolder &folder, const std::string &name, int seed = 0)
{
    Bytes samples;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            for (int c = 0; c < 3; ++c)
                samples.push_back(static_cast<uint8_t>(x * 2 + y * c + seed));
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


// One backend's part in a run of the program: how it is made the active
// one, how the toolkit delivers a drop and a close, how a window is read.
struct Backend {
    const char *pszName;
    void (*Use)();
    int (*Drop)(PlatWindow window, const char *const *names, int count);
    int (*Close)(PlatWindow window);
    int (*Read)(PlatWindow window, const PlatRect *area, uint32_t *pixels);
};

void UseHeadless()
{
    PlatSetBackend(PlatHeadlessBackend());
}

void UseQt()
{
    static int argc = 1;
    static char name[] = "stitchdesk";
    static char *argv[] = {name, nullptr};
    ASSERT_EQ(PlatQtStart(&argc, argv), PLAT_OK);
}

int PostClose(PlatWindow window)
{
    return PlatPostMessage(window, PLAT_MSG_CLOSE, 0, 0);
}

const Backend kHeadless = {"headless", UseHeadless, PlatHeadlessDropFiles, PostClose,
                           PlatHeadlessReadWindow};
const Backend kQt = {"qt", UseQt, PlatQtSimulateDrop, PlatQtRequestClose, PlatQtReadWindow};

// The whole client area of a window as its backend shows it.
struct Frame {
    PlatRect area = {};
    std::vector<uint32_t> pixels;
};

Frame Grab(const Backend &backend, PlatWindow window)
{
    Frame frame;
    EXPECT_EQ(PlatGetWindowPlace(window, &frame.area), PLAT_OK);
    frame.area.nX = 0;
    frame.area.nY = 0;
    frame.pixels.resize(static_cast<size_t>(frame.area.nWidth) * frame.area.nHeight);
    EXPECT_EQ(backend.Read(window, &frame.area, frame.pixels.data()), PLAT_OK);
    return frame;
}

// What one run showed: the main window before and after the drop, and the
// thumbnails window after it.
struct RunSeen {
    Frame empty;
    Frame dropped;
    Frame thumbs;
};

// The program started with no files on backend, two photographs dropped
// on its window, its windows grabbed, then closed through the toolkit and
// shut down, the backend given back. Nothing it allocated outlives it.
RunSeen DropTwoPhotographs(const Backend &backend, const std::vector<std::string> &photos)
{
    SCOPED_TRACE(backend.pszName);
    RunSeen seen;
    LeakGuard leaks;
    backend.Use();
    static char name[] = "stitchdesk";
    char *argv[] = {name, nullptr};
    DeskContext *desk = nullptr;
    EXPECT_EQ(DeskStartUp(1, argv, &desk), 0);
    if (desk == nullptr) {
        PlatSetBackend(nullptr);
        return seen;
    }
    PlatPumpMessages(nullptr);
    seen.empty = Grab(backend, desk->hMainWnd);
    EXPECT_EQ(desk->bThumbsShown, 0);

    std::vector<const char *> names;
    for (const std::string &photo : photos)
        names.push_back(photo.c_str());
    EXPECT_EQ(backend.Drop(desk->hMainWnd, names.data(), static_cast<int>(names.size())), PLAT_OK);
    PlatPumpMessages(nullptr);
    EXPECT_EQ(desk->pProject->nSlots, 2);
    EXPECT_EQ(desk->bProjectOpen, 1);
    EXPECT_EQ(desk->bThumbsShown, 1);
    EXPECT_TRUE(PlatIsWindowVisible(desk->hThumbWnd));
    seen.dropped = Grab(backend, desk->hMainWnd);
    seen.thumbs = Grab(backend, desk->hThumbWnd);

    PlatWindow windows[] = {desk->hMainWnd, desk->hThumbWnd, desk->hEditWnd};
    EXPECT_EQ(backend.Close(desk->hMainWnd), PLAT_OK);
    EXPECT_EQ(DeskRunLoop(desk), 0);
    EXPECT_EQ(desk->hMainWnd, nullptr);
    DeskShutDown(desk);
    for (PlatWindow window : windows)
        EXPECT_EQ(PlatIsWindow(window), 0) << "a window outlived the run";
    PlatSetBackend(nullptr);
    return seen;
}

// The first pixel where two frames of one size differ, as "(x, y)
// 0xRRGGBB against 0xRRGGBB", and how many differ; empty when none does.
std::string FirstDifference(const Frame &a, const Frame &b)
{
    size_t first = a.pixels.size();
    size_t count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.pixels[i] == b.pixels[i])
            continue;
        first = std::min(first, i);
        ++count;
    }
    if (count == 0)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "(%zu, %zu) 0x%06X against 0x%06X, %zu pixels differ",
                  first % a.area.nWidth, first / a.area.nWidth, a.pixels[first], b.pixels[first],
                  count);
    return text;
}

void ExpectSameFrame(const Frame &headless, const Frame &qt, const char *what)
{
    ASSERT_EQ(qt.area.nWidth, headless.area.nWidth) << what;
    ASSERT_EQ(qt.area.nHeight, headless.area.nHeight) << what;
    EXPECT_EQ(FirstDifference(headless, qt), "") << what;
}

int ColoursIn(const Frame &frame, int top)
{
    std::set<uint32_t> colours(frame.pixels.begin() + static_cast<ptrdiff_t>(top) * frame.area.nWidth,
                               frame.pixels.end());
    return static_cast<int>(colours.size());
}

// The same program driven the same way shows the same pixels on both
// backends: its empty window with the prompt, the preview of the two
// photographs the toolkit dropped, and the thumbnails window.
TEST(DeskOnQt, TwoPhotographsDroppedShowWhatTheHeadlessSurfaceShows)
{
    ScratchFolder folder;
    std::vector<std::string> photos = {Photo(folder, "a.jpg"), Photo(folder, "b.jpg", 40)};
    RunSeen headless = DropTwoPhotographs(kHeadless, photos);
    RunSeen qt = DropTwoPhotographs(kQt, photos);
    ASSERT_FALSE(headless.dropped.pixels.empty());
    EXPECT_GT(ColoursIn(headless.dropped, kButtonBarHeight), 100) << "no photograph in the preview";
    EXPECT_NE(headless.dropped.pixels, headless.empty.pixels);
    ExpectSameFrame(headless.empty, qt.empty, "the empty main window");
    ExpectSameFrame(headless.dropped, qt.dropped, "the main window after the drop");
    // The thumbnails window is sized from the frame metrics, which are each
    // backend's own; its miniatures are there on both.
    EXPECT_GT(ColoursIn(headless.thumbs, 0), 100);
    EXPECT_GT(ColoursIn(qt.thumbs, 0), 100);
}

} // namespace
