// The Qt backend under the offscreen platform: what is drawn is read back
// from the painted widgets, the loop runs in Qt's event loop.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/cursor.h"
#include "platform/message_box.h"
#include "platform/palette.h"
#include "platform/qt/qt_backend.h"
#include "platform/screen.h"
#include "platform/scroll_bar.h"
#include "tests/platform/bitmap_cases.h"
#include "tests/platform/window_fixture.h"

// The font library keeps a cache for the life of the process, which the
// leak checker of sanitizer builds would report at exit.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
    // LeakSanitizer finds this hook by its C name. A leak: line hides only those leaks whose call
    // stack has a frame matching the text, so leaks that never pass through that library are still
    // reported.
    return "leak:libfontconfig.so\n";
}

namespace {

// Counted up from PLAT_MSG_USER; the cross-thread test posts it and then looks for exactly one in
// the log.
constexpr uint32_t kPrivate = PLAT_MSG_USER + 1;

// Each test body runs with the Qt backend active, and the backend is set back to null afterwards,
// so no test inherits the choice of the one before.
class QtBackend : public testing::Test {
protected:
    void SetUp() override
    {
        // Static, because Qt's application object refers to the count and the strings for as long
        // as it lives, well past the end of SetUp. SetUp runs before each test, so starting has to
        // succeed again when Qt is already up in this process.
        static int argc = 1;
        static char name[] = "test_platform_qt";
        static char *argv[] = {name, nullptr};
        ASSERT_EQ(PlatQtStart(&argc, argv), PLAT_OK);
        ASSERT_STREQ(PlatActiveBackend()->pszName, "qt");
    }

    void TearDown() override
    {
        // The windows are locals of the test body and are gone by now. Whatever is still queued is
        // worked off while the Qt backend is the active one, then the backend is dropped.
        Pump();
        PlatSetBackend(nullptr);
    }

    // Returns the window's pixels row by row from the top, as 0x00RRGGBB, so the pixel at x, y is
    // element y * width + x. A refused read is recorded as a failure and leaves the picture all
    // zeros, which is black.
    static std::vector<uint32_t> Painted(PlatWindow window, int width, int height)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        PlatRect all = {0, 0, width, height};
        EXPECT_EQ(PlatQtReadWindow(window, &all, pixels.data()), PLAT_OK);
        return pixels;
    }
};

TEST_F(QtBackend, EveryBitmapCaseReachesThePaintedWindow)
{
    // One palette serves all the cases. It is deleted only after the loop, when the last window
    // that selected it has gone out of scope.
    std::vector<PlatColorQuad> entries = CasePalette();
    PlatPalette palette = nullptr;
    ASSERT_EQ(PlatCreatePalette(entries.data(), static_cast<int>(entries.size()), &palette),
              PLAT_OK);
    for (const DrawCase &c : DrawCases()) {
        SCOPED_TRACE(c.name);
        TestWindow window({40, 40, kCaseWindowWidth, kCaseWindowHeight});
        ASSERT_EQ(window.status(), PLAT_OK);
        ASSERT_EQ(PlatSelectPalette(window.handle(), palette, nullptr), PLAT_OK);
        CaseBitmap bitmap;
        MakeCaseBitmap(c, &bitmap);
        // No message loop is run here between the drawing and the reading, so the picture has to
        // be complete without waiting for a paint message.
        ASSERT_EQ(PlatDrawBitmap(window.handle(), c.x, c.y, &bitmap.header), PLAT_OK);
        ExpectCasePicture(c, Painted(window.handle(), kCaseWindowWidth, kCaseWindowHeight));
    }
    PlatDeletePalette(palette);
}

