#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/bitmap.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/platform/window_fixture.h"
#include "tests/support/memory_check.h"

namespace {

constexpr uint32_t kFirst = PLAT_MSG_USER + 1; // the program's own messages
constexpr uint32_t kSecond = PLAT_MSG_USER + 6;

// Every call that takes a window, made with one handle; each should answer
// PLAT_E_HANDLE for a bad one.
struct WindowCall {
    const char *name;
    std::function<int(PlatWindow)> call;
};

std::vector<WindowCall> WindowCalls()
{
    static const uint32_t pixel = 0;
    return {
        {"destroy", [](PlatWindow w) { return PlatDestroyWindow(w); }},
        {"show", [](PlatWindow w) { return PlatShowWindow(w, 1); }},
        {"place",
         [](PlatWindow w) {
             PlatRect place = {0, 0, 4, 4};
             return PlatPlaceWindow(w, &place);
         }},
        {"get place",
         [](PlatWindow w) {
             PlatRect place = {};
             return PlatGetWindowPlace(w, &place);
         }},
        {"set title", [](PlatWindow w) { return PlatSetWindowTitle(w, "x"); }},
        {"get title",
         [](PlatWindow w) {
             char text[8];
             return PlatGetWindowTitle(w, text, sizeof text);
         }},
        {"get data",
         [](PlatWindow w) {
             void *data = nullptr;
             return PlatGetWindowData(w, &data);
         }},
        {"invalidate", [](PlatWindow w) { return PlatInvalidateWindow(w); }},
        {"update", [](PlatWindow w) { return PlatUpdateWindow(w); }},
        {"send", [](PlatWindow w) { return PlatSendMessage(w, kFirst, 0, 0, nullptr); }},
        {"post", [](PlatWindow w) { return PlatPostMessage(w, kFirst, 0, 0); }},
        {"set timer", [](PlatWindow w) { return PlatSetTimer(w, 1, 10); }},
        {"kill timer", [](PlatWindow w) { return PlatKillTimer(w, 1); }},
        {"draw",
         [](PlatWindow w) {
             PlatBitmap bitmap = {1, 1, 32, 4, 4, &pixel, 0, 0, nullptr};
             return PlatDrawBitmap(w, 0, 0, &bitmap);
         }},
        {"fill",
         [](PlatWindow w) {
             PlatRect rect = {0, 0, 1, 1};
             return PlatFillRect(w, &rect, 0);
         }},
        {"get frame",
         [](PlatWindow w) {
             PlatRect outer = {};
             return PlatGetWindowFrame(w, &outer);
         }},
        {"place frame",
         [](PlatWindow w) {
             PlatRect outer = {0, 0, 40, 40};
             return PlatPlaceWindowFrame(w, &outer);
         }},
        {"capture", [](PlatWindow w) { return PlatSetCapture(w); }},
        {"show scroll bar", [](PlatWindow w) { return PlatShowScrollBar(w, 1); }},
        {"scroll range", [](PlatWindow w) { return PlatSetScrollRange(w, 0, 9); }},
        {"scroll position", [](PlatWindow w) { return PlatSetScrollPos(w, 1); }},
        {"get scroll bar",
         [](PlatWindow w) {
             PlatScrollBar bar = {};
             return PlatGetScrollBar(w, &bar);
         }},
    };
}

TEST(WindowLife, CreationSendsCreateThenSizeAndDestructionSendsDestroy)
{
    LeakGuard leaks;
    PlatWindow handle = nullptr;
    {
        TestWindow window({10, 20, 16, 12});
        ASSERT_EQ(window.status(), PLAT_OK);
        handle = window.handle();
        EXPECT_EQ(PlatIsWindow(handle), 1);
        const MessageLog &log = window.log();
        ASSERT_EQ(log.Ids(), (std::vector<uint32_t>{PLAT_MSG_CREATE, PLAT_MSG_SIZE}));
        EXPECT_EQ(log.messages[0].hWnd, handle);
        EXPECT_EQ(log.messages[0].lParam, reinterpret_cast<intptr_t>(&window.log()));
        // SIZE packs width and height into lParam, so the point helpers give 16 and 12 here, not
        // the position 10, 20.
        EXPECT_EQ(PlatPointX(log.messages[1].lParam), 16);
        EXPECT_EQ(PlatPointY(log.messages[1].lParam), 12);

        PlatRect place = {};
        EXPECT_EQ(PlatGetWindowPlace(handle, &place), PLAT_OK);
        EXPECT_EQ(place.nX, 10);
        EXPECT_EQ(place.nHeight, 12);
        char title[16];
        EXPECT_EQ(PlatGetWindowTitle(handle, title, sizeof title), PLAT_OK);
        EXPECT_STREQ(title, "test");

        EXPECT_EQ(PlatDestroyWindow(handle), PLAT_OK);
        EXPECT_EQ(log.messages.back().nMessage, PLAT_MSG_DESTROY);
        EXPECT_EQ(PlatIsWindow(handle), 0);
    }
    Pump();
}

TEST(WindowLife, NullAndDestroyedHandlesAnswerHandleStatus)
{
    PlatWindow destroyed = nullptr;
    {
        TestWindow window;
        destroyed = window.handle();
    }
    // A non-null value that no creation call returned: the calls have to recognise known windows,
    // since a null check alone would let it through.
    PlatWindow bogus = reinterpret_cast<PlatWindow>(static_cast<uintptr_t>(0x7FFFFFF0));
    for (const WindowCall &c : WindowCalls()) {
        EXPECT_EQ(c.call(nullptr), PLAT_E_HANDLE) << c.name << " on null";
        EXPECT_EQ(c.call(destroyed), PLAT_E_HANDLE) << c.name << " on a destroyed window";
        EXPECT_EQ(c.call(bogus), PLAT_E_HANDLE) << c.name << " on an unknown handle";
    }
    EXPECT_EQ(PlatIsWindowVisible(destroyed), 0);
    EXPECT_EQ(PlatDefWindowProc(nullptr), 0);
    Pump();
}

TEST(WindowLife, ProcedureCanRefuseTheWindow)
{
    LeakGuard leaks;
    MessageLog log;
    // An answer of -1 to CREATE refuses the window. The result is written for other messages too,
    // but counts only where the handler returns true; DESTROY therefore still goes to the default
    // procedure.
    log.handler = [](const PlatMessage &m, intptr_t *result) {
        *result = -1;
        return m.nMessage == PLAT_MSG_CREATE;
    };
    PlatWindowDesc desc = {"refused", {0, 0, 8, 8}, PLAT_WINDOW_VISIBLE, LoggingProc, &log};
    // Starts non-null so that the null found afterwards must have been written by the failing
    // call.
    PlatWindow window = reinterpret_cast<PlatWindow>(static_cast<uintptr_t>(1));
    EXPECT_EQ(PlatCreateWindow(&desc, &window), PLAT_E_FAILED);
    EXPECT_EQ(window, nullptr);
    // DESTROY follows even a refused CREATE, so a procedure can release there what it set up in
    // CREATE; SIZE is not sent, because creation stops at the refusal.
    EXPECT_EQ(log.Ids(), (std::vector<uint32_t>{PLAT_MSG_CREATE, PLAT_MSG_DESTROY}));
    Pump();
    EXPECT_EQ(log.messages.size(), 2u); // no paint for the refused window
}

TEST(WindowLife, BadDescriptionsAreRefused)
{
    MessageLog log;
    struct Case {
        const char *name;
        PlatWindowDesc desc;
    } cases[] = {
        {"no procedure", {"t", {0, 0, 8, 8}, 0, nullptr, &log}},
        {"negative width", {"t", {0, 0, -1, 8}, 0, LoggingProc, &log}},
        {"negative height", {"t", {0, 0, 8, -1}, 0, LoggingProc, &log}},
    };
    for (const Case &c : cases) {
        PlatWindow window = nullptr;
        EXPECT_EQ(PlatCreateWindow(&c.desc, &window), PLAT_E_ARGUMENT) << c.name;
        EXPECT_EQ(window, nullptr) << c.name;
    }
    PlatWindow window = nullptr;
    EXPECT_EQ(PlatCreateWindow(nullptr, &window), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatCreateWindow(&cases[0].desc, nullptr), PLAT_E_ARGUMENT);
    EXPECT_TRUE(log.messages.empty());
}

TEST(WindowLife, EveryAllocationFailureLeavesNoWindow)
{
    MessageLog log;
    PlatWindowDesc desc = {"Images", {0, 0, 24, 16}, PLAT_WINDOW_VISIBLE, LoggingProc, &log};
    int status = PLAT_OK;
    PlatWindow window = nullptr;
    ForEachAllocationFailure(
        [&] {
            log.messages.clear();
            status = PlatCreateWindow(&desc, &window);
            if (status == PLAT_OK)
                PlatDestroyWindow(window);
        },
        [&](long) {
            EXPECT_EQ(status, PLAT_E_MEMORY);
            EXPECT_EQ(window, nullptr);
            // No CREATE reaches the procedure when memory runs out, so a procedure has nothing to
            // undo after PLAT_E_MEMORY.
            EXPECT_TRUE(log.messages.empty());
        });
}

TEST(WindowLife, CloseDestroysTheWindowUnlessTheProcedureKeepsIt)
{
    TestWindow kept;
    // Returning true keeps CLOSE from PlatDefWindowProc, which is where the window would be
    // destroyed; the second window has no handler and so takes that path.
    kept.log().handler = [](const PlatMessage &m, intptr_t *) {
        return m.nMessage == PLAT_MSG_CLOSE;
    };
    TestWindow closed;
    ASSERT_EQ(PlatPostMessage(kept.handle(), PLAT_MSG_CLOSE, 0, 0), PLAT_OK);
    ASSERT_EQ(PlatPostMessage(closed.handle(), PLAT_MSG_CLOSE, 0, 0), PLAT_OK);
    Pump();
    EXPECT_EQ(PlatIsWindow(kept.handle()), 1);
    EXPECT_EQ(PlatIsWindow(closed.handle()), 0);
    EXPECT_EQ(closed.log().messages.back().nMessage, PLAT_MSG_DESTROY);
}

TEST(WindowLife, BackendWithoutWindowsAnswersUnsupported)
{
    PlatBackend bare = *PlatHeadlessBackend();
    bare.pszName = "bare";
    bare.CreateWindow = nullptr;
    bare.WaitForEvents = nullptr;
    PlatSetBackend(&bare);
    MessageLog log;
    PlatWindowDesc desc = {"t", {0, 0, 8, 8}, 0, LoggingProc, &log};
    PlatWindow window = nullptr;
    int created = PlatCreateWindow(&desc, &window);
    int code = 0;
    int loop = PlatRunMessageLoop(&code);
    // The installed pointer leads to a local, so it is withdrawn before the function ends, and
    // before the checks, which read only saved results.
    PlatSetBackend(nullptr);
    EXPECT_EQ(created, PLAT_E_UNSUPPORTED);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(loop, PLAT_E_UNSUPPORTED);
}

TEST(WindowMessages, SentMessagesArriveAtOncePostedOnesInOrder)
{
    TestWindow window;
    Pump();
    window.log().messages.clear();
    window.log().handler = [&](const PlatMessage &m, intptr_t *result) {
        if (m.nMessage == kFirst && m.wParam == 1) {
            PlatSendMessage(m.hWnd, kSecond, 10, 0, nullptr);
            PlatPostMessage(m.hWnd, kSecond, 11, 0);
        }
        *result = static_cast<intptr_t>(m.wParam) * 2;
        return m.nMessage == kFirst || m.nMessage == kSecond;
    };
    PlatWindow w = window.handle();
    ASSERT_EQ(PlatPostMessage(w, kFirst, 1, -5), PLAT_OK);
    ASSERT_EQ(PlatPostMessage(w, kFirst, 2, 0), PLAT_OK);
    intptr_t answer = 0;
    // Sent after both posts but delivered first, because sending calls the procedure directly; the
    // handler doubles wParam, so 21 answers 42.
    ASSERT_EQ(PlatSendMessage(w, kSecond, 21, 0, &answer), PLAT_OK);
    EXPECT_EQ(answer, 42);
    Pump();

    std::vector<uintptr_t> order;
    for (const PlatMessage &m : window.log().messages)
        order.push_back(m.wParam);
    // 21 was sent before the pump. Message 1 is then dispatched and, from inside its handler,
    // sends 10, which is logged at once, and posts 11, which queues behind the waiting 2. The log
    // gets a message before its handler runs, hence 1 before 10.
    EXPECT_EQ(order, (std::vector<uintptr_t>{21, 1, 10, 2, 11}));
    EXPECT_EQ(window.log().messages[1].lParam, -5);
    EXPECT_EQ(window.log().messages[1].hWnd, w);
}

TEST(WindowMessages, QuitEndsTheLoopOnceNoPostedMessageWaits)
{
    TestWindow window;
    PlatWindow w = window.handle();
    ASSERT_EQ(PlatPostMessage(w, kFirst, 1, 0), PLAT_OK);
    // Placed between two posts to show that the request has no place in the queue: message 2,
    // posted later, is still delivered before the loop returns 7.
    PlatPostQuitMessage(7);
    ASSERT_EQ(PlatPostMessage(w, kFirst, 2, 0), PLAT_OK);
    int code = 0;
    ASSERT_EQ(PlatRunMessageLoop(&code), PLAT_OK);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(window.log().Of(kFirst).size(), 2u);
    Pump(); // the request was used up
    EXPECT_EQ(PlatRunMessageLoop(nullptr), PLAT_E_ARGUMENT);
}

TEST(WindowMessages, QuitFromAnotherThreadWakesTheWaitingLoop)
{
    TestWindow window;
    Pump();
    // The thread may run before the loop starts or while it waits, and both must work. It posts
    // the message before the quit request, so the message is already queued when the loop sees the
    // request.
    std::thread other([&] {
        PlatPostMessage(window.handle(), kFirst, 3, 0);
        PlatPostQuitMessage(0);
    });
    int code = -1;
    // EXPECT rather than ASSERT: returning here would destroy a joinable std::thread, which ends
    // the process through std::terminate.
    EXPECT_EQ(PlatRunMessageLoop(&code), PLAT_OK);
    other.join();
    EXPECT_EQ(code, 0);
    ASSERT_EQ(window.log().Of(kFirst).size(), 1u);
}

TEST(WindowMessages, MessagesForAWindowDestroyedMeanwhileAreDropped)
{
    MessageLog log;
    PlatWindowDesc desc = {"t", {0, 0, 8, 8}, 0, LoggingProc, &log};
    PlatWindow w = nullptr;
    ASSERT_EQ(PlatCreateWindow(&desc, &w), PLAT_OK);
    ASSERT_EQ(PlatPostMessage(w, kFirst, 0, 0), PLAT_OK);
    ASSERT_EQ(PlatDestroyWindow(w), PLAT_OK);
    size_t seen = log.messages.size();
    Pump();
    EXPECT_EQ(log.messages.size(), seen);
}

TEST(WindowMessages, PostingFailsCleanlyWithoutMemory)
{
    TestWindow window;
    Pump();
    window.log().messages.clear();
    // Begins once the window exists and ends before it is destroyed, so the window's own memory is
    // outside what is measured.
    LeakGuard leaks;
    // Makes the next platform allocation fail; passing 0 afterwards turns that off before the
    // checks and Pump need memory.
    PlatMemFailAt(1);
    int status = PlatPostMessage(window.handle(), kFirst, 0, 0);
    PlatMemFailAt(0);
    EXPECT_EQ(status, PLAT_E_MEMORY);
    Pump();
    EXPECT_TRUE(window.log().messages.empty());
}

TEST(WindowPaint, ShownInvalidWindowsArePaintedOnceAfterPostedMessages)
{
    TestWindow shown;
    TestWindow hidden({0, 0, 8, 8}, 0);
    ASSERT_EQ(PlatPostMessage(shown.handle(), kFirst, 0, 0), PLAT_OK);
    PlatInvalidateWindow(shown.handle());
    PlatInvalidateWindow(hidden.handle());
    Pump();
    EXPECT_EQ(shown.log().Ids(),
              (std::vector<uint32_t>{PLAT_MSG_CREATE, PLAT_MSG_SIZE, kFirst, PLAT_MSG_PAINT}));
    EXPECT_TRUE(hidden.log().Of(PLAT_MSG_PAINT).empty());
    EXPECT_EQ(PlatIsWindowVisible(hidden.handle()), 0);

    // Showing the window is enough to bring the paint that was withheld while it was hidden; no
    // further invalidation is needed.
    ASSERT_EQ(PlatShowWindow(hidden.handle(), 1), PLAT_OK);
    EXPECT_EQ(PlatIsWindowVisible(hidden.handle()), 1);
    Pump();
    EXPECT_EQ(hidden.log().Of(PLAT_MSG_PAINT).size(), 1u);
}

TEST(WindowPaint, UpdateSendsPaintOnlyWhenInvalid)
{
    TestWindow window;
    Pump();
    window.log().messages.clear();
    EXPECT_EQ(PlatUpdateWindow(window.handle()), PLAT_OK);
    EXPECT_TRUE(window.log().messages.empty());
    PlatInvalidateWindow(window.handle());
    EXPECT_EQ(PlatUpdateWindow(window.handle()), PLAT_OK);
    EXPECT_EQ(window.log().Ids(), (std::vector<uint32_t>{PLAT_MSG_PAINT}));
    // The paint sent by the update cleared the invalid state, so the loop has none left to send.
    Pump();
    EXPECT_EQ(window.log().messages.size(), 1u);
}

TEST(WindowPlace, MovingAndSizingSendWhatChanged)
{
    TestWindow window({10, 20, 16, 12});
    Pump();
    window.log().messages.clear();
    // The cases build on each other: each starts from the place the one before it left. Size keeps
    // 30, 40 and goes from 16 by 12 to 20 by 6; the last repeats 0, 0, 8, 8 and so sends nothing.
    // A move alone brings no paint.
    struct Case {
        const char *name;
        PlatRect place;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"move", {30, 40, 16, 12}, {PLAT_MSG_MOVE}},
        {"size", {30, 40, 20, 6}, {PLAT_MSG_SIZE, PLAT_MSG_PAINT}},
        {"both", {0, 0, 8, 8}, {PLAT_MSG_MOVE, PLAT_MSG_SIZE, PLAT_MSG_PAINT}},
        {"nothing", {0, 0, 8, 8}, {}},
    };
    for (const Case &c : cases) {
        window.log().messages.clear();
        ASSERT_EQ(PlatPlaceWindow(window.handle(), &c.place), PLAT_OK) << c.name;
        Pump();
        EXPECT_EQ(window.log().Ids(), c.ids) << c.name;
        PlatRect place = {};
        PlatGetWindowPlace(window.handle(), &place);
        EXPECT_EQ(place.nX, c.place.nX) << c.name;
        EXPECT_EQ(place.nWidth, c.place.nWidth) << c.name;
    }
    PlatRect bad = {0, 0, -2, 4};
    EXPECT_EQ(PlatPlaceWindow(window.handle(), &bad), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatPlaceWindow(window.handle(), nullptr), PLAT_E_ARGUMENT);
}

