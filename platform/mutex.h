/*
 * Mutexes: one owner at a time, locked without a time limit. They keep the
 * editor's builds and its AutoStitch worker apart. A mutex is created
 * unowned; only the thread that locked it may unlock it, and it may be
 * destroyed only while no thread holds it or waits for it.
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
 * itself). */
PLAT_API int PlatLockMutex(PlatMutex mutex);

/* Gives up ownership. PLAT_E_FAILED when the calling thread does not own
 * the mutex. */
PLAT_API int PlatUnlockMutex(PlatMutex mutex);

/* Destroys an unowned mutex; PLAT_E_FAILED (and nothing destroyed) while a
 * thread owns it. */
PLAT_API int PlatDestroyMutex(PlatMutex mutex);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_MUTEX_H */
