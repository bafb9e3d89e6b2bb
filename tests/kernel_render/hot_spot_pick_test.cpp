// Hot-spot picking: which link entry, cap or nothing a direction picks when
// the link map is read as a cylinder of its own; the link texts handed out
// by number; and what bad records, angles and arguments answer.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/hot_spot_fixture.h"
#include "tests/kernel_render/render_fixture.h"

namespace {

// The link map of the direction table: 20 rows (columns around the
// panorama) of 12 entries, each byte telling its place.
constexpr int32_t kLinkEntries = 12;
constexpr int32_t kLinkColumns = 20;
constexpr uint8_t kTopHotSpot = 250;
constexpr uint8_t kBottomHotSpot = 251;
// Every cap byte but the first: only the first may ever be picked.
constexpr uint8_t kOtherCapByte = 9;

constexpr uint8_t LinkCode(int32_t column, int32_t entry, int32_t entries)
{
    return static_cast<uint8_t>(1 + column * entries + entry);
}

enum class Cap { kNone, kWithoutLinkMap, kWithLinkMap };
enum class Hit { kEntry, kTop, kBottom };

struct Direction {
    const char *name;
    float fMaxAngle;
    float fAzimuth;
    float fElevation;
    Hit hit;
    int32_t column = 0; // the entry picked, for Hit::kEntry
    int32_t entry = 0;
    Cap top = Cap::kWithLinkMap;
    Cap bottom = Cap::kWithLinkMap;
    int32_t linkEntries = kLinkEntries;
    int32_t linkColumns = kLinkColumns;
};

void AddCap(Cap kind, bool top, SvrImageInfo **cap)
{
    if (kind == Cap::kWithLinkMap)
        *cap = NewLinkCap(top ? kTopHotSpot : kBottomHotSpot, kOtherCapByte);
    else if (kind == Cap::kWithoutLinkMap)
        *cap = NewCap(top, 16, 16, 4, false);
}

// A panorama whose colour raster (36 columns of 30 entries) is of another
// size than its link map: picking reads the link map alone.
void BuildPanorama(const Direction &d, TestPanorama &pano)
{
    SvrPanoramaInfo *record = pano.Record();
    record->fMaxAngle = d.fMaxAngle;
    const int32_t entries = d.linkEntries;
    AttachLinkMap(record->pColor, entries, d.linkColumns,
                  [=](int32_t c, int32_t e) { return LinkCode(c, e, entries); });
    AddCap(d.top, true, &record->pTop);
    AddCap(d.bottom, false, &record->pBottom);
}

int ExpectedNumber(const Direction &d)
{
    switch (d.hit) {
    case Hit::kEntry:
        return LinkCode(d.column, d.entry, d.linkEntries);
    case Hit::kTop:
        return d.top == Cap::kWithLinkMap ? kTopHotSpot : 0;
    case Hit::kBottom:
        return d.bottom == Cap::kWithLinkMap ? kBottomHotSpot : 0;
    }
    return -1;
}

CylinderShape ColourOfAnotherSize()
{
    CylinderShape shape;
    shape.nColumns = 36;
    shape.nEntries = 30;
    return shape;
}

} // namespace

