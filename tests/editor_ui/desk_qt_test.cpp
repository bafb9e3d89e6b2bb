// The program on the Qt backend under the offscreen platform: it starts
// with its window and five buttons, takes a drop from the toolkit, and
// quits through its loop when its window is closed; driven the same way on
// both backends it shows the same pixels.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "editor/ui/button_bar.h"
#include "editor/ui/desk.h"
#include "editor/ui/recent_files.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/qt/qt_backend.h"
#include "tests/platform/settings_fixture.h"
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

// The program started in-process on a backend, one run after another. The
// program enters the folders of what it opens: every test leaves the
// process where it found it, not in a scratch folder about to go, and
// whatever a failed check left running is shut down.
class DeskOnQt : public testing::Test {
protected:
    DeskOnQt()
    {
        char here[4096];
        m_previous = getcwd(here, sizeof here) != nullptr ? here : "/";
    }

    ~DeskOnQt() override
    {
        DeskShutDown(desk);
        PlatQtPrintBoxes(0);
        PlatSetBackend(nullptr);
        EXPECT_EQ(chdir(m_previous.c_str()), 0);
    }

    // Start-up on backend with these arguments after the program's name,
    // and what that posted dispatched.
    void Start(const Backend &backend, const std::vector<std::string> &args)
    {
        backend.Use();
        std::vector<std::string> words = {"stitchdesk"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ASSERT_EQ(DeskStartUp(static_cast<int>(words.size()), argv.data(), &desk), 0);
        ASSERT_NE(desk, nullptr);
        PlatPumpMessages(nullptr);
    }

    void Drop(const Backend &backend, const std::vector<std::string> &paths)
    {
        std::vector<const char *> names;
        for (const std::string &path : paths)
            names.push_back(path.c_str());
        int count = static_cast<int>(names.size());
        ASSERT_EQ(backend.Drop(desk->hMainWnd, names.data(), count), PLAT_OK);
        PlatPumpMessages(nullptr);
    }

    // The main window closed through the backend, the loop run to its quit
    // and the program shut down, none of its windows left, the backend
    // given back.
    void Quit(const Backend &backend)
    {
        PlatWindow windows[] = {desk->hMainWnd, desk->hThumbWnd, desk->hEditWnd};
        ASSERT_EQ(backend.Close(desk->hMainWnd), PLAT_OK);
        EXPECT_EQ(DeskRunLoop(desk), 0);
        EXPECT_EQ(desk->hMainWnd, nullptr);
        DeskShutDown(desk);
        desk = nullptr;
        for (PlatWindow window : windows)
            EXPECT_EQ(PlatIsWindow(window), 0) << "a window outlived the run";
        PlatSetBackend(nullptr);
    }

    DeskContext *desk = nullptr;

private:
    std::string m_previous;
};

TEST_F(DeskOnQt, StartsWithFiveButtonsTakesADropAndQuitsCleanly)
{
    ScratchFolder folder;
    Start(kQt, {Photo(folder, "a.jpg"), Photo(folder, "b.jpg")});
    ASSERT_NE(desk, nullptr);

    std::vector<uint32_t> bar(static_cast<size_t>(kDefaultWidth) * kButtonBarHeight);
    PlatRect area = {0, 0, kDefaultWidth, kButtonBarHeight};
    ASSERT_EQ(PlatQtReadWindow(desk->hMainWnd, &area, bar.data()), PLAT_OK);
    for (int k = 0; k < kButtons; ++k) {
        int x = desk->aButton[k].nX + 3;
        EXPECT_EQ(bar[static_cast<size_t>(kButtonBarHeight / 2) * kDefaultWidth + x], kFaceEnabled)
            << "button " << k;
    }

    Drop(kQt, {Photo(folder, "c.jpg")});
    EXPECT_EQ(desk->pProject->nSlots, 3);
    Quit(kQt);
}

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

// The distinct colours of a frame from row top down.
int ColoursIn(const Frame &frame, int top)
{
    auto from = frame.pixels.begin() + static_cast<ptrdiff_t>(top) * frame.area.nWidth;
    return static_cast<int>(std::set<uint32_t>(from, frame.pixels.end()).size());
}

// What one run showed: the main window before and after the drop, and the
// thumbnails window after it.
struct RunSeen {
    Frame empty;
    Frame dropped;
    Frame thumbs;
};

class DeskOnBothBackends : public DeskOnQt {
protected:
    // The program started with no files on backend, the photographs
    // dropped on its window, its windows grabbed, then closed through the
    // toolkit and shut down. Nothing it allocated outlives the run.
    RunSeen DropPhotographs(const Backend &backend, const std::vector<std::string> &photos)
    {
        SCOPED_TRACE(backend.pszName);
        RunSeen seen;
        LeakGuard leaks;
        Start(backend, {});
        if (desk == nullptr)
            return seen;
        seen.empty = Grab(backend, desk->hMainWnd);
        EXPECT_EQ(desk->bThumbsShown, 0);
        Drop(backend, photos);
        EXPECT_EQ(desk->pProject->nSlots, static_cast<int>(photos.size()));
        EXPECT_EQ(desk->bProjectOpen, 1);
        EXPECT_EQ(desk->bThumbsShown, 1);
        EXPECT_TRUE(PlatIsWindowVisible(desk->hThumbWnd));
        seen.dropped = Grab(backend, desk->hMainWnd);
        seen.thumbs = Grab(backend, desk->hThumbWnd);
        Quit(backend);
        return seen;
    }
};

// The same program driven the same way shows the same pixels on both
// backends: its empty window with the prompt, and the preview of the two
// photographs the toolkit dropped.
TEST_F(DeskOnBothBackends, TwoPhotographsDroppedShowWhatTheHeadlessSurfaceShows)
{
    ScratchFolder folder;
    std::vector<std::string> photos = {Photo(folder, "a.jpg"), Photo(folder, "b.jpg", 40)};
    RunSeen headless = DropPhotographs(kHeadless, photos);
    RunSeen qt = DropPhotographs(kQt, photos);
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

// A control file dropped from the toolkit reaches the program by its local
// name, blanks and accents included (the drag carries it as a file URL):
// the project opens it, the recent-files list takes it, and the settings
// store keeps the list.
TEST_F(DeskOnQt, AControlFileDroppedIsOpenedAndRemembered)
{
    SettingsHome settings;
    ScratchFolder folder;
    std::string inner = folder.Path("two words");
    ASSERT_TRUE(std::filesystem::create_directory(inner));
    Photo(folder, "two words/a.jpg");
    std::string scene = inner + "/sc\xC3\xA8ne 1.pan";
    std::FILE *file = std::fopen(scene.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("a.jpg 90\n", file);
    std::fclose(file);

    Start(kQt, {});
    ASSERT_NE(desk, nullptr);
    PlatQtPrintBoxes(1); // a box would wait for ever; the checks below fail instead
    Drop(kQt, {scene});
    EXPECT_STREQ(desk->szControlFile, scene.c_str());
    EXPECT_EQ(desk->pProject->nSlots, 1);
    ASSERT_EQ(desk->recent.nEntries, 1);
    EXPECT_STREQ(desk->recent.aszEntry[0], scene.c_str());
    EXPECT_EQ(SettingsHome::Value(kSettingsKey, kRecentFilesValue), scene + std::string(2, '\0'));
    Quit(kQt);
}

} // namespace
