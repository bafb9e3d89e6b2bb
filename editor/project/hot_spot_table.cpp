/*
 * Keeps the entries by number and their order of definition in step. The table owns each entry's
 * strings, so redefining or clearing an entry frees them first. Defining an entry moves it in from
 * the caller and makes it current.
 */
#include "editor/project/hot_spots.h"

#include <algorithm>
#include <iterator>

#include "platform/memory.h"

void ReleaseHotSpotEntry(HotSpotEntry *entry)
{
    for (char *text : {entry->pszPanFile, entry->pszUrl, entry->pszAudioFile, entry->pszMusicFile,
                       entry->pszSpriteId, entry->pszCommandLine, entry->pszLinkText})
        PlatFree(text);
    *entry = {};
}

void ReleaseHotSpots(EditorContext *ctx)
{
    for (HotSpotEntry &entry : ctx->aHotSpot)
        ReleaseHotSpotEntry(&entry);
    std::fill(std::begin(ctx->anHotSpotOrder), std::end(ctx->anHotSpotOrder), 0);
    ctx->nHotSpotCount = 0;
    ctx->nCurHotSpot = 0;
    ctx->nCurHotSpotOrdinal = 0;
}

HotSpotEntry FreshHotSpotEntry()
{
    HotSpotEntry entry = {};
    entry.bAzimDelta = entry.bElevDelta = entry.bSizeDelta = entry.bRateDelta = entry.bDistDelta = 1;
    return entry;
}

int32_t DefineHotSpot(EditorContext *ctx, int number, HotSpotEntry *entry)
{
    auto *buffer = static_cast<char *>(PlatCalloc(kLinkTextSize, 1));
    // Allocating before any change lets a failure leave table and entry untouched.
    if (buffer == nullptr)
        return svr_status_code(kSiteLinkValue, SVR_OUT_OF_MEMORY);
    HotSpotEntry &target = ctx->aHotSpot[number];
    ReleaseHotSpotEntry(&target);
    PlatFree(entry->pszLinkText);
    // The copy takes over the string pointers; clearing the caller's entry afterwards leaves them
    // one owner.
    target = *entry;
    target.pszLinkText = buffer;
    *entry = {};

    // A number defined again keeps its place, so that the list never holds
    // more than the 255 numbers there are.
    const int32_t *order = ctx->anHotSpotOrder;
    const int32_t *end = order + ctx->nHotSpotCount;
    const int32_t *found = std::find(order, end, number);
    if (found == end) {
        ctx->anHotSpotOrder[ctx->nHotSpotCount] = number;
        ++ctx->nHotSpotCount;
    }
    // For a new number, found is the old end, its appended place. With order 7, 3, defining 3
    // gives ordinal 1, defining 9 gives 2.
    ctx->nCurHotSpotOrdinal = static_cast<int32_t>(found - order);
    ctx->nCurHotSpot = number;
    return SVR_OK;
}
