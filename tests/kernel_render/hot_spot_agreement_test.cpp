// Picking agrees with drawing. A panorama's colour raster is given its link
// map's very layout (as many columns and entries), every colour pixel
// telling its column and entry and every cap pixel its cap; a view of it is
// rendered, and at window points the pick through SvrViewFromXY and
// SvrGetPickMask must be the hot spot of what the view shows there.
//
// Two differences between the two are built in, and allowed here only
// where they arise:
// - The picker's column scale is (columns - 1) / 360 where the renderer's is
//   columns / 360, so at azimuth A the picked column lies up to A / 360 of a
//   column, never a whole one, toward azimuth 0: the entry drawn or the one
//   before it in the same row.
// - The picker's row is truncated toward zero, so the first row reaches one
//   row's height above the top edge, where the top cap is drawn.
// Points where what is drawn changes within a pixel are skipped: there the
// renderer's fixed-point steps and the pick view's float angles may fall on
// either side.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/hot_spot_fixture.h"
#include "tests/kernel_render/render_fixture.h"

namespace {

constexpr int32_t kColumns = 180;
constexpr int32_t kEntries = 60;
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr uint8_t kTopHotSpot = 250;
constexpr uint8_t kBottomHotSpot = 251;

// Hot spots 1 to 240, neighbours always different.
uint8_t HotSpotOf(int32_t column, int32_t entry)
{
    return static_cast<uint8_t>(1 + (column * 37 + entry * 11) % 240);
}

enum class Drawn { kEntry, kTop, kBottom, kOther };

struct Seen {
    Drawn kind;
    int32_t column;
    int32_t entry;
    bool operator==(const Seen &) const = default;
};

Seen SeenIn(uint32_t pixel)
{
    if ((pixel & 0xFF000000u) == 0 && (pixel & 0x00800000u) != 0)
        return {Drawn::kEntry, static_cast<int32_t>(pixel >> 11 & 0xFFF),
                static_cast<int32_t>(pixel & 0x7FF)};
    if ((pixel & 0x01000000u) != 0)
        return {Drawn::kTop, 0, 0};
    if ((pixel & 0x02000000u) != 0)
        return {Drawn::kBottom, 0, 0};
    return {Drawn::kOther, 0, 0};
}

// The rendered view as what each pixel shows.
class SeenView {
public:
    explicit SeenView(const TestOutput &out)
    {
        m_seen.resize(kWidth * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                m_seen[y * kWidth + x] = SeenIn(out.Pixel(x, y));
    }
    const Seen &At(int32_t x, int32_t y) const { return m_seen[y * kWidth + x]; }

    // The four neighbours show the same entry, or the same cap.
    bool Inside(int32_t x, int32_t y) const
    {
        const Seen &s = At(x, y);
        return At(x - 1, y) == s && At(x + 1, y) == s && At(x, y - 1) == s && At(x, y + 1) == s;
    }

    // A top-cap pixel within one row's height, plus a pixel, of the top
    // edge: the rows below it in its column up to the first entry drawn
    // are no more than the pixels that show that first entry. Every
    // window column here shows one source column throughout; *column is
    // the one this shows.
    bool NearTopEdge(int32_t x, int32_t y, int32_t *column) const
    {
        int32_t rim = y;
        while (rim < kHeight && At(x, rim).kind != Drawn::kEntry)
            ++rim;
        if (rim == kHeight || At(x, rim).entry != 0)
            return false;
        *column = At(x, rim).column;
        int32_t firstRowPixels = 0;
        while (rim + firstRowPixels < kHeight && At(x, rim + firstRowPixels) == At(x, rim))
            ++firstRowPixels;
        return rim - y <= firstRowPixels + 1;
    }

private:
    std::vector<Seen> m_seen;
};

// The hot spots of entry e of the columns the picker may read for drawn
// column c.
std::vector<int> PickableInRow(int32_t column, int32_t entry)
{
    std::vector<int> allowed{HotSpotOf(column, entry)};
    if (column > 0)
        allowed.push_back(HotSpotOf(column - 1, entry));
    return allowed;
}

std::vector<int> AllowedPicks(const SeenView &seen, int32_t x, int32_t y)
{
    const Seen &s = seen.At(x, y);
    switch (s.kind) {
    case Drawn::kEntry:
        return PickableInRow(s.column, s.entry);
    case Drawn::kTop: {
        std::vector<int> allowed{kTopHotSpot};
        int32_t column = 0;
        if (seen.NearTopEdge(x, y, &column)) {
            for (int number : PickableInRow(column, 0))
                allowed.push_back(number);
        }
        return allowed;
    }
    case Drawn::kBottom:
        return {kBottomHotSpot};
    case Drawn::kOther:
        break;
    }
    return {};
}

struct Scene {
    const char *name;
    float fMaxAngle;
    bool bCaps;
    float fFov;
    float fAzimuth;
    float fElevation;
};

} // namespace

TEST(HotSpotAgreement, PickIsTheHotSpotOfWhatTheViewShows)
{
    const Scene scenes[] = {
        {"full panorama at the horizon", 0, false, 50, 100, 0},
        {"full panorama across azimuth 0", 0, false, 50, 3, 10},
        {"full panorama just short of 360", 0, false, 50, 350, -15},
        {"partial panorama", 120, false, 40, 60, 5},
        {"looking up across the top edge into the cap", 0, true, 60, 200, -45},
        {"looking down across the bottom edge into the cap", 0, true, 60, 100, 45},
        {"partial panorama, wholly in the top cap", 120, true, 40, 30, -50},
    };
    const SvrWinInfo window = Window(kWidth, kHeight);
    for (const Scene &scene : scenes) {
        SCOPED_TRACE(scene.name);
        CylinderShape shape;
        shape.nColumns = kColumns;
        shape.nEntries = kEntries;
        shape.fMaxAngle = scene.fMaxAngle;
        shape.bTop = shape.bBottom = scene.bCaps;
        TestPanorama pano(shape);
        SvrPanoramaInfo *record = pano.Record();
        AttachLinkMap(record->pColor, kEntries, kColumns, HotSpotOf);
        if (scene.bCaps) {
            AttachLinkMap(record->pTop, 3, 3, [](int32_t r, int32_t e) {
                return r + e == 0 ? kTopHotSpot : 9;
            });
            AttachLinkMap(record->pBottom, 3, 3, [](int32_t r, int32_t e) {
                return r + e == 0 ? kBottomHotSpot : 9;
            });
        }

        ScopedView view;
        SetAngles(view.Record(), scene.fFov, scene.fAzimuth, scene.fElevation);
        TestOutput out(kWidth, kHeight, 4);
        ASSERT_EQ(SvrProjectImage(pano.Handle(), view.Handle(), out.Image(), 0), SVR_OK);
        const SeenView seen(out);

        ScopedView pick;
        for (int32_t y = 1; y < kHeight - 1; y += 3) {
            for (int32_t x = 1; x < kWidth - 1; x += 4) {
                if (!seen.Inside(x, y))
                    continue;
                SCOPED_TRACE(testing::Message() << "window point " << x << ", " << y);
                std::vector<int> allowed = AllowedPicks(seen, x, y);
                ASSERT_FALSE(allowed.empty()) << "the view shows neither an entry nor a cap";
                ASSERT_EQ(SvrViewFromXY(view.Handle(), &window, x, y, pick.Handle()), SVR_OK);
                unsigned char number = 0;
                ASSERT_EQ(SvrGetPickMask(pano.Handle(), pick.Handle(), &number), SVR_OK);
                EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), number) != allowed.end())
                    << "picked " << int{number} << ", the view shows "
                    << testing::PrintToString(allowed);
            }
        }
    }
}
