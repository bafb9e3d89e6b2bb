/*
 * Walks the slots from the selected one, hands each eligible side to AlignSeam and reports through
 * the hooks after it. A seam raises bNeedsBuild at once only if its settings ask for it; otherwise
 * it stays pending until the last step, or until a stop ends the loop. ctx->nSeam follows the
 * seams being aligned and goes back to selected at the end.
 */
#include "editor/stitch/autostitch_sides.h"

#include "editor/stitch/autostitch_seam.h"
#include "editor/stitch/autostitch_sizes.h"

namespace {

int32_t FirstSide(const ImageSlot *slots, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (slots[i].nKind == kKindSide)
            return i;
    return -1;
}

// The settings whose seams move far enough to need the panorama rebuilt
// before the next seam is searched.
bool RebuildsEverySeam(int32_t range, int32_t pattern)
{
    // Custom ranges and patterns match neither case, so such seams wait for a later rebuild.
    return (range == kSearchBroad && (pattern == kPatternLarge || pattern == kPatternMedium)) ||
           (range == kSearchNarrow && pattern == kPatternLarge);
}

void Refresh(EditorContext *ctx, const AutoStitchHooks *hooks)
{
    if (hooks != nullptr && hooks->pfnRefresh != nullptr)
        hooks->pfnRefresh(ctx, hooks->pUser);
}

void Apply(EditorContext *ctx, const AutoStitchHooks *hooks)
{
    if (hooks != nullptr && hooks->pfnApplyChanges != nullptr)
        hooks->pfnApplyChanges(ctx, hooks->pUser);
}

}  // namespace

void AlignAllSides(EditorContext *ctx, ImageSlot *slots, int32_t count, int32_t selected,
                   const AutoStitchHooks *hooks)
{
    if (ctx == nullptr || slots == nullptr || count < 1 || count > kMaxSlots)
        return;
    int32_t first = FirstSide(slots, count);
    if (first < 0 || selected < 0 || selected >= count)
        return;
    int32_t n = selected;
    bool pending = false;   // seams aligned since the panorama was last rebuilt
    do {
        // Past the end the walk goes on at the first side, not at slot 0: with sides in slots 1 to
        // 3 and selected 2, the order is 2, 3, 1.
        int32_t next = n + 1 < count ? n + 1 : first;
        bool last = next == selected;
        ImageSlot &right = slots[n];
        int32_t range = AllSidesRange(*ctx, right);
        int32_t pattern = AllSidesPattern(*ctx, right);
        bool aligned = false;
        if (right.nKind == kKindSide && (n != first || ctx->bWrapEnds != 0) &&
            range != kSeamDisable) {
            ctx->nSeam = n;
            AlignSeam(ctx, slots, n, SeamSearchSizes(right, range, pattern), hooks);
            if (StopRequested(ctx))
                break;
            aligned = true;
            pending = true;
        }
        // The last step comes here even when its own seam was skipped, so that seams still pending
        // get their rebuild.
        if (aligned || last) {
            Refresh(ctx, hooks);
            if (last || RebuildsEverySeam(range, pattern)) {
                ctx->bNeedsBuild = 1;
                pending = false;
            }
            Apply(ctx, hooks);
        }
        n = next;
    } while (n != selected);
    // A stopped pass still shows the seams it finished.
    if (pending) {
        ctx->bNeedsBuild = 1;
        Apply(ctx, hooks);
    }
    ctx->nSeam = selected;
    Refresh(ctx, hooks);
}
