// Storing hot-spot link values from control-file lines.
#include "kernel/control/link_values.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "tests/support/memory_check.h"

namespace {

// Feeds control-file lines to ParseLinkValue and reads the result from the panorama record, where
// apszLink holds one text per number and nLastLink the number stored last. Accepted lines each get
// a new panorama; the other tests use the fixture's handle to show that a refused or failed line
// leaves the record as it was. A status packs the site above its low byte, so kRejected is 5001 *
// 256 + 11 = 1280267.
constexpr int32_t kRejected = 1280267; // site 5001, status 11

class LinkValueTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SvrCreatePanorama(&handle, 0), SVR_OK); }
    void TearDown() override { SvrDestroyPanorama(handle); }

    SvrPanoramaInfo &Pano() { return *static_cast<SvrPanoramaInfo *>(handle); }

    SvrHandle handle = nullptr;
    // Members are built before SetUp and destroyed after TearDown, so the guard's lifetime covers
    // the panorama's.
    LeakGuard guard;
};

} // namespace

TEST_F(LinkValueTest, StoresTheTextOfTheNumber)
{
    // The number is the run of digits after the first link_value, with or without a blank before
    // it, and ends at the first other character, so 42x gives 42 and leaves "x glued". Blanks
    // around the text are dropped, those inside it stay.
    struct Case {
        const char *line;
        int number;
        const char *text;
    } cases[] = {
        {"link_value 5 room2.pan", 5, "room2.pan"},
        {"link_value   12   some text  with blanks   \t ", 12, "some text  with blanks"},
        {"link_value\t9\tpage.htm", 9, "page.htm"},
        {"link_value 7", 7, ""},
        {"link_value 8    ", 8, ""},
        {"link_value255 last", 255, "last"},
        {"link_value 1", 1, ""},
        {"link_value 007 leading zeros", 7, "leading zeros"},
        {"  my link_value 3 a link_value 4 b", 3, "a link_value 4 b"},
        {"link_value 42x glued", 42, "x glued"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Two cases use number 7, and a filled slot refuses a second text, so the cases cannot
        // share a panorama.
        SvrHandle pano = nullptr;
        ASSERT_EQ(SvrCreatePanorama(&pano, 0), SVR_OK);
        auto *record = static_cast<SvrPanoramaInfo *>(pano);
        ASSERT_EQ(ParseLinkValue(pano, c.line), SVR_OK);
        ASSERT_NE(record->apszLink[c.number], nullptr);
        EXPECT_STREQ(record->apszLink[c.number], c.text);
        EXPECT_EQ(record->nLastLink, c.number);
        for (int n = 0; n < SVR_LINK_SLOTS; ++n) {
            if (n != c.number) {
                EXPECT_EQ(record->apszLink[n], nullptr) << "slot " << n;
            }
        }
        SvrDestroyPanorama(pano);
    }
}

TEST_F(LinkValueTest, RejectsNumbersOutsideOneTo255)
{
    const char *lines[] = {
        "link_value 0 none",
        "link_value 256 too far",
        "link_value -3 negative",
        "link_value +3 signed",
        "link_value text without a number",
        "link_value",
        "link_value 99999999999999999999999999 huge",
        "no keyword 5 here",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ParseLinkValue(handle, line), kRejected);
    }
    for (char *link : Pano().apszLink)
        EXPECT_EQ(link, nullptr);
    EXPECT_EQ(Pano().nLastLink, 0);
}

TEST_F(LinkValueTest, SecondTextForANumberIsRejected)
{
    ASSERT_EQ(ParseLinkValue(handle, "link_value 200 first.pan"), SVR_OK);
    ASSERT_EQ(ParseLinkValue(handle, "link_value 3 other.pan"), SVR_OK);
    // The last link is the latest one stored, not the highest: 200 and then 3 leaves 3.
    EXPECT_EQ(Pano().nLastLink, 3);
    EXPECT_EQ(ParseLinkValue(handle, "link_value 200 second.pan"), kRejected);
    EXPECT_STREQ(Pano().apszLink[200], "first.pan");
    EXPECT_EQ(Pano().nLastLink, 3);
}

TEST_F(LinkValueTest, NullArguments)
{
    EXPECT_EQ(ParseLinkValue(nullptr, "link_value 1 a"), svr_status_code(5001, SVR_NULL_HANDLE));
    EXPECT_EQ(ParseLinkValue(handle, nullptr), svr_status_code(5001, SVR_MISSING));
}

TEST_F(LinkValueTest, FailedCopyStoresNothing)
{
    int32_t status = 0;
    ForEachAllocationFailure(
        [&] {
            status = ParseLinkValue(handle, "link_value 17 hall.pan");
            if (status == SVR_OK) {
                // A successful run has to be undone, because a filled slot 17 would refuse the
                // same line on another run. The slot owns its text, hence the PlatFree.
                PlatFree(Pano().apszLink[17]);
                Pano().apszLink[17] = nullptr;
                Pano().nLastLink = 0;
            }
        },
        [&](long) {
            EXPECT_EQ(status, svr_status_code(5001, SVR_OUT_OF_MEMORY));
            EXPECT_EQ(Pano().apszLink[17], nullptr);
            EXPECT_EQ(Pano().nLastLink, 0);
        });
}