TEST(WindowPlace, SizingKeepsThePictureWhereOldAndNewOverlap)
{
    TestWindow window({0, 0, 4, 3});
    const uint32_t red[4] = {0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FF0000};
    PlatBitmap row = {4, 1, 32, 16, 16, red, 0, 0, nullptr};
    for (int y = 0; y < 3; ++y)
        ASSERT_EQ(PlatDrawBitmap(window.handle(), 0, y, &row), PLAT_OK);
    PlatRect place = {0, 0, 5, 2};
    ASSERT_EQ(PlatPlaceWindow(window.handle(), &place), PLAT_OK);
    uint32_t pixels[10] = {};
    PlatRect all = {0, 0, 5, 2};
    // Read before Pump, so no paint message has been dispatched that could change the picture.
    ASSERT_EQ(PlatHeadlessReadWindow(window.handle(), &all, pixels), PLAT_OK);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            // From 4 by 3 to 5 by 2, columns 0 to 3 of the two kept rows stay red and the gained
            // column 4, at indices 4 and 9, is white.
            EXPECT_EQ(pixels[y * 5 + x], x < 4 ? 0x00FF0000u : 0x00FFFFFFu) << x << "," << y;
        }
    }
    Pump();
}

TEST(WindowPlace, SizingWithoutMemoryKeepsTheOldSize)
{
    TestWindow window({0, 0, 4, 3});
    Pump();
    window.log().messages.clear();
    PlatRect place = {0, 0, 40, 30};
    PlatMemFailAt(1);
    int status = PlatPlaceWindow(window.handle(), &place);
    PlatMemFailAt(0);
    EXPECT_EQ(status, PLAT_E_MEMORY);
    PlatRect now = {};
    PlatGetWindowPlace(window.handle(), &now);
    EXPECT_EQ(now.nWidth, 4);
    Pump();
    EXPECT_TRUE(window.log().messages.empty());
}

