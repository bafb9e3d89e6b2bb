// Windows: the records behind the handles, creation and destruction, place,
// visibility, caption and paint requests.

#include "window.h"

#include <algorithm>
#include <cstdio>

#include "backend.h"
#include "clock.h"
#include "memory.h"
#include "window_core.h"

namespace plat_core {

namespace {

WindowRecord *g_windows = nullptr; // creation order
uintptr_t g_lastHandle = 0;
PlatWindow g_capture = nullptr;    // the window holding the mouse

PlatWindow HandleOf(uintptr_t value)
{
    return reinterpret_cast<PlatWindow>(value);
}

void Append(WindowRecord *record)
{
    // Walking the links rather than the records needs no special case for an empty list. The
    // record's own pNext must already be null, or the list would not end there.
    WindowRecord **link = &g_windows;
    while (*link != nullptr)
        link = &(*link)->pNext;
    *link = record;
}

// The caller holds the lock. A record that is not in the list leaves it unchanged.
void Unlink(WindowRecord *record)
{
    for (WindowRecord **link = &g_windows; *link != nullptr; link = &(*link)->pNext) {
        if (*link == record) {
            *link = record->pNext;
            return;
        }
    }
}

// Locked: forgets the capture of a window that goes.
void DropCapture(PlatWindow window)
{
    if (g_capture == window)
        g_capture = nullptr;
}

void FreeTimers(WindowRecord *record)
{
    while (record->pTimers != nullptr) {
        TimerRecord *timer = record->pTimers;
        // The next timer is read before this one is freed.
        record->pTimers = timer->pNext;
        PlatFree(timer);
    }
}

} // namespace

// The mutex is made on first use, so it is ready even during static initialisation. It is not
// recursive: code holding it must not call a window procedure, a backend or another function here
// that locks.
std::mutex &Lock()
{
    static std::mutex lock;
    return lock;
}

uintptr_t NewHandleValue()
{
    std::lock_guard<std::mutex> guard(Lock());
    return ++g_lastHandle;
}

// Does not lock, so the caller must hold Lock() for the search and for as long as it uses the
// record; after that, another thread may destroy the window.
WindowRecord *FindWindow(PlatWindow window)
{
    if (window == nullptr)
        return nullptr;
    for (WindowRecord *record = g_windows; record != nullptr; record = record->pNext) {
        if (record->hWnd == window)
            return record;
    }
    return nullptr;
}

WindowRecord *FirstWindow()
{
    return g_windows;
}

WindowRecord *NextWindow(const WindowRecord *record)
{
    return record->pNext;
}

// Looks up the procedure under the lock and calls it without, because procedures call back into
// functions that take the same lock. The record is not touched afterwards, since the procedure may
// have destroyed its window. On failure result keeps its old value.
int Deliver(const PlatMessage &message, intptr_t *result)
{
    PlatWindowProc proc = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(message.hWnd);
        if (record == nullptr)
            return PLAT_E_HANDLE;
        proc = record->pfnProc;
    }
    intptr_t answer = proc(&message);
    if (result != nullptr)
        *result = answer;
    return PLAT_OK;
}

// Runs the procedure at once on the calling thread, stamped with the current time; it does not
// pass through a queue.
int Send(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam,
         intptr_t *result)
{
    return Deliver({window, message, wParam, lParam, PlatMilliseconds()}, result);
}

void WakeLoop()
{
    const PlatBackend *backend = PlatActiveBackend();
    if (backend->WakeUp != nullptr)
        backend->WakeUp();
}

} // namespace plat_core

using namespace plat_core;

bool plat_core::NativeOf(PlatWindow window, const PlatBackend **backend, void **native)
{
    std::lock_guard<std::mutex> guard(Lock());
    WindowRecord *record = FindWindow(window);
    if (record == nullptr)
        return false;
    *backend = record->pBackend;
    *native = record->pNative;
    return true;
}

