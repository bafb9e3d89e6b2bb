// SvrWinPalette and SvrGetPalette: a display window's logical palette, its
// bitmap header and index map; a panorama's shared palette for the caller.

#include <cstring>

#include "kernel/control/handle_lookup.h"
#include "kernel/imaging/win_bitmap_header.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/palette.h"

namespace {

constexpr int kMaxColors = 256;
constexpr int kCubeColors = 64;
constexpr int kIndexMapEntries = 256;

// Cube colour j = 16 r + 4 g + b, each level 0, 85, 170 or 255.
PlatColorQuad CubeColor(int j)
{
    auto level = [](int k) { return static_cast<unsigned char>(85 * k); };
    return PlatColorQuad{level(j & 3), level((j >> 2) & 3), level((j >> 4) & 3), 0};
}

PlatColorQuad EntryColor(const SvrPaletteEntry &entry)
{
    return PlatColorQuad{static_cast<unsigned char>(entry.nBlue),
                         static_cast<unsigned char>(entry.nGreen),
                         static_cast<unsigned char>(entry.nRed), 0};
}

// What SvrWinPalette builds before it replaces anything in the window.
struct WindowColors {
    uint8_t *pHeader = nullptr;
    PlatPalette hPalette = nullptr;
    int32_t *pNewIndexMap = nullptr; // allocated here, when the window had none
    PlatColorQuad aTable[kMaxColors] = {};
    int nEntries = 0;
};

void ReleaseUnused(WindowColors *colors)
{
    PlatFree(colors->pHeader);
    if (colors->hPalette != nullptr)
        PlatDeletePalette(colors->hPalette);
    PlatFree(colors->pNewIndexMap);
}

// The cube with no entries, else the entries' low bytes.
void FillTable(int count, const SvrPaletteEntry *entries, WindowColors *colors)
{
    colors->nEntries = count > 0 ? count : kCubeColors;
    for (int j = 0; j < colors->nEntries; ++j)
        colors->aTable[j] = count > 0 ? EntryColor(entries[j]) : CubeColor(j);
    for (int j = 0; j < colors->nEntries; ++j)
        SetHeaderColor(colors->pHeader, j, colors->aTable[j]);
}

// The palette of the table's colours (each its own slot: the platform never
// merges equal colours) and the room for the index map. Status 1 when either
// cannot be allocated.
int BuildPalette(const SvrWinInfo &window, WindowColors *colors)
{
    if (PlatCreatePalette(colors->aTable, colors->nEntries, &colors->hPalette) != PLAT_OK)
        return SVR_OUT_OF_MEMORY;
    if (window.pIndexMap == nullptr) {
        colors->pNewIndexMap =
            static_cast<int32_t *>(PlatCalloc(kIndexMapEntries, sizeof(int32_t)));
        if (colors->pNewIndexMap == nullptr)
            return SVR_OUT_OF_MEMORY;
    }
    return SVR_OK;
}

// Hands the new pieces to the window, releasing the ones they replace.
void Commit(SvrWinInfo *window, WindowColors *colors)
{
    PlatFree(window->pBmi);
    window->pBmi = colors->pHeader;
    colors->pHeader = nullptr;
    if (colors->hPalette == nullptr)
        return;
    if (window->hPalette != nullptr)
        PlatDeletePalette(static_cast<PlatPalette>(window->hPalette));
    window->hPalette = colors->hPalette;
    if (colors->pNewIndexMap != nullptr)
        window->pIndexMap = colors->pNewIndexMap;
    // Entries past the table keep what they held.
    for (int j = 0; j < colors->nEntries; ++j) {
        const PlatColorQuad &c = colors->aTable[j];
        int index = 0;
        PlatNearestPaletteIndex(colors->hPalette, c.nRed, c.nGreen, c.nBlue, &index);
        window->pIndexMap[j] = index;
    }
}

} // namespace

extern "C" SVR_API int SvrWinPalette(SvrWinInfo *window, int count, const SvrPaletteEntry *entries)
{
    if (window == nullptr)
        return SVR_MISSING;
    if (count < 0 || count > kMaxColors)
        return SVR_RANGE;
    if (count > 0 && entries == nullptr)
        return SVR_MISSING;

    WindowColors colors;
    colors.pHeader = NewBitmapHeader();
    if (colors.pHeader == nullptr) {
        PlatMessageBox(nullptr, "WndProc", "Could allocate not memory for bmi(1)",
                       PLAT_BOX_OK | PLAT_BOX_ICON_NONE);
        return SVR_MISSING;
    }
    // A true-colour display needs the header only.
    if (window->nColors != 0 || window->nDisplayBits == 8) {
        FillTable(count, entries, &colors);
        int status = BuildPalette(*window, &colors);
        if (status != SVR_OK) {
            ReleaseUnused(&colors);
            return status;
        }
    }
    Commit(window, &colors);
    return SVR_OK;
}

extern "C" SVR_API int SvrGetPalette(SvrHandle panorama, int *count, SvrPaletteEntry *entries)
{
    SvrPanoramaInfo *pano = nullptr;
    int status = LookUpLiveRecord(panorama, &pano);
    if (status != SVR_OK)
        return status;
    if (count == nullptr || entries == nullptr)
        return SVR_MISSING;
    const int32_t shared = pano->nSharedColors;
    if (shared < 0 || shared > kMaxColors || (shared > 0 && pano->pSharedPalette == nullptr))
        return SVR_RANGE;
    if (shared > 0)
        std::memcpy(entries, pano->pSharedPalette, sizeof(SvrPaletteEntry) * static_cast<size_t>(shared));
    *count = shared;
    return SVR_OK;
}
