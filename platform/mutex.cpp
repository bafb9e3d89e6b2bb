// Mutexes: a std::mutex behind each handle, with its owner kept so that a
// thread cannot unlock what it does not hold or wait for itself. Every call
// counts itself a user of the record while it works on it, so that a mutex
// destroyed meanwhile is only unlinked and goes with its last user.

#include "mutex.h"

#include <atomic>
#include <mutex>
#include <new>
#include <thread>

#include "memory.h"
#include "window_core.h"

using namespace plat_core;

namespace {

struct MutexRecord {
    MutexRecord *pNext;
    PlatMutex hMutex;
    std::mutex lock;
    std::atomic<std::thread::id> owner;
    int nUsers;  // calls working on the record; guarded by Lock()
    bool bGone;  // destroyed while in use, unlinked; guarded by Lock()
};

// Guarded by Lock().
MutexRecord *g_mutexes = nullptr;

void FreeMutexRecord(MutexRecord *record)
{
    record->~MutexRecord();
    PlatFree(record);
}

// The record of a live mutex, the caller counted as its user until
// Release; null for a handle that names none.
MutexRecord *Acquire(PlatMutex mutex)
{
    std::lock_guard<std::mutex> guard(Lock());
    for (MutexRecord *record = g_mutexes; record != nullptr; record = record->pNext) {
        if (record->hMutex == mutex) {
            ++record->nUsers;
            return record;
        }
    }
    return nullptr;
}

// Ends the caller's use; the last user of a destroyed mutex frees it.
void Release(MutexRecord *record)
{
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(Lock());
        last = --record->nUsers == 0 && record->bGone;
    }
    if (last)
        FreeMutexRecord(record);
}

// With the record's lock taken: makes the calling thread its owner, unless
// the mutex was destroyed while the thread waited.
bool TakeOwnership(MutexRecord *record)
{
    std::lock_guard<std::mutex> guard(Lock());
    if (record->bGone)
        return false;
    record->owner.store(std::this_thread::get_id());
    return true;
}

} // namespace

int PlatCreateMutex(PlatMutex *mutex)
{
    if (mutex == nullptr)
        return PLAT_E_ARGUMENT;
    *mutex = nullptr;
    void *block = PlatMalloc(sizeof(MutexRecord));
    if (block == nullptr)
        return PLAT_E_MEMORY;
    auto *record = new (block) MutexRecord{};
    record->hMutex = reinterpret_cast<PlatMutex>(NewHandleValue());
    {
        std::lock_guard<std::mutex> guard(Lock());
        record->pNext = g_mutexes;
        g_mutexes = record;
    }
    *mutex = record->hMutex;
    return PLAT_OK;
}

int PlatLockMutex(PlatMutex mutex)
{
    MutexRecord *record = Acquire(mutex);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    int status = PLAT_OK;
    if (record->owner.load() == std::this_thread::get_id()) {
        status = PLAT_E_FAILED;
    } else {
        record->lock.lock();
        if (!TakeOwnership(record)) {
            record->lock.unlock(); // for the next waiter, which is told the same
            status = PLAT_E_HANDLE;
        }
    }
    Release(record);
    return status;
}

int PlatUnlockMutex(PlatMutex mutex)
{
    MutexRecord *record = Acquire(mutex);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    int status = PLAT_OK;
    if (record->owner.load() != std::this_thread::get_id()) {
        status = PLAT_E_FAILED;
    } else {
        record->owner.store(std::thread::id());
        record->lock.unlock();
    }
    Release(record);
    return status;
}

int PlatDestroyMutex(PlatMutex mutex)
{
    MutexRecord *unused = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        MutexRecord **link = &g_mutexes;
        while (*link != nullptr && (*link)->hMutex != mutex)
            link = &(*link)->pNext;
        MutexRecord *found = *link;
        if (found == nullptr)
            return PLAT_E_HANDLE;
        if (found->owner.load() != std::thread::id())
            return PLAT_E_FAILED;
        *link = found->pNext;
        if (found->nUsers == 0)
            unused = found;
        else
            found->bGone = true;
    }
    if (unused != nullptr)
        FreeMutexRecord(unused);
    return PLAT_OK;
}