TEST(WindowTitle, TitlesAreCopiedCutAndKeptWhenMemoryFails)
{
    TestWindow window;
    char text[8];
    ASSERT_EQ(PlatSetWindowTitle(window.handle(), "Images - [a.jpg]"), PLAT_OK);
    ASSERT_EQ(PlatGetWindowTitle(window.handle(), text, sizeof text), PLAT_OK);
    // Eight bytes hold seven characters and the terminator, so the 16-character title is cut after
    // the space, and the call still answers PLAT_OK.
    EXPECT_STREQ(text, "Images ");
    PlatMemFailAt(1);
    EXPECT_EQ(PlatSetWindowTitle(window.handle(), "Other"), PLAT_E_MEMORY);
    PlatMemFailAt(0);
    char whole[32];
    PlatGetWindowTitle(window.handle(), whole, sizeof whole);
    EXPECT_STREQ(whole, "Images - [a.jpg]");
    ASSERT_EQ(PlatSetWindowTitle(window.handle(), nullptr), PLAT_OK);
    PlatGetWindowTitle(window.handle(), whole, sizeof whole);
    EXPECT_STREQ(whole, "");
    EXPECT_EQ(PlatGetWindowTitle(window.handle(), nullptr, 4), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatGetWindowTitle(window.handle(), whole, 0), PLAT_E_ARGUMENT);
    Pump();
}

