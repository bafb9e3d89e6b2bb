// Window points to viewing directions and back.
#include <algorithm>
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/view_fixture.h"

namespace {

struct Point {
    int x, y;
    float dAzimuth, dElevation;
};

// The point at which direction (azimuth, elevation) is drawn, by the
// picture-plane formulas: x = W/2 + f tan(da), y = H/2 + f (tan e / cos da
// - tan E), each rounded down to the pixel it falls in, f = (W/2) /
// tan(fov/2), da the unwrapped difference.
Point ReferencePoint(const SvrViewInfo &v, int width, int height, float azimuth,
                     float elevation)
{
    float d = azimuth - v.fAzimuth;
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    Point p{0, 0, d, elevation - v.fElevation};
    if (static_cast<int>(std::fabs(d)) > 90) {
        p.x = p.y = -10000;
        return p;
    }
    double f = width / 2.0 / std::tan(v.fFov * std::numbers::pi / 360.0);
    double da = Rad(double(azimuth) - v.fAzimuth);
    p.x = static_cast<int>(std::floor(width / 2.0 + f * std::tan(da)));
    p.y = static_cast<int>(std::floor(
        height / 2.0 +
        f * (std::tan(Rad(elevation)) / std::cos(da) - std::tan(Rad(v.fElevation)))));
    return p;
}

Point KernelPoint(SvrHandle view, const SvrWinInfo &window, float azimuth, float elevation)
{
    Point p{1, 1, 99, 99};
    EXPECT_EQ(SvrXYFromAEView(&p.x, &p.y, &p.dAzimuth, &p.dElevation, azimuth, elevation, view,
                              &window),
              SVR_OK);
    return p;
}

// The view aimed at window point (x, y) of v, by the definitions: the offset
// from the centre turned by the roll of an octahedral view, then
// alpha = atan2(dx, f), azimuth + alpha wrapped once, elevation
// atan2(cos alpha (f tan E + dy), f) clamped to 89, and for an octahedral
// view the frame of those angles rolled back.
SvrViewInfo ReferenceAim(SvrViewInfo v, int width, int height, int x, int y)
{
    double dx = (2.0 * x - width) * 0.5, dy = (2.0 * y - height) * 0.5;
    double s = 0, c = 1;
    if (v.bOctahedral) {
        v.fElevation = static_cast<float>(std::asin(v.vForward[2]) * kDegrees);
        double az = std::atan2(v.vForward[1], v.vForward[0]) * kDegrees;
        v.fAzimuth = static_cast<float>(az < 0 ? az + 360 : az);
        s = v.vSide[2];
        c = std::sqrt(1 - s * s) * (v.vDown[2] < 0 ? -1 : 1);
        double rx = c * dx - s * dy;
        dy = s * dx + c * dy;
        dx = rx;
    }
    SvrViewInfo t = v;
    double f = width / 2.0 / std::tan(v.fFov * std::numbers::pi / 360.0);
    double alpha = std::atan2(dx, f);
    float az = static_cast<float>(v.fAzimuth + alpha * kDegrees);
    if (az < 0)
        az += 360;
    if (az >= 360)
        az -= 360;
    t.fAzimuth = az;
    double el = std::atan2(std::cos(alpha) * (f * std::tan(Rad(v.fElevation)) + dy), f) * kDegrees;
    t.fElevation = static_cast<float>(std::fmax(-89.0, std::fmin(89.0, el)));
    if (v.bOctahedral) {
        SetOctahedral(t, t.fFov, t.fAzimuth, t.fElevation, 0);
        float side[3], down[3];
        for (int i = 0; i < 3; ++i) {
            side[i] = static_cast<float>(s * t.vDown[i] + c * t.vSide[i]);
            down[i] = static_cast<float>(c * t.vDown[i] - s * t.vSide[i]);
        }
        std::copy(side, side + 3, t.vSide);
        std::copy(down, down + 3, t.vDown);
    }
    return t;
}

} // namespace

