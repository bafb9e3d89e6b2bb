// The headless backend: what tests and command-line programs run on.

#include "backend.h"
#include "headless.h"
#include "message_box.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct BoxEntry {
    std::string caption;
    std::string text;
    PlatRecordedBox record;
};

struct BoxState {
    std::mutex lock;
    bool takenOver = false;
    std::deque<int> answers;
    std::deque<BoxEntry> boxes; // a deque keeps earlier records in place
};

BoxState &Boxes()
{
    static BoxState state;
    return state;
}

struct ClockState {
    std::mutex lock;
    bool isVirtual = false;
    uint32_t now = 0;
};

ClockState &Clock()
{
    static ClockState state;
    return state;
}

int HeadlessMessageBox(PlatWindow, const char *caption, const char *text, unsigned style)
{
    BoxState &state = Boxes();
    std::lock_guard<std::mutex> guard(state.lock);
    int answer = PlatDefaultAnswer(style);
    if (!state.takenOver) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return answer;
    }
    if (!state.answers.empty()) {
        answer = state.answers.front();
        state.answers.pop_front();
    }
    BoxEntry &entry = state.boxes.emplace_back();
    entry.caption = caption;
    entry.text = text;
    entry.record = {entry.caption.c_str(), entry.text.c_str(), style, answer};
    return answer;
}

uint32_t HeadlessMilliseconds()
{
    ClockState &state = Clock();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.isVirtual)
        return state.now;
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

const PlatBackend kHeadless = {
    "headless",
    HeadlessMessageBox,
    HeadlessMilliseconds,
};

} // namespace

extern "C" {

const PlatBackend *PlatHeadlessBackend(void)
{
    return &kHeadless;
}

void PlatHeadlessTakeOverBoxes(int takeOver)
{
    BoxState &state = Boxes();
    std::lock_guard<std::mutex> guard(state.lock);
    state.takenOver = takeOver != 0;
    state.answers.clear();
    state.boxes.clear();
}

void PlatHeadlessQueueAnswer(int answer)
{
    BoxState &state = Boxes();
    std::lock_guard<std::mutex> guard(state.lock);
    state.answers.push_back(answer);
}

int PlatHeadlessBoxCount(void)
{
    BoxState &state = Boxes();
    std::lock_guard<std::mutex> guard(state.lock);
    return static_cast<int>(state.boxes.size());
}

const PlatRecordedBox *PlatHeadlessBox(int index)
{
    BoxState &state = Boxes();
    std::lock_guard<std::mutex> guard(state.lock);
    if (index < 0 || static_cast<size_t>(index) >= state.boxes.size())
        return nullptr;
    return &state.boxes[static_cast<size_t>(index)].record;
}

void PlatHeadlessUseVirtualClock(int on, uint32_t start)
{
    ClockState &state = Clock();
    std::lock_guard<std::mutex> guard(state.lock);
    state.isVirtual = on != 0;
    state.now = start;
}

void PlatHeadlessAdvanceClock(uint32_t ms)
{
    ClockState &state = Clock();
    std::lock_guard<std::mutex> guard(state.lock);
    state.now += ms;
}

} // extern "C"
