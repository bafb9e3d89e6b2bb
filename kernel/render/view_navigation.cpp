// Moving a view: turning, tilting, rolling, levelling and zooming. The angle
// fields always move; an octahedral view's frame turns with them, since its
// frame is what the renderer follows.

#include <cmath>

#include "kernel/control/handle_lookup.h"
#include "kernel/render/view_geometry.h"

namespace {

void TurnPair(float a[3], float b[3], float degrees)
{
    double r = Radians(degrees);
    RotatePair(a, b, std::cos(r), std::sin(r));
}

} // namespace

// Removes an octahedral view's roll, then puts the elevation on the horizon
// for either kind.
extern "C" SVR_API int SvrViewLevel(SvrHandle view)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status != SVR_OK)
        return status;
    if (IsOctahedral(record)) {
        double s = 0.0;
        double c = 0.0;
        FrameRoll(record, &s, &c);
        RotatePair(record->vDown, record->vSide, c, s);
    }
    record->fElevation = 0.0f;
    return SVR_OK;
}

// Turns right by degrees (left when negative).
extern "C" SVR_API int SvrViewRightLeft(SvrHandle view, float degrees)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status != SVR_OK)
        return status;
    record->fAzimuth = WrapAzimuthOnce(record->fAzimuth + degrees);
    if (IsOctahedral(record))
        TurnPair(record->vForward, record->vSide, degrees);
    return SVR_OK;
}

// Tilts up by degrees (down when negative); elevation grows downward.
extern "C" SVR_API int SvrViewUpDown(SvrHandle view, float degrees)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status != SVR_OK)
        return status;
    record->fElevation = ClampAngle(record->fElevation - degrees, -kMaxElevation, kMaxElevation);
    if (IsOctahedral(record))
        TurnPair(record->vDown, record->vForward, degrees);
    return SVR_OK;
}

// Rolls an octahedral view's frame; a cylindrical view cannot roll.
extern "C" SVR_API int SvrViewTwist(SvrHandle view, float degrees)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status != SVR_OK)
        return status;
    if (IsOctahedral(record))
        TurnPair(record->vDown, record->vSide, degrees);
    return SVR_OK;
}

// Zooms out by the factor 1 + k (k > 0) or in by 1 - k (k < 0).
extern "C" SVR_API int SvrViewInOut(SvrHandle view, float factor)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status != SVR_OK)
        return status;
    float fov = factor < 0.0f ? record->fFov / (1.0f - factor) : record->fFov * (1.0f + factor);
    record->fFov = ClampAngle(fov, kMinFov, kMaxFov);
    return SVR_OK;
}

extern "C" SVR_API int SvrViewSetFOV(SvrHandle view, float degrees)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status != SVR_OK)
        return status;
    record->fFov = ClampAngle(degrees, kMinFov, kMaxFov);
    return SVR_OK;
}