TEST(XYFromAEView, AgreesWithThePictureFormulas)
{
    struct Case {
        float fov, viewAz, viewEl;
        int width, height;
        float azimuth, elevation;
    } cases[] = {
        {60, 30, 10, 640, 480, 30, 10},      // own direction: the centre
        {60, 30, 10, 641, 481, 30, 10},      // odd window: centre truncated
        {60, 350, 0, 640, 480, 10, 0},       // across the wrap to the right
        {60, 10, 0, 640, 480, 350, 0},       // and to the left
        {60, 0, 0, 640, 480, 359.5f, -5},    // just left of 0
        {60, 359.9f, 0, 640, 480, 0.1f, 5},  // just right of 360
        {60, 0, 0, 640, 480, 90.5f, 0},      // past the side, truncated to 90
        {60, 0, 0, 640, 480, -90.5f, 0},
        {60, 0, 0, 640, 480, 269.5f, 0},     // 90.5 to the left via the wrap
        {60, 0, 0, 640, 480, 91, 0},         // behind
        {60, 0, 0, 640, 480, 181, 0},        // behind, wrapping to -179
        {60, 0, 89, 640, 480, 0, 89},        // elevation at the clamp
        {60, 0, -89, 640, 480, 20, -80},
        {15, 100, 20, 320, 200, 103, 22},    // narrowest field of view
        {100, 100, 20, 320, 200, 140, -30},  // widest
        {170, 100, 0, 320, 200, 150, 40},    // beyond the limits: no clamp here
        {60, 45, 30, 400, 300, 80, 60},
        {90, 0, 0, 101, 101, 70, 10},        // odd width: f from half a pixel more
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.viewAz << "/" << c.viewEl << " fov "
                                        << c.fov << " " << c.width << "x" << c.height
                                        << " direction " << c.azimuth << "/" << c.elevation);
        ScopedView view;
        SetAngles(view.Record(), c.fov, c.viewAz, c.viewEl);
        Point expected = ReferencePoint(view.Record(), c.width, c.height, c.azimuth, c.elevation);
        Point actual = KernelPoint(view.Handle(), Window(c.width, c.height), c.azimuth,
                                   c.elevation);
        EXPECT_EQ(actual.x, expected.x);
        EXPECT_EQ(actual.y, expected.y);
        EXPECT_EQ(actual.dAzimuth, expected.dAzimuth);
        EXPECT_EQ(actual.dElevation, expected.dElevation);
    }
}

TEST(XYFromAEView, EdgeCases)
{
    ScopedView view;
    SetAngles(view.Record(), 60, 30, 10);
    SvrWinInfo window = Window(641, 481);
    Point own = KernelPoint(view.Handle(), window, 30, 10);
    EXPECT_EQ(own.x, 320);
    EXPECT_EQ(own.y, 240);
    EXPECT_EQ(own.dAzimuth, 0.0f);

    Point behind = KernelPoint(view.Handle(), window, 121, 10);
    EXPECT_EQ(behind.x, -10000);
    EXPECT_EQ(behind.y, -10000);
    EXPECT_EQ(behind.dAzimuth, 91.0f) << "the relative direction is still reported";

    Point side = KernelPoint(view.Handle(), window, 120.5f, 10);
    EXPECT_NE(side.x, -10000) << "90.5 truncates to 90: not behind";
    EXPECT_LT(side.x, 0) << "past the side the tangent turns negative";

    Point wrapped = KernelPoint(view.Handle(), window, 29, 10);
    EXPECT_LT(wrapped.x, 320);
    EXPECT_FLOAT_EQ(wrapped.dAzimuth, -1.0f);
}

TEST(XYFromAEView, PointsJustOutsideTheWindowAreNotInItsFirstPixel)
{
    // W 100 at 90 degrees: f = 50. tan(-45.2846) = -1.01 puts the point at
    // x = -0.5, left of the window, where nothing of it is drawn: -1, not
    // the first column (as truncation toward zero would say). Likewise half
    // a pixel above the top row.
    ScopedView view;
    SetAngles(view.Record(), 90, 0, 0);
    float azimuth = static_cast<float>(360.0 + std::atan(-1.01) * kDegrees);
    Point left = KernelPoint(view.Handle(), Window(100, 100), azimuth, 0);
    EXPECT_EQ(left.x, -1);
    EXPECT_EQ(left.y, 50);
    float elevation = static_cast<float>(std::atan(-1.01) * kDegrees);
    Point above = KernelPoint(view.Handle(), Window(100, 100), 0, elevation);
    EXPECT_EQ(above.x, 50);
    EXPECT_EQ(above.y, -1);
}