namespace {

bool ValidPlace(const PlatRect *place)
{
    // A width or height of zero is allowed, a negative one is not; the position may have either
    // sign.
    return place != nullptr && place->nWidth >= 0 && place->nHeight >= 0;
}

// A record for desc with its caption copied, or null.
WindowRecord *NewRecord(const PlatWindowDesc *desc, const PlatBackend *backend)
{
    // Zeroed memory supplies the null list link, the empty timer list and the cleared destroying
    // flag that the code below counts on.
    auto *record = static_cast<WindowRecord *>(PlatCalloc(1, sizeof(WindowRecord)));
    if (record == nullptr)
        return nullptr;
    if (desc->pszTitle != nullptr) {
        record->pszTitle = PlatStrdup(desc->pszTitle);
        if (record->pszTitle == nullptr) {
            PlatFree(record);
            return nullptr;
        }
    }
    record->pBackend = backend;
    record->pfnProc = desc->pfnProc;
    record->pUserData = desc->pUserData;
    record->rcPlace = desc->rcPlace;
    record->bVisible = (desc->nStyle & PLAT_WINDOW_VISIBLE) != 0;
    // A new window starts out needing a paint, so its first update while visible draws it.
    record->bInvalid = true;
    return record;
}

void FreeRecord(WindowRecord *record)
{
    PlatFree(record->pszTitle);
    PlatFree(record);
}

// The frame's sizes, none when the backend cannot tell.
PlatFrameMetrics FrameMetrics()
{
    PlatFrameMetrics metrics = {};
    PlatGetFrameMetrics(&metrics);
    return metrics;
}

// Hands the mouse to window (capture 1) or takes it back (0) through the
// window's backend; false for a window that is gone.
bool TellCapture(PlatWindow window, int capture, int *status)
{
    const PlatBackend *backend = nullptr;
    void *native = nullptr;
    if (!NativeOf(window, &backend, &native))
        return false;
    *status = backend->SetCapture != nullptr ? backend->SetCapture(native, capture)
                                             : PLAT_E_UNSUPPORTED;
    return true;
}

} // namespace

extern "C" {

// Builds the record, then the native side, then lists the window and sends its first messages.
// Until the end the caller's handle stays null, so each failure leaves it null.
int PlatCreateWindow(const PlatWindowDesc *desc, PlatWindow *window)
{
    if (window == nullptr)
        return PLAT_E_ARGUMENT;
    *window = nullptr;
    if (desc == nullptr || desc->pfnProc == nullptr || !ValidPlace(&desc->rcPlace))
        return PLAT_E_ARGUMENT;
    const PlatBackend *backend = PlatActiveBackend();
    if (backend->CreateWindow == nullptr || backend->DestroyWindow == nullptr)
        return PLAT_E_UNSUPPORTED;

    WindowRecord *record = NewRecord(desc, backend);
    if (record == nullptr)
        return PLAT_E_MEMORY;
    // The handle is needed before the backend runs, because the native window keeps it for its
    // messages.
    record->hWnd = HandleOf(NewHandleValue());
    // The record is not listed yet, so a message sent from inside this call finds no window, and
    // create is the first one the procedure gets.
    int status = backend->CreateWindow(record->hWnd, desc, &record->pNative);
    if (status != PLAT_OK) {
        FreeRecord(record);
        return status;
    }
    {
        std::lock_guard<std::mutex> guard(Lock());
        Append(record);
    }

    // From here on just the handle is used, because the procedure may destroy the window and free
    // the record during a message.
    PlatWindow created = record->hWnd;
    intptr_t answer = 0;
    Send(created, PLAT_MSG_CREATE, 0, reinterpret_cast<intptr_t>(desc->pUserData), &answer);
    // An answer of -1 refuses the window, which then still gets its destroy message. If the
    // procedure has already destroyed it, this second destroy fails harmlessly with PLAT_E_HANDLE.
    if (answer == -1) {
        PlatDestroyWindow(created);
        return PLAT_E_FAILED;
    }
    if (!PlatIsWindow(created)) // its procedure destroyed it
        return PLAT_E_FAILED;
    Send(created, PLAT_MSG_SIZE, 0, PlatMakePoint(desc->rcPlace.nWidth, desc->rcPlace.nHeight),
         nullptr);
    *window = created;
    WakeLoop();
    return PLAT_OK;
}

int PlatDestroyWindow(PlatWindow window)
{
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        if (record == nullptr || record->bDestroying)
            return PLAT_E_HANDLE;
        record->bDestroying = true;
    }
    Send(window, PLAT_MSG_DESTROY, 0, 0, nullptr);

    WindowRecord *record = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        record = FindWindow(window);
        Unlink(record);
        FreeTimers(record);
        DropCapture(window);
    }
    ForgetDropsOf(window);
    record->pBackend->DestroyWindow(record->pNative);
    FreeRecord(record);
    return PLAT_OK;
}

int PlatIsWindow(PlatWindow window)
{
    std::lock_guard<std::mutex> guard(Lock());
    return FindWindow(window) != nullptr ? 1 : 0;
}

