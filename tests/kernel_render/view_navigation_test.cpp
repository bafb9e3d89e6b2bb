// Turning, tilting, rolling, levelling and zooming a view.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/view_fixture.h"

// The new azimuth is start plus degrees, with 360 added once if the sum is below 0 and subtracted
// once if it is 360 or more. Sums more than one turn out therefore stay out of range: 100 + 620 =
// 720 gives 360, and 10 - 740 = -730 gives -370. Code that used a full modulo instead would fail
// these rows.
TEST(ViewRightLeft, AzimuthWrapsOnceEachWay)
{
    struct Case {
        float start, degrees, expected;
    } cases[] = {
        {5, -10, 355},   {0, 370, 10},    {350, 15, 5},    {0, -360, 0},
        {359, 1, 0},     {0, -0.5f, 359.5f}, {100, 620, 360}, {10, -740, -370},
        {180, 0, 180},   {0, 720, 360},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.degrees);
        ScopedView view;
        view->fAzimuth = c.start;
        ASSERT_EQ(SvrViewRightLeft(view.Handle(), c.degrees), SVR_OK);
        EXPECT_FLOAT_EQ(view->fAzimuth, c.expected);
    }
}

TEST(ViewRightLeft, WrapOfATinyNegativeStaysInRange)
{
    // 1e-6 below 0 plus 360 rounds to 360 in single precision; the second
    // correction must still bring it back.
    ScopedView view;
    // 5 - 5.000001f leaves about -1e-6, adding 360 rounds to exactly 360, and subtracting 360 then
    // gives 0. The check for 360 or more must therefore come after the check for below 0.
    view->fAzimuth = 5.0f;
    ASSERT_EQ(SvrViewRightLeft(view.Handle(), -5.000001f), SVR_OK);
    EXPECT_GE(view->fAzimuth, 0.0f);
    EXPECT_LT(view->fAzimuth, 360.0f);
}

// Degrees are subtracted from the elevation and the result is held to -89..89. From 80, a move of
// -9 lands exactly on 89, while -9.5 would give 89.5 and is cut back to 89.
TEST(ViewUpDown, ElevationMovesOppositeAndClamps)
{
    struct Case {
        float start, degrees, expected;
    } cases[] = {
        {0, 100, -89}, {0, -100, 89}, {0, 10, -10}, {80, -9, 89}, {80, -9.5f, 89},
        {-88.5f, 0.5f, -89}, {20, 109, -89}, {-89, -178, 89}, {0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.degrees);
        ScopedView view;
        view->fElevation = c.start;
        ASSERT_EQ(SvrViewUpDown(view.Handle(), c.degrees), SVR_OK);
        EXPECT_FLOAT_EQ(view->fElevation, c.expected);
    }
}

// A factor f of 0 or more multiplies the field of view by 1 + f, and a negative one divides it by
// 1 - f, so 1 and -1 undo each other while no limit is hit. From 60, 0.5 gives 90 and -0.5 gives
// 60 / 1.5 = 40. The result is then held to 15..100, even when the factor is 0: a start of 10
// becomes 15.
TEST(ViewInOut, ZoomsByTheFactorWithinLimits)
{
    struct Case {
        float start, factor, expected;
    } cases[] = {
        {60, 1, 100},   {60, -1, 30},   {20, -1, 15},  {60, 0, 60},   {60, 0.5f, 90},
        {60, -0.5f, 40}, {90, 0.25f, 100}, {16, -0.1f, 15}, {100, -3, 25}, {10, 0, 15},
        {120, 0, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.factor);
        ScopedView view;
        view->fFov = c.start;
        ASSERT_EQ(SvrViewInOut(view.Handle(), c.factor), SVR_OK);
        EXPECT_FLOAT_EQ(view->fFov, c.expected);
    }
}

// Out-of-range values are clamped and still return SVR_OK; zero and negative angles end at 15 like
// any other value that is too small.
TEST(ViewSetFOV, ClampsToTheNavigationLimits)
{
    const float cases[][2] = {{60, 60}, {15, 15}, {14.9f, 15}, {100, 100}, {100.1f, 100},
                              {0, 15},  {-30, 15}, {179, 100}};
    for (const auto &c : cases) {
        ScopedView view;
        ASSERT_EQ(SvrViewSetFOV(view.Handle(), c[0]), SVR_OK);
        EXPECT_EQ(view->fFov, c[1]) << "set " << c[0];
    }
}

