// Logical palettes: their records, selection into windows and the screen,
// and realisation, with the screen's own palette emulated on 8-bit screens.

#include "palette.h"

#include <atomic>
#include <cstring>

#include "memory.h"
#include "screen.h"
#include "window_core.h"

using namespace plat_core;

namespace {

// Keeps palettes in a linked list found by handle, and lets a window or the screen select one by
// storing that handle. Selecting only records the choice; realising looks the handle up, copies
// the colours into the emulated screen palette if the screen is 8-bit, and tells the windows when
// entries changed. The list, the selections and the screen palette are shared under Lock(), which
// is released before messages are sent.
constexpr int kMaxEntries = 256;

struct PaletteRecord {
    PaletteRecord *pNext;
    PlatPalette hPalette;
    int nCount;
    PlatColorQuad aEntries[kMaxEntries];
};

// Guarded by Lock().
PaletteRecord *g_palettes = nullptr;
// The palette selected for the screen itself, the null window; a window's selection is kept in its
// own record.
PlatPalette g_screenSelection = nullptr;
// A copy of the last realised colours, so deleting the palette they came from leaves them in
// place.
PlatColorQuad g_screenPalette[kMaxEntries] = {};
int g_screenCount = 0;

// Atomic because the test control sets it without taking Lock().
std::atomic<bool> g_failRealization{false};

// Locked.
PaletteRecord *FindPalette(PlatPalette palette)
{
    if (palette == nullptr)
        return nullptr;
    for (PaletteRecord *record = g_palettes; record != nullptr; record = record->pNext) {
        if (record->hPalette == palette)
            return record;
    }
    return nullptr;
}

// Leaves out nUnused, so entries that differ only in that byte don't count as changed.
bool SameColor(const PlatColorQuad &a, const PlatColorQuad &b)
{
    return a.nRed == b.nRed && a.nGreen == b.nGreen && a.nBlue == b.nBlue;
}

// Locked: makes the palette the screen's; the number of entries changed.
int TakeOverScreenPalette(const PaletteRecord &record)
{
    // An entry counts when its colour differs or when it comes into or goes out of use. With 2
    // entries on the screen and a palette of 3 whose first two match, only index 2 counts and the
    // result is 1.
    int changed = 0;
    for (int i = 0; i < kMaxEntries; ++i) {
        bool wasUsed = i < g_screenCount;
        bool isUsed = i < record.nCount;
        if (isUsed && (!wasUsed || !SameColor(g_screenPalette[i], record.aEntries[i])))
            ++changed;
        else if (wasUsed && !isUsed)
            ++changed;
    }
    // Copies the whole array, not just nCount entries; those past the count are zero because the
    // record was allocated zeroed.
    std::memcpy(g_screenPalette, record.aEntries, sizeof g_screenPalette);
    g_screenCount = record.nCount;
    return changed;
}

// Sends PALETTE_CHANGED to every window, in creation order, telling which
// window realised. Windows made or destroyed meanwhile are taken as found.
void BroadcastPaletteChanged(PlatWindow realiser)
{
    PlatWindow next = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *first = FirstWindow();
        next = first != nullptr ? first->hWnd : nullptr;
    }
    while (next != nullptr) {
        // Sent without Lock() held, since a window procedure may call services such as
        // PlatSelectPalette that take it, and a std::mutex can't be locked twice by one thread.
        // Only the handle is kept across the call, and the record is looked up again afterwards.
        Send(next, PLAT_MSG_PALETTE_CHANGED, reinterpret_cast<uintptr_t>(realiser), 0, nullptr);
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(next);
        WindowRecord *after = record != nullptr ? NextWindow(record) : nullptr;
        next = after != nullptr ? after->hWnd : nullptr;
    }
}

// Locked: the palette selected into window (null for the screen); false
// for a bad window.
bool SelectionOf(PlatWindow window, PlatPalette **selection)
{
    if (window == nullptr) {
        *selection = &g_screenSelection;
        return true;
    }
    WindowRecord *record = FindWindow(window);
    if (record == nullptr)
        return false;
    *selection = &record->hPalette;
    return true;
}

} // namespace

namespace plat_core {

// Takes no lock itself, so the caller must hold Lock(). colors needs room for the palette's
// entries, up to 256; with a bad window or no palette selected, the result is false and both
// outputs stay untouched.
bool SelectedPaletteColors(PlatWindow window, uint32_t *colors, int *count)
{
    PlatPalette *selection = nullptr;
    if (!SelectionOf(window, &selection))
        return false;
    const PaletteRecord *record = FindPalette(*selection);
    if (record == nullptr)
        return false;
    for (int i = 0; i < record->nCount; ++i) {
        const PlatColorQuad &entry = record->aEntries[i];
        colors[i] = PLAT_RGB(entry.nRed, entry.nGreen, entry.nBlue);
    }
    *count = record->nCount;
    return true;
}

} // namespace plat_core