TEST_F(QtBackend, SizingKeepsThePictureAndReportsOnce)
{
    TestWindow window({40, 40, 4, 3});
    const uint32_t blue[4] = {0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF};
    // Four pixels of 4 bytes each make the 16 bytes given twice; with a single row, the row and
    // the whole picture have the same size.
    PlatBitmap row = {4, 1, 32, 16, 16, blue, 0, 0, nullptr};
    ASSERT_EQ(PlatDrawBitmap(window.handle(), 0, 2, &row), PLAT_OK);
    Pump();
    // Creating the window has already logged messages of its own. The log is emptied so that the
    // counts below belong to the placement alone.
    window.log().messages.clear();
    // Both the corner and the size differ from the window's 40, 40, 4, 3, so one move and one size
    // message are due.
    PlatRect place = {50, 60, 6, 4};
    ASSERT_EQ(PlatPlaceWindow(window.handle(), &place), PLAT_OK);
    Pump();
    EXPECT_EQ(window.log().Of(PLAT_MSG_SIZE).size(), 1u);
    EXPECT_EQ(window.log().Of(PLAT_MSG_MOVE).size(), 1u);
    std::vector<uint32_t> pixels = Painted(window.handle(), 6, 4);
    // In the 6 wide picture row 2 is elements 12 to 17: 12 to 15 keep the blue drawn before the
    // sizing, 16 and 17 are new and white. Row 3, elements 18 to 23, did not exist before and is
    // white throughout.
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(pixels[2 * 6 + x], x < 4 ? 0x000000FFu : 0x00FFFFFFu) << x;
        EXPECT_EQ(pixels[3 * 6 + x], 0x00FFFFFFu) << x;
    }
}

TEST_F(QtBackend, HiddenWindowsTakeTheirNewSizeAtOnce)
{
    // The 0 takes the place of the visible flag, so the window stays hidden until PlatShowWindow.
    TestWindow window({40, 40, 4, 3}, 0);
    PlatRect place = {40, 40, 8, 6};
    ASSERT_EQ(PlatPlaceWindow(window.handle(), &place), PLAT_OK);
    // No Pump has run since the placement, so the second size message must have been delivered
    // within the call itself.
    EXPECT_EQ(window.log().Of(PLAT_MSG_SIZE).size(), 2u) << "at creation and now";
    const uint32_t red = 0x00FF0000;
    PlatBitmap dot = {1, 1, 32, 4, 4, &red, 0, 0, nullptr};
    // Column 7 of row 5 is the last pixel of the new 8 by 6 area and lies outside the old 4 by 3
    // one. It can be read back, as element 47 of 48, only if the hidden window's picture had
    // already grown.
    ASSERT_EQ(PlatDrawBitmap(window.handle(), 7, 5, &dot), PLAT_OK);
    ASSERT_EQ(PlatShowWindow(window.handle(), 1), PLAT_OK);
    Pump();
    EXPECT_EQ(window.log().Of(PLAT_MSG_SIZE).size(), 2u) << "showing it changed no size";
    EXPECT_EQ(Painted(window.handle(), 8, 6)[5 * 8 + 7], red);
}

TEST_F(QtBackend, FillsScrollBarsAndCaptureReachTheWidget)
{
    TestWindow window({40, 40, 60, 40});
    PlatRect all = {0, 0, 60, 40};
    ASSERT_EQ(PlatFillRect(window.handle(), &all, 0x00FF0000), PLAT_OK);
    // The rectangle runs to 70, 50 and so past the 60 by 40 window; only the part inside may be
    // painted.
    PlatRect corner = {50, 30, 20, 20};
    ASSERT_EQ(PlatFillRect(window.handle(), &corner, 0x000000FF), PLAT_OK);
    Pump();
    std::vector<uint32_t> pixels = Painted(window.handle(), 60, 40);
    // Element 0 is the top left pixel, 39 * 60 + 59 the bottom right one inside the blue corner,
    // and 39 * 60 + 10 a bottom row pixel left of that corner, which stays red.
    EXPECT_EQ(pixels[0], 0x00FF0000u);
    EXPECT_EQ(pixels[39 * 60 + 59], 0x000000FFu);
    EXPECT_EQ(pixels[39 * 60 + 10], 0x00FF0000u);

    // A shown bar covers the bottom rows; hidden, the picture shows again.
    PlatFrameMetrics frame = {};
    ASSERT_EQ(PlatGetFrameMetrics(&frame), PLAT_OK);
    // The checks that follow need a bar that covers the bottom row but not the top one, so its
    // height must lie strictly between 0 and the window's 40.
    ASSERT_GT(frame.nScrollBarHeight, 0);
    ASSERT_LT(frame.nScrollBarHeight, 40);
    ASSERT_EQ(PlatSetScrollRange(window.handle(), 0, 100), PLAT_OK);
    ASSERT_EQ(PlatSetScrollPos(window.handle(), 30), PLAT_OK);
    ASSERT_EQ(PlatShowScrollBar(window.handle(), 1), PLAT_OK);
    Pump();
    // How a bar looks depends on the Qt style, so the test asks only that the red is covered, not
    // for a particular colour.
    EXPECT_NE(Painted(window.handle(), 60, 40)[39 * 60 + 10], 0x00FF0000u);
    EXPECT_EQ(Painted(window.handle(), 60, 40)[0], 0x00FF0000u);
    ASSERT_EQ(PlatShowScrollBar(window.handle(), 0), PLAT_OK);
    Pump();
    EXPECT_EQ(Painted(window.handle(), 60, 40)[39 * 60 + 10], 0x00FF0000u);

    ASSERT_EQ(PlatSetCapture(window.handle()), PLAT_OK);
    EXPECT_EQ(PlatGetCapture(), window.handle());
    ASSERT_EQ(PlatReleaseCapture(), PLAT_OK);
    EXPECT_EQ(PlatGetCapture(), nullptr);
}

