// The view record's life, home, offsets and reported angles.
#include <cstring>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/view_fixture.h"
#include "tests/support/memory_check.h"

TEST(ViewLife, CreatesAZeroedRecordAndDestroysIt)
{
    // Declared first, the guard is destroyed last, after the view has been destroyed, so a record
    // that was not freed would still count as a leak.
    LeakGuard guard;
    SvrHandle handle = nullptr;
    ASSERT_EQ(SvrCreateView(&handle), SVR_OK);
    ASSERT_NE(handle, nullptr);
    SvrViewInfo zero{};
    EXPECT_EQ(std::memcmp(handle, &zero, sizeof zero), 0) << "a new view is all zeros";
    EXPECT_EQ(SvrDestroyView(handle), SVR_OK);
}

TEST(ViewLife, AllocationFailureLeavesHandleAndNothingBehind)
{
    SvrHandle handle = nullptr;
    int status = SVR_OK;
    ForEachAllocationFailure(
        [&] {
            // The handle is set to a marker that is neither null nor a real view before each
            // attempt, so the check below can tell an untouched handle from one that was cleared.
            // It is never dereferenced: the view is destroyed only when creation succeeded and
            // replaced the marker.
            handle = reinterpret_cast<SvrHandle>(0x10);
            status = SvrCreateView(&handle);
            if (status == SVR_OK)
                SvrDestroyView(handle);
        },
        [&](long) {
            EXPECT_EQ(status, SVR_OUT_OF_MEMORY);
            EXPECT_EQ(handle, reinterpret_cast<SvrHandle>(0x10)) << "handle touched on failure";
        });
}

TEST(ViewHome, ResetsAnglesAndFrameButKeepsModelAndOffset)
{
    ScopedView view(false);
    // The field of view, angles and frame all start away from their home values, so a field that
    // Home forgot to reset would show.
    SetOctahedral(view.Record(), 33.0f, 120.0f, -40.0f, 25.0);
    view->vOffset[0] = 2.5f;
    view->vOffset[2] = -1.0f;
    ASSERT_EQ(SvrViewHome(view.Handle()), SVR_OK);
    EXPECT_EQ(view->fFov, 60.0f);
    EXPECT_EQ(view->fAzimuth, 0.0f);
    EXPECT_EQ(view->fElevation, 0.0f);
    // At home forward is +x, side is +y and down is +z. As z grows downward, a positive elevation
    // means looking down. The vectors are stored as constants, not computed, so they must match
    // exactly.
    const double forward[3] = {1, 0, 0}, down[3] = {0, 0, 1}, side[3] = {0, 1, 0};
    ExpectVector(view->vForward, forward, 0.0, "forward");
    ExpectVector(view->vDown, down, 0.0, "down");
    ExpectVector(view->vSide, side, 0.0, "side");
    EXPECT_EQ(view->bOctahedral, 1);
    EXPECT_EQ(view->vOffset[0], 2.5f);
    EXPECT_EQ(view->vOffset[2], -1.0f);
}

TEST(ViewOffset, CopiesThreeFloatsOrRejectsMissingOnesWithoutEffect)
{
    ScopedView view;
    const float offset[3] = {0.25f, -3.0f, 7.5f};
    EXPECT_EQ(SvrViewOffset(view.Handle(), offset), SVR_OK);
    EXPECT_EQ(std::memcmp(view->vOffset, offset, sizeof offset), 0);
    // The second comparison runs after the rejected call and finds the offset from the first one,
    // so a missing pointer neither clears nor partly overwrites it.
    EXPECT_EQ(SvrViewOffset(view.Handle(), nullptr), SVR_MISSING);
    EXPECT_EQ(std::memcmp(view->vOffset, offset, sizeof offset), 0);
}

TEST(ViewPosition, ConvertsWholeNumbersIntoTheOffset)
{
    ScopedView view;
    // 16777217 is 2^24 + 1, the first positive whole number a float cannot hold. It lies halfway
    // between 16777216 and 16777218 and rounds to the even neighbour, 16777216.
    const int32_t position[3] = {-7, 0, 16777217};
    EXPECT_EQ(SvrViewPosition(view.Handle(), position), SVR_OK);
    EXPECT_EQ(view->vOffset[0], -7.0f);
    EXPECT_EQ(view->vOffset[1], 0.0f);
    EXPECT_EQ(view->vOffset[2], 16777216.0f) << "rounded to the nearest float";
}

TEST(GetViewAngles, CylindricalReportsFieldsAndNoTwist)
{
    ScopedView view;
    // A stale, rolled frame must not leak into a cylindrical report.
    SetOctahedral(view.Record(), 45.0f, 359.5f, -12.25f, 30.0);
    view->bOctahedral = 0;
    // The field now differs from the frame's azimuth of 359.5, so the report shows which of the
    // two was read. The elevation and field of view still hold what SetOctahedral stored, and the
    // frame's roll would show as a twist other than 0.
    view->fAzimuth = 200.0f;
    float out[4] = {};
    ASSERT_EQ(SvrGetViewAngles(view.Handle(), out), SVR_OK);
    EXPECT_EQ(out[0], 200.0f);
    EXPECT_EQ(out[1], -12.25f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 45.0f);
}

