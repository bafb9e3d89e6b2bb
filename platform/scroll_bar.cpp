// Scroll bars: the front keeps each window's bar and hands every change to
// the backend that shows it.

#include "scroll_bar.h"

#include <algorithm>

#include "backend.h"
#include "window_core.h"

using namespace plat_core;

namespace {

// Applies change to the window's bar and shows the result through the
// window's backend.
template <typename Change>
int UpdateBar(PlatWindow window, Change change)
{
    const PlatBackend *backend = nullptr;
    void *native = nullptr;
    PlatScrollBar bar = {};
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        if (record == nullptr)
            return PLAT_E_HANDLE;
        // Tested before the change is made, so an unsupported call leaves the stored bar as it
        // was.
        if (record->pBackend->SetScrollBar == nullptr)
            return PLAT_E_UNSUPPORTED;
        change(&record->scrollBar);
        // Runs after every change, since a new range can strand the old position: at 80 in 0 to
        // 100, a range of 0 to 50 brings it to 50.
        record->scrollBar.nPos =
            std::clamp(record->scrollBar.nPos, record->scrollBar.nMin, record->scrollBar.nMax);
        bar = record->scrollBar;
        backend = record->pBackend;
        native = record->pNative;
    }
    // Called on copies once the lock is released, because the mutex is not recursive and a backend
    // that came back into this code would deadlock. When this call fails, the record still keeps
    // the change.
    return backend->SetScrollBar(native, &bar);
}

} // namespace

extern "C" {

int PlatShowScrollBar(PlatWindow window, int show)
{
    return UpdateBar(window, [show](PlatScrollBar *bar) { bar->bShown = show != 0 ? 1 : 0; });
}

int PlatSetScrollRange(PlatWindow window, int32_t min, int32_t max)
{
    // std::clamp in UpdateBar needs min <= max; equal ends are fine and pin the position.
    if (max < min)
        return PLAT_E_ARGUMENT;
    return UpdateBar(window, [min, max](PlatScrollBar *bar) {
        bar->nMin = min;
        bar->nMax = max;
    });
}

int PlatSetScrollPos(PlatWindow window, int32_t pos)
{
    return UpdateBar(window, [pos](PlatScrollBar *bar) { bar->nPos = pos; });
}

int PlatGetScrollBar(PlatWindow window, PlatScrollBar *bar)
{
    if (bar == nullptr)
        return PLAT_E_ARGUMENT;
    // Held over the copy so the four fields come from one state.
    std::lock_guard<std::mutex> guard(Lock());
    WindowRecord *record = FindWindow(window);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    *bar = record->scrollBar;
    return PLAT_OK;
}

} // extern "C"
