// Placing a 3-D object: position, scale, orientation and direction. Each
// setter takes the object's handle: 7 for a null object, 17 for missing
// values.

#include <cmath>

#include "kernel/control/handle_lookup.h"
#include "kernel/render/truncation.h"

namespace {

// value raised by whole steps while it is below low: into [low, low + step).
// The remainder replaces stepping one by one, which never ends for huge or
// infinite values.
double RaiseWhileBelow(double value, double low, double step)
{
    if (!(value < low))
        return value;
    double r = std::fmod(value - low, step);
    if (r < 0.0)
        r += step;
    return low + r + 0.0;
}

// value lowered by whole steps while it is above high: into
// (high - step, high].
double LowerWhileAbove(double value, double high, double step)
{
    if (!(value > high))
        return value;
    double r = std::fmod(value - high, step);
    if (r == 0.0)
        r = step;
    return high - step + r;
}

float WrapAngle(float value, double low, double high, double step)
{
    return static_cast<float>(LowerWhileAbove(RaiseWhileBelow(value, low, step), high, step));
}

} // namespace

// aPosition = position[0..2], the bits as given.
extern "C" SVR_API int SvrPostionObject(SvrHandle object, const int32_t *position)
{
    SvrObjectInfo *record = nullptr;
    int status = LookUpLiveRecord(object, &record);
    if (status != SVR_OK)
        return status;
    if (position == nullptr)
        return SVR_MISSING;
    for (int i = 0; i < 3; ++i)
        record->aPosition[i] = position[i];
    return SVR_OK;
}

// anScale = each factor truncated toward zero.
extern "C" SVR_API int SvrScaleObject(SvrHandle object, float x, float y, float z)
{
    SvrObjectInfo *record = nullptr;
    int status = LookUpLiveRecord(object, &record);
    if (status != SVR_OK)
        return status;
    record->anScale[0] = TruncateToInt(x);
    record->anScale[1] = TruncateToInt(y);
    record->anScale[2] = TruncateToInt(z);
    return SVR_OK;
}

// anScale = scale[0..2].
extern "C" SVR_API int SvrScaleTypeObject(SvrHandle object, const int32_t *scale)
{
    SvrObjectInfo *record = nullptr;
    int status = LookUpLiveRecord(object, &record);
    if (status != SVR_OK)
        return status;
    if (scale == nullptr)
        return SVR_MISSING;
    for (int i = 0; i < 3; ++i)
        record->anScale[i] = scale[i];
    return SVR_OK;
}

// afOrient = orient[0..2] as floats.
extern "C" SVR_API int SvrOrientObject(SvrHandle object, const int32_t *orient)
{
    SvrObjectInfo *record = nullptr;
    int status = LookUpLiveRecord(object, &record);
    if (status != SVR_OK)
        return status;
    if (orient == nullptr)
        return SVR_MISSING;
    for (int i = 0; i < 3; ++i)
        record->afOrient[i] = static_cast<float>(orient[i]);
    return SVR_OK;
}

// Stores the direction, the azimuth brought into [0, 360] by whole turns
// and the elevation into [-90, 90] by quarter turns, and the mode value.
extern "C" SVR_API int SvrDirectionObject(SvrHandle object, float azimuth, float elevation,
                                          uint32_t mode)
{
    SvrObjectInfo *record = nullptr;
    int status = LookUpLiveRecord(object, &record);
    if (status != SVR_OK)
        return status;
    record->fDirAzimuth = WrapAngle(azimuth, 0.0, 360.0, 360.0);
    record->fDirElevation = WrapAngle(elevation, -90.0, 90.0, 90.0);
    record->nDirectionMode = mode;
    return SVR_OK;
}