TEST_F(QtBackend, TimersFireInQtsEventLoop)
{
    TestWindow window;
    int ticks = 0;
    // Only timer messages are counted, since the left side of the && is tested first. Quit is
    // posted at the second tick exactly, so a later tick would not post it again.
    window.log().handler = [&](const PlatMessage &m, intptr_t *) {
        if (m.nMessage == PLAT_MSG_TIMER && ++ticks == 2)
            PlatPostQuitMessage(12);
        return m.nMessage == PLAT_MSG_TIMER;
    };
    ASSERT_EQ(PlatSetTimer(window.handle(), 3138, 10), PLAT_OK);
    // The clock starts after the timer was set, so a sliver of the first period is already over.
    // That is why 19 ms is asked for below and not the full 20.
    auto start = std::chrono::steady_clock::now();
    int code = 0;
    ASSERT_EQ(PlatRunMessageLoop(&code), PLAT_OK);
    auto waited = std::chrono::steady_clock::now() - start;
    PlatKillTimer(window.handle(), 3138);
    EXPECT_EQ(code, 12);
    EXPECT_EQ(ticks, 2);
    EXPECT_GE(waited, std::chrono::milliseconds(19)) << "two periods of 10 ms";
    EXPECT_FALSE(window.log().Of(PLAT_MSG_PAINT).empty()) << "the shown window was painted";
}

TEST_F(QtBackend, PostsFromAnotherThreadWakeQtsEventLoop)
{
    TestWindow window;
    // Working off the creation messages first leaves the loop nothing to do, so that it is waiting
    // when the other thread posts.
    Pump();
    std::thread other([&] {
        // The pause gives the main thread time to enter the loop and fall asleep there. The
        // private message is posted before the quit, so it has to be delivered before the loop
        // returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PlatPostMessage(window.handle(), kPrivate, 5, 0);
        PlatPostQuitMessage(1);
    });
    int code = 0;
    // An EXPECT and not an ASSERT: returning from the test here would destroy a thread that is
    // still joinable, which ends the process. The join also keeps the window alive for as long as
    // the thread uses it.
    EXPECT_EQ(PlatRunMessageLoop(&code), PLAT_OK);
    other.join();
    EXPECT_EQ(code, 1);
    ASSERT_EQ(window.log().Of(kPrivate).size(), 1u);
}

TEST_F(QtBackend, ModalBoxesAnswerWhileMessagesAndTimersGoOn)
{
    TestWindow window;
    int ticks = 0;
    window.log().handler = [&](const PlatMessage &m, intptr_t *) {
        // Quit is requested on the first tick only, while the box is still open. It must neither
        // close the box nor get lost, so the box still answers no and the pump afterwards finds
        // the quit.
        if (m.nMessage == PLAT_MSG_TIMER && ++ticks == 1)
            PlatPostQuitMessage(4); // made again once the box is closed
        return m.nMessage == PLAT_MSG_TIMER;
    };
    ASSERT_EQ(PlatSetTimer(window.handle(), 1, 5), PLAT_OK);
    // The answer has to be arranged beforehand, because PlatMessageBox holds this thread until the
    // box is answered.
    PlatQtAnswerNextBox(80, PLAT_ANSWER_NO);
    int answer = PlatMessageBox(window.handle(), "Lumenarc - Panorama Stitching Tool",
                                "Are you sure that you want to lose your changes?",
                                PLAT_BOX_YES_NO | PLAT_BOX_ICON_QUESTION);
    PlatKillTimer(window.handle(), 1);
    EXPECT_EQ(answer, PLAT_ANSWER_NO);
    EXPECT_GE(ticks, 1) << "timers fired while the box was up";
    int code = 0;
    // The pump returns 1 to say that it met a quit, and hands over the code 4 posted from the
    // timer.
    EXPECT_EQ(PlatPumpMessages(&code), 1);
    EXPECT_EQ(code, 4);

    PlatQtAnswerNextBox(0, PLAT_ANSWER_OK);
    EXPECT_EQ(PlatMessageBox(nullptr, "Lumenarc Panorama Warning", "Done",
                             PLAT_BOX_OK | PLAT_BOX_ICON_INFORMATION),
              PLAT_ANSWER_OK);
}

