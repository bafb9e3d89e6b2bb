// The project host's rebuild: the build of the stitching engine, followed by
// the seam blend with the program's hooks.

#include <algorithm>
#include <thread>

#include "editor/stitch/blend_seams.h"
#include "editor/ui/alignment_hook.h"
#include "editor/ui/desk.h"
#include "platform/mutex.h"

namespace {

constexpr int32_t kMostBlendThreads = 8;

void LockMutex(void *mutex)
{
    PlatLockMutex(static_cast<PlatMutex>(mutex));
}

void UnlockMutex(void *mutex)
{
    PlatUnlockMutex(static_cast<PlatMutex>(mutex));
}

int32_t BlendThreads()
{
    auto cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMostBlendThreads);
}

int32_t BlendProject(EditorContext *ctx, const ProgressSink *sink)
{
    const BlendHooks hooks = {LockMutex, UnlockMutex, SvrWinCursor, PrepareSideForBlend, sink,
                              BlendThreads()};
    return BlendSeams(ctx, ctx->hPanorama, ctx->aSlot, ctx->nSlots, &hooks);
}

} // namespace

void ConnectRebuild(DeskContext *desk)
{
    desk->rebuild = {BlendProject, nullptr};
    desk->host = {desk->hMainWnd, RebuildPanorama, &desk->rebuild};
}
