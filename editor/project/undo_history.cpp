#include "editor/project/undo_history.h"

#include <algorithm>
#include <cstring>

#include "editor/project/project_model.h"

namespace {

// The scene values of a snapshot, both ways: To and From are EditorContext
// and SnapshotScene in either order.
template <typename To, typename From>
void CopyScene(To &to, const From &from)
{
    to.nSlots = from.nSlots;
    to.nCurSlot = from.nCurSlot;
    to.nFirstTop = from.nFirstTop;
    to.nFirstBottom = from.nFirstBottom;
    to.nFirstPano = from.nFirstPano;
    to.nFirstSide = from.nFirstSide;
    to.nSelection = from.nSelection;
    to.nSelection2 = from.nSelection2;
    to.nLinkValue = from.nLinkValue;
    to.nResolution = from.nResolution;
    to.bHasTop = from.bHasTop;
    to.bHasBottom = from.bHasBottom;
    to.bHasPano = from.bHasPano;
    to.bHasSides = from.bHasSides;
    to.fMaxAzimuth = from.fMaxAzimuth;
    to.fUpperFov = from.fUpperFov;
    to.fLowerFov = from.fLowerFov;
    to.nDisplayBits = from.nDisplayBits;
    to.nJpegPaletteSize = from.nJpegPaletteSize;
    to.bChromaKey = from.bChromaKey;
    to.nPaintLevel = from.nPaintLevel;
    to.nRedLow = from.nRedLow;
    to.nRedHigh = from.nRedHigh;
    to.nGreenLow = from.nGreenLow;
    to.nGreenHigh = from.nGreenHigh;
    to.nBlueLow = from.nBlueLow;
    to.nBlueHigh = from.nBlueHigh;
}

// The slot's parameters with the given pointer fields.
ImageSlot WithPointers(const ImageSlot &parameters, const ImageSlot &pointers)
{
    ImageSlot slot = parameters;
    slot.pColorFile = pointers.pColorFile;
    slot.pDepthFile = pointers.pDepthFile;
    slot.pLinkFile = pointers.pLinkFile;
    slot.pImage = pointers.pImage;
    slot.pProjected = pointers.pProjected;
    return slot;
}

void TakeSnapshot(const EditorContext &ctx, UndoSnapshot *snapshot)
{
    for (int i = 0; i < kMaxSlots; ++i)
        snapshot->aSlot[i] = WithPointers(ctx.aSlot[i], ImageSlot{});
    CopyScene(snapshot->scene, ctx);
}

// Moves the entries of a stack one place up (the entry at 24 falls off),
// stores the current state as entry 0 and counts it, up to 24.
void Push(const EditorContext &ctx, UndoSnapshot *stack, int32_t *depth)
{
    const int moved = std::clamp(*depth, 0, kUndoEntries - 1);
    std::memmove(&stack[1], &stack[0], static_cast<size_t>(moved) * sizeof(UndoSnapshot));
    TakeSnapshot(ctx, &stack[0]);
    *depth = std::min(*depth + 1, kUndoMaxDepth);
}

// Drops entry `from` of a stack of depth entries: the entries above it move
// one place down.
void Drop(UndoSnapshot *stack, int32_t *depth, int from)
{
    const int moved = std::max(*depth - from - 1, 0);
    std::memmove(&stack[from], &stack[from + 1], static_cast<size_t>(moved) * sizeof(UndoSnapshot));
    *depth -= 1;
}

// Slots from 0 on that hold an image: positions past them have none to give
// parameters to.
int HeldSlots(const EditorContext &ctx)
{
    int held = 0;
    while (held < kMaxSlots && ctx.aSlot[held].pImage != nullptr)
        ++held;
    return held;
}

// Restores the snapshot's parameters over the current images. A snapshot of
// more images than the slots now hold (one was deleted since) restores the
// positions that still hold one: a slot without an image never counts.
void Restore(EditorContext *ctx, const UndoSnapshot &snapshot)
{
    const int held = HeldSlots(*ctx);
    const int recorded = std::clamp(snapshot.scene.nSlots, 0, kMaxSlots);
    const int count = std::min(recorded, held);
    for (int i = 0; i < count; ++i)
        ctx->aSlot[i] = WithPointers(snapshot.aSlot[i], ctx->aSlot[i]);
    CopyScene(*ctx, snapshot.scene);
    ctx->nSlots = count;
    if (count < recorded)
        RecomputePresence(ctx);
    ctx->nCurSlot = std::clamp(ctx->nCurSlot, 0, std::max(count - 1, 0));
}

// The rebuild after a restore, with recording suspended so that it does not
// record the state it restored.
void RebuildRestored(EditorContext *ctx, const ProjectHost *host)
{
    const int32_t depth = ctx->nUndoDepth;
    ctx->nUndoDepth = -1;
    RunRebuild(ctx, host);
    ctx->nUndoDepth = depth;
    ctx->bNeedsBuild = 0;
}

} // namespace

void RecordUndo(EditorContext *ctx)
{
    if (ctx->nUndoDepth < 0)
        return;
    Push(*ctx, ctx->aUndo, &ctx->nUndoDepth);
}

int UndoProject(EditorContext *ctx, const ProjectHost *host)
{
    if (ctx->nUndoDepth < 2)
        return 0;
    Push(*ctx, ctx->aRedo, &ctx->nRedoDepth);
    Restore(ctx, ctx->aUndo[1]);
    Drop(ctx->aUndo, &ctx->nUndoDepth, 0);
    RebuildRestored(ctx, host);
    return 1;
}

int RedoProject(EditorContext *ctx, const ProjectHost *host)
{
    if (ctx->nRedoDepth < 1)
        return 0;
    // The state redone is recorded, not the one it replaces: the newest undo
    // entry stays the current state, so that the next undo goes back one
    // step, not two.
    Restore(ctx, ctx->aRedo[0]);
    Drop(ctx->aRedo, &ctx->nRedoDepth, 0);
    RecordUndo(ctx);
    RebuildRestored(ctx, host);
    return 1;
}