// The row is the middle entry plus xL tan(elevation) with xL = 20 / 2 pi
// columns to the radian (times 360 / fMaxAngle for a partial panorama),
// halved sums truncated toward zero; the column is (20 - 1) az / 360 (or
// / fMaxAngle), truncated, at most 19. The arithmetic of each row is in its
// name's comment.
TEST(HotSpotPick, DirectionsReadTheLinkMapsOwnCylinder)
{
    const float justUnder360 = std::nextafter(360.0f, 0.0f);
    const Direction directions[] = {
        // Full panorama: 2 xL tan(e) = tan(e) 20 / pi.
        {"horizon at azimuth 0 reads the middle entry", 0, 0, 0, Hit::kEntry, 0, 6},
        {"horizon at 90 degrees: 19 x 90 / 360 = 4.75", 0, 90, 0, Hit::kEntry, 4, 6},
        {"azimuth just under 360: 18.99999, never the last column", 0, justUnder360, 0,
         Hit::kEntry, 18, 6},
        {"azimuth 360 reaches the last column", 0, 360, 0, Hit::kEntry, 19, 6},
        {"azimuth past 360 stays on the last column: 21.1", 0, 400, 0, Hit::kEntry, 19, 6},
        {"azimuth a little below 0: -0.26 truncates to 0", 0, -5, 0, Hit::kEntry, 0, 6},
        {"azimuth below 0 takes the first column: -1.58", 0, -30, 0, Hit::kEntry, 0, 6},
        {"10 below: (12 + 1.12) / 2 = 6.56", 0, 45, 10, Hit::kEntry, 2, 6},
        {"30 below: (12 + 3.68) / 2 = 7.84", 0, 45, 30, Hit::kEntry, 2, 7},
        {"60 below, the last entry: (12 + 11.03) / 2 = 11.51", 0, 45, 60, Hit::kEntry, 2, 11},
        {"64 below the map: 12.53 is the bottom cap", 0, 45, 64, Hit::kBottom},
        {"64 below without a bottom cap", 0, 45, 64, Hit::kBottom, 0, 0, Cap::kWithLinkMap,
         Cap::kNone},
        {"64 below a bottom cap without a link map", 0, 45, 64, Hit::kBottom, 0, 0,
         Cap::kWithLinkMap, Cap::kWithoutLinkMap},
        {"60 above, the first entry: (12 - 11.03) / 2 = 0.49", 0, 45, -60, Hit::kEntry, 2, 0},
        {"65 above still the first entry: -0.83 truncates to 0", 0, 45, -65, Hit::kEntry, 2, 0},
        {"70 above the map: -2.75 is the top cap", 0, 45, -70, Hit::kTop},
        {"70 above without a top cap", 0, 45, -70, Hit::kTop, 0, 0, Cap::kNone},
        {"70 above a top cap without a link map", 0, 45, -70, Hit::kTop, 0, 0,
         Cap::kWithoutLinkMap},
        {"straight down, where the tangent explodes", 0, 45, 90, Hit::kBottom},
        {"straight up, where the tangent explodes", 0, 45, -90, Hit::kTop},
        {"straight down without a bottom cap", 0, 45, 90, Hit::kBottom, 0, 0, Cap::kNone,
         Cap::kNone},
        {"odd entries: the horizon reads 13 / 2 = 6; column 17 x 100 / 360 = 4.72", 0, 100, 0,
         Hit::kEntry, 4, 6, Cap::kWithLinkMap, Cap::kWithLinkMap, 13, 18},
        // Half panorama: the map spans 180 degrees, 2 xL tan(e) = tan(e) 40 / pi.
        {"half: 19 x 90 / 180 = 9.5", 180, 90, 0, Hit::kEntry, 9, 6},
        {"half: 19 x 179.9 / 180 = 18.99", 180, 179.9f, 0, Hit::kEntry, 18, 6},
        {"half: its end reaches the last column", 180, 180, 0, Hit::kEntry, 19, 6},
        {"half: an azimuth beyond it stays on the last column: 28.5", 180, 270, 0, Hit::kEntry,
         19, 6},
        {"half, 10 below: (12 + 2.25) / 2 = 7.12; column 3.17", 180, 30, 10, Hit::kEntry, 3, 7},
        {"half, 40 above: (12 - 10.68) / 2 = 0.66", 180, 30, -40, Hit::kEntry, 3, 0},
        {"half, 45 above: -0.37 truncates to 0", 180, 30, -45, Hit::kEntry, 3, 0},
        {"half, 50 above the map: -1.59", 180, 30, -50, Hit::kTop},
        // Quarter panorama: 2 xL tan(e) = tan(e) 80 / pi.
        {"quarter, 10 below: (12 + 4.49) / 2 = 8.25; column 19 x 30 / 90 = 6.33", 90, 30, 10,
         Hit::kEntry, 6, 8},
    };
    for (const Direction &d : directions) {
        SCOPED_TRACE(d.name);
        TestPanorama pano(ColourOfAnotherSize());
        BuildPanorama(d, pano);
        PickResult pick = PickAlong(pano.Handle(), d.fAzimuth, d.fElevation);
        EXPECT_EQ(pick.status, SVR_OK);
        EXPECT_EQ(pick.number, ExpectedNumber(d));
    }
}