TEST(ViewTwist, CylindricalViewIsUnchanged)
{
    ScopedView view;
    SetAngles(view.Record(), 50, 10, 20);
    // The handle is the address of the record itself, so comparing the bytes with a copy taken
    // before the call covers every field, including the frame vectors that a cylindrical view does
    // not report.
    SvrViewInfo before = view.Record();
    ASSERT_EQ(SvrViewTwist(view.Handle(), 30), SVR_OK);
    EXPECT_EQ(std::memcmp(&before, view.Handle(), sizeof before), 0);
}

TEST(ViewLevel, CylindricalViewOnlyLosesElevation)
{
    ScopedView view;
    SetAngles(view.Record(), 50, 10, 20);
    SvrViewInfo before = view.Record();
    ASSERT_EQ(SvrViewLevel(view.Handle()), SVR_OK);
    // Changing the saved copy in the one field that may differ lets a single comparison prove that
    // the rest of the record was left alone.
    before.fElevation = 0;
    EXPECT_EQ(std::memcmp(&before, view.Handle(), sizeof before), 0);
}

namespace {

enum class Move { kRightLeft, kUpDown, kTwist };

// The rotation each move applies to an octahedral frame, from the old
// vectors: right-left turns (forward, side), up-down (down, forward), twist
// (down, side), each pair as p' = c p + s q, q' = c q - s p.
SvrViewInfo Expected(const SvrViewInfo &start, Move move, double degrees)
{
    // Starting from a copy carries over the axis that the move turns about, and every other field,
    // so the caller's comparison can use the result as a whole frame.
    SvrViewInfo out = start;
    const float *p = nullptr, *q = nullptr;
    float *pOut = nullptr, *qOut = nullptr;
    switch (move) {
    case Move::kRightLeft:
        p = start.vForward, q = start.vSide, pOut = out.vForward, qOut = out.vSide;
        break;
    case Move::kUpDown:
        p = start.vDown, q = start.vForward, pOut = out.vDown, qOut = out.vForward;
        break;
    case Move::kTwist:
        p = start.vDown, q = start.vSide, pOut = out.vDown, qOut = out.vSide;
        break;
    }
    // Both outputs are computed from the vectors in start, never from out, so the second formula
    // does not pick up the already turned p. For a right-left move of 90 degrees c is 0 and s is
    // 1: forward becomes the old side and side becomes the old forward negated.
    double c = std::cos(Rad(degrees)), s = std::sin(Rad(degrees));
    for (int i = 0; i < 3; ++i) {
        pOut[i] = static_cast<float>(c * p[i] + s * q[i]);
        qOut[i] = static_cast<float>(c * q[i] - s * p[i]);
    }
    return out;
}

int Apply(SvrHandle view, Move move, float degrees)
{
    switch (move) {
    case Move::kRightLeft:
        return SvrViewRightLeft(view, degrees);
    case Move::kUpDown:
        return SvrViewUpDown(view, degrees);
    case Move::kTwist:
        return SvrViewTwist(view, degrees);
    }
    // Each enumerator returns inside the switch, so this line is reached only by a value outside
    // the enum.
    return -1;
}

} // namespace

TEST(OctahedralNavigation, FrameTurnsAsDefined)
{
    struct Case {
        Move move;
        float degrees;
        float azimuth, elevation;
        double roll;
    } cases[] = {
        {Move::kRightLeft, 30, 0, 0, 0},     {Move::kRightLeft, -45, 200, 30, 15},
        {Move::kRightLeft, 370, 10, -60, -40}, {Move::kUpDown, 20, 0, 0, 0},
        {Move::kUpDown, -75, 90, 40, 60},    {Move::kUpDown, 120, 300, -10, 0},
        {Move::kTwist, 90, 0, 0, 0},         {Move::kTwist, -33, 45, 45, 45},
        {Move::kTwist, 180, 350, 80, -10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << int(c.move) << " by " << c.degrees
                                        << " from " << c.azimuth << "/" << c.elevation << " roll "
                                        << c.roll);
        ScopedView view;
        SetOctahedral(view.Record(), 60, c.azimuth, c.elevation, c.roll);
        // The expected frame has to be worked out before Apply, which changes the same record in
        // place. The 370 and 120 degree rows show that an octahedral turn is a plain rotation,
        // without the wrap or the 89 degree clamp of the cylindrical fields.
        SvrViewInfo expected = Expected(view.Record(), c.move, c.degrees);
        ASSERT_EQ(Apply(view.Handle(), c.move, c.degrees), SVR_OK);
        ExpectSameFrame(view.Record(), expected, 1e-6);
        ExpectOrthonormal(view.Record());
    }
}

