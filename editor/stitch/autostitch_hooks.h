/*
 * What AutoStitch takes from the rest of the engine and the program: the
 * alignment preparation that levels a tilted side's colour image, the step
 * that applies changes (rebuild and redraw when bNeedsBuild is set), the
 * dialogs' refreshes and buttons, the progress sink (STAGE_ALIGN) and how many threads
 * the seam search may use. Any hook may be null: without the preparation a
 * tilted side cannot be levelled and its seam is left alone; without the
 * others nothing is applied, refreshed or reported.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_HOOKS_H
#define EDITOR_STITCH_AUTOSTITCH_HOOKS_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/progress.h"

struct AutoStitchHooks {
    // Levels the slot's colour image into slot->pProjected; holdsMutex tells
    // that the caller already holds hMutex. 0 on success.
    int32_t (*pfnPrepareForAlignment)(EditorContext *ctx, ImageSlot *slot, int32_t holdsMutex);
    // Applies the changes: rebuilds and redraws when bNeedsBuild is set.
    void (*pfnApplyChanges)(EditorContext *ctx, void *user);
    // Refreshes the AutoStitch dialog and the sides dialog.
    void (*pfnRefresh)(EditorContext *ctx, void *user);
    // Blends the panorama (the seam blend); 0 on success.
    int32_t (*pfnBlend)(EditorContext *ctx, void *user);
    // A worker starts (running 1: "Stop" on the start button, the
    // camera-angle buttons and "Minimize Adjustments" disabled) or ends (0).
    // Called on the worker's thread.
    void (*pfnRunState)(EditorContext *ctx, int32_t running, void *user);
    void *pUser;
    const ProgressSink *pSink;
    // The seam search's sampling and candidates are split among this many
    // threads (0 or 1: the caller's thread only); the result is the same
    // for every count.
    int32_t nThreads;
};

// The hooks of the engine itself: the side preparation's PrepareForAlignment
// and the project's rebuild (RebuildPanorama without a blend), the given
// sink and thread count, no refreshes.
AutoStitchHooks EngineAutoStitchHooks(const ProgressSink *sink, int32_t threads);

#endif
