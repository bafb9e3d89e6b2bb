// Views part of the way from one to another.
#include <array>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/view_fixture.h"

namespace {

// The kernel gets copies, so whatever it does to its two inputs stays out of the caller's views.
// The result starts zeroed, which matters to the tests that compare whole structures by bytes.
SvrViewInfo Interpolated(const SvrViewInfo &a, const SvrViewInfo &b, float t)
{
    SvrViewInfo out{};
    SvrViewInfo copyA = a, copyB = b;
    EXPECT_EQ(SvrViewInterp(&copyA, &copyB, &out, t), SVR_OK);
    return out;
}

// Each field that is interpolated depends on the arguments, except the third offset, which stays
// 3. For fov 40 and azimuth 200 the roll is about 5.6 degrees and the offset (4, -200, 3). The
// model flag has to be set after SetOctahedral, which sets it to 1, so a cylindrical view made
// here still carries a full frame.
SvrViewInfo Distinct(float fov, float azimuth, float elevation, int octahedral)
{
    SvrViewInfo v{};
    SetOctahedral(v, fov, azimuth, elevation, 10 * azimuth / 360.0);
    v.bOctahedral = octahedral;
    v.vOffset[0] = fov / 10;
    v.vOffset[1] = -azimuth;
    v.vOffset[2] = 3;
    return v;
}

} // namespace

// At or below 0 the result must be a, at or above 1 it must be b, with no extrapolation however
// large t gets. The two views differ in model as well, and the byte comparison covers the flag, so
// at t = 1 even the model comes from b.
TEST(ViewInterp, EndsCopyTheWholeView)
{
    SvrViewInfo a = Distinct(40, 10, 20, 1);
    SvrViewInfo b = Distinct(80, 200, -30, 0);
    const float atA[] = {0.0f, -0.5f, -1e30f};
    const float atB[] = {1.0f, 1.5f, 1e30f};
    for (float t : atA) {
        SvrViewInfo out = Interpolated(a, b, t);
        EXPECT_EQ(std::memcmp(&out, &a, sizeof a), 0) << "t " << t;
    }
    for (float t : atB) {
        SvrViewInfo out = Interpolated(a, b, t);
        EXPECT_EQ(std::memcmp(&out, &b, sizeof b), 0) << "t " << t;
    }
}

TEST(ViewInterp, AnglesAndOffsetMoveLinearlyAzimuthTheShortWay)
{
    // From 10 to 350 the short way is -20 degrees: a quarter of it gives 5, three quarters give
    // -5, wrapped to 355. From 100 to 300 it is -160, so the middle is 20. A half turn between 0
    // and 180 passes through 90 in both directions. The first row has to come out as 0, since 360
    // would miss the tolerance.
    struct Case {
        float azA, azB, t, azimuth;
    } cases[] = {
        {350, 10, 0.5f, 0},   {10, 350, 0.25f, 5},  {10, 350, 0.75f, 355},
        {0, 180, 0.5f, 90},   {180, 0, 0.5f, 90},   {100, 300, 0.5f, 20},
        {300, 100, 0.5f, 20}, {20, 40, 0.25f, 25},  {359, 1, 0.25f, 359.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.azA << " to " << c.azB << " at " << c.t);
        SvrViewInfo a = Distinct(40, c.azA, -20, 0);
        SvrViewInfo b = Distinct(80, c.azB, 60, 0);
        SvrViewInfo out = Interpolated(a, b, c.t);
        EXPECT_NEAR(out.fAzimuth, c.azimuth, 1e-4);
        EXPECT_NEAR(out.fFov, 40 + 40 * c.t, 1e-4);
        EXPECT_NEAR(out.fElevation, -20 + 80 * c.t, 1e-4);
        // The offset has no wrap. Its second component is minus the azimuth, so between 350 and 10
        // it passes through -180 at the middle while the azimuth itself goes through 0.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out.vOffset[i], a.vOffset[i] + (b.vOffset[i] - a.vOffset[i]) * c.t, 1e-4);
        EXPECT_EQ(out.bOctahedral, 0);
        ExpectSameFrame(out, b, 0); // a cylindrical result takes b's frame
    }
}

// The flags are tried both ways round, so neither a fixed model nor the second view's model would
// pass.
TEST(ViewInterp, ModelIsTakenFromTheFirstView)
{
    SvrViewInfo a = Distinct(40, 10, 20, 0);
    SvrViewInfo b = Distinct(80, 30, -30, 1);
    EXPECT_EQ(Interpolated(a, b, 0.5f).bOctahedral, 0);
    EXPECT_EQ(Interpolated(b, a, 0.5f).bOctahedral, 1);
}

// With equal axes there is no arc to follow: the part of one axis perpendicular to the other is
// zero and cannot be normalised. Blending along the chord just returns the axis.
TEST(ViewInterp, IdenticalOctahedralViewsKeepTheirFrame)
{
    SvrViewInfo a{};
    SetOctahedral(a, 60, 123, -33, 27);
    SvrViewInfo out = Interpolated(a, a, 0.5f);
    ExpectSameFrame(out, a, 1e-6);
}

