// The program started in-process on the headless backend: its start-up with
// a command line, messages posted to its main window and pumped, the window
// read back, boxes and file dialogs answered from the queues, the virtual
// clock for the preview timer, the settings store in a scratch folder.
#ifndef TESTS_EDITOR_UI_DESK_FIXTURE_H
#define TESTS_EDITOR_UI_DESK_FIXTURE_H

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "editor/ui/desk.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "tests/platform/settings_fixture.h"
#include "tests/platform/window_fixture.h"
#include "tests/support/box_capture.h"
#include "tests/support/image_fixtures.h"

class DeskTest : public testing::Test {
protected:
    DeskTest()
    {
        char here[4096];
        m_previous = getcwd(here, sizeof here) != nullptr ? here : "/";
        PlatHeadlessTakeOverFileDialogs(1);
    }

    ~DeskTest() override
    {
        PlatHeadlessTakeOverFileDialogs(0);
        EXPECT_EQ(chdir(m_previous.c_str()), 0);
    }

    void TearDown() override
    {
        if (desk == nullptr)
            return;
        Close(PLAT_ANSWER_YES);
        EXPECT_EQ(quitCode, 0);
        DeskShutDown(desk);
        desk = nullptr;
    }

    // Start-up with these arguments after the program's name.
    int Start(const std::vector<std::string> &args)
    {
        std::vector<std::string> words = {"stitchdesk"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        m_words = words;
        int code = DeskStartUp(static_cast<int>(words.size()), argv.data(), &desk);
        Pump();
        return code;
    }

    // Dispatches what there is; true when the loop met the quit request.
    bool Pump() { return PlatPumpMessages(&quitCode) == 1; }

    // Asks the main window to close, answering a question with answer;
    // true when the program quit.
    bool Close(int answer)
    {
        boxes.Answer(answer);
        Post(PLAT_MSG_CLOSE, 0, 0);
        return Pump();
    }

    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        ASSERT_EQ(PlatPostMessage(desk->hMainWnd, message, wParam, lParam), PLAT_OK);
    }

    void Key(int key, int modifiers = 0)
    {
        Post(PLAT_MSG_KEY_DOWN, static_cast<uintptr_t>(key), modifiers);
        Post(PLAT_MSG_KEY_UP, static_cast<uintptr_t>(key), modifiers);
        Pump();
    }

    void Char(int character)
    {
        Post(PLAT_MSG_CHAR, static_cast<uintptr_t>(character), 0);
        Pump();
    }

    void Mouse(uint32_t message, int buttons, int x, int y)
    {
        Post(message, static_cast<uintptr_t>(buttons), PlatMakePoint(x, y));
        Pump();
    }

    void Click(int x, int y)
    {
        Mouse(PLAT_MSG_BUTTON_DOWN, PLAT_BUTTON_LEFT, x, y);
        Mouse(PLAT_MSG_BUTTON_UP, PLAT_BUTTON_LEFT, x, y);
    }

    PlatRect Client() const
    {
        PlatRect place = {};
        EXPECT_EQ(PlatGetWindowPlace(desk->hMainWnd, &place), PLAT_OK);
        return place;
    }

    std::vector<uint32_t> Read(PlatRect area) const
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(area.nWidth) * area.nHeight);
        EXPECT_EQ(PlatHeadlessReadWindow(desk->hMainWnd, &area, pixels.data()), PLAT_OK);
        return pixels;
    }

    uint32_t Pixel(int x, int y) const { return Read({x, y, 1, 1})[0]; }

    // The face colour at the middle of a button's left part (clear of its
    // label).
    uint32_t Face(int index) const
    {
        const DeskButton &button = desk->aButton[index];
        return Pixel(button.nX + 3, kButtonBarHeight / 2);
    }

    // The preview area of the window.
    std::vector<uint32_t> PreviewPixels() const
    {
        PlatRect client = Client();
        return Read({0, kButtonBarHeight, client.nWidth, client.nHeight - kButtonBarHeight});
    }

    // What the kernel renders of the program's panorama through view with
    // flags into a fresh image of the preview's size, as the window shows
    // it.
    std::vector<uint32_t> Rendered(SvrHandle view, int flags) const
    {
        SvrWinInfo *window = desk->pProject->pDspyInfo;
        SvrImageInfo *image = nullptr;
        EXPECT_EQ(SvrCreateImage(window, &image), 0);
        image->nHeight = window->nHeight - kButtonBarHeight;
        image->nSize = image->nStride * image->nHeight;
        EXPECT_EQ(SvrProjectImage(desk->pProject->hPanorama, view, image, flags), 0);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < image->nHeight; ++y) {
            const uint8_t *row = image->pBits + (image->nHeight - 1 - y) * image->nStride;
            for (int x = 0; x < image->nWidth; ++x)
                pixels.push_back(PLAT_RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]));
        }
        SvrImageFree(image);
        std::free(image);
        return pixels;
    }

    // A JPEG photograph of width x height whose colours vary; its path.
    std::string Photo(const std::string &name, int width = 120, int height = 90, int seed = 0)
    {
        Bytes samples;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                samples.push_back(static_cast<uint8_t>(x * 2 + seed));
                samples.push_back(static_cast<uint8_t>(y * 2));
                samples.push_back(static_cast<uint8_t>((x + y + seed) * 3));
            }
        return Write(name, EncodeJpeg(width, height, 3, samples));
    }

    std::string Write(const std::string &name, const Bytes &bytes)
    {
        std::FILE *file = std::fopen(folder.Path(name).c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return folder.Path(name);
    }

    std::string Text(const std::string &name, const std::string &text)
    {
        return Write(name, Bytes(text.begin(), text.end()));
    }

    static int PixelsOf(const std::vector<uint32_t> &pixels, uint32_t color)
    {
        int n = 0;
        for (uint32_t pixel : pixels)
            n += pixel == color ? 1 : 0;
        return n;
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const BoxSeen &box : boxes.Boxes())
            texts.push_back(box.caption + ": " + box.text);
        return texts;
    }

    SettingsHome settings;
    BoxCapture boxes;
    VirtualClock clock;
    ScratchFolder folder;
    DeskContext *desk = nullptr;
    int quitCode = 0;

private:
    std::string m_previous;
    std::vector<std::string> m_words;
};

#endif
