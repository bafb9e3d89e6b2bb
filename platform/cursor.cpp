// Cursors: the standard shapes and the cursor resources, as shared records.

#include "cursor.h"

#include <atomic>

#include "backend.h"
#include "window_core.h"

// Hands out cursors as pointers to entries of two constant tables, one of standard shapes and one
// of numbered resources, so nothing is allocated or freed. Setting a cursor finds the window under
// the core lock, calls its backend with the lock released, then locks again to record the cursor
// for later queries. Resources can be withheld by a flag per table row, which affects loading
// alone.
struct PlatCursorRecord {
    int nShape;
    int nResource; // 0 for a standard cursor
};

using namespace plat_core;

namespace {

// The arrow has to stay first: Arrow() returns entry 0 as the default cursor.
constexpr PlatCursorRecord kStandard[] = {
    {PLAT_CURSOR_ARROW, 0},   {PLAT_CURSOR_WAIT, 0},  {PLAT_CURSOR_SIZE_WE, 0},
    {PLAT_CURSOR_SIZE_NS, 0}, {PLAT_CURSOR_MOVE, 0},  {PLAT_CURSOR_NO_ENTRY, 0},
    {PLAT_CURSOR_HAND, 0},    {PLAT_CURSOR_CROSS, 0}, {PLAT_CURSOR_HELP, 0},
    {PLAT_CURSOR_BUSY, 0},
};

// The kernel's cursors over its output window: the normal one, two per kind
// of hot spot (another panorama, a sound, anything else) and a spare; then
// the editor's: the move cursor of a thumbnail being dragged.
constexpr PlatCursorRecord kResources[] = {
    {PLAT_CURSOR_ARROW, 101}, {PLAT_CURSOR_HAND, 102},  {PLAT_CURSOR_HAND, 103},
    {PLAT_CURSOR_HELP, 104},  {PLAT_CURSOR_HELP, 105},  {PLAT_CURSOR_CROSS, 114},
    {PLAT_CURSOR_CROSS, 115}, {PLAT_CURSOR_BUSY, 116},  {PLAT_CURSOR_MOVE, 119},
};

constexpr int kResourceCount = sizeof kResources / sizeof kResources[0];

// Runs parallel to kResources, row by row. The flags are atomic because they are read and written
// without the core lock.
std::atomic<bool> g_withheld[kResourceCount] = {};

int ResourceRow(int id)
{
    for (int row = 0; row < kResourceCount; ++row) {
        if (kResources[row].nResource == id)
            return row;
    }
    return -1;
}

// Compares addresses only, so a pointer from elsewhere is rejected without being dereferenced.
template <size_t N>
bool InTable(PlatCursor cursor, const PlatCursorRecord (&table)[N])
{
    for (const PlatCursorRecord &record : table) {
        if (cursor == &record)
            return true;
    }
    return false;
}

bool ValidCursor(PlatCursor cursor)
{
    return InTable(cursor, kStandard) || InTable(cursor, kResources);
}

PlatCursor Arrow()
{
    return &kStandard[0];
}

} // namespace

extern "C" {

int PlatStandardCursor(int shape, PlatCursor *cursor)
{
    if (cursor == nullptr)
        return PLAT_E_ARGUMENT;
    *cursor = nullptr;
    for (const PlatCursorRecord &record : kStandard) {
        if (record.nShape == shape) {
            *cursor = &record;
            return PLAT_OK;
        }
    }
    // The result was cleared before the search, so an unknown shape leaves null there.
    return PLAT_E_ARGUMENT;
}

int PlatLoadCursorResource(int id, PlatCursor *cursor)
{
    if (cursor == nullptr)
        return PLAT_E_ARGUMENT;
    *cursor = nullptr;
    int row = ResourceRow(id);
    // The row test must come first, as -1 would index outside g_withheld. A withheld resource gets
    // the same answer as an unknown id.
    if (row < 0 || g_withheld[row])
        return PLAT_E_NOT_FOUND;
    *cursor = &kResources[row];
    return PLAT_OK;
}

int PlatCursorShape(PlatCursor cursor, int *shape)
{
    if (shape == nullptr)
        return PLAT_E_ARGUMENT;
    if (!ValidCursor(cursor))
        return PLAT_E_HANDLE;
    *shape = cursor->nShape;
    return PLAT_OK;
}

int PlatSetCursor(PlatWindow window, PlatCursor cursor)
{
    const PlatBackend *backend = nullptr;
    void *native = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        WindowRecord *record = FindWindow(window);
        if (record == nullptr || !ValidCursor(cursor))
            return PLAT_E_HANDLE;
        backend = record->pBackend;
        native = record->pNative;
    }
    if (backend->SetCursor == nullptr)
        return PLAT_E_UNSUPPORTED;
    int status = backend->SetCursor(native, cursor->nShape);
    // When the backend refuses, the previously recorded cursor stays.
    if (status != PLAT_OK)
        return status;
    std::lock_guard<std::mutex> guard(Lock());
    // The window is looked up again because it may have gone while the lock was free; the cursor
    // is then not recorded, and the call still returns PLAT_OK.
    if (WindowRecord *record = FindWindow(window))
        record->hCursor = cursor;
    return PLAT_OK;
}

int PlatGetCursor(PlatWindow window, PlatCursor *cursor)
{
    if (cursor == nullptr)
        return PLAT_E_ARGUMENT;
    std::lock_guard<std::mutex> guard(Lock());
    WindowRecord *record = FindWindow(window);
    if (record == nullptr)
        return PLAT_E_HANDLE;
    *cursor = record->hCursor != nullptr ? record->hCursor : Arrow();
    return PLAT_OK;
}

// Unknown ids are ignored. A cursor loaded before its resource was withheld remains valid, since
// ValidCursor does not consult the flags.
void PlatTestWithholdCursorResource(int id, int withhold)
{
    int row = ResourceRow(id);
    if (row >= 0)
        g_withheld[row] = withhold != 0;
}

} // extern "C"