// The octahedral report, from the frame alone, against the definitions:
// elevation asin(forward.z), azimuth atan2(forward.y, forward.x) in [0, 360),
// twist atan2(side.z, +-sqrt(1 - side.z^2)) signed by down.z.
TEST(GetViewAngles, OctahedralDerivesAnglesFromTheFrame)
{
    struct Case {
        float azimuth, elevation;
        double roll;
    } cases[] = {
        {0, 0, 0},     {30, 10, 0},   {200, -45, 0}, {359, 5, 20},  {90, 60, -35},
        {270, -80, 170}, {10, 0, 100}, {180, 30, -120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "az " << c.azimuth << " el " << c.elevation
                                        << " roll " << c.roll);
        ScopedView view;
        SetOctahedral(view.Record(), 50.0f, c.azimuth, c.elevation, c.roll);
        view->fAzimuth = -1.0f; // stale fields are ignored
        view->fElevation = -1.0f;
        const SvrViewInfo &v = view.Record();
        double azimuth = std::atan2(v.vForward[1], v.vForward[0]) * kDegrees;
        // atan2 answers in -180..180, while the report runs from 0 up to 360: a view facing 200
        // comes back as -160 and becomes 200 here.
        if (azimuth < 0)
            azimuth += 360;
        double elevation = std::asin(v.vForward[2]) * kDegrees;
        double s = v.vSide[2];
        // The root alone is never negative and would fold twists past 90 degrees back into
        // -90..90. With side.z = 0.5 and down.z below 0 the cosine is about -0.866 and the twist
        // is 150, not 30.
        double cosine = std::sqrt(1 - s * s) * (v.vDown[2] < 0 ? -1 : 1);
        double twist = std::atan2(s, cosine) * kDegrees;

        float out[4] = {};
        ASSERT_EQ(SvrGetViewAngles(view.Handle(), out), SVR_OK);
        EXPECT_NEAR(out[0], azimuth, 1e-4);
        EXPECT_NEAR(out[1], elevation, 1e-4);
        EXPECT_NEAR(out[2], twist, 1e-4);
        EXPECT_EQ(out[3], 50.0f);
        EXPECT_EQ(view->fAzimuth, -1.0f) << "a report stores nothing";
        // Level frames report their own direction.
        if (c.roll == 0) {
            EXPECT_LT(AzimuthGap(out[0], c.azimuth), 1e-3);
            EXPECT_NEAR(out[1], c.elevation, 1e-3);
        }
    }
}

// Looking along the z axis leaves forward.x and forward.y at 0, so no direction is defined.
// atan2(0, 0) gives 0, and the report must pass that on. The octahedral elevation also reaches a
// full 90 here, beyond the 89 that limits tilting a cylindrical view.
TEST(GetViewAngles, StraightDownHasAzimuthZero)
{
    ScopedView view;
    view->bOctahedral = 1;
    const float forward[3] = {0, 0, 1}, down[3] = {-1, 0, 0}, side[3] = {0, 1, 0};
    std::memcpy(view->vForward, forward, sizeof forward);
    std::memcpy(view->vDown, down, sizeof down);
    std::memcpy(view->vSide, side, sizeof side);
    float out[4] = {};
    ASSERT_EQ(SvrGetViewAngles(view.Handle(), out), SVR_OK);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], 90.0, 1e-5);
}

// Rounding can leave a component of a unit vector just above 1. Then asin(forward.z) and the root
// of 1 - side.z^2 would both be NaN unless the inputs are limited first. The vectors do not form a
// proper frame, since forward and side both lie along z; they only push both formulas past their
// range in one call. With side.z at -1 and a cosine of 0 the twist is -90.
TEST(GetViewAngles, UnitComponentsPastOneByRoundingStayFinite)
{
    ScopedView view;
    view->bOctahedral = 1;
    const float forward[3] = {0, 0, 1.0000001f}, down[3] = {0, -1, 0},
                side[3] = {0, 0, -1.0000001f};
    std::memcpy(view->vForward, forward, sizeof forward);
    std::memcpy(view->vDown, down, sizeof down);
    std::memcpy(view->vSide, side, sizeof side);
    float out[4] = {};
    ASSERT_EQ(SvrGetViewAngles(view.Handle(), out), SVR_OK);
    EXPECT_TRUE(std::isfinite(out[1]));
    EXPECT_TRUE(std::isfinite(out[2]));
    EXPECT_NEAR(out[1], 90.0, 1e-4);
    EXPECT_NEAR(out[2], -90.0, 1e-4);
}
