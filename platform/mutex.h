/*
 * Mutexes: one owner at a time, locked without a time limit. They keep the
 * editor's builds and its AutoStitch worker apart. A mutex is created
 * unowned; only the thread that locked it may unlock it, and only an
 * unowned mutex may be destroyed. It may be destroyed while other threads
 * are in calls on it: a thread waiting for it is then answered
 * PLAT_E_HANDLE, as every later call on its handle is.
 *
 * This service is the same for every backend (a std::mutex behind the
 * handle), so it has no entry in the backend table.
 */
#ifndef PLATFORM_MUTEX_H
#define PLATFORM_MUTEX_H

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A mutex of the platform. */
typedef struct PlatMutexRecord *PlatMutex;

/* Creates an unowned mutex; stores its handle in *mutex (null on failure). */
PLAT_API int PlatCreateMutex(PlatMutex *mutex);

/* Waits, without a time limit, until the calling thread owns the mutex.
 * PLAT_E_FAILED when the calling thread owns it already (it would wait for
 * itself); PLAT_E_HANDLE when it was destroyed, also while the thread
 * waited. */
PLAT_API int PlatLockMutex(PlatMutex mutex);

/* Gives up ownership. PLAT_E_FAILED when the calling thread does not own
 * the mutex. */
PLAT_API int PlatUnlockMutex(PlatMutex mutex);

/* Destroys an unowned mutex, its handle at once, its memory when the last
 * call on it returns; PLAT_E_FAILED (and nothing destroyed) while a thread
 * owns it. */
PLAT_API int PlatDestroyMutex(PlatMutex mutex);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_MUTEX_H */
