// The platform mutex: ownership, mutual exclusion across threads, the
// refusals that keep a wrong call from corrupting it, and destruction while
// another thread is in a call on it.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "platform/mutex.h"
#include "tests/support/memory_check.h"

TEST(PlatformMutex, LocksUnlocksAndDestroys)
{
    LeakGuard leaks;
    PlatMutex mutex = nullptr;
    ASSERT_EQ(PlatCreateMutex(&mutex), PLAT_OK);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(PlatLockMutex(mutex), PLAT_OK);
    EXPECT_EQ(PlatLockMutex(mutex), PLAT_E_FAILED) << "a thread waiting for itself";
    EXPECT_EQ(PlatDestroyMutex(mutex), PLAT_E_FAILED) << "destroyed while owned";
    EXPECT_EQ(PlatUnlockMutex(mutex), PLAT_OK);
    EXPECT_EQ(PlatUnlockMutex(mutex), PLAT_E_FAILED) << "unlocked twice";
    EXPECT_EQ(PlatDestroyMutex(mutex), PLAT_OK);
    EXPECT_EQ(PlatLockMutex(mutex), PLAT_E_HANDLE);
    EXPECT_EQ(PlatUnlockMutex(mutex), PLAT_E_HANDLE);
    EXPECT_EQ(PlatDestroyMutex(mutex), PLAT_E_HANDLE);
}

TEST(PlatformMutex, RefusesNullArguments)
{
    EXPECT_EQ(PlatCreateMutex(nullptr), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatLockMutex(nullptr), PLAT_E_HANDLE);
    EXPECT_EQ(PlatUnlockMutex(nullptr), PLAT_E_HANDLE);
    EXPECT_EQ(PlatDestroyMutex(nullptr), PLAT_E_HANDLE);
}

TEST(PlatformMutex, OnlyTheOwnerUnlocks)
{
    PlatMutex mutex = nullptr;
    ASSERT_EQ(PlatCreateMutex(&mutex), PLAT_OK);
    ASSERT_EQ(PlatLockMutex(mutex), PLAT_OK);
    int other = -1;
    std::thread([&] { other = PlatUnlockMutex(mutex); }).join();
    EXPECT_EQ(other, PLAT_E_FAILED);
    EXPECT_EQ(PlatUnlockMutex(mutex), PLAT_OK);
    EXPECT_EQ(PlatDestroyMutex(mutex), PLAT_OK);
}

TEST(PlatformMutex, KeepsThreadsApart)
{
    PlatMutex mutex = nullptr;
    ASSERT_EQ(PlatCreateMutex(&mutex), PLAT_OK);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                ASSERT_EQ(PlatLockMutex(mutex), PLAT_OK);
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ++counter;
                inside.fetch_sub(1);
                ASSERT_EQ(PlatUnlockMutex(mutex), PLAT_OK);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(PlatDestroyMutex(mutex), PLAT_OK);
}

// The other thread is somewhere in its lock call (looking the handle up or
// waiting) when the mutex is unlocked and destroyed: either it takes the
// mutex first, and the destruction waits for its unlock, or it is told the
// mutex is gone. Nothing is used after it is freed, and nothing is left.
TEST(PlatformMutex, DestroyedWhileAnotherThreadLocksIt)
{
    LeakGuard leaks;
    for (int round = 0; round < 200; ++round) {
        PlatMutex mutex = nullptr;
        ASSERT_EQ(PlatCreateMutex(&mutex), PLAT_OK);
        ASSERT_EQ(PlatLockMutex(mutex), PLAT_OK);
        std::atomic<bool> calling{false};
        int waiter = -1;
        std::thread other([&] {
            calling = true;
            waiter = PlatLockMutex(mutex);
            if (waiter == PLAT_OK)
                PlatUnlockMutex(mutex);
        });
        while (!calling)
            std::this_thread::yield();
        ASSERT_EQ(PlatUnlockMutex(mutex), PLAT_OK);
        int destroyed = PLAT_E_FAILED;
        while ((destroyed = PlatDestroyMutex(mutex)) == PLAT_E_FAILED)
            std::this_thread::yield(); // the other thread owns it meanwhile
        other.join();
        EXPECT_EQ(destroyed, PLAT_OK);
        EXPECT_TRUE(waiter == PLAT_OK || waiter == PLAT_E_HANDLE) << waiter;
        EXPECT_EQ(PlatLockMutex(mutex), PLAT_E_HANDLE);
    }
}

TEST(PlatformMutex, CreationFailsCleanly)
{
    PlatMutex mutex = reinterpret_cast<PlatMutex>(1);
    ForEachAllocationFailure(
        [&] {
            if (PlatCreateMutex(&mutex) == PLAT_OK)
                PlatDestroyMutex(mutex);
        },
        [&](long) { EXPECT_EQ(mutex, nullptr); });
}
