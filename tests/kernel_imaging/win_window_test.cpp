// SvrWinOpen, SvrWinResize, SvrWinClose and SvrWinCursor on headless
// windows.
#include <cstring>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "platform/cursor.h"
#include "platform/palette.h"
#include "platform/window.h"
#include "tests/kernel_imaging/win_fixture.h"
#include "tests/support/memory_check.h"

namespace {

// The 257-colour case passes this 16-entry table too, so SvrWinOpen has to reject that count
// before it reads entries.
const SvrPaletteEntry kEntries[16] = {};

// Tests compare this handle with the one the window shows, so they rely on repeated loads of one
// id giving the same handle.
PlatCursor Resource(int id)
{
    PlatCursor cursor = nullptr;
    EXPECT_EQ(PlatLoadCursorResource(id, &cursor), PLAT_OK) << id;
    return cursor;
}

PlatCursor Standard(int shape)
{
    PlatCursor cursor = nullptr;
    EXPECT_EQ(PlatStandardCursor(shape, &cursor), PLAT_OK) << shape;
    return cursor;
}

PlatCursor Shown(PlatWindow window)
{
    PlatCursor cursor = nullptr;
    EXPECT_EQ(PlatGetCursor(window, &cursor), PLAT_OK);
    return cursor;
}

} // namespace

TEST(WinOpen, StoresTheSizeAndTheKernelsModule)
{
    OutputWindow window(16, 12, 32);
    SvrWinInfo *record = window.Record();
    // Neither 0 nor the 16 passed below, so a store into the field would show.
    record->nColors = 9;
    ASSERT_EQ(SvrWinOpen(record, 640, 2, 16, kEntries), SVR_OK);
    EXPECT_EQ(record->nWidth, 640);
    EXPECT_EQ(record->nHeight, 2);
    EXPECT_EQ(record->nColors, 9) << "the count is only checked";
    EXPECT_EQ(record->pBmi, nullptr);
    ASSERT_NE(record->hInstance, nullptr);

    SvrWinInfo other{};
    other.hWnd = window.Handle();
    ASSERT_EQ(SvrWinOpen(&other, 2, 2, 0, nullptr), SVR_OK);
    EXPECT_EQ(other.hInstance, record->hInstance) << "one module for every window";
}