// A program with nobody at the screen has its boxes printed and answered
// with their default buttons; none is shown, so none waits.
TEST_F(QtBackend, PrintedBoxesAnswerTheirDefaultWithoutShowing)
{
    PlatQtPrintBoxes(1);
    testing::internal::CaptureStderr();
    // The three boxes cover the choice of default: the second button where the flag asks for it,
    // the first where no flag is given, and the only one.
    int no = PlatMessageBox(nullptr, "Lumenarc - Panorama Stitching Tool", "Save changes?",
                            PLAT_BOX_YES_NO | PLAT_BOX_DEFAULT_SECOND | PLAT_BOX_ICON_QUESTION);
    int yes = PlatMessageBox(nullptr, "Lumenarc", "Go on?", PLAT_BOX_YES_NO);
    int ok = PlatMessageBox(nullptr, "Lumenarc Panorama Warning", "Failed", PLAT_BOX_OK);
    std::string printed = testing::internal::GetCapturedStderr();
    // Printing stays on until it is turned off, and the box at the end of this test has to be
    // shown.
    PlatQtPrintBoxes(0);
    EXPECT_EQ(no, PLAT_ANSWER_NO);
    EXPECT_EQ(yes, PLAT_ANSWER_YES);
    EXPECT_EQ(ok, PLAT_ANSWER_OK);
    // One line a box, title then text, in the order of the calls; neither icon nor buttons are
    // printed.
    EXPECT_EQ(printed, "Lumenarc - Panorama Stitching Tool: Save changes?\n"
                       "Lumenarc: Go on?\n"
                       "Lumenarc Panorama Warning: Failed\n");

    // No is the opposite of what printing would answer for this box, which has yes as its default,
    // so the result tells the two ways apart.
    PlatQtAnswerNextBox(0, PLAT_ANSWER_NO);
    EXPECT_EQ(PlatMessageBox(nullptr, "Lumenarc", "Shown again?", PLAT_BOX_YES_NO), PLAT_ANSWER_NO)
        << "turned off, boxes are shown (and answered by the test control) again";
}

TEST_F(QtBackend, CursorsReachTheWidget)
{
    TestWindow window;
    int shape = 0;
    ASSERT_EQ(PlatQtWindowCursor(window.handle(), &shape), PLAT_OK);
    // A new window has the arrow before any cursor is set.
    EXPECT_EQ(shape, PLAT_CURSOR_ARROW);
    for (int wanted : {PLAT_CURSOR_WAIT, PLAT_CURSOR_SIZE_WE, PLAT_CURSOR_MOVE,
                       PLAT_CURSOR_NO_ENTRY}) {
        PlatCursor cursor = nullptr;
        ASSERT_EQ(PlatStandardCursor(wanted, &cursor), PLAT_OK);
        ASSERT_EQ(PlatSetCursor(window.handle(), cursor), PLAT_OK);
        ASSERT_EQ(PlatQtWindowCursor(window.handle(), &shape), PLAT_OK);
        EXPECT_EQ(shape, wanted);
    }
    PlatCursor link = nullptr;
    // A cursor from the resources goes the same way as a standard one; number 103 has to arrive at
    // the widget as the hand.
    ASSERT_EQ(PlatLoadCursorResource(103, &link), PLAT_OK);
    ASSERT_EQ(PlatSetCursor(window.handle(), link), PLAT_OK);
    PlatQtWindowCursor(window.handle(), &shape);
    EXPECT_EQ(shape, PLAT_CURSOR_HAND);
}

