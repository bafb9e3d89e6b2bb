/*
 * Checks where cursors come from and who holds them: standard shapes, the program's numbered
 * resources, and the cursor set on each window. Cursors are compared in two ways, by the shape
 * ShapeOf reads back and by handle equality, which also shows that repeated requests return the
 * same cursor. Refused calls are checked for their error code and, in several places, for what
 * they leave behind.
 */
#include <gtest/gtest.h>

#include "platform/cursor.h"
#include "tests/platform/window_fixture.h"

namespace {

int ShapeOf(PlatCursor cursor)
{
    // Stays 0 if the call fails without writing, and 0 is no standard shape, so the caller's
    // comparison fails as well.
    int shape = 0;
    EXPECT_EQ(PlatCursorShape(cursor, &shape), PLAT_OK);
    return shape;
}

TEST(Cursors, EveryStandardShapeHasItsCursor)
{
    for (int shape : {PLAT_CURSOR_ARROW, PLAT_CURSOR_WAIT, PLAT_CURSOR_SIZE_WE,
                      PLAT_CURSOR_SIZE_NS, PLAT_CURSOR_MOVE, PLAT_CURSOR_NO_ENTRY,
                      PLAT_CURSOR_HAND, PLAT_CURSOR_CROSS, PLAT_CURSOR_HELP, PLAT_CURSOR_BUSY}) {
        PlatCursor cursor = nullptr;
        ASSERT_EQ(PlatStandardCursor(shape, &cursor), PLAT_OK) << shape;
        EXPECT_EQ(ShapeOf(cursor), shape);
        PlatCursor again = nullptr;
        PlatStandardCursor(shape, &again);
        EXPECT_EQ(again, cursor) << "cursors are shared";
    }
    PlatCursor cursor = nullptr;
    // 0 and 11 are refused as shapes, and neither call puts a cursor in the output.
    EXPECT_EQ(PlatStandardCursor(0, &cursor), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatStandardCursor(11, &cursor), PLAT_E_ARGUMENT);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(PlatStandardCursor(PLAT_CURSOR_ARROW, nullptr), PLAT_E_ARGUMENT);
}

TEST(Cursors, TheProgramsResourcesAreThereAndOthersAreNot)
{
    for (int id : {101, 102, 103, 104, 105, 114, 115, 116, 119}) {
        PlatCursor cursor = nullptr;
        EXPECT_EQ(PlatLoadCursorResource(id, &cursor), PLAT_OK) << id;
        EXPECT_NE(cursor, nullptr) << id;
    }
    PlatCursor normal = nullptr;
    PlatLoadCursorResource(101, &normal);
    EXPECT_EQ(ShapeOf(normal), PLAT_CURSOR_ARROW);
    for (int id : {0, 100, 106, 113, 117, -101}) {
        // Starts as a non-null dummy, so the null check below proves that a failed load clears the
        // output instead of leaving it alone.
        PlatCursor cursor = reinterpret_cast<PlatCursor>(static_cast<uintptr_t>(8));
        EXPECT_EQ(PlatLoadCursorResource(id, &cursor), PLAT_E_NOT_FOUND) << id;
        EXPECT_EQ(cursor, nullptr) << id;
    }
}

// How a caller falls back from a missing resource to a standard shape.
PlatCursor ResourceOr(int id, int shape)
{
    PlatCursor cursor = nullptr;
    if (PlatLoadCursorResource(id, &cursor) != PLAT_OK)
        PlatStandardCursor(shape, &cursor);
    return cursor;
}

TEST(Cursors, WithheldResourcesLetCallersFallBack)
{
    // Loaded before the resource is withheld, so the last check can show that the very same cursor
    // comes back afterwards.
    PlatCursor hand = ResourceOr(102, PLAT_CURSOR_SIZE_WE);
    EXPECT_EQ(ShapeOf(hand), PLAT_CURSOR_HAND);
    PlatTestWithholdCursorResource(102, 1);
    PlatCursor fallback = ResourceOr(102, PLAT_CURSOR_SIZE_WE);
    PlatCursor neighbour = ResourceOr(103, PLAT_CURSOR_SIZE_WE);
    // Lifted before the checks: the setting belongs to no object in this test, so nothing here
    // would undo it on leaving.
    PlatTestWithholdCursorResource(102, 0);
    EXPECT_EQ(ShapeOf(fallback), PLAT_CURSOR_SIZE_WE);
    EXPECT_EQ(ShapeOf(neighbour), PLAT_CURSOR_HAND);
    EXPECT_EQ(ResourceOr(102, PLAT_CURSOR_SIZE_WE), hand);
}

TEST(Cursors, EachWindowShowsItsOwnCursor)
{
    TestWindow one;
    TestWindow two;
    PlatCursor cursor = nullptr;
    ASSERT_EQ(PlatGetCursor(one.handle(), &cursor), PLAT_OK);
    EXPECT_EQ(ShapeOf(cursor), PLAT_CURSOR_ARROW);
    PlatCursor wait = nullptr;
    PlatStandardCursor(PLAT_CURSOR_WAIT, &wait);
    ASSERT_EQ(PlatSetCursor(one.handle(), wait), PLAT_OK);
    PlatGetCursor(one.handle(), &cursor);
    EXPECT_EQ(cursor, wait);
    PlatGetCursor(two.handle(), &cursor);
    EXPECT_EQ(ShapeOf(cursor), PLAT_CURSOR_ARROW);

    // The address of a local variable is readable memory but no cursor, so a null check alone
    // would not refuse it.
    PlatCursor forged = reinterpret_cast<PlatCursor>(&cursor);
    EXPECT_EQ(PlatSetCursor(one.handle(), forged), PLAT_E_HANDLE);
    EXPECT_EQ(PlatSetCursor(one.handle(), nullptr), PLAT_E_HANDLE);
    int shape = 0;
    EXPECT_EQ(PlatCursorShape(forged, &shape), PLAT_E_HANDLE);
    EXPECT_EQ(PlatSetCursor(nullptr, wait), PLAT_E_HANDLE);
    EXPECT_EQ(PlatGetCursor(nullptr, &cursor), PLAT_E_HANDLE);
    EXPECT_EQ(PlatGetCursor(one.handle(), nullptr), PLAT_E_ARGUMENT);
    PlatGetCursor(one.handle(), &cursor);
    EXPECT_EQ(cursor, wait) << "a refused cursor changes nothing";
    Pump();
}

} // namespace
