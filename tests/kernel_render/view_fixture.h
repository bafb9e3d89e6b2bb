// Views for the render tests, and the view formulas evaluated on their own
// (in double precision, straight from their definitions) to compare the
// kernel against.
#ifndef TESTS_KERNEL_RENDER_VIEW_FIXTURE_H
#define TESTS_KERNEL_RENDER_VIEW_FIXTURE_H

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"

constexpr double kDegrees = 57.29577951308232;

inline double Rad(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// A view created for the scope of a test, homed unless asked otherwise.
class ScopedView {
public:
    explicit ScopedView(bool home = true)
    {
        EXPECT_EQ(SvrCreateView(&m_handle), SVR_OK);
        if (home)
            SvrViewHome(m_handle);
    }
    ~ScopedView() { SvrDestroyView(m_handle); }
    ScopedView(const ScopedView &) = delete;
    ScopedView &operator=(const ScopedView &) = delete;

    SvrHandle Handle() const { return m_handle; }
    SvrViewInfo *operator->() const { return static_cast<SvrViewInfo *>(m_handle); }
    SvrViewInfo &Record() const { return *static_cast<SvrViewInfo *>(m_handle); }

private:
    SvrHandle m_handle = nullptr;
};

inline SvrWinInfo Window(int width, int height)
{
    SvrWinInfo window{};
    window.nWidth = width;
    window.nHeight = height;
    return window;
}

// The cylindrical angles of a view.
inline void SetAngles(SvrViewInfo &view, float fov, float azimuth, float elevation)
{
    view.fFov = fov;
    view.fAzimuth = azimuth;
    view.fElevation = elevation;
}

// An octahedral view looking along (azimuth, elevation), its frame then
// rolled by roll degrees: side' = sin r down + cos r side, down' = cos r down
// - sin r side.
inline void SetOctahedral(SvrViewInfo &view, float fov, float azimuth, float elevation,
                          double roll)
{
    double a = Rad(azimuth), e = Rad(elevation);
    double forward[3] = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
    double down[3] = {-std::sin(e) * std::cos(a), -std::sin(e) * std::sin(a), std::cos(e)};
    double side[3] = {-std::sin(a), std::cos(a), 0.0};
    double s = std::sin(Rad(roll)), c = std::cos(Rad(roll));
    for (int i = 0; i < 3; ++i) {
        view.vForward[i] = static_cast<float>(forward[i]);
        view.vSide[i] = static_cast<float>(s * down[i] + c * side[i]);
        view.vDown[i] = static_cast<float>(c * down[i] - s * side[i]);
    }
    SetAngles(view, fov, azimuth, elevation);
    view.bOctahedral = 1;
}

inline double Dot3(const float a[3], const float b[3])
{
    return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// The frame is three orthogonal unit vectors with down = forward x side.
inline void ExpectOrthonormal(const SvrViewInfo &view, double tolerance = 1e-5)
{
    EXPECT_NEAR(Dot3(view.vForward, view.vForward), 1.0, tolerance);
    EXPECT_NEAR(Dot3(view.vSide, view.vSide), 1.0, tolerance);
    EXPECT_NEAR(Dot3(view.vDown, view.vDown), 1.0, tolerance);
    EXPECT_NEAR(Dot3(view.vForward, view.vSide), 0.0, tolerance);
    EXPECT_NEAR(Dot3(view.vForward, view.vDown), 0.0, tolerance);
    EXPECT_NEAR(Dot3(view.vSide, view.vDown), 0.0, tolerance);
    const float *f = view.vForward, *s = view.vSide;
    float cross[3] = {f[1] * s[2] - f[2] * s[1], f[2] * s[0] - f[0] * s[2],
                      f[0] * s[1] - f[1] * s[0]};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(view.vDown[i], cross[i], tolerance) << "down component " << i;
}

inline void ExpectVector(const float actual[3], const double expected[3], double tolerance,
                         const char *name)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << name << " component " << i;
}

inline void ExpectSameFrame(const SvrViewInfo &actual, const SvrViewInfo &expected,
                            double tolerance)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual.vForward[i], expected.vForward[i], tolerance) << "forward " << i;
        EXPECT_NEAR(actual.vSide[i], expected.vSide[i], tolerance) << "side " << i;
        EXPECT_NEAR(actual.vDown[i], expected.vDown[i], tolerance) << "down " << i;
    }
}

// Difference of two azimuths the short way round, for comparisons that may
// straddle the wrap.
inline double AzimuthGap(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

#endif