// Both frames share down = (0, 0, 1), and forward goes from (1, 0, 0) to (0, 1, 0). A plain
// average (0.5, 0.5, 0) has squared length 0.5, which the unit length check rejects.
TEST(ViewInterp, QuarterTurnGoesRoundTheSphere)
{
    SvrViewInfo a{}, b{};
    SetOctahedral(a, 60, 0, 0, 0);
    SetOctahedral(b, 60, 90, 0, 0);
    SvrViewInfo out = Interpolated(a, b, 0.5f);
    const double half = std::sqrt(0.5);
    const double forward[3] = {half, half, 0};
    ExpectVector(out.vForward, forward, 1e-6, "forward");
    EXPECT_NEAR(Dot3(out.vForward, out.vForward), 1.0, 1e-6);
    ExpectOrthonormal(out);
}

namespace {

enum class Move { kTurn, kTilt, kTwist };

// The octahedral view reached from a by the move of degrees.
SvrViewInfo Moved(const SvrViewInfo &a, Move move, float degrees)
{
    // The move functions change the view they are given, so they work on a copy and a stays usable
    // for the next move.
    SvrViewInfo v = a;
    switch (move) {
    case Move::kTurn:
        SvrViewRightLeft(&v, degrees);
        break;
    case Move::kTilt:
        SvrViewUpDown(&v, degrees);
        break;
    case Move::kTwist:
        SvrViewTwist(&v, degrees);
        break;
    }
    return v;
}

} // namespace

// A frame moved by one rotation, interpolated part of the way, is the frame
// moved by that part of the rotation, whichever axis leads: the turn keeps
// down, the tilt keeps side and the twist keeps forward. Below the chord
// threshold (about 37 degrees) only the midpoint is exact.
TEST(ViewInterp, FrameFollowsASingleRotation)
{
    // The rows under the threshold all use t = 0.5, where the chord's middle halves the angle by
    // symmetry. Elsewhere it does not: a 30 degree twist at 0.3 would reach about 8.88 degrees
    // instead of 9, far outside the tolerance.
    struct Case {
        Move move;
        float degrees, t;
    } cases[] = {
        {Move::kTurn, 90, 0.5f},   {Move::kTurn, 120, 0.25f}, {Move::kTurn, 20, 0.5f},
        {Move::kTilt, 60, 0.5f},   {Move::kTilt, -100, 0.7f}, {Move::kTilt, 10, 0.5f},
        {Move::kTwist, 60, 0.3f},  {Move::kTwist, -150, 0.5f}, {Move::kTwist, 30, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << int(c.move) << " by " << c.degrees
                                        << " at " << c.t);
        SvrViewInfo a{};
        SetOctahedral(a, 60, 40, 15, 10);
        SvrViewInfo b = Moved(a, c.move, c.degrees);
        // The expected frame comes from the kernel's own move by the scaled angle, for example 30
        // degrees for a turn of 120 at 0.25, so interpolation and moves must agree on direction
        // and sign.
        SvrViewInfo expected = Moved(a, c.move, c.degrees * c.t);
        SvrViewInfo out = Interpolated(a, b, c.t);
        ExpectSameFrame(out, expected, 1e-5);
        ExpectOrthonormal(out);
    }
}

// The output overwrites the first input, so a field written before its old value has been used
// would spoil the result.
TEST(ViewInterp, OutMayBeOneOfTheInputs)
{
    SvrViewInfo a = Distinct(40, 350, 20, 1);
    SvrViewInfo b = Distinct(80, 10, -30, 1);
    SvrViewInfo expected = Interpolated(a, b, 0.4f);
    SvrViewInfo into = a;
    SvrViewInfo other = b;
    ASSERT_EQ(SvrViewInterp(&into, &other, &into, 0.4f), SVR_OK);
    EXPECT_EQ(std::memcmp(&into, &expected, sizeof expected), 0);
}

TEST(ViewInterp, OpposedAxesGiveNoNaN)
{
    // A half twist: forward leads, side and down are exactly opposed.
    SvrViewInfo a{};
    SetOctahedral(a, 60, 0, 0, 0);
    SvrViewInfo b = a;
    // Negating both vectors keeps down = forward x side, so b is still a proper frame.
    for (int i = 0; i < 3; ++i) {
        b.vSide[i] = -a.vSide[i];
        b.vDown[i] = -a.vDown[i];
    }
    // Opposed axes define no single arc between them, so only the absence of NaN is required, not
    // a particular direction.
    SvrViewInfo out = Interpolated(a, b, 0.5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(std::isnan(out.vForward[i]));
        EXPECT_FALSE(std::isnan(out.vSide[i]));
        EXPECT_FALSE(std::isnan(out.vDown[i]));
    }
}

