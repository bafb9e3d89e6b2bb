// The headless backend: what tests and command-line programs run on.

#include "backend.h"
#include "file_dialog.h"
#include "file_drop.h"
#include "headless.h"
#include "headless_surface.h"
#include "message_box.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace {

// The record points into caption and text of the same entry, so an entry must stay where it is,
// and its strings unchanged, once the record is filled.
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
    // Built on first use, which C++ guarantees happens once even when several threads arrive
    // together.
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

// Holds the lock from start to end, so that each box takes one answer and one record together.
// With 3 queued the call returns 3 whatever the style's default; with nothing queued the default
// stands.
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
    // The entry goes into the deque before it is filled: c_str() pointers taken from a local entry
    // could dangle once that was moved or copied in.
    BoxEntry &entry = state.boxes.emplace_back();
    entry.caption = caption;
    entry.text = text;
    entry.record = {entry.caption.c_str(), entry.text.c_str(), style, answer};
    return answer;
}

// The message loop's wait: a wake-up is remembered until a wait takes it,
// so that one given before the wait is not lost.
struct WaitState {
    std::mutex lock;
    std::condition_variable woken;
    bool pending = false;
};

WaitState &Waiting()
{
    static WaitState state;
    return state;
}

// Lets go of the clock's lock before returning, so that the loop's wait never holds it while it
// sleeps and another thread can still advance the clock.
bool ClockIsVirtual()
{
    ClockState &state = Clock();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.isVirtual;
}

uint32_t HeadlessMilliseconds()
{
    ClockState &state = Clock();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.isVirtual)
        return state.now;
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cut to 32 bits makes the count wrap after about 49.7 days, so times must be compared by
    // their difference, as the message loop does.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Time does not pass for a virtual clock while the loop waits: only a
// wake-up ends the wait.
void HeadlessWaitForEvents(int32_t timeoutMs)
{
    bool untimed = timeoutMs < 0 || ClockIsVirtual();
    WaitState &state = Waiting();
    std::unique_lock<std::mutex> guard(state.lock);
    // Checked before sleeping and again after each notification: a wake-up already pending ends
    // the wait at once, and a spurious one does not end it.
    auto woken = [&state] { return state.pending; };
    if (untimed)
        state.woken.wait(guard, woken);
    else
        state.woken.wait_for(guard, std::chrono::milliseconds(timeoutMs), woken);
    // Several wake-ups before a wait count as one. That is enough, because the loop pumps until it
    // finds nothing more to do before it waits again.
    state.pending = false;
}

void HeadlessWakeUp()
{
    WaitState &state = Waiting();
    {
        // Set under the lock, so that the flag cannot change between a waiter's check of it and
        // its going to sleep, which would lose the notification.
        std::lock_guard<std::mutex> guard(state.lock);
        state.pending = true;
    }
    state.woken.notify_all();
}

// Nothing shows a window, its caption or a cursor here; the front keeps
// what a test asks about.
int HeadlessShowWindow(void *, int)
{
    return PLAT_OK;
}

int HeadlessSetWindowTitle(void *, const char *)
{
    return PLAT_OK;
}

int HeadlessSetCursor(void *, int)
{
    return PLAT_OK;
}

int HeadlessGetScreen(PlatScreen *screen)
{
    *screen = {1920, 1080, 1920, 1080, 32};
    return PLAT_OK;
}

// ---- File dialogs ----

struct FileDialogEntry {
    std::string title, filterName, filterPattern, defaultExt, initialName, answer;
    // Tells a cancelled dialog from one answered with an empty path, since answer is an empty
    // string in both.
    bool answered = false;
    PlatRecordedFileDialog record;
};

struct FileDialogState {
    std::mutex lock;
    bool takenOver = false;
    // An entry without a value is a queued cancel and uses up one dialog, just as a path does.
    std::deque<std::optional<std::string>> answers;
    std::deque<FileDialogEntry> dialogs; // a deque keeps earlier records in place
};

FileDialogState &FileDialogs()
{
    static FileDialogState state;
    return state;
}

// The stored copy of a missing text is an empty string, so the caller's own pointer decides
// whether the record shows null.
const char *TextOrNull(const std::string &text, const char *given)
{
    return given != nullptr ? text.c_str() : nullptr;
}

// Returns 1 with the chosen path in the buffer, or 0 for cancel with the buffer untouched. A
// dialog that comes while the test has not taken them over is not recorded.
int HeadlessFileDialog(int save, const PlatFileDialog *dialog, char *path, size_t size)
{
    FileDialogState &state = FileDialogs();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.takenOver)
        return 0;
    // Stays without a value both when the queue is empty and when a cancel was queued; either way
    // the dialog is cancelled.
    std::optional<std::string> answer;
    if (!state.answers.empty()) {
        answer = state.answers.front();
        state.answers.pop_front();
    }
    FileDialogEntry &entry = state.dialogs.emplace_back();
    // A std::string must not be assigned from a null pointer, so null is stored as an empty
    // string.
    auto keep = [](std::string &to, const char *from) { to = from != nullptr ? from : ""; };
    keep(entry.title, dialog->pszTitle);
    keep(entry.filterName, dialog->pszFilterName);
    keep(entry.filterPattern, dialog->pszFilterPattern);
    keep(entry.defaultExt, dialog->pszDefaultExt);
    // The path buffer is both input and output: its entry text has to be saved before the answer
    // overwrites it. The length is bounded by size in case no terminator lies within the buffer.
    entry.initialName.assign(path, strnlen(path, size));
    entry.answered = answer.has_value();
    if (answer)
        entry.answer = *answer;
    entry.record = {save, dialog->hOwner != nullptr,
                    TextOrNull(entry.title, dialog->pszTitle),
                    TextOrNull(entry.filterName, dialog->pszFilterName),
                    TextOrNull(entry.filterPattern, dialog->pszFilterPattern),
                    TextOrNull(entry.defaultExt, dialog->pszDefaultExt),
                    entry.initialName.c_str(), dialog->nFlags, size,
                    entry.answered ? entry.answer.c_str() : nullptr};
    if (!answer)
        return 0;
    // Cuts the path to size - 1 characters, while the record keeps it whole: a size of 4 and the
    // answer "abcdef" give the caller "abc".
    std::snprintf(path, size, "%s", answer->c_str());
    return 1;
}

