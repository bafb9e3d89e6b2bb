/*
 * The stitching engine's operations joined as the program runs them. The
 * seam blend and the exposure balance wait for hMutex through the platform's
 * mutex, with the kernel's wait cursor on the main display meanwhile, level
 * tilted sides with the alignment preparation and split the blend among the
 * machine's cores (the result is the same for every count). The rebuild that
 * the project host runs builds the panorama, blends it when bBlend is set
 * and hands its colours to the display.
 */
#ifndef EDITOR_STITCH_ENGINE_STEPS_H
#define EDITOR_STITCH_ENGINE_STEPS_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/blend_hooks.h"
#include "editor/stitch/build_panorama.h"
#include "editor/stitch/progress.h"

// The hooks of the blend and the balance, reporting to sink (may be null).
BlendHooks EngineHooks(const ProgressSink *sink);

// The seam blend of the whole project into its panorama.
int32_t BlendProject(EditorContext *ctx, const ProgressSink *sink);

// "Balance" of slot index, or "Balance All" for index nSlots.
int32_t BalanceProject(EditorContext *ctx, int32_t index, const ProgressSink *sink);

// The steps of the project's rebuild (RebuildPanorama's user data): the
// blend above, reporting to sink.
RebuildSteps EngineRebuildSteps(const ProgressSink *sink);

#endif