TEST(WinOpen, BadArgumentsChangeNothing)
{
    OutputWindow window(16, 12, 32);
    PlatWindow gone = nullptr;
    {
        // The handle is copied out before the fixture is destroyed at the end of this block, which
        // leaves gone naming a window that no longer exists.
        OutputWindow closed(4, 4, 32);
        gone = closed.Handle();
    }
    // Expected statuses: 17 for a missing pointer or handle, 16 for a number out of range, 7 for a
    // handle whose window is gone. A count of -1 with null entries reports the range, not the
    // missing entries.
    struct Case {
        const char *name;
        PlatWindow hWnd;
        int width, height, colors;
        const SvrPaletteEntry *entries;
        int status;
    } cases[] = {
        {"no window handle", nullptr, 100, 100, 0, nullptr, 17},
        {"colours without entries", window.Handle(), 100, 100, 16, nullptr, 17},
        {"width 1", window.Handle(), 1, 100, 0, nullptr, 16},
        {"height 1", window.Handle(), 100, 1, 0, nullptr, 16},
        {"257 colours", window.Handle(), 100, 100, 257, kEntries, 16},
        {"negative colours", window.Handle(), 100, 100, -1, nullptr, 16},
        {"a destroyed window", gone, 100, 100, 0, nullptr, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SvrWinInfo record{};
        record.hWnd = c.hWnd;
        // Sizes that no case asks for, so a store made before the checks fail is visible in the
        // memcmp.
        record.nWidth = 5;
        record.nHeight = 6;
        const SvrWinInfo before = record;
        EXPECT_EQ(SvrWinOpen(&record, c.width, c.height, c.colors, c.entries), c.status);
        EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
    }
    EXPECT_EQ(SvrWinOpen(nullptr, 100, 100, 0, nullptr), 17);
}

TEST(WinResize, UpTo2048)
{
    OutputWindow window(16, 12, 32);
    SvrWinInfo *record = window.Record();
    ASSERT_EQ(SvrWinResize(record, 2048, 2048), SVR_OK);
    EXPECT_EQ(record->nWidth, 2048);
    EXPECT_EQ(record->nHeight, 2048);
    // Each dimension also goes past the limit alone, so checking just one of them cannot satisfy
    // the table. The record still holds 2048 x 2048 from the accepted call, so a partial store
    // would show.
    struct Case {
        int width, height;
    } rejected[] = {{2049, 2049}, {2049, 100}, {100, 2049}, {1, 100}, {100, 1}, {-3, 100}};
    for (const Case &c : rejected) {
        EXPECT_EQ(SvrWinResize(record, c.width, c.height), 16) << c.width << " x " << c.height;
        EXPECT_EQ(record->nWidth, 2048);
        EXPECT_EQ(record->nHeight, 2048);
    }
    ASSERT_EQ(SvrWinResize(record, 2, 3), SVR_OK);
    EXPECT_EQ(record->nWidth, 2);
    EXPECT_EQ(record->nHeight, 3);
    EXPECT_EQ(SvrWinResize(nullptr, 100, 100), SVR_OK) << "no window: nothing to store";
    // The range check applies even when there is no record to store into.
    EXPECT_EQ(SvrWinResize(nullptr, 3000, 100), 16);
}

TEST(WinClose, ReleasesThePaletteHeaderAndIndexMap)
{
    // Declared first and so destroyed last, after the window fixture has gone.
    LeakGuard leaks;
    OutputWindow window(16, 12, 8);
    SvrWinInfo *record = window.Record();
    ASSERT_EQ(SvrWinPalette(record, 0, nullptr), SVR_OK);
    // Saved because closing clears the field; PLAT_E_HANDLE for the old handle then shows that the
    // palette object was destroyed, not just forgotten.
    void *palette = record->hPalette;
    ASSERT_EQ(SvrWinClose(record), SVR_OK);
    int size = 0;
    EXPECT_EQ(PlatGetPaletteSize(static_cast<PlatPalette>(palette), &size), PLAT_E_HANDLE);
    EXPECT_EQ(record->hPalette, nullptr);
    EXPECT_EQ(record->pBmi, nullptr);
    EXPECT_EQ(record->pIndexMap, nullptr);
    EXPECT_EQ(record->hWnd, window.Handle()) << "the window itself stays";
    EXPECT_EQ(SvrWinClose(record), SVR_OK) << "closing twice";
    EXPECT_EQ(SvrWinClose(nullptr), 17);
}

TEST(WinCursor, ShapesLoadTheKernelsCursors)
{
    OutputWindow window(16, 12, 32);
    // Shapes 6, 8 and 10 share one resource and 7, 9 and 11 another. The fallback is what the
    // window must show when the resource cannot be loaded.
    struct Case {
        int shape;
        int resource; // 0: the standard wait cursor
        int fallback;
    } cases[] = {
        {0, 101, PLAT_CURSOR_ARROW},    {1, 0, PLAT_CURSOR_WAIT},
        {2, 102, PLAT_CURSOR_SIZE_WE},  {3, 103, PLAT_CURSOR_SIZE_WE},
        {4, 104, PLAT_CURSOR_SIZE_WE},  {5, 105, PLAT_CURSOR_SIZE_WE},
        {6, 114, PLAT_CURSOR_SIZE_WE},  {7, 115, PLAT_CURSOR_SIZE_WE},
        {8, 114, PLAT_CURSOR_SIZE_WE},  {9, 115, PLAT_CURSOR_SIZE_WE},
        {10, 114, PLAT_CURSOR_SIZE_WE}, {11, 115, PLAT_CURSOR_SIZE_WE},
        {12, 116, PLAT_CURSOR_ARROW},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape);
        ASSERT_EQ(SvrWinCursor(window.Record(), c.shape), SVR_OK);
        EXPECT_EQ(Shown(window.Handle()), c.resource != 0 ? Resource(c.resource) : Standard(c.fallback));
        if (c.resource == 0)
            continue;
        PlatTestWithholdCursorResource(c.resource, 1);
        // EXPECT rather than ASSERT, because leaving the test here would keep the resource
        // withheld. Shape 8 needs 114 again after shape 6 has withheld it.
        EXPECT_EQ(SvrWinCursor(window.Record(), c.shape), SVR_OK);
        PlatTestWithholdCursorResource(c.resource, 0);
        EXPECT_EQ(Shown(window.Handle()), Standard(c.fallback)) << "the resource is missing";
    }
}

TEST(WinCursor, BadArguments)
{
    OutputWindow window(16, 12, 32);
    // Sets a known cursor first, so the refused shapes 13 and -1, one step outside 0 to 12, can be
    // shown to leave it alone.
    ASSERT_EQ(SvrWinCursor(window.Record(), 1), SVR_OK);
    EXPECT_EQ(SvrWinCursor(window.Record(), 13), 16);
    EXPECT_EQ(SvrWinCursor(window.Record(), -1), 16);
    EXPECT_EQ(Shown(window.Handle()), Standard(PLAT_CURSOR_WAIT)) << "unchanged";
    EXPECT_EQ(SvrWinCursor(nullptr, 0), 17);
    // A copy, so the fixture's own record keeps its handle while this one is given a null and then
    // a stale one.
    SvrWinInfo record = *window.Record();
    record.hWnd = nullptr;
    EXPECT_EQ(SvrWinCursor(&record, 0), 17);
    {
        OutputWindow closed(4, 4, 32);
        record.hWnd = closed.Handle();
    }
    EXPECT_EQ(SvrWinCursor(&record, 0), 7);
}