TEST(HotSpotPick, CapIsOneHotSpotWhereverOnePointsAtIt)
{
    Direction base{"caps", 0, 0, 0, Hit::kTop};
    TestPanorama pano(ColourOfAnotherSize());
    BuildPanorama(base, pano);
    for (float azimuth = 0; azimuth < 360; azimuth += 25) {
        for (float elevation : {-70.0f, -80.0f, -89.0f, -90.0f}) {
            SCOPED_TRACE(testing::Message() << "azimuth " << azimuth << " elevation " << elevation);
            EXPECT_EQ(PickAlong(pano.Handle(), azimuth, elevation).number, kTopHotSpot);
            EXPECT_EQ(PickAlong(pano.Handle(), azimuth, -elevation).number, kBottomHotSpot);
        }
    }
}

TEST(HotSpotPick, WithoutALinkMapEveryDirectionPicksTheLastLinkStored)
{
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour image without a link map" : "no colour image");
        TestPanorama pano(ColourOfAnotherSize());
        SvrPanoramaInfo *record = pano.Record();
        if (!colour) {
            SvrImageFree(record->pColor);
            PlatFree(record->pColor);
            record->pColor = nullptr;
        }
        record->pTop = NewLinkCap(kTopHotSpot, kOtherCapByte);
        SetLinkText(record, 42, "next.pan");
        for (float elevation : {-89.0f, 0.0f, 30.0f})
            EXPECT_EQ(PickAlong(pano.Handle(), 123, elevation).number, 42);
        // The view is not looked at, so none is needed.
        unsigned char number = 0;
        EXPECT_EQ(SvrGetPickMask(pano.Handle(), nullptr, &number), SVR_OK);
        EXPECT_EQ(number, 42);
    }
}

// A record cannot show how big its link buffer is, only what its size fields
// say; fields that describe no buffer, and angles that point nowhere, are
// refused without reading the map. The buffers here hold four bytes, so a
// read the fields would lead to lies outside them.
TEST(HotSpotPick, BadRecordsAndAnglesAnswer16WithNoHotSpot)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Bad {
        const char *name;
        int32_t entries, columns;       // the colour image's link map fields
        int32_t capEntries, capColumns; // the top cap's
        float azimuth, elevation;
    };
    const Bad cases[] = {
        {"link map of no entries", 0, 4, 2, 2, 10, 0},
        {"link map of no rows", 4, 0, 2, 2, 10, 0},
        {"negative entries", -3, 4, 2, 2, 10, 0},
        {"negative rows", 4, -1, 2, 2, 10, 0},
        {"more bytes than a size field counts", 65536, 65536, 2, 2, 10, 0},
        {"top cap's link map of no entries", 2, 2, 0, 5, 10, -89},
        {"top cap's link map of negative rows", 2, 2, 3, -5, 10, -89},
        {"azimuth not a number", 2, 2, 2, 2, kNaN, 0},
        {"azimuth infinite", 2, 2, 2, 2, kInfinity, 0},
        {"elevation not a number", 2, 2, 2, 2, 10, kNaN},
        {"elevation infinite", 2, 2, 2, 2, 10, -kInfinity},
    };
    for (const Bad &bad : cases) {
        SCOPED_TRACE(bad.name);
        TestPanorama pano(ColourOfAnotherSize());
        SvrPanoramaInfo *record = pano.Record();
        AttachLinkMap(record->pColor, 2, 2, [](int32_t, int32_t) { return 3; });
        record->pColor->nLinkWidth = bad.entries;
        record->pColor->nLinkHeight = bad.columns;
        record->pTop = NewLinkCap(kTopHotSpot, kOtherCapByte);
        record->pTop->nLinkWidth = bad.capEntries;
        record->pTop->nLinkHeight = bad.capColumns;
        PickResult pick = PickAlong(pano.Handle(), bad.azimuth, bad.elevation);
        EXPECT_EQ(pick.status, SVR_RANGE);
        EXPECT_EQ(pick.number, 0);
    }
}