int PlatShowWindow(PlatWindow window, int show)
{
    const PlatBackend *backend = nullptr;
    void *native = nullptr;
    if (!NativeOf(window, &backend, &native))
        return PLAT_E_HANDLE;
    if (backend->ShowWindow == nullptr)
        return PLAT_E_UNSUPPORTED;
    // The record changes after the backend has succeeded, so a failure leaves the stored
    // visibility as it was.
    int status = backend->ShowWindow(native, show != 0);
    if (status != PLAT_OK)
        return status;
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        record->bVisible = show != 0;
        // Showing asks for a fresh paint; hiding leaves the paint flag alone.
        if (show != 0)
            record->bInvalid = true;
    }
    WakeLoop();
    return PLAT_OK;
}

int PlatIsWindowVisible(PlatWindow window)
{
    std::lock_guard<std::mutex> guard(Lock());
    WindowRecord *record = FindWindow(window);
    return record != nullptr && record->bVisible ? 1 : 0;
}

int PlatPlaceWindow(PlatWindow window, const PlatRect *place)
{
    const PlatBackend *backend = nullptr;
    void *native = nullptr;
    if (!NativeOf(window, &backend, &native))
        return PLAT_E_HANDLE;
    if (!ValidPlace(place))
        return PLAT_E_ARGUMENT;
    if (backend->PlaceWindow == nullptr)
        return PLAT_E_UNSUPPORTED;
    // The stored place is not written here. The Qt backend reports the result through
    // PlatCoreWindowPlaced, which updates the record and sends the move and size messages.
    return backend->PlaceWindow(native, place);
}

int PlatGetWindowPlace(PlatWindow window, PlatRect *place)
{
    if (place == nullptr)
        return PLAT_E_ARGUMENT;
    std::lock_guard<std::mutex> guard(Lock());
    WindowRecord *record = FindWindow(window);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    *place = record->rcPlace;
    return PLAT_OK;
}

int PlatGetWindowFrame(PlatWindow window, PlatRect *outer)
{
    if (outer == nullptr)
        return PLAT_E_ARGUMENT;
    PlatRect client = {};
    int status = PlatGetWindowPlace(window, &client);
    if (status != PLAT_OK)
        return status;
    const PlatFrameMetrics frame = FrameMetrics();
    *outer = {client.nX - frame.nFrameWidth, client.nY - frame.nCaptionHeight - frame.nFrameHeight,
              client.nWidth + 2 * frame.nFrameWidth,
              client.nHeight + frame.nCaptionHeight + 2 * frame.nFrameHeight};
    return PLAT_OK;
}

int PlatPlaceWindowFrame(PlatWindow window, const PlatRect *outer)
{
    if (outer == nullptr)
        return PLAT_E_ARGUMENT;
    const PlatFrameMetrics frame = FrameMetrics();
    PlatRect client = {outer->nX + frame.nFrameWidth,
                       outer->nY + frame.nCaptionHeight + frame.nFrameHeight,
                       std::max(0, outer->nWidth - 2 * frame.nFrameWidth),
                       std::max(0, outer->nHeight - frame.nCaptionHeight - 2 * frame.nFrameHeight)};
    return PlatPlaceWindow(window, &client);
}

int PlatSetWindowTitle(PlatWindow window, const char *title)
{
    const PlatBackend *backend = nullptr;
    void *native = nullptr;
    if (!NativeOf(window, &backend, &native))
        return PLAT_E_HANDLE;
    if (backend->SetWindowTitle == nullptr)
        return PLAT_E_UNSUPPORTED;
    // The copy is made before the backend is called, so running out of memory leaves both titles
    // unchanged. A null title is stored as null, while the backend gets an empty string.
    char *copy = nullptr;
    if (title != nullptr) {
        copy = PlatStrdup(title);
        if (copy == nullptr)
            return PLAT_E_MEMORY;
    }
    int status = backend->SetWindowTitle(native, title != nullptr ? title : "");
    if (status != PLAT_OK) {
        PlatFree(copy);
        return status;
    }
    char *old = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        old = record->pszTitle;
        record->pszTitle = copy;
    }
    // Readers copy the title under the lock, so once it has been swapped nobody holds the old one
    // and it can be freed outside.
    PlatFree(old);
    return PLAT_OK;
}

