// The message queue, the quit request, timers and the loop that dispatches
// them with the paint requests.

#include "window.h"

#include "backend.h"
#include "clock.h"
#include "memory.h"
#include "window_core.h"

using namespace plat_core;

namespace {

struct QueuedMessage {
    QueuedMessage *pNext;
    PlatMessage message;
};

// Guarded by Lock().
QueuedMessage *g_first = nullptr;
QueuedMessage *g_last = nullptr;
bool g_quitRequested = false;
int g_quitCode = 0;

// Locked: takes the oldest posted message off the queue, or null.
QueuedMessage *TakePosted()
{
    QueuedMessage *entry = g_first;
    if (entry != nullptr) {
        g_first = entry->pNext;
        if (g_first == nullptr)
            g_last = nullptr;
    }
    return entry;
}

// Locked: a shown, invalid window, made valid; null when there is none.
PlatWindow TakePaint()
{
    for (WindowRecord *record = FirstWindow(); record != nullptr; record = NextWindow(record)) {
        if (record->bVisible && record->bInvalid && !record->bDestroying) {
            record->bInvalid = false;
            return record->hWnd;
        }
    }
    return nullptr;
}

// Whether a time is reached: the difference taken as signed, so that the
// clock's wrap-around does not matter.
bool Reached(uint32_t now, uint32_t due)
{
    return static_cast<int32_t>(now - due) >= 0;
}

// Locked: a timer due at time now, made due one period after the time of
// firing; false when none is due.
bool TakeDueTimer(uint32_t now, PlatWindow *window, uintptr_t *id)
{
    for (WindowRecord *record = FirstWindow(); record != nullptr; record = NextWindow(record)) {
        if (record->bDestroying)
            continue;
        for (TimerRecord *timer = record->pTimers; timer != nullptr; timer = timer->pNext) {
            if (Reached(now, timer->nDue)) {
                timer->nDue = PlatMilliseconds() + timer->nPeriod;
                *window = record->hWnd;
                *id = timer->nId;
                return true;
            }
        }
    }
    return false;
}

// Locked: milliseconds until the next timer is due, -1 for no timer.
int32_t NextTimerDelay(uint32_t now)
{
    int32_t delay = -1;
    for (WindowRecord *record = FirstWindow(); record != nullptr; record = NextWindow(record)) {
        for (TimerRecord *timer = record->pTimers; timer != nullptr; timer = timer->pNext) {
            int32_t left = Reached(now, timer->nDue) ? 0 : static_cast<int32_t>(timer->nDue - now);
            if (delay < 0 || left < delay)
                delay = left;
        }
    }
    return delay;
}

TimerRecord *FindTimer(WindowRecord *record, uintptr_t id)
{
    for (TimerRecord *timer = record->pTimers; timer != nullptr; timer = timer->pNext) {
        if (timer->nId == id)
            return timer;
    }
    return nullptr;
}

// What one step of the loop found to do.
enum class Step { Deliver, Quit, Idle };

// Locked: the next thing to dispatch, by precedence: a message to deliver
// (*posted holds its queue entry, if it has one) or the quit request's
// code. Timers count as due when they were due at pumpStart, so that each
// fires at most once a pump.
Step NextStep(uint32_t pumpStart, PlatMessage *message, QueuedMessage **posted, int *quitCode)
{
    *posted = TakePosted();
    if (*posted != nullptr) {
        *message = (*posted)->message;
        return Step::Deliver;
    }
    if (g_quitRequested) {
        g_quitRequested = false;
        *quitCode = g_quitCode;
        return Step::Quit;
    }
    PlatWindow window = TakePaint();
    if (window != nullptr) {
        *message = {window, PLAT_MSG_PAINT, 0, 0, PlatMilliseconds()};
        return Step::Deliver;
    }
    uintptr_t id = 0;
    if (TakeDueTimer(pumpStart, &window, &id)) {
        *message = {window, PLAT_MSG_TIMER, id, 0, PlatMilliseconds()};
        return Step::Deliver;
    }
    return Step::Idle;
}

} // namespace