// Gives timer tests a window under a virtual clock, so that a timer comes due exactly when a test
// advances the time. A test sets timers, advances, then calls Fired to pump and collect the ids.
class Timers : public testing::Test {
protected:
    void SetUp() override
    {
        Pump();
        window.log().messages.clear();
    }

    // The ids of the timer messages since the last call.
    std::vector<uintptr_t> Fired()
    {
        Pump();
        std::vector<uintptr_t> ids;
        for (const PlatMessage &m : window.log().Of(PLAT_MSG_TIMER))
            ids.push_back(m.wParam);
        window.log().messages.clear();
        return ids;
    }

    // Declared before the window so that it is set up first and torn down last; the window lives
    // wholly on virtual time.
    VirtualClock clock{1000};
    TestWindow window;
};

TEST_F(Timers, FireOnTheVirtualClockOncePerDuePeriod)
{
    // Set at 1000, so due at 1100: 1099 is too early and 1100 fires. The jump to 1450 passes 1200,
    // 1300 and 1400 but gives one message, and the next is due at 1550, counted from the dispatch,
    // rather than at 1500.
    ASSERT_EQ(PlatSetTimer(window.handle(), 3136, 100), PLAT_OK);
    EXPECT_TRUE(Fired().empty());
    clock.Advance(99);
    EXPECT_TRUE(Fired().empty());
    clock.Advance(1);
    EXPECT_EQ(Fired(), (std::vector<uintptr_t>{3136}));
    EXPECT_TRUE(Fired().empty());
    clock.Advance(350); // three periods missed: one message, due again 100 on
    EXPECT_EQ(Fired(), (std::vector<uintptr_t>{3136}));
    clock.Advance(99);
    EXPECT_TRUE(Fired().empty());
    clock.Advance(1);
    EXPECT_EQ(Fired(), (std::vector<uintptr_t>{3136}));
}