extern "C" {

int PlatCreatePalette(const PlatColorQuad *entries, int count, PlatPalette *palette)
{
    if (palette == nullptr)
        return PLAT_E_ARGUMENT;
    *palette = nullptr;
    if (entries == nullptr || count < 1 || count > kMaxEntries)
        return PLAT_E_ARGUMENT;
    // Zeroed memory gives the entries past count a defined value, which TakeOverScreenPalette
    // relies on when it copies the full array.
    auto *record = static_cast<PaletteRecord *>(PlatCalloc(1, sizeof(PaletteRecord)));
    if (record == nullptr)
        return PLAT_E_MEMORY;
    record->hPalette = reinterpret_cast<PlatPalette>(NewHandleValue());
    record->nCount = count;
    std::memcpy(record->aEntries, entries, sizeof(PlatColorQuad) * static_cast<size_t>(count));
    {
        std::lock_guard<std::mutex> guard(Lock());
        record->pNext = g_palettes;
        g_palettes = record;
    }
    *palette = record->hPalette;
    return PLAT_OK;
}

int PlatDeletePalette(PlatPalette palette)
{
    PaletteRecord *found = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (PaletteRecord **link = &g_palettes; *link != nullptr; link = &(*link)->pNext) {
            if ((*link)->hPalette == palette) {
                found = *link;
                *link = found->pNext;
                break;
            }
        }
        if (found == nullptr)
            return PLAT_E_HANDLE;
        // Clears the handle wherever it is selected, in the same locked section as the unlinking,
        // so no other holder of Lock() sees a selection whose record is gone.
        for (WindowRecord *w = FirstWindow(); w != nullptr; w = NextWindow(w)) {
            if (w->hPalette == palette)
                w->hPalette = nullptr;
        }
        if (g_screenSelection == palette)
            g_screenSelection = nullptr;
    }
    PlatFree(found);
    return PLAT_OK;
}

int PlatGetPaletteSize(PlatPalette palette, int *count)
{
    if (count == nullptr)
        return PLAT_E_ARGUMENT;
    std::lock_guard<std::mutex> guard(Lock());
    const PaletteRecord *record = FindPalette(palette);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    *count = record->nCount;
    return PLAT_OK;
}

int PlatGetPaletteEntries(PlatPalette palette, int first, int count, PlatColorQuad *entries)
{
    std::lock_guard<std::mutex> guard(Lock());
    const PaletteRecord *record = FindPalette(palette);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    // Subtracting first instead of adding it to count keeps huge arguments from overflowing. With
    // 16 entries and first 10, a count up to 6 passes; first 16 allows only 0, and a larger first
    // is refused even with count 0.
    if (entries == nullptr || first < 0 || count < 0 || count > record->nCount - first)
        return PLAT_E_ARGUMENT;
    std::memcpy(entries, record->aEntries + first, sizeof(PlatColorQuad) * static_cast<size_t>(count));
    return PLAT_OK;
}

int PlatNearestPaletteIndex(PlatPalette palette, int red, int green, int blue, int *index)
{
    std::lock_guard<std::mutex> guard(Lock());
    const PaletteRecord *record = FindPalette(palette);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    if (index == nullptr || red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 ||
        blue > 255)
        return PLAT_E_ARGUMENT;
    int best = 0;
    // Negative means nothing compared yet, so entry 0 is taken first; a palette has at least one
    // entry, so the index is valid.
    int bestDistance = -1;
    for (int i = 0; i < record->nCount; ++i) {
        const PlatColorQuad &entry = record->aEntries[i];
        int dr = entry.nRed - red;
        int dg = entry.nGreen - green;
        int db = entry.nBlue - blue;
        // At most 3 * 255 * 255 = 195075, well within an int.
        int distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier of two equals: for grey 100, entries of grey 90
        // and grey 110 both give 300, and the lower index stays.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    *index = best;
    return PLAT_OK;
}

int PlatSelectPalette(PlatWindow window, PlatPalette palette, PlatPalette *previous)
{
    std::lock_guard<std::mutex> guard(Lock());
    PlatPalette *selection = nullptr;
    if (!SelectionOf(window, &selection))
        return PLAT_E_HANDLE;
    // Checked before anything is stored, so a refused call changes neither the selection nor
    // *previous.
    if (palette != nullptr && FindPalette(palette) == nullptr)
        return PLAT_E_HANDLE;
    if (previous != nullptr)
        *previous = *selection;
    *selection = palette;
    return PLAT_OK;
}

// Realising succeeds with a count of 0 when the screen isn't 8-bit or no palette is selected. On
// an error *changed is not written.
int PlatRealizePalette(PlatWindow window, int *changed)
{
    const bool paletteScreen = PlatScreenBits() == 8;
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(Lock());
        PlatPalette *selection = nullptr;
        if (!SelectionOf(window, &selection))
            return PLAT_E_HANDLE;
        // Tested after the window, so a bad handle still answers PLAT_E_HANDLE while failures are
        // switched on.
        if (g_failRealization)
            return PLAT_E_FAILED;
        const PaletteRecord *record = FindPalette(*selection);
        if (paletteScreen && record != nullptr)
            count = TakeOverScreenPalette(*record);
    }
    if (changed != nullptr)
        *changed = count;
    // Runs after the locked block, with the new colours already in place. Realising an unchanged
    // palette again counts 0 and sends nothing, so a procedure that answers the message by
    // realising that same palette doesn't start another round.
    if (count > 0)
        BroadcastPaletteChanged(window);
    return PLAT_OK;
}

void PlatTestFailRealization(int fail)
{
    g_failRealization = fail != 0;
}

} // extern "C"
