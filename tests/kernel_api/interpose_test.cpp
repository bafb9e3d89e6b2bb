// This program exports functions named like the kernel's own; the kernel's
// internal calls must still reach the kernel's functions.
#include <cstdio>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/support/box_capture.h"

namespace {
// Calls that landed in this program's functions instead of the kernel's; both must stay 0.
int g_programLookups = 0;
int g_programOpens = 0;
} // namespace

// C linkage and default visibility give this function the very name the kernel exports. The
// dynamic linker looks in the program before its libraries, so a kernel call bound by name would
// end up here.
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

TEST(Interposition, FailedImageOpenReachesTheKernelsOwnHook)
{
    BoxCapture boxes;
    const char *path = "/nonexistent/folder/picture.jpg";
    SvrImageInfo image = {};
    EXPECT_EQ(_SvrImageRead(path, 0, &image, SVR_LAYER_COLOR, 24, 80), 1587468);
    // A count of 0 would also hold if no open had been tried; the box below shows that one was
    // tried and failed.
    EXPECT_EQ(g_programOpens, 0);
    std::vector<BoxSeen> seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Halotrope Warning");
    EXPECT_EQ(seen[0].text, std::string("Failed to open file[") + path + "]");
}
