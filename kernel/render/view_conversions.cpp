// Between window points and viewing directions. Both directions use one
// model, a vertical picture plane at the focal distance: a direction is drawn
// f tan(d azimuth) right of the centre and f tan(elevation) / cos(d azimuth)
// below the horizon, the picture shifted so that the view's own direction
// lands on the centre. The renderer draws with the same model, so picking
// and drawing agree.

#include <cmath>

#include "kernel/control/handle_lookup.h"
#include "kernel/render/truncation.h"
#include "kernel/render/view_geometry.h"

namespace {

constexpr int32_t kBehindViewer = -10000;

// Brings an octahedral view's stale angle fields up to date with its frame.
void RefreshAnglesFromFrame(SvrViewInfo *view)
{
    view->fElevation = static_cast<float>(FrameElevation(view));
    view->fAzimuth = static_cast<float>(FrameAzimuth(view));
}

} // namespace

// Makes target look at window point (x, y) of view, with view's field of
// view, model flag and offset; target may be view itself. 7 for a null
// view, 17 for a missing window.
extern "C" SVR_API int SvrViewFromXY(SvrHandle view, const SvrWinInfo *window, int x, int y,
                                     SvrHandle target)
{
    SvrViewInfo *source = nullptr;
    SvrViewInfo *aimed = nullptr;
    int status = LookUpLiveRecord(view, &source);
    if (status != SVR_OK)
        return status;
    status = LookUpLiveRecord(target, &aimed);
    if (status != SVR_OK)
        return status;
    if (window == nullptr)
        return SVR_MISSING;

    double dx = (2.0 * x - window->nWidth) * 0.5;
    double dy = (2.0 * y - window->nHeight) * 0.5;
    double s = 0.0;
    double c = 1.0;
    bool octahedral = IsOctahedral(source);
    if (octahedral) {
        RefreshAnglesFromFrame(source);
        FrameRoll(source, &s, &c);
        double rolledX = c * dx - s * dy;
        dy = s * dx + c * dy;
        dx = rolledX;
    }
    const SvrViewInfo from = *source;

    double f = FocalLength(window->nWidth, from.fFov);
    double alpha = std::atan2(dx, f);
    aimed->fFov = from.fFov;
    aimed->fAzimuth =
        WrapAzimuthOnce(static_cast<float>(from.fAzimuth + alpha * kDegreesPerRadian));
    double elevation =
        std::atan2(std::cos(alpha) * (f * std::tan(Radians(from.fElevation)) + dy), f);
    aimed->fElevation = ClampAngle(static_cast<float>(elevation * kDegreesPerRadian),
                                   -kMaxElevation, kMaxElevation);
    if (octahedral) {
        SetFrameFromAngles(aimed, aimed->fAzimuth, aimed->fElevation);
        RotatePair(aimed->vSide, aimed->vDown, c, s);
    }
    aimed->bOctahedral = from.bOctahedral;
    for (int i = 0; i < 3; ++i)
        aimed->vOffset[i] = from.vOffset[i];
    return SVR_OK;
}

// The window point (*x, *y) at which direction (azimuth, elevation) is drawn
// in view (the pixel it falls in), and the direction relative to the view's
// (*dAzimuth the shorter way round). A direction more than 90 whole degrees
// to the side is behind the viewer: (-10000, -10000). 7 for a null view; 17
// for a missing window or result.
extern "C" SVR_API int SvrXYFromAEView(int *x, int *y, float *dAzimuth, float *dElevation,
                                       float azimuth, float elevation, SvrHandle view,
                                       const SvrWinInfo *window)
{
    SvrViewInfo *record = nullptr;
    if (LookUpLiveRecord(view, &record) != SVR_OK)
        return SVR_NULL_HANDLE;
    if (window == nullptr || x == nullptr || y == nullptr || dAzimuth == nullptr ||
        dElevation == nullptr)
        return SVR_MISSING;

    float d = azimuth - record->fAzimuth;
    if (d > 180.0f)
        d -= 360.0f;
    if (d < -180.0f)
        d += 360.0f;
    *dAzimuth = d;
    *dElevation = elevation - record->fElevation;
    if (std::trunc(std::fabs(d)) > 90.0f) {
        *x = kBehindViewer;
        *y = kBehindViewer;
        return SVR_OK;
    }

    double f = FocalLength(window->nWidth, record->fFov);
    double turn = Radians(static_cast<double>(azimuth) - record->fAzimuth);
    // The pixel the direction is drawn in, also left of and above the
    // window, as the renderer draws pixel i from its left edge on.
    *x = FloorToInt(window->nWidth * 0.5 + f * std::tan(turn));
    *y = FloorToInt(window->nHeight * 0.5 +
                    f * (std::tan(Radians(elevation)) / std::cos(turn) -
                         std::tan(Radians(record->fElevation))));
    return SVR_OK;
}