int PlatGetWindowTitle(PlatWindow window, char *buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return PLAT_E_ARGUMENT;
    std::lock_guard<std::mutex> guard(Lock());
    WindowRecord *record = FindWindow(window);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    // Long titles are cut but still terminated: a buffer of 5 gets Canv from Canvas. The result is
    // PLAT_OK either way.
    std::snprintf(buffer, size, "%s", record->pszTitle != nullptr ? record->pszTitle : "");
    return PLAT_OK;
}

int PlatGetWindowData(PlatWindow window, void **data)
{
    if (data == nullptr)
        return PLAT_E_ARGUMENT;
    std::lock_guard<std::mutex> guard(Lock());
    WindowRecord *record = FindWindow(window);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    *data = record->pUserData;
    return PLAT_OK;
}

int PlatInvalidateWindow(PlatWindow window)
{
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        if (record == nullptr)
            return PLAT_E_HANDLE;
        // This is a flag, not a count, so several requests before the next update lead to one
        // paint.
        record->bInvalid = true;
    }
    WakeLoop();
    return PLAT_OK;
}

int PlatUpdateWindow(PlatWindow window)
{
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        if (record == nullptr)
            return PLAT_E_HANDLE;
        // A hidden window keeps its paint request for when it is shown.
        if (!record->bVisible || !record->bInvalid)
            return PLAT_OK;
        // Cleared before the message is sent, so a request made while the procedure paints
        // survives and causes another paint.
        record->bInvalid = false;
    }
    return Send(window, PLAT_MSG_PAINT, 0, 0, nullptr);
}

// A procedure that passes its close message here lets the window go; one that returns without
// doing so keeps it open. Other messages get 0, which also lets creation go on.
intptr_t PlatDefWindowProc(const PlatMessage *message)
{
    if (message != nullptr && message->nMessage == PLAT_MSG_CLOSE)
        PlatDestroyWindow(message->hWnd);
    return 0;
}

int PlatSetCapture(PlatWindow window)
{
    PlatWindow previous = PlatGetCapture();
    if (previous == window)
        return PlatIsWindow(window) ? PLAT_OK : PLAT_E_HANDLE;
    int status = PLAT_OK;
    if (!TellCapture(window, 1, &status))
        return PLAT_E_HANDLE;
    if (status != PLAT_OK)
        return status;
    int ignored = PLAT_OK;
    if (previous != nullptr)
        TellCapture(previous, 0, &ignored);
    std::lock_guard<std::mutex> guard(Lock());
    g_capture = FindWindow(window) != nullptr ? window : nullptr;
    return PLAT_OK;
}

int PlatReleaseCapture(void)
{
    PlatWindow previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        previous = g_capture;
        g_capture = nullptr;
    }
    int status = PLAT_OK;
    if (previous != nullptr)
        TellCapture(previous, 0, &status);
    return PLAT_OK;
}

PlatWindow PlatGetCapture(void)
{
    std::lock_guard<std::mutex> guard(Lock());
    return g_capture;
}

int PlatSendMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                    intptr_t *result)
{
    return Send(window, message, wParam, lParam, result);
}

void *PlatCoreNativeWindow(PlatWindow window, const PlatBackend *backend)
{
    std::lock_guard<std::mutex> guard(Lock());
    WindowRecord *record = FindWindow(window);
    // The native pointer has a type known to its own backend, so a window of another backend gives
    // null rather than a pointer that would be cast wrongly.
    return record != nullptr && record->pBackend == backend ? record->pNative : nullptr;
}

// Stores the reported place and tells the window what changed. Going from 200 by 100 to 300 by 100
// at the same position sends a size message and no move.
void PlatCoreWindowPlaced(PlatWindow window, const PlatRect *place)
{
    bool moved = false;
    bool sized = false;
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        if (record == nullptr || place == nullptr)
            return;
        PlatRect &old = record->rcPlace;
        moved = old.nX != place->nX || old.nY != place->nY;
        sized = old.nWidth != place->nWidth || old.nHeight != place->nHeight;
        // The place is stored before the messages go out, so the procedure reads the new one, and
        // a repeated report during the messages finds no difference.
        old = *place;
        if (sized)
            record->bInvalid = true;
    }
    if (moved)
        Send(window, PLAT_MSG_MOVE, 0, PlatMakePoint(place->nX, place->nY), nullptr);
    // If the procedure destroyed the window during the move message, this send finds no record and
    // does nothing.
    if (sized) {
        Send(window, PLAT_MSG_SIZE, 0, PlatMakePoint(place->nWidth, place->nHeight), nullptr);
        WakeLoop();
    }
}

} // extern "C"
