/*
 * What the seam blend and exposure balancing take from the rest of the
 * engine: the lock of the project's hMutex with the wait cursor shown while
 * waiting for it (the kernel's SvrWinCursor), the alignment preparation that
 * levels a tilted side's colour image into its pProjected record, the
 * progress sink, and how many threads the blend may use.
 *
 * Any hook may be null. Without lock hooks the operation does not wait for
 * hMutex (its caller then holds it or no worker runs); without the
 * preparation a tilted side cannot be levelled, so the operation stops before
 * changing anything.
 */
#ifndef EDITOR_STITCH_BLEND_HOOKS_H
#define EDITOR_STITCH_BLEND_HOOKS_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/blend_layout.h"
#include "editor/stitch/progress.h"

struct BlendHooks {
    // Waits for the mutex without a time limit; releases it.
    void (*pfnLockMutex)(void *mutex);
    void (*pfnUnlockMutex)(void *mutex);
    // Sets the display's cursor shape (0 normal, 1 wait); may be null.
    int (*pfnWinCursor)(SvrWinInfo *display, int shape);
    // Levels the slot's colour image into slot->pProjected; holdsMutex tells
    // that the caller already holds hMutex. 0 on success.
    int32_t (*pfnPrepareForAlignment)(EditorContext *ctx, ImageSlot *slot, int32_t holdsMutex);
    const ProgressSink *pSink;
    // Column strips of the blend run on this many threads (0 or 1: the
    // caller's thread only); the result is the same for every count.
    int32_t nThreads;
};

// Takes hMutex when it exists and the hooks can lock it, showing the wait
// cursor on the main window's display while it waits. The mutex held, or
// null (also when the worker ended while it waited: see GuardsTheWorker).
void *TakeStitchMutex(EditorContext *ctx, const BlendHooks *hooks);

// Releases what TakeStitchMutex returned.
void ReleaseStitchMutex(const BlendHooks *hooks, void *held);

// Levels every side of the layout that has a tilted camera into its
// pProjected record; false when the preparation is missing, fails or leaves
// no four-byte raster.
bool LevelTiltedSides(EditorContext *ctx, ImageSlot *slots, const SideSpan *spans, int32_t n,
                      const BlendHooks *hooks, bool holdsMutex);

// The progress sink of the hooks, or null.
const ProgressSink *SinkOf(const BlendHooks *hooks);

#endif
