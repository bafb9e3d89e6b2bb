// The calling frame: handle lookup, version exports, the kernel's boxes.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "kernel/control/kernel_messages.h"
#include "platform/message_box.h"
#include "tests/support/box_capture.h"

// Calls small kernel exports directly and checks both their return values and what they leave in
// the caller's memory. Buffers and pointers get marker values first, so a write that is missing or
// too long shows up. The message tests hold a BoxCapture while they provoke a box, then read the
// recorded caption, text and style from Boxes().
TEST(HandleLookup, StoresTheHandleUnchanged)
{
    int record = 0;
    void *found = nullptr;
    EXPECT_EQ(_SvrHandleToPanorama(&record, &found), 0);
    EXPECT_EQ(found, &record);
    // A pointer that is not null is put in first, so the null below can only come from the call.
    found = &record;
    EXPECT_EQ(_SvrHandleToObject(nullptr, &found), 0);
    EXPECT_EQ(found, nullptr);
}

TEST(HandleLookup, AliasIsTheSameFunction)
{
    EXPECT_EQ(reinterpret_cast<void *>(&_SvrHandleToPanorama),
              reinterpret_cast<void *>(&_SvrHandleToObject));
}

TEST(Version, LabelIsFourteenBytesEndingInZero)
{
    char buffer[32];
    // The label is 13 characters plus the zero, 14 bytes in all, so index 14 must still hold the
    // filler.
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(SvrLabelVersion(buffer), 14);
    EXPECT_STREQ(buffer, "Version 1.0.6");
    EXPECT_EQ(buffer[13], '\0');
    EXPECT_EQ(buffer[14], 0x5A) << "wrote past the label";
}

TEST(Version, WritesFourNumbersAndReturnsTheRecord)
{
    // The fifth element lies past the four numbers and shows a write that runs on.
    int32_t version[5] = {0, 0, 0, 0, -1};
    EXPECT_EQ(SvrVersion(version), version);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(version[i], 9);
    EXPECT_EQ(version[4], -1);
}

TEST(KernelMessages, ErrorAndWarningBoxes)
{
    BoxCapture boxes;
    ShowKernelError("bad block %d", 7);
    ShowKernelWarning("%s", "careful");
    auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, "Halotrope Error");
    EXPECT_EQ(seen[0].text, "bad block 7");
    EXPECT_EQ(seen[0].style, unsigned(PLAT_BOX_OK | PLAT_BOX_ICON_NONE));
    EXPECT_EQ(seen[1].caption, "Halotrope Warning");
    EXPECT_EQ(seen[1].text, "careful");
    EXPECT_EQ(seen[1].style, unsigned(PLAT_BOX_OK | PLAT_BOX_ICON_NONE));
}

TEST(KernelMessages, LongTextIsCutAt255Characters)
{
    BoxCapture boxes;
    std::string longText(400, 'x');
    // Index 254 is the 255th character, the last one kept, so an L at the end proves the cut falls
    // exactly there.
    longText[254] = 'L';
    ShowKernelError("%s", longText.c_str());
    auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text.size(), 255u);
    EXPECT_EQ(seen[0].text.back(), 'L');
}

TEST(KernelMessages, OrbOpenFileWarnsAndGivesNoFile)
{
    BoxCapture boxes;
    EXPECT_EQ(OrbOpenFile("/no/such/scene.pan", "r"), nullptr);
    auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Halotrope Warning");
    EXPECT_EQ(seen[0].text, "Failed to open file[/no/such/scene.pan]");
}

TEST(KernelMessages, FailedOpenGoesThroughTheHook)
{
    BoxCapture boxes;
    EXPECT_EQ(KernelOpenFile("/no/such/dir/side.jpg", "rb"), nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Failed to open file[/no/such/dir/side.jpg]");

    std::FILE *file = KernelOpenFile("/dev/null", "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The capture still holds the box from the failed open, so the count stays at 1 rather than 0.
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "a good open warns nobody";
}
