/*
 * The AutoStitch run state that the worker thread and the user-interface
 * thread share: bStitching (a worker runs), bStopStitch (it is asked to
 * stop) and hMutex (its mutex while it runs). Every read and write of them
 * goes through these, atomically, so that the two threads never race on the
 * plain fields.
 */
#ifndef EDITOR_PROJECT_STITCH_STATE_H
#define EDITOR_PROJECT_STITCH_STATE_H

#include <atomic>
#include <cstdint>

#include "editor/project/editor_context.h"
#include "platform/mutex.h"

inline std::atomic_ref<int32_t> StitchingFlag(EditorContext &ctx)
{
    return std::atomic_ref<int32_t>(ctx.bStitching);
}

inline std::atomic_ref<int32_t> StopStitchFlag(EditorContext &ctx)
{
    return std::atomic_ref<int32_t>(ctx.bStopStitch);
}

inline std::atomic_ref<void *> StitchMutex(EditorContext &ctx)
{
    return std::atomic_ref<void *>(ctx.hMutex);
}

// Whether a worker runs.
inline bool StitchRuns(const EditorContext &ctx)
{
    return StitchingFlag(const_cast<EditorContext &>(ctx)).load() != 0;
}

// The running worker's mutex, or null when no worker runs. The worker keeps
// it until it has taken it a last time, so a caller that holds it may use it
// until it lets it go.
inline void *RunningStitchMutex(const EditorContext &ctx)
{
    if (!StitchRuns(ctx))
        return nullptr;
    return StitchMutex(const_cast<EditorContext &>(ctx)).load();
}

// Whether mutex, just taken by a caller, still guards the running worker.
// The worker clears hMutex only while it holds it, so a mismatch means that
// the worker ended while the caller waited: the caller must let the mutex go
// at once, so that the worker can destroy it, and go on as when no worker
// runs.
inline bool GuardsTheWorker(const EditorContext &ctx, const void *mutex)
{
    return StitchMutex(const_cast<EditorContext &>(ctx)).load() == mutex;
}

// Waits without a time limit for mutex (RunningStitchMutex's answer): the
// mutex now held, or null when there is none or it no longer guards a
// worker. The holder unlocks what this returned, never hMutex read again.
inline PlatMutex LockStitchMutex(const EditorContext &ctx, void *mutex)
{
    auto held = static_cast<PlatMutex>(mutex);
    if (held == nullptr || PlatLockMutex(held) != PLAT_OK)
        return nullptr;
    if (GuardsTheWorker(ctx, mutex))
        return held;
    PlatUnlockMutex(held);
    return nullptr;
}

#endif
