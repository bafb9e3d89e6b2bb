/*
 * The AutoStitch worker: the dialog's "Start" runs the alignment of the
 * selected seam, or "All Sides", on a thread of its own, so that the user
 * can watch the panorama being rebuilt and stop the search.
 *
 * Run state in the EditorContext: bStitching is set from the start until
 * just before the worker takes hMutex for the last time; hMutex, a platform
 * mutex that every build, blend, balance, alignment preparation and preview
 * render takes while bStitching is set, exists exactly while the worker
 * does; bStopStitch asks the worker to stop. All three are read and written
 * atomically here, since two threads share them.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_WORKER_H
#define EDITOR_STITCH_AUTOSTITCH_WORKER_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/autostitch_hooks.h"

// A started worker; the thread that started it finishes it.
struct AutoStitchRun;

// Why "Start" did nothing.
inline constexpr int32_t kStartBusy = 1;      // a worker runs or hMutex exists
inline constexpr int32_t kStartNoSeam = 2;    // the selected seam has no side or cap on its right
inline constexpr int32_t kStartFailed = 3;    // no mutex or thread could be made

// Starts a worker on the selected seam (ctx->nSeam): "All Sides" when
// bAlignAll is set and its right image is a side, else that seam with its
// own settings, or the cap (top or bottom image) selected with the
// project's search mode. The hooks are
// copied; their sink and user data must outlive the worker. Returns 0 and
// the run in *run, or a kStart status with nothing started.
int32_t StartAutoStitch(EditorContext *ctx, const AutoStitchHooks &hooks, AutoStitchRun **run);

// Asks a running worker to stop ("Stop", or closing the dialog).
void StopAutoStitch(EditorContext *ctx);

// True while the worker runs (bStitching).
bool AutoStitchRunning(EditorContext *ctx);

// Waits for the worker's thread to end and releases the run; accepts null.
void FinishAutoStitch(AutoStitchRun *run);

#endif
