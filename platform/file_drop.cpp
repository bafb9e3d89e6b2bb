// File drops: which windows accept them, and the drops waiting to be read.
// A drop's handle is its serial number, so that no handle is reused. The
// drops of a window that goes, read or not, go with it.

#include "file_drop.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "backend.h"
#include "window.h"
#include "window_core.h"

namespace {

// Keeps the names of dropped files until the program has read them. When a backend reports a drop,
// the names are copied into a map under a new serial number, and a message carrying that number is
// posted to the window. The receiver uses it as a handle to ask for the count and the names, then
// finishes the drop, which erases it. The accepting windows and the waiting drops share one lock.
struct DropList {
    PlatWindow hWnd; // the window it was dropped on
    std::vector<std::string> names;
};

// Its lock is taken before the core's, never while holding it.
struct DropState {
    std::mutex lock;
    std::set<PlatWindow> accepting;
    std::map<uintptr_t, DropList> drops;
    // Starts at 1 so that the first drop does not get a null handle.
    uintptr_t nNextSerial = 1;
};

DropState &Drops()
{
    // Built on the first call; C++ makes that initialization thread-safe.
    static DropState state;
    return state;
}

uintptr_t SerialOf(PlatDrop drop)
{
    return reinterpret_cast<uintptr_t>(drop);
}

} // namespace

extern "C" {

int PlatAcceptFiles(PlatWindow window, int accept)
{
    // The window's own backend, as every service takes it.
    const PlatBackend *backend = nullptr;
    void *native = nullptr;
    if (!plat_core::NativeOf(window, &backend, &native))
        return PLAT_E_HANDLE;
    if (native == nullptr || backend->AcceptFiles == nullptr)
        return PLAT_E_UNSUPPORTED;
    // The backend is asked before the set changes, so a refusal leaves the window's acceptance as
    // it was.
    int status = backend->AcceptFiles(window, native, accept != 0);
    if (status != PLAT_OK)
        return status;
    DropState &state = Drops();
    std::lock_guard<std::mutex> guard(state.lock);
    try {
        if (accept != 0)
            state.accepting.insert(window);
        else
            state.accepting.erase(window);
    } catch (const std::bad_alloc &) {
        // Turned into a status so that no exception leaves a C function.
        return PLAT_E_MEMORY;
    }
    return PLAT_OK;
}

int PlatAcceptsFiles(PlatWindow window)
{
    DropState &state = Drops();
    std::lock_guard<std::mutex> guard(state.lock);
    // A window that no longer exists counts as not accepting, even if it is still in the set.
    return PlatIsWindow(window) && state.accepting.count(window) != 0 ? 1 : 0;
}

int PlatDropCount(PlatDrop drop, int *count)
{
    if (count == nullptr)
        return PLAT_E_ARGUMENT;
    DropState &state = Drops();
    std::lock_guard<std::mutex> guard(state.lock);
    auto found = state.drops.find(SerialOf(drop));
    if (found == state.drops.end())
        return PLAT_E_HANDLE;
    *count = static_cast<int>(found->second.names.size());
    return PLAT_OK;
}

int PlatDropName(PlatDrop drop, int index, char *buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return PLAT_E_ARGUMENT;
    DropState &state = Drops();
    std::lock_guard<std::mutex> guard(state.lock);
    auto found = state.drops.find(SerialOf(drop));
    if (found == state.drops.end())
        return PLAT_E_HANDLE;
    const std::vector<std::string> &names = found->second.names;
    if (index < 0 || static_cast<size_t>(index) >= names.size())
        return PLAT_E_ARGUMENT;
    // Cuts a long name to size - 1 bytes and always terminates it. The "%s" keeps percent signs in
    // a name from being read as formats.
    std::snprintf(buffer, size, "%s", names[static_cast<size_t>(index)].c_str());
    return PLAT_OK;
}

int PlatFinishDrop(PlatDrop drop)
{
    DropState &state = Drops();
    std::lock_guard<std::mutex> guard(state.lock);
    // Finishing the same drop twice gives PLAT_E_HANDLE the second time, as nothing is left to
    // erase.
    return state.drops.erase(SerialOf(drop)) != 0 ? PLAT_OK : PLAT_E_HANDLE;
}

int PlatCoreDropFiles(PlatWindow window, const char *const *names, int count)
{
    if (names == nullptr || count < 1)
        return PLAT_E_ARGUMENT;
    // Must run before the guard below: PlatAcceptsFiles takes the same lock, and std::mutex is not
    // recursive.
    if (!PlatAcceptsFiles(window))
        return PLAT_E_FAILED;
    DropState &state = Drops();
    uintptr_t serial = 0;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        try {
            // Filled completely before it enters the map, so running out of memory leaves no
            // partial drop. A null name is kept as an empty one, which preserves the indices.
            DropList list{window, {}};
            for (int i = 0; i < count; ++i)
                list.names.emplace_back(names[i] != nullptr ? names[i] : "");
            serial = state.nNextSerial++;
            state.drops.emplace(serial, std::move(list));
        } catch (const std::bad_alloc &) {
            return PLAT_E_MEMORY;
        }
    }
    // Posted after the drop is stored, so the receiver can find it at once. If posting fails, no
    // one would learn the serial, so the drop is removed again.
    int status = PlatPostMessage(window, PLAT_MSG_DROP_FILES, 0, static_cast<intptr_t>(serial));
    if (status != PLAT_OK)
        PlatFinishDrop(reinterpret_cast<PlatDrop>(serial));
    return status;
}

} // extern "C"

// Takes the drop lock, so the caller must not hold the core's. A drop message still queued for the
// window then carries a serial that finds nothing.
void plat_core::ForgetDropsOf(PlatWindow window)
{
    DropState &state = Drops();
    std::lock_guard<std::mutex> guard(state.lock);
    state.accepting.erase(window);
    std::erase_if(state.drops, [window](const auto &drop) { return drop.second.hWnd == window; });
}