TEST(XYFromAEView, ExactlyAtTheSideSaturatesInsteadOfOverflowing)
{
    ScopedView view;
    SetAngles(view.Record(), 60, 0, 0);
    Point p = KernelPoint(view.Handle(), Window(640, 480), 90, 10);
    EXPECT_TRUE(p.x == INT_MAX || p.x == INT_MIN) << p.x;
    EXPECT_TRUE(p.y == INT_MAX || p.y == INT_MIN) << p.y;
}

TEST(ViewFromXY, AgreesWithTheAimingFormulas)
{
    struct Case {
        bool octahedral;
        float fov, azimuth, elevation;
        double roll;
        int width, height, x, y;
    } cases[] = {
        {false, 60, 30, 10, 0, 640, 480, 320, 240},   // centre
        {false, 60, 30, 10, 0, 641, 481, 320, 240},   // half a pixel off centre
        {false, 60, 359, 0, 0, 640, 480, 600, 240},   // across 360 to the right
        {false, 60, 1, 0, 0, 640, 480, 10, 240},      // across 0 to the left
        {false, 60, 0, 85, 0, 640, 480, 320, 470},    // clamped at 89
        {false, 60, 0, -85, 0, 640, 480, 320, 5},     // clamped at -89
        {false, 15, 200, -20, 0, 320, 240, 0, 0},
        {false, 100, 200, 40, 0, 320, 240, 319, 239},
        {false, 170, 90, 0, 0, 320, 240, 300, 20},    // beyond the limits
        {false, 60, 10, 0, 0, 640, 480, -5000, 9000}, // outside the window
        {true, 60, 0, 0, 0, 640, 480, 320, 240},
        {true, 60, 40, 20, 30, 640, 480, 320, 240},
        {true, 60, 300, -30, -45, 640, 480, 100, 400},
        {true, 90, 10, 60, 170, 500, 500, 250, 0},
        {true, 45, 355, 5, 90, 640, 480, 630, 10},
        {true, 60, 180, -70, -120, 640, 480, 0, 479},
        {false, 90, 0, 0, 0, 101, 101, 100, 100},     // odd window
        {true, 90, 0, 0, 10, 101, 101, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.octahedral ? "octahedral " : "cylindrical ") << c.azimuth << "/"
                     << c.elevation << " roll " << c.roll << " fov " << c.fov << " at " << c.x
                     << "," << c.y << " of " << c.width << "x" << c.height);
        ScopedView view, target;
        if (c.octahedral)
            SetOctahedral(view.Record(), c.fov, c.azimuth, c.elevation, c.roll);
        else
            SetAngles(view.Record(), c.fov, c.azimuth, c.elevation);
        view->vOffset[0] = 0.75f;
        SvrViewInfo expected = ReferenceAim(view.Record(), c.width, c.height, c.x, c.y);
        const SvrViewInfo targetBefore = target.Record();
        SvrWinInfo window = Window(c.width, c.height);
        ASSERT_EQ(SvrViewFromXY(view.Handle(), &window, c.x, c.y, target.Handle()), SVR_OK);
        EXPECT_EQ(target->fFov, c.fov);
        EXPECT_LT(AzimuthGap(target->fAzimuth, expected.fAzimuth), 1e-4);
        EXPECT_GE(target->fAzimuth, 0.0f);
        EXPECT_LT(target->fAzimuth, 360.0f);
        EXPECT_NEAR(target->fElevation, expected.fElevation, 1e-4);
        EXPECT_EQ(target->bOctahedral, c.octahedral ? 1 : 0);
        EXPECT_EQ(target->vOffset[0], 0.75f);
        if (c.octahedral) {
            ExpectSameFrame(target.Record(), expected, 2e-6);
            ExpectOrthonormal(target.Record());
        } else {
            ExpectSameFrame(target.Record(), targetBefore, 0);
        }
    }
}

