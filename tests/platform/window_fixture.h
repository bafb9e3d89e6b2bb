// Windows for the platform tests: a procedure that logs every message it
// receives and hands it to the test's handler, a window that cleans up
// after itself, and guards for the virtual clock and the depth setting.
#ifndef TESTS_PLATFORM_WINDOW_FIXTURE_H
#define TESTS_PLATFORM_WINDOW_FIXTURE_H

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/window.h"

// What a window's procedure saw, and what it does.
struct MessageLog {
    std::vector<PlatMessage> messages;
    // Returns true with *result set when it handled the message; unhandled
    // messages go to PlatDefWindowProc.
    std::function<bool(const PlatMessage &, intptr_t *result)> handler;

    // The ids received, leaving out those of the messages listed in skip.
    std::vector<uint32_t> Ids(std::vector<uint32_t> skip = {}) const;
    // The messages of one id.
    std::vector<PlatMessage> Of(uint32_t id) const;
};

// The procedure of every test window: pUserData is its MessageLog.
intptr_t LoggingProc(const PlatMessage *message);

class TestWindow {
public:
    explicit TestWindow(PlatRect place = {10, 20, 16, 12}, uint32_t style = PLAT_WINDOW_VISIBLE,
                        const char *title = "test");
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    PlatWindow handle() const { return m_handle; }
    int status() const { return m_status; }
    MessageLog &log() { return m_log; }

private:
    MessageLog m_log;
    PlatWindow m_handle = nullptr;
    int m_status = PLAT_OK;
};

// The virtual clock for the life of the object.
class VirtualClock {
public:
    explicit VirtualClock(uint32_t start = 1000) { PlatHeadlessUseVirtualClock(1, start); }
    ~VirtualClock() { PlatHeadlessUseVirtualClock(0, 0); }
    VirtualClock(const VirtualClock &) = delete;
    VirtualClock &operator=(const VirtualClock &) = delete;
    void Advance(uint32_t ms) { PlatHeadlessAdvanceClock(ms); }
};

// STITCHDESK_SCREEN_BITS set to a value for the life of the object.
class ScreenBitsSetting {
public:
    explicit ScreenBitsSetting(const char *value) { setenv("STITCHDESK_SCREEN_BITS", value, 1); }
    ~ScreenBitsSetting() { unsetenv("STITCHDESK_SCREEN_BITS"); }
    ScreenBitsSetting(const ScreenBitsSetting &) = delete;
    ScreenBitsSetting &operator=(const ScreenBitsSetting &) = delete;
};

// Dispatches what is waiting; fails the test if that reached a quit request.
void Pump();

#endif