TEST(HotSpotPick, BadCapIsReadOnlyWhenLookedAt)
{
    TestPanorama pano(ColourOfAnotherSize());
    SvrPanoramaInfo *record = pano.Record();
    AttachLinkMap(record->pColor, 2, 2, [](int32_t c, int32_t e) { return 10 + 2 * c + e; });
    record->pBottom = NewLinkCap(kBottomHotSpot, kOtherCapByte);
    record->pBottom->nLinkWidth = -1;
    PickResult pick = PickAlong(pano.Handle(), 0, 0);
    EXPECT_EQ(pick.status, SVR_OK);
    EXPECT_EQ(pick.number, 11);
    EXPECT_EQ(PickAlong(pano.Handle(), 0, 80).status, SVR_RANGE);
}

TEST(HotSpotPick, NullArguments)
{
    TestPanorama pano(ColourOfAnotherSize());
    AttachLinkMap(pano.Record()->pColor, 4, 4, [](int32_t, int32_t) { return 5; });
    ScopedView view;
    unsigned char number = 0xFF;
    EXPECT_EQ(SvrGetPickMask(pano.Handle(), view.Handle(), nullptr), SVR_MISSING);
    EXPECT_EQ(SvrGetPickMask(nullptr, view.Handle(), &number), SVR_NULL_HANDLE);
    EXPECT_EQ(number, 0);
    number = 0xFF;
    EXPECT_EQ(SvrGetPickMask(pano.Handle(), nullptr, &number), SVR_NULL_HANDLE);
    EXPECT_EQ(number, 0);
}

TEST(HotSpotPickInfo, HandsOutTheLinkTextOfTheNumbersLowByte)
{
    TestPanorama pano(ColourOfAnotherSize());
    SetLinkText(pano.Record(), 5, "room two.pan sound.wav");
    SetLinkText(pano.Record(), 9, "");
    struct Ask {
        const char *name;
        int number;
        int found;
        const char *text;
    };
    const Ask asks[] = {
        {"a number with a text", 5, 1, "room two.pan sound.wav"},
        {"only the low byte counts", 0x105, 1, "room two.pan sound.wav"},
        {"an empty text is found", 9, 1, ""},
        {"a number without a text", 6, 0, ""},
        {"hot spot 0 has none", 0, 0, ""},
    };
    for (const Ask &ask : asks) {
        SCOPED_TRACE(ask.name);
        int found = 7;
        char text[64];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(SvrGetPickInfo(pano.Handle(), ask.number, &found, text), SVR_OK);
        EXPECT_EQ(found, ask.found);
        EXPECT_STREQ(text, ask.text);
    }
}

TEST(HotSpotPickInfo, NullArguments)
{
    TestPanorama pano(ColourOfAnotherSize());
    SetLinkText(pano.Record(), 5, "a.pan");
    int found = 7;
    char text[16] = "untouched";
    EXPECT_EQ(SvrGetPickInfo(pano.Handle(), 5, &found, nullptr), SVR_LINK);
    EXPECT_EQ(found, 7);
    EXPECT_EQ(SvrGetPickInfo(pano.Handle(), 5, nullptr, text), SVR_LINK);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(SvrGetPickInfo(nullptr, 5, &found, text), SVR_NULL_HANDLE);
    EXPECT_EQ(found, 0);
    EXPECT_STREQ(text, "");
}