TEST_F(Timers, TimersAreKeptApartByIdAndRestartedBySettingAgain)
{
    ASSERT_EQ(PlatSetTimer(window.handle(), 1, 100), PLAT_OK);
    ASSERT_EQ(PlatSetTimer(window.handle(), 2, 250), PLAT_OK);
    clock.Advance(100);
    EXPECT_EQ(Fired(), (std::vector<uintptr_t>{1}));
    // With its old period timer 1 would come due again at 1200 and so be seen beside timer 2 at
    // 1250; set anew at 1100 it waits until 1300.
    ASSERT_EQ(PlatSetTimer(window.handle(), 1, 200), PLAT_OK); // due at 300 now
    clock.Advance(150);
    EXPECT_EQ(Fired(), (std::vector<uintptr_t>{2}));
    clock.Advance(50);
    EXPECT_EQ(Fired(), (std::vector<uintptr_t>{1}));
}

TEST_F(Timers, KilledTimersStopAndPeriodZeroIsRefused)
{
    ASSERT_EQ(PlatSetTimer(window.handle(), 7, 10), PLAT_OK);
    EXPECT_EQ(PlatKillTimer(window.handle(), 7), PLAT_OK);
    EXPECT_EQ(PlatKillTimer(window.handle(), 7), PLAT_E_NOT_FOUND);
    clock.Advance(100);
    EXPECT_TRUE(Fired().empty());
    EXPECT_EQ(PlatSetTimer(window.handle(), 7, 0), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatKillTimer(window.handle(), 7), PLAT_E_NOT_FOUND);
}

