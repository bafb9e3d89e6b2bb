// This program exports functions named like the kernel's own; the kernel's
// internal calls must still reach the kernel's functions.
#include <cstdio>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"

namespace {
int g_programLookups = 0;
int g_programOpens = 0;
} // namespace

extern "C" __attribute__((visibility("default"))) int _SvrHandleToPanorama(SvrHandle, void **record)
{
    ++g_programLookups;
    *record = nullptr;
    return svr_status_code(99, 55);
}

extern "C" __attribute__((visibility("default"))) FILE *OrbOpenFile(const char *, const char *)
{
    ++g_programOpens;
    return nullptr;
}

TEST(Interposition, KernelCallsItsOwnHandleLookup)
{
    SvrHandle panorama = nullptr;
    ASSERT_EQ(SvrCreatePanorama(&panorama, 1), SVR_OK);
    EXPECT_EQ(SvrPromote24(panorama, 1), SVR_OK);
    EXPECT_EQ(SvrDestroyPanorama(panorama), SVR_OK);
    EXPECT_EQ(g_programLookups, 0);
}