// What the moves mean to a viewer of a level octahedral view: turning right
// raises the reported azimuth, tilting up lowers the elevation, and a
// twist shows as a roll of the opposite sign.
TEST(OctahedralNavigation, ReportedAnglesFollowTheMoves)
{
    struct Case {
        Move move;
        float degrees;
        float azimuth, elevation, twist;
    } cases[] = {
        {Move::kRightLeft, 30, 30, 0, 0},  {Move::kRightLeft, -30, 330, 0, 0},
        {Move::kUpDown, 25, 0, -25, 0},    {Move::kUpDown, -40, 0, 40, 0},
        {Move::kTwist, 30, 0, 0, -30},     {Move::kTwist, -60, 0, 0, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << int(c.move) << " by " << c.degrees);
        ScopedView view;
        // Only the flag is set here, so the rows rely on the fixture's starting frame being level
        // and facing azimuth 0. Tilting by 25 gives forward.z = -sin 25, reported as elevation
        // -25; twisting by 30 gives side.z = -0.5, reported as twist -30.
        view->bOctahedral = 1;
        ASSERT_EQ(Apply(view.Handle(), c.move, c.degrees), SVR_OK);
        float out[4] = {};
        ASSERT_EQ(SvrGetViewAngles(view.Handle(), out), SVR_OK);
        // A direction close to azimuth 0 may be reported just under 360, so a plain difference
        // would not do here.
        EXPECT_LT(AzimuthGap(out[0], c.azimuth), 1e-4);
        EXPECT_NEAR(out[1], c.elevation, 1e-4);
        EXPECT_NEAR(out[2], c.twist, 1e-4);
    }
}

TEST(ViewLevel, OctahedralFrameLosesItsRoll)
{
    const double rolls[] = {0, 10, -35, 80, -89, 135, -170};
    for (double roll : rolls) {
        SCOPED_TRACE(testing::Message() << "roll " << roll);
        ScopedView view;
        // Elevation 0 keeps forward horizontal, so side.z and down.z are the two parts of a unit
        // pair and the root below equals down.z without its sign. With a tilted forward this would
        // not hold, and the formula would not bring side.z to 0.
        SetOctahedral(view.Record(), 60, 123, 0, roll);
        const SvrViewInfo start = view.Record();
        // side' = c side - s down, down' = c down + s side, with s = side.z
        // and c = sqrt(1 - s^2) signed by down.z.
        double s = start.vSide[2];
        // The sign matters for rolls past 90 degrees. With side.z = 0.6 and down.z = -0.8, c is
        // -0.8, so side.z becomes -0.8 * 0.6 - 0.6 * -0.8 = 0 and down.z becomes 0.64 + 0.36 = 1:
        // the view ends upright, not upside down.
        double c = std::sqrt(1 - s * s) * (start.vDown[2] < 0 ? -1 : 1);
        double side[3], down[3];
        for (int i = 0; i < 3; ++i) {
            side[i] = c * start.vSide[i] - s * start.vDown[i];
            down[i] = c * start.vDown[i] + s * start.vSide[i];
        }
        ASSERT_EQ(SvrViewLevel(view.Handle()), SVR_OK);
        ExpectVector(view->vSide, side, 1e-6, "side");
        ExpectVector(view->vDown, down, 1e-6, "down");
        // Levelling turns the frame about forward, so forward must come back bit for bit equal in
        // value, hence the tolerance of 0.
        const double forward[3] = {start.vForward[0], start.vForward[1], start.vForward[2]};
        ExpectVector(view->vForward, forward, 0, "forward");
        EXPECT_EQ(view->fElevation, 0.0f);
        float out[4] = {};
        ASSERT_EQ(SvrGetViewAngles(view.Handle(), out), SVR_OK);
        EXPECT_NEAR(out[2], 0.0, 1e-4) << "no roll left";
        EXPECT_NEAR(view->vSide[2], 0.0, 1e-6);
        ExpectOrthonormal(view.Record());
    }
}