TEST(ViewFromXY, OctahedralSourceAnglesAreRefreshed)
{
    ScopedView view, target;
    SetOctahedral(view.Record(), 60, 250, -35, 20);
    view->fAzimuth = 0;
    view->fElevation = 0;
    SvrWinInfo window = Window(640, 480);
    ASSERT_EQ(SvrViewFromXY(view.Handle(), &window, 320, 240, target.Handle()), SVR_OK);
    EXPECT_NEAR(view->fAzimuth, 250, 1e-3);
    EXPECT_NEAR(view->fElevation, -35, 1e-3);
}

TEST(ViewFromXY, CentreOfACylindricalViewKeepsItsDirection)
{
    ScopedView view, target;
    SetAngles(view.Record(), 48, 123.5f, -17.25f);
    SvrWinInfo window = Window(640, 480);
    ASSERT_EQ(SvrViewFromXY(view.Handle(), &window, 320, 240, target.Handle()), SVR_OK);
    EXPECT_FLOAT_EQ(target->fAzimuth, 123.5f);
    EXPECT_FLOAT_EQ(target->fElevation, -17.25f);
}

TEST(ViewFromXY, CentreOfALevelRolledOctahedralViewKeepsItsFrame)
{
    ScopedView view, target;
    SetOctahedral(view.Record(), 60, 77, 0, 35);
    SvrWinInfo window = Window(640, 480);
    ASSERT_EQ(SvrViewFromXY(view.Handle(), &window, 320, 240, target.Handle()), SVR_OK);
    ExpectSameFrame(target.Record(), view.Record(), 1e-6);
}

TEST(ViewFromXY, TargetMayBeTheSourceItself)
{
    ScopedView view, other;
    SetAngles(view.Record(), 60, 10, 5);
    SetAngles(other.Record(), 60, 10, 5);
    SvrWinInfo window = Window(640, 480);
    SvrHandle spare = nullptr;
    ASSERT_EQ(SvrCreateView(&spare), SVR_OK);
    ASSERT_EQ(SvrViewFromXY(other.Handle(), &window, 500, 100, spare), SVR_OK);
    ASSERT_EQ(SvrViewFromXY(view.Handle(), &window, 500, 100, view.Handle()), SVR_OK);
    auto *aimed = static_cast<SvrViewInfo *>(spare);
    EXPECT_EQ(view->fAzimuth, aimed->fAzimuth);
    EXPECT_EQ(view->fElevation, aimed->fElevation);
    SvrDestroyView(spare);
}

// Aiming at a point and drawing that direction come back to the point: the
// two conversions share one picture model.
TEST(ViewConversions, AimThenDrawReturnsToThePoint)
{
    const float fovs[] = {15, 60, 100};
    const float elevations[] = {-60, 0, 45};
    const int points[][2] = {{0, 0}, {320, 240}, {639, 479}, {17, 400}, {600, 33}};
    SvrWinInfo window = Window(640, 480);
    for (float fov : fovs)
        for (float elevation : elevations)
            for (const auto &pt : points) {
                SCOPED_TRACE(testing::Message() << "fov " << fov << " el " << elevation
                                                << " at " << pt[0] << "," << pt[1]);
                ScopedView view, aimed;
                SetAngles(view.Record(), fov, 355, elevation);
                ASSERT_EQ(SvrViewFromXY(view.Handle(), &window, pt[0], pt[1], aimed.Handle()),
                          SVR_OK);
                if (std::fabs(aimed->fElevation) >= 89)
                    continue; // clamped: not the same direction any more
                Point back = KernelPoint(view.Handle(), window, aimed->fAzimuth,
                                         aimed->fElevation);
                EXPECT_NEAR(back.x, pt[0], 1);
                EXPECT_NEAR(back.y, pt[1], 1);
            }
}
