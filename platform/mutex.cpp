// Mutexes: a std::mutex behind each handle, with its owner kept so that a
// thread cannot unlock what it does not hold or wait for itself.

#include "mutex.h"

#include <atomic>
#include <mutex>
#include <new>
#include <thread>

#include "memory.h"
#include "window_core.h"

using namespace plat_core;

namespace {

// Keeps mutex records in a linked list guarded by Lock() and finds them by handle, so an unknown
// handle gives PLAT_E_HANDLE. Locking and unlocking first look the record up, then check its owner
// against the calling thread before touching the std::mutex. A default thread id as owner means
// that no thread holds the mutex.
struct MutexRecord {
    MutexRecord *pNext;
    PlatMutex hMutex;
    std::mutex lock;
    std::atomic<std::thread::id> owner;
};

// Guarded by Lock().
MutexRecord *g_mutexes = nullptr;

MutexRecord *FindMutex(PlatMutex mutex)
{
    std::lock_guard<std::mutex> guard(Lock());
    for (MutexRecord *record = g_mutexes; record != nullptr; record = record->pNext) {
        if (record->hMutex == mutex)
            return record;
    }
    return nullptr;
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
    MutexRecord *record = FindMutex(mutex);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    // Only the calling thread stores its own id here, so a match is certain whatever other threads
    // do meanwhile.
    if (record->owner.load() == std::this_thread::get_id())
        return PLAT_E_FAILED;
    // Waits with Lock() already released; otherwise the holder could not look up its record to
    // unlock it.
    record->lock.lock();
    record->owner.store(std::this_thread::get_id());
    return PLAT_OK;
}

int PlatUnlockMutex(PlatMutex mutex)
{
    MutexRecord *record = FindMutex(mutex);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    if (record->owner.load() != std::this_thread::get_id())
        return PLAT_E_FAILED;
    // Cleared before the unlock: done afterwards, it could wipe out the id that the next owner has
    // just stored.
    record->owner.store(std::thread::id());
    record->lock.unlock();
    return PLAT_OK;
}

int PlatDestroyMutex(PlatMutex mutex)
{
    MutexRecord *found = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (MutexRecord **link = &g_mutexes; *link != nullptr; link = &(*link)->pNext) {
            if ((*link)->hMutex != mutex)
                continue;
            if ((*link)->owner.load() != std::thread::id())
                return PLAT_E_FAILED;
            found = *link;
            *link = found->pNext;
            break;
        }
    }
    if (found == nullptr)
        return PLAT_E_HANDLE;
    // Built by placement new in a PlatMalloc block, so the destructor is run by hand before
    // PlatFree.
    found->~MutexRecord();
    PlatFree(found);
    return PLAT_OK;
}
