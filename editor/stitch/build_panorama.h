/*
 * The panorama build (the editor's "Stitch"): the project's images become
 * the kernel panorama that the preview renders and the output writers save.
 *
 * The build owns the scene geometry. It derives every side's angles from
 * its clipping and focal distance, derives or enforces the maximum azimuth,
 * fits the sides to it (a fresh import is clipped symmetrically, otherwise
 * the focal distances are rescaled), keeps the fields of view consistent,
 * then prepares every side (prepare_side.h) and projects its link, depth
 * and colour layers, in that order, onto the cylinder. A panorama image is
 * prepared straight into the colour and link layers. Tops, bottoms, sprites
 * and annular images take no part. At the end the link texts are rebuilt
 * from the hot-spot table and the panorama takes the scene's chroma key.
 *
 * The sides are assembled one after the other; the columns of each side's
 * preparation and projection are shared among threads (SetBuildThreads),
 * which gives the same panorama byte for byte on any number of them.
 *
 * While an AutoStitch worker runs (bStitching, with hMutex a platform mutex,
 * platform/mutex.h) the build waits for hMutex under the wait cursor and
 * releases it at the end, so that a build and a worker step never overlap.
 */
#ifndef EDITOR_STITCH_BUILD_PANORAMA_H
#define EDITOR_STITCH_BUILD_PANORAMA_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/progress.h"

// Status of a build that could not allocate a buffer.
inline constexpr int32_t kBuildMemory = 1;

// Builds the panorama from slots[0] to slots[count - 1], reporting
// STAGE_BUILD progress to sink (may be null). Records an undo snapshot first
// unless recording is suspended. Returns 0; the low byte of a failed handle
// lookup (nothing changed then); or kBuildMemory after a warning box, when a
// buffer could not be allocated: the layers it was for are then left out
// (released, never half-written) and the next build starts afresh.
int32_t BuildPanorama(EditorContext *ctx, SvrHandle panorama, ImageSlot *slots, int32_t count,
                      const ProgressSink *sink);

// How many threads every following build shares its columns among, in
// this process: 0 (the start value) for the machine's cores, 1 for the
// calling thread alone. The panorama is the same for every count.
void SetBuildThreads(int32_t threads);

// After an import: widens the scene by fov degrees (the camera's fHorzFov).
// A scene with more than two sides, a panorama or an annular image closes at
// 360 degrees, stored as 0 with bWrapEnds set; no scene is narrower than 10
// degrees. Stores the result in the panorama's fMaxAngle and in fMaxAzimuth
// and returns it truncated; returns 0 and stores nothing without sides or a
// panorama image, or when the lookup fails.
int32_t AdvanceMaxAzimuth(EditorContext *ctx, SvrHandle panorama, float fov);

// What the project's rebuild runs after the build. pfnBlend is the seam
// blend that follows a build when bBlend is set; it is connected where the
// program puts its host together (null: no blend).
struct RebuildSteps {
    int32_t (*pfnBlend)(EditorContext *ctx, const ProgressSink *sink);
    const ProgressSink *pSink;
};

// The rebuild of ProjectHost (project_host.h), with user a RebuildSteps (or
// null): builds the project's panorama, blends it when bBlend is set and
// hands its colours to the display (SvrSetColors, when there is one).
void RebuildPanorama(EditorContext *ctx, void *user);

#endif