extern "C" {

int PlatPostMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    auto *entry = static_cast<QueuedMessage *>(PlatMalloc(sizeof(QueuedMessage)));
    if (entry == nullptr)
        return PLAT_E_MEMORY;
    *entry = {nullptr, {window, message, wParam, lParam, PlatMilliseconds()}};
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (FindWindow(window) == nullptr) {
            PlatFree(entry);
            return PLAT_E_HANDLE;
        }
        if (g_last != nullptr)
            g_last->pNext = entry;
        else
            g_first = entry;
        g_last = entry;
    }
    WakeLoop();
    return PLAT_OK;
}

void PlatPostQuitMessage(int code)
{
    {
        std::lock_guard<std::mutex> guard(Lock());
        g_quitRequested = true;
        g_quitCode = code;
    }
    WakeLoop();
}

int PlatSetTimer(PlatWindow window, uintptr_t id, uint32_t periodMs)
{
    if (periodMs == 0)
        return PLAT_E_ARGUMENT;
    auto *fresh = static_cast<TimerRecord *>(PlatCalloc(1, sizeof(TimerRecord)));
    uint32_t due = PlatMilliseconds() + periodMs;
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        if (record == nullptr || record->bDestroying) {
            PlatFree(fresh);
            return PLAT_E_HANDLE;
        }
        TimerRecord *timer = FindTimer(record, id);
        if (timer == nullptr) {
            if (fresh == nullptr)
                return PLAT_E_MEMORY;
            timer = fresh;
            fresh = nullptr;
            timer->nId = id;
            timer->pNext = record->pTimers;
            record->pTimers = timer;
        }
        timer->nPeriod = periodMs;
        timer->nDue = due;
    }
    PlatFree(fresh);
    WakeLoop();
    return PLAT_OK;
}

int PlatKillTimer(PlatWindow window, uintptr_t id)
{
    TimerRecord *found = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        if (record == nullptr)
            return PLAT_E_HANDLE;
        for (TimerRecord **link = &record->pTimers; *link != nullptr; link = &(*link)->pNext) {
            if ((*link)->nId == id) {
                found = *link;
                *link = found->pNext;
                break;
            }
        }
    }
    if (found == nullptr)
        return PLAT_E_NOT_FOUND;
    PlatFree(found);
    return PLAT_OK;
}

int PlatPumpMessages(int *exitCode)
{
    const uint32_t pumpStart = PlatMilliseconds();
    for (;;) {
        PlatMessage message = {};
        QueuedMessage *posted = nullptr;
        int quitCode = 0;
        Step step = Step::Idle;
        {
            std::lock_guard<std::mutex> guard(Lock());
            step = NextStep(pumpStart, &message, &posted, &quitCode);
        }
        if (step == Step::Idle)
            return 0;
        if (step == Step::Quit) {
            if (exitCode != nullptr)
                *exitCode = quitCode;
            return 1;
        }
        PlatFree(posted);
        Deliver(message, nullptr); // a window destroyed meanwhile drops it
    }
}

int PlatRunMessageLoop(int *exitCode)
{
    if (exitCode == nullptr)
        return PLAT_E_ARGUMENT;
    if (PlatActiveBackend()->WaitForEvents == nullptr)
        return PLAT_E_UNSUPPORTED;
    while (PlatPumpMessages(exitCode) == 0)
        PlatCoreWaitForEvents();
    return PLAT_OK;
}

void PlatCoreWaitForEvents(void)
{
    const PlatBackend *backend = PlatActiveBackend();
    if (backend->WaitForEvents == nullptr)
        return;
    uint32_t now = PlatMilliseconds();
    int32_t delay = 0;
    {
        std::lock_guard<std::mutex> guard(Lock());
        delay = NextTimerDelay(now);
    }
    backend->WaitForEvents(delay);
}

} // extern "C"
