// The view record's life, its home position, the viewer offset, and the
// angles a view reports.

#include <cmath>
#include <cstring>

#include "kernel/control/handle_lookup.h"
#include "kernel/render/view_geometry.h"
#include "platform/memory.h"

namespace {

constexpr float kHomeFov = 60.0f;

} // namespace

// Allocates a zeroed view (field of view 0: home it or aim it before
// rendering). 1 when allocation fails, the handle untouched.
extern "C" SVR_API int SvrCreateView(SvrHandle *view)
{
    if (view == nullptr)
        return SVR_MISSING;
    auto *record = static_cast<SvrViewInfo *>(PlatCalloc(1, sizeof(SvrViewInfo)));
    if (record == nullptr)
        return SVR_OUT_OF_MEMORY;
    *view = record;
    return SVR_OK;
}

// Clears and releases the view; 7 for a null one.
extern "C" SVR_API int SvrDestroyView(SvrHandle view)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status != SVR_OK)
        return status;
    std::memset(record, 0, sizeof *record);
    PlatFree(record);
    return SVR_OK;
}

// Looks straight ahead at azimuth 0 with a 60-degree field of view. The
// render model flag and the offset stay. A null view is left alone with 0.
extern "C" SVR_API int SvrViewHome(SvrHandle view)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status == SVR_NULL_HANDLE)
        return SVR_OK;
    if (status != SVR_OK)
        return status;
    record->fFov = kHomeFov;
    record->fAzimuth = 0.0f;
    record->fElevation = 0.0f;
    SetFrameFromAngles(record, 0.0f, 0.0f);
    return SVR_OK;
}

// Copies offset[0..2] into the viewer offset. 17 when the view or the
// values are missing, with nothing changed.
extern "C" SVR_API int SvrViewOffset(SvrHandle view, const float *offset)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status == SVR_NULL_HANDLE || (status == SVR_OK && offset == nullptr))
        return SVR_MISSING;
    if (status != SVR_OK)
        return status;
    std::memcpy(record->vOffset, offset, sizeof record->vOffset);
    return SVR_OK;
}

// The viewer offset from whole numbers: vOffset = position[0..2] as floats.
// 7 for a null view, 17 for missing values.
extern "C" SVR_API int SvrViewPosition(SvrHandle view, const int32_t *position)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status != SVR_OK)
        return status;
    if (position == nullptr)
        return SVR_MISSING;
    for (int i = 0; i < 3; ++i)
        record->vOffset[i] = static_cast<float>(position[i]);
    return SVR_OK;
}

// out[0..3] = azimuth, elevation, twist, field of view. A cylindrical view
// reports its angle fields and no twist; an octahedral one derives all three
// from its frame without storing them. 7 for a null view, 17 for no out.
extern "C" SVR_API int SvrGetViewAngles(SvrHandle view, float *out)
{
    SvrViewInfo *record = nullptr;
    int status = LookUpLiveRecord(view, &record);
    if (status != SVR_OK)
        return status;
    if (out == nullptr)
        return SVR_MISSING;
    out[3] = record->fFov;
    if (!IsOctahedral(record)) {
        out[0] = record->fAzimuth;
        out[1] = record->fElevation;
        out[2] = 0.0f;
        return SVR_OK;
    }
    double s = 0.0;
    double c = 0.0;
    FrameRoll(record, &s, &c);
    out[0] = static_cast<float>(FrameAzimuth(record));
    out[1] = static_cast<float>(FrameElevation(record));
    out[2] = static_cast<float>(std::atan2(s, c) * kDegreesPerRadian);
    return SVR_OK;
}
