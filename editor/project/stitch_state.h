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

#endif