// Drops come from the test control PlatHeadlessDropFiles.
int HeadlessAcceptFiles(PlatWindow, void *, int)
{
    return PLAT_OK;
}

int HeadlessGetFrameMetrics(PlatFrameMetrics *metrics)
{
    *metrics = {PLAT_HEADLESS_CAPTION, PLAT_HEADLESS_FRAME, PLAT_HEADLESS_FRAME, PLAT_HEADLESS_SCROLL_BAR};
    return PLAT_OK;
}

// Scroll requests and the mouse come from the messages a test posts; the
// front keeps the bar and the capture.
int HeadlessSetScrollBar(void *, const PlatScrollBar *)
{
    return PLAT_OK;
}

int HeadlessSetCapture(void *, int)
{
    return PLAT_OK;
}

// The entries are matched to the fields of PlatBackend by position, so a new or moved field there
// needs the same change here. The table's address also identifies this backend when a window's
// surface is looked up.
const PlatBackend kHeadless = {
    "headless",
    HeadlessMessageBox,
    HeadlessMilliseconds,
    headless::CreateSurface,
    headless::DestroySurface,
    HeadlessShowWindow,
    headless::PlaceSurface,
    HeadlessSetWindowTitle,
    HeadlessWaitForEvents,
    HeadlessWakeUp,
    headless::DrawIntoSurface,
    HeadlessSetCursor,
    HeadlessGetScreen,
    HeadlessFileDialog,
    HeadlessAcceptFiles,
    HeadlessGetFrameMetrics,
    HeadlessSetScrollBar,
    HeadlessSetCapture,
    headless::FillSurface,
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

// Taking the boxes over empties the queue, so a test queues its answers after that call. Answers
// are used in the order they were queued.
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
    // The pointer is used after the lock is released. Later boxes are only appended, which leaves
    // it valid until the next take-over or give-back.
    return &state.boxes[static_cast<size_t>(index)].record;
}

// May be called again while the virtual clock is on, to set it to a new start, even an earlier
// one. This does not wake a waiting loop; advancing the clock does.
void PlatHeadlessUseVirtualClock(int on, uint32_t start)
{
    ClockState &state = Clock();
    std::lock_guard<std::mutex> guard(state.lock);
    state.isVirtual = on != 0;
    state.now = start;
}

void PlatHeadlessAdvanceClock(uint32_t ms)
{
    {
        ClockState &state = Clock();
        std::lock_guard<std::mutex> guard(state.lock);
        // Wraps like the real clock: 0xFFFFFFF0 advanced by 0x20 gives 0x10, and the loop's signed
        // difference still sees 32 milliseconds gone by.
        state.now += ms;
    }
    HeadlessWakeUp(); // timers may be due now
}

int PlatHeadlessReadWindow(PlatWindow window, const PlatRect *area, uint32_t *pixels)
{
    // Passing the table's address limits the lookup to this backend's windows. ReadSurface casts
    // the result to its own type unchecked, so nothing else may reach it.
    void *native = PlatCoreNativeWindow(window, &kHeadless);
    if (native == nullptr)
        return PLAT_E_HANDLE;
    return headless::ReadSurface(native, area, pixels);
}

void PlatHeadlessTakeOverFileDialogs(int takeOver)
{
    FileDialogState &state = FileDialogs();
    std::lock_guard<std::mutex> guard(state.lock);
    state.takenOver = takeOver != 0;
    state.answers.clear();
    state.dialogs.clear();
}

void PlatHeadlessQueueFileAnswer(const char *path)
{
    FileDialogState &state = FileDialogs();
    std::lock_guard<std::mutex> guard(state.lock);
    if (path != nullptr)
        state.answers.emplace_back(path);
    else
        state.answers.emplace_back(std::nullopt);
}

int PlatHeadlessFileDialogCount(void)
{
    FileDialogState &state = FileDialogs();
    std::lock_guard<std::mutex> guard(state.lock);
    return static_cast<int>(state.dialogs.size());
}

const PlatRecordedFileDialog *PlatHeadlessFileDialog(int index)
{
    FileDialogState &state = FileDialogs();
    std::lock_guard<std::mutex> guard(state.lock);
    if (index < 0 || static_cast<size_t>(index) >= state.dialogs.size())
        return nullptr;
    return &state.dialogs[static_cast<size_t>(index)].record;
}

int PlatHeadlessDropFiles(PlatWindow window, const char *const *names, int count)
{
    // Whether the window accepts files is decided in the core, which is why HeadlessAcceptFiles
    // has nothing to do.
    return PlatCoreDropFiles(window, names, count);
}

} // extern "C"