TEST_F(Timers, TimerOfADestroyedWindowNeverFires)
{
    MessageLog log;
    PlatWindowDesc desc = {"t", {0, 0, 8, 8}, 0, LoggingProc, &log};
    PlatWindow other = nullptr;
    ASSERT_EQ(PlatCreateWindow(&desc, &other), PLAT_OK);
    ASSERT_EQ(PlatSetTimer(other, 1, 10), PLAT_OK);
    ASSERT_EQ(PlatDestroyWindow(other), PLAT_OK);
    size_t seen = log.messages.size();
    clock.Advance(20);
    Pump();
    EXPECT_EQ(log.messages.size(), seen);
}

TEST_F(Timers, StartingATimerWithoutMemoryLeavesNone)
{
    LeakGuard leaks;
    PlatMemFailAt(1);
    int status = PlatSetTimer(window.handle(), 9, 10);
    PlatMemFailAt(0);
    EXPECT_EQ(status, PLAT_E_MEMORY);
    EXPECT_EQ(PlatKillTimer(window.handle(), 9), PLAT_E_NOT_FOUND);
}

// No VirtualClock here, so the loop has to sleep until a timer is due and wake without a posted
// message.
TEST(TimersOnTheRealClock, TheLoopWaitsForTheNextDueTimer)
{
    TestWindow window;
    int ticks = 0;
    window.log().handler = [&](const PlatMessage &m, intptr_t *) {
        // The id test comes first, so other messages do not raise the count. At the third tick the
        // timer is killed before the quit request, so no fourth one can come while the loop
        // finishes.
        if (m.nMessage == PLAT_MSG_TIMER && ++ticks == 3) {
            PlatKillTimer(m.hWnd, m.wParam);
            PlatPostQuitMessage(3);
        }
        return m.nMessage == PLAT_MSG_TIMER;
    };
    ASSERT_EQ(PlatSetTimer(window.handle(), 5, 5), PLAT_OK);
    int code = 0;
    ASSERT_EQ(PlatRunMessageLoop(&code), PLAT_OK);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(ticks, 3);
}

} // namespace