namespace {

using V3 = std::array<double, 3>;

V3 Of(const float v[3])
{
    return {v[0], v[1], v[2]};
}

double Dot(const V3 &a, const V3 &b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The vector must not be zero, or the division yields NaN.
V3 Unit(V3 v)
{
    double n = std::sqrt(Dot(v, v));
    return {v[0] / n, v[1] / n, v[2] / n};
}

V3 Cross(const V3 &a, const V3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// One axis from p to q: along the sphere when they are 0.8 or less aligned,
// else along the chord, normalised.
V3 Axis(const V3 &p, const V3 &q, double t)
{
    // For unit vectors this is the cosine of the angle between them; 0.8 corresponds to about 36.9
    // degrees.
    double c = Dot(p, q);
    V3 out;
    if (c <= 0.8) {
        // r is the unit vector perpendicular to p in the plane of p and q, so the sum below starts
        // at p for t = 0 and ends at q for t = 1.
        V3 r = Unit({q[0] - c * p[0], q[1] - c * p[1], q[2] - c * p[2]});
        double theta = std::acos(c);
        for (int i = 0; i < 3; ++i)
            out[i] = std::cos(theta * t) * p[i] + std::sin(theta * t) * r[i];
        return out;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = t * q[i] + (1 - t) * p[i];
    // The chord runs inside the sphere: halfway across 30 degrees its length is only about 0.966.
    return Unit(out);
}

// Removes the part of v along axis, which must be a unit vector not parallel to v, and rescales
// the rest. This makes the second axis exactly perpendicular to the leading one.
V3 Without(const V3 &v, const V3 &axis)
{
    double d = Dot(v, axis);
    return Unit({v[0] - d * axis[0], v[1] - d * axis[1], v[2] - d * axis[2]});
}

// The frame at t, led by the best-aligned axis; 0 forward, 1 side, 2 down.
int ReferenceFrame(const SvrViewInfo &a, const SvrViewInfo &b, double t, V3 *forward, V3 *side,
                   V3 *down)
{
    V3 fa = Of(a.vForward), fb = Of(b.vForward), sa = Of(a.vSide), sb = Of(b.vSide);
    V3 da = Of(a.vDown), db = Of(b.vDown);
    double cF = Dot(fa, fb), cS = Dot(sa, sb), cD = Dot(da, db);
    // Only the leading axis follows its own path unchanged; the second is trimmed against it and
    // the third is a cross product, which keeps the frame orthonormal. Ties go to forward, then to
    // side. From 0/0 to 90/30 without roll the cosines are 0, 0 and 0.866, so down leads.
    if (cS <= cF && cD <= cF) {
        *forward = Axis(fa, fb, t);
        *side = Without(Axis(sa, sb, t), *forward);
        *down = Cross(*forward, *side);
        return 0;
    }
    if (cF <= cS && cD <= cS) {
        *side = Axis(sa, sb, t);
        *forward = Without(Axis(fa, fb, t), *side);
        *down = Cross(*forward, *side);
        return 1;
    }
    *down = Axis(da, db, t);
    *forward = Without(Axis(fa, fb, t), *down);
    *side = Cross(*down, *forward);
    // Reached only when down is strictly the best aligned.
    return 2;
}

} // namespace

// Frames apart by compound rotations, where the leading axis decides the
// result, against the formulas evaluated here.
TEST(ViewInterp, CompoundFramesAgreeWithTheFormulas)
{
    struct Case {
        float azA, elA;
        double rollA;
        float azB, elB;
        double rollB;
        float t;
    } cases[] = {
        {0, 0, 0, 90, 30, 0, 0.5f},       {0, 0, 0, 20, 10, 70, 0.3f},
        {10, 20, 5, 10, 80, -20, 0.6f},   {0, 0, 0, 100, 0, 40, 0.5f},
        {45, -30, 0, 50, -20, 150, 0.5f}, {300, 10, -30, 20, 40, 10, 0.8f},
        {0, 60, 0, 180, 60, 0, 0.25f},    {0, 0, 0, 10, 5, 3, 0.1f},
        {90, 0, 0, 95, -85, 90, 0.5f},    {0, -45, 20, 200, 45, -100, 0.4f},
    };
    // Marks which axes have led, so that editing the table cannot silently leave one of the three
    // branches untried.
    bool led[3] = {false, false, false};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.azA << "/" << c.elA << "/" << c.rollA << " to "
                                        << c.azB << "/" << c.elB << "/" << c.rollB << " at "
                                        << c.t);
        SvrViewInfo a{}, b{};
        SetOctahedral(a, 60, c.azA, c.elA, c.rollA);
        SetOctahedral(b, 60, c.azB, c.elB, c.rollB);
        V3 forward, side, down;
        led[ReferenceFrame(a, b, c.t, &forward, &side, &down)] = true;
        SvrViewInfo out = Interpolated(a, b, c.t);
        ExpectVector(out.vForward, forward.data(), 1e-6, "forward");
        ExpectVector(out.vSide, side.data(), 1e-6, "side");
        ExpectVector(out.vDown, down.data(), 1e-6, "down");
        ExpectOrthonormal(out);
    }
    EXPECT_TRUE(led[0] && led[1] && led[2]) << "the table leads with each axis";
}