TEST_F(QtBackend, KeysBecomeKeyCodesAndCharacters)
{
    TestWindow window;
    // One simulated key with the messages it must cause. The flags are compared only when a key
    // code is expected; the characters are compared in every case, an empty list meaning none.
    struct Case {
        const char *name;
        const char *key;
        const char *text;
        const char *modifiers;
        uintptr_t code; // 0: no key message
        intptr_t flags;
        std::vector<uintptr_t> characters;
    } cases[] = {
        {"left arrow", "Key_Left", "", "", PLAT_KEY_LEFT, 0, {}},
        {"keypad 8 with Num Lock", "Key_8", "8", "keypad", PLAT_KEY_PAD_0 + 8, 0, {'8'}},
        {"keypad 8 without Num Lock", "Key_Up", "", "keypad", PLAT_KEY_UP, 0, {}},
        {"keypad plus", "Key_Plus", "+", "keypad", PLAT_KEY_PAD_ADD, 0, {'+'}},
        {"keypad minus", "Key_Minus", "-", "keypad", PLAT_KEY_PAD_SUBTRACT, 0, {'-'}},
        {"shifted equals types a plus only", "Key_Plus", "+", "shift", 0, 0, {'+'}},
        {"letter", "Key_M", "m", "", 'M', 0, {'m'}},
        {"control and C", "Key_C", "\x03", "ctrl", 'C', PLAT_MOD_CTRL, {3}},
        {"shift and tab", "Key_Backtab", "", "shift", PLAT_KEY_TAB, PLAT_MOD_SHIFT, {}},
        {"delete", "Key_Delete", "", "", PLAT_KEY_DELETE, 0, {}},
        {"home", "Key_Home", "", "", PLAT_KEY_HOME, 0, {}},
        {"digit", "Key_5", "5", "", '5', 0, {'5'}},
        {"function key", "Key_F5", "", "", PLAT_KEY_F1 + 4, 0, {}},
    };
    // The keypad modifier is what separates the pad's 8 from the digit row. Num Lock shows in the
    // key itself: the same pad key arrives as Key_8 or as Key_Up. Backtab has to come out as tab
    // with the shift flag, and Key_F5 as PLAT_KEY_F1 + 4.
    for (const Case &c : cases) {
        Pump();
        window.log().messages.clear();
        ASSERT_EQ(PlatQtSimulateKey(window.handle(), c.key, c.text, c.modifiers), PLAT_OK)
            << c.name;
        Pump();
        const MessageLog &log = window.log();
        std::vector<PlatMessage> downs = log.Of(PLAT_MSG_KEY_DOWN);
        std::vector<PlatMessage> ups = log.Of(PLAT_MSG_KEY_UP);
        if (c.code == 0) {
            EXPECT_TRUE(downs.empty()) << c.name;
        } else {
            ASSERT_EQ(downs.size(), 1u) << c.name;
            EXPECT_EQ(downs[0].wParam, c.code) << c.name;
            EXPECT_EQ(downs[0].lParam, c.flags) << c.name;
            ASSERT_EQ(ups.size(), 1u) << c.name;
            EXPECT_EQ(ups[0].wParam, c.code) << c.name;
        }
        std::vector<uintptr_t> characters;
        for (const PlatMessage &m : log.Of(PLAT_MSG_CHAR))
            characters.push_back(m.wParam);
        EXPECT_EQ(characters, c.characters) << c.name;
        // Order means something only where a key gave both kinds of message, as the letter does;
        // an arrow gives no character and the shifted plus no key message.
        if (!downs.empty() && !characters.empty()) {
            EXPECT_EQ(log.Ids({PLAT_MSG_PAINT})[0], PLAT_MSG_KEY_DOWN) << "key before character";
        }
    }
    EXPECT_EQ(PlatQtSimulateKey(window.handle(), "Key_Nonsense", "", ""), PLAT_E_ARGUMENT);
}

