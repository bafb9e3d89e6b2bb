// A view part of the way from one view to another. Angles move linearly,
// the azimuth the shorter way round; an octahedral frame moves on the
// sphere, led by its best-aligned axis, the other two rebuilt from it so
// that the frame stays orthonormal.

#include <algorithm>
#include <cmath>

#include "kernel/control/handle_lookup.h"

namespace {

// Axes closer than this (cosine of the angle between them) move along the
// chord, where the spherical formula loses precision.
constexpr double kChordAlignment = 0.8;

struct Vec3 {
    double x, y, z;
};

Vec3 Load(const float v[3])
{
    return {v[0], v[1], v[2]};
}

void Store(const Vec3 &v, float out[3])
{
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

double Dot(const Vec3 &a, const Vec3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(const Vec3 &a, const Vec3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// p a + q b.
Vec3 Mix(double p, const Vec3 &a, double q, const Vec3 &b)
{
    return {p * a.x + q * b.x, p * a.y + q * b.y, p * a.z + q * b.z};
}

// v at unit length; a zero vector (two axes exactly opposed give one) stays
// zero instead of turning into NaN.
Vec3 Normalised(const Vec3 &v)
{
    double length = std::sqrt(Dot(v, v));
    if (length == 0.0)
        return v;
    return {v.x / length, v.y / length, v.z / length};
}

// v with its component along the unit vector axis removed, at unit length.
Vec3 Orthonormalised(const Vec3 &v, const Vec3 &axis)
{
    return Normalised(Mix(1.0, v, -Dot(v, axis), axis));
}

// The axis at fraction t from p to q, whose alignment (dot product) is c.
Vec3 InterpolateAxis(const Vec3 &p, const Vec3 &q, double c, double t)
{
    if (c <= kChordAlignment) {
        Vec3 r = Normalised(Mix(1.0, q, -c, p));
        double theta = std::acos(std::clamp(c, -1.0, 1.0));
        return Mix(std::cos(theta * t), p, std::sin(theta * t), r);
    }
    return Normalised(Mix(t, q, 1.0 - t, p));
}

double Blend(float a, float b, double t)
{
    return b * t + a * (1.0 - t);
}

float BlendAzimuth(float fromA, float toB, double t)
{
    double a = toB;
    double b = fromA;
    if (a - b > 180.0)
        a -= 360.0;
    if (b - a > 180.0)
        b -= 360.0;
    double azimuth = b * (1.0 - t) + a * t;
    return static_cast<float>(azimuth < 0.0 ? azimuth + 360.0 : azimuth);
}

void InterpolateFrame(const SvrViewInfo &a, const SvrViewInfo &b, double t, SvrViewInfo *out)
{
    Vec3 forwardA = Load(a.vForward), forwardB = Load(b.vForward);
    Vec3 sideA = Load(a.vSide), sideB = Load(b.vSide);
    Vec3 downA = Load(a.vDown), downB = Load(b.vDown);
    double cF = Dot(forwardA, forwardB);
    double cS = Dot(sideA, sideB);
    double cD = Dot(downA, downB);
    Vec3 forward, side, down;
    if (cS <= cF && cD <= cF) {
        forward = InterpolateAxis(forwardA, forwardB, cF, t);
        side = Orthonormalised(InterpolateAxis(sideA, sideB, cS, t), forward);
        down = Cross(forward, side);
    } else if (cF <= cS && cD <= cS) {
        side = InterpolateAxis(sideA, sideB, cS, t);
        forward = Orthonormalised(InterpolateAxis(forwardA, forwardB, cF, t), side);
        down = Cross(forward, side);
    } else {
        down = InterpolateAxis(downA, downB, cD, t);
        forward = Orthonormalised(InterpolateAxis(forwardA, forwardB, cF, t), down);
        side = Cross(down, forward);
    }
    Store(forward, out->vForward);
    Store(side, out->vSide);
    Store(down, out->vDown);
}

} // namespace

// Writes into out the view at fraction t of the way from a to b (a itself
// for t <= 0, b for t >= 1); out may be a or b. The model flag is a's.
extern "C" SVR_API int SvrViewInterp(SvrHandle a, SvrHandle b, SvrHandle out, float t)
{
    SvrViewInfo *from = nullptr;
    SvrViewInfo *to = nullptr;
    SvrViewInfo *result = nullptr;
    int status = LookUpLiveRecord(a, &from);
    if (status == SVR_OK)
        status = LookUpLiveRecord(b, &to);
    if (status == SVR_OK)
        status = LookUpLiveRecord(out, &result);
    if (status != SVR_OK)
        return status;

    const SvrViewInfo viewA = *from;
    const SvrViewInfo viewB = *to;
    if (t <= 0.0f || t >= 1.0f) {
        *result = t <= 0.0f ? viewA : viewB;
        return SVR_OK;
    }
    result->fFov = static_cast<float>(Blend(viewA.fFov, viewB.fFov, t));
    result->fElevation = static_cast<float>(Blend(viewA.fElevation, viewB.fElevation, t));
    for (int i = 0; i < 3; ++i)
        result->vOffset[i] = static_cast<float>(Blend(viewA.vOffset[i], viewB.vOffset[i], t));
    result->fAzimuth = BlendAzimuth(viewA.fAzimuth, viewB.fAzimuth, t);
    result->bOctahedral = viewA.bOctahedral;
    if (viewA.bOctahedral == 0) {
        for (int i = 0; i < 3; ++i) {
            result->vForward[i] = viewB.vForward[i];
            result->vSide[i] = viewB.vSide[i];
            result->vDown[i] = viewB.vDown[i];
        }
        return SVR_OK;
    }
    InterpolateFrame(viewA, viewB, t, result);
    return SVR_OK;
}
