// The platform's drop service on the headless backend: which windows take
// drops, the names a drop holds, and the drops of a window that goes.
#include <gtest/gtest.h>

#include "platform/file_drop.h"
#include "platform/messages.h"
#include "tests/platform/window_fixture.h"

namespace {

// The drops the window's procedure received, in order.
std::vector<PlatDrop> DropsOf(const MessageLog &log)
{
    std::vector<PlatDrop> drops;
    for (const PlatMessage &message : log.Of(PLAT_MSG_DROP_FILES))
        drops.push_back(reinterpret_cast<PlatDrop>(message.lParam));
    return drops;
}

TEST(FileDrops, ReachOnlyWindowsThatAcceptFilesWithTheirNamesInOrder)
{
    MessageLog log;
    PlatWindowDesc desc = {"drops", {0, 0, 20, 20}, PLAT_WINDOW_VISIBLE, LoggingProc, &log};
    PlatWindow window = nullptr;
    ASSERT_EQ(PlatCreateWindow(&desc, &window), PLAT_OK);
    const char *names[] = {"/tmp/one.jpg", "/tmp/a folder/two.jpg"};
    EXPECT_EQ(PlatAcceptsFiles(window), 0);
    EXPECT_EQ(PlatHeadlessDropFiles(window, names, 2), PLAT_E_FAILED) << "not accepting yet";
    ASSERT_EQ(PlatAcceptFiles(window, 1), PLAT_OK);
    EXPECT_EQ(PlatAcceptsFiles(window), 1);
    ASSERT_EQ(PlatHeadlessDropFiles(window, names, 2), PLAT_OK);
    Pump();
    ASSERT_EQ(DropsOf(log).size(), 1u);
    PlatDrop drop = DropsOf(log)[0];
    int count = 0;
    ASSERT_EQ(PlatDropCount(drop, &count), PLAT_OK);
    EXPECT_EQ(count, 2);
    char name[64];
    ASSERT_EQ(PlatDropName(drop, 1, name, sizeof name), PLAT_OK);
    EXPECT_STREQ(name, "/tmp/a folder/two.jpg") << "blanks included";
    ASSERT_EQ(PlatDropName(drop, 0, name, 5), PLAT_OK);
    EXPECT_STREQ(name, "/tmp") << "cut to the buffer";
    EXPECT_EQ(PlatDropName(drop, 2, name, sizeof name), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatFinishDrop(drop), PLAT_OK);
    EXPECT_EQ(PlatDropCount(drop, &count), PLAT_E_HANDLE) << "a finished drop";
    EXPECT_EQ(PlatFinishDrop(drop), PLAT_E_HANDLE);
    ASSERT_EQ(PlatAcceptFiles(window, 0), PLAT_OK);
    EXPECT_EQ(PlatHeadlessDropFiles(window, names, 2), PLAT_E_FAILED);
    PlatDestroyWindow(window);
    EXPECT_EQ(PlatAcceptFiles(window, 1), PLAT_E_HANDLE);
}

// Neither a drop the window read and never finished nor one still waiting
// in the queue outlives the window.
TEST(FileDrops, AWindowThatGoesTakesItsDropsWithIt)
{
    MessageLog log;
    PlatWindowDesc desc = {"drops", {0, 0, 20, 20}, PLAT_WINDOW_VISIBLE, LoggingProc, &log};
    PlatWindow window = nullptr;
    ASSERT_EQ(PlatCreateWindow(&desc, &window), PLAT_OK);
    ASSERT_EQ(PlatAcceptFiles(window, 1), PLAT_OK);
    const char *names[] = {"/tmp/one.jpg"};
    ASSERT_EQ(PlatHeadlessDropFiles(window, names, 1), PLAT_OK);
    Pump();
    ASSERT_EQ(DropsOf(log).size(), 1u);
    const PlatDrop read = DropsOf(log)[0];
    int count = 0;
    ASSERT_EQ(PlatDropCount(read, &count), PLAT_OK);
    ASSERT_EQ(PlatHeadlessDropFiles(window, names, 1), PLAT_OK);
    // Handles are serial numbers: the waiting drop's is the next one.
    const auto waiting = reinterpret_cast<PlatDrop>(reinterpret_cast<uintptr_t>(read) + 1);
    ASSERT_EQ(PlatDropCount(waiting, &count), PLAT_OK);

    ASSERT_EQ(PlatDestroyWindow(window), PLAT_OK);
    EXPECT_EQ(PlatDropCount(read, &count), PLAT_E_HANDLE) << "read, never finished";
    EXPECT_EQ(PlatDropCount(waiting, &count), PLAT_E_HANDLE) << "never delivered";
    EXPECT_EQ(PlatAcceptsFiles(window), 0);
    Pump();
    EXPECT_EQ(DropsOf(log).size(), 1u);
}

} // namespace