TEST_F(QtBackend, MouseEventsCarryButtonPointAndModifiers)
{
    TestWindow window;
    // The expected wParam joins the button and the modifier flags in one word. A move reports the
    // button held during it, so the one with NoButton carries the control flag alone.
    struct Case {
        const char *kind;
        const char *button;
        int x, y;
        const char *modifiers;
        uint32_t message;
        uintptr_t wParam;
    } cases[] = {
        {"press", "LeftButton", 5, 6, "", PLAT_MSG_BUTTON_DOWN, PLAT_BUTTON_LEFT},
        {"move", "LeftButton", 7, 8, "", PLAT_MSG_MOUSE_MOVE, PLAT_BUTTON_LEFT},
        {"release", "LeftButton", 7, 8, "", PLAT_MSG_BUTTON_UP, PLAT_BUTTON_LEFT},
        {"double", "RightButton", 1, 2, "", PLAT_MSG_DOUBLE_CLICK, PLAT_BUTTON_RIGHT},
        {"press", "MiddleButton", 0, 0, "shift", PLAT_MSG_BUTTON_DOWN,
         PLAT_BUTTON_MIDDLE | PLAT_MOD_SHIFT},
        {"move", "NoButton", 15, 11, "ctrl", PLAT_MSG_MOUSE_MOVE, PLAT_MOD_CTRL},
    };
    for (const Case &c : cases) {
        Pump();
        window.log().messages.clear();
        ASSERT_EQ(PlatQtSimulateMouse(window.handle(), c.kind, c.button, c.x, c.y, c.modifiers),
                  PLAT_OK)
            << c.kind << " " << c.button;
        Pump();
        std::vector<PlatMessage> seen = window.log().Of(c.message);
        ASSERT_EQ(seen.size(), 1u) << c.kind << " " << c.button;
        EXPECT_EQ(seen[0].wParam, c.wParam) << c.kind << " " << c.button;
        // Both coordinates travel packed in lParam. Most cases use an x that differs from y, so a
        // swapped pair would show.
        EXPECT_EQ(PlatPointX(seen[0].lParam), c.x);
        EXPECT_EQ(PlatPointY(seen[0].lParam), c.y);
    }
    EXPECT_EQ(PlatQtSimulateMouse(window.handle(), "wiggle", "LeftButton", 0, 0, ""),
              PLAT_E_ARGUMENT);
}

TEST_F(QtBackend, ClosingTheWidgetAsksTheProcedure)
{
    TestWindow kept;
    // Claiming the close message keeps the window; the second window leaves it to the default
    // handling, which destroys it.
    kept.log().handler = [](const PlatMessage &m, intptr_t *) {
        return m.nMessage == PLAT_MSG_CLOSE;
    };
    TestWindow closed;
    ASSERT_EQ(PlatQtRequestClose(kept.handle()), PLAT_OK);
    ASSERT_EQ(PlatQtRequestClose(closed.handle()), PLAT_OK);
    EXPECT_EQ(PlatIsWindow(kept.handle()), 1);
    EXPECT_EQ(PlatIsWindow(closed.handle()), 0);
    // The log belongs to the test object and not to the window, so it can still be read here.
    // Destroy has to be the last message it received.
    EXPECT_EQ(closed.log().messages.back().nMessage, PLAT_MSG_DESTROY);
    PlatRect corner = {0, 0, 1, 1};
    uint32_t pixel = 0;
    EXPECT_EQ(PlatQtReadWindow(closed.handle(), &corner, &pixel), PLAT_E_HANDLE);
    EXPECT_EQ(PlatQtRequestClose(closed.handle()), PLAT_E_HANDLE);
    PlatCoreWaitForEvents(); // its widget goes once its close event is over
}

TEST_F(QtBackend, ScreenIsTrueColourUnlessTheSettingSaysEight)
{
    PlatScreen screen = {};
    ASSERT_EQ(PlatGetScreen(&screen), PLAT_OK);
    EXPECT_GT(screen.nWidth, 0);
    EXPECT_GT(screen.nWorkHeight, 0);
    // The real depth has to be checked first, since the setting made on the next line overrides it
    // until the test ends.
    EXPECT_GE(screen.nBitsPerPixel, 24);
    ScreenBitsSetting eightBits("8");
    EXPECT_EQ(PlatScreenBits(), 8);
}

TEST_F(QtBackend, HeadlessWindowsAreNotQtWindows)
{
    // The backend is reset before the window is made, so the handle is a live window of the
    // headless backend, and the Qt call must still refuse it.
    PlatSetBackend(nullptr);
    TestWindow headless;
    PlatRect corner = {0, 0, 1, 1};
    uint32_t pixel = 0;
    EXPECT_EQ(PlatQtReadWindow(headless.handle(), &corner, &pixel), PLAT_E_HANDLE);
    EXPECT_EQ(PlatQtStart(nullptr, nullptr), PLAT_E_ARGUMENT);
}

} // namespace
