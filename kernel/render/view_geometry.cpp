/*
 * Converts between view angles and the forward, down and side vectors, and supplies the angle
 * helpers and focal length that go with them. SetFrameFromAngles builds a frame without roll;
 * FrameAzimuth, FrameElevation and FrameRoll read angles back from the vectors, and RotatePair can
 * turn side and down to put a roll in.
 */
#include "kernel/render/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double Radians(double degrees)
{
    return degrees * (std::numbers::pi / 180.0);
}

float ClampAngle(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

float WrapAzimuthOnce(float azimuth)
{
    if (azimuth < 0.0f)
        azimuth += 360.0f;
    // Tested second because a tiny negative azimuth plus 360 can round to exactly 360.0f, which
    // must become 0.
    if (azimuth >= 360.0f)
        azimuth -= 360.0f;
    return azimuth;
}

bool IsOctahedral(const SvrViewInfo *view)
{
    return view->bOctahedral != 0;
}

void SetFrameFromAngles(SvrViewInfo *view, float azimuth, float elevation)
{
    double a = Radians(azimuth);
    double e = Radians(elevation);
    view->vForward[0] = static_cast<float>(std::cos(e) * std::cos(a));
    view->vForward[1] = static_cast<float>(std::cos(e) * std::sin(a));
    view->vForward[2] = static_cast<float>(std::sin(e));
    view->vDown[0] = static_cast<float>(-std::sin(e) * std::cos(a));
    view->vDown[1] = static_cast<float>(-std::sin(e) * std::sin(a));
    view->vDown[2] = static_cast<float>(std::cos(e));
    view->vSide[0] = static_cast<float>(-std::sin(a));
    view->vSide[1] = static_cast<float>(std::cos(a));
    // A level side vector is what makes FrameRoll report a sine of 0.
    view->vSide[2] = 0.0f;
}

void RotatePair(float a[3], float b[3], double c, double s)
{
    for (int i = 0; i < 3; ++i) {
        // Both old values are saved first, since each result needs both.
        double oldA = a[i];
        double oldB = b[i];
        a[i] = static_cast<float>(c * oldA + s * oldB);
        b[i] = static_cast<float>(c * oldB - s * oldA);
    }
}

void FrameRoll(const SvrViewInfo *view, double *s, double *c)
{
    *s = view->vSide[2];
    // Rounding can push a unit vector's component a hair past 1; the root
    // of a negative number would poison the whole frame.
    *c = std::sqrt(std::max(0.0, 1.0 - *s * *s));
    // The root loses the sign: without this, an upside-down frame with sine 0 would read as
    // unrolled.
    if (view->vDown[2] < 0.0f)
        *c = -*c;
}

double FrameAzimuth(const SvrViewInfo *view)
{
    // With signed zeros atan2 could return 180 degrees here.
    if (view->vForward[0] == 0.0f && view->vForward[1] == 0.0f)
        return 0.0;
    double azimuth = std::atan2(view->vForward[1], view->vForward[0]) * kDegreesPerRadian;
    return azimuth < 0.0 ? azimuth + 360.0 : azimuth;
}

double FrameElevation(const SvrViewInfo *view)
{
    // Rounding may leave the component just past 1, where asin gives NaN.
    return std::asin(std::clamp<double>(view->vForward[2], -1.0, 1.0)) * kDegreesPerRadian;
}

double FocalLength(int width, float fov)
{
    // The factor halves fov and converts it to radians: width 800 at 90 degrees gives 400 / tan(45
    // degrees) = 400.
    return (width * 0.5) / std::tan(fov * (std::numbers::pi / 360.0));
}
