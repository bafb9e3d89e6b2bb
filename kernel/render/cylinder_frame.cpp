/*
 * Turns a panorama and a view into the numbers a cylindrical render draws with. SetUpCylinderFrame
 * first keeps a partial panorama's view inside its azimuth range, then derives the tangent steps,
 * clamps the centre vertically and narrows the field of view if the picture is still too tall. The
 * order matters, as later steps work from the angles corrected before them.
 */
#include "kernel/render/cylinder_frame.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInverseTwoPi = 0.15915494;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kDegreesPerHalfRadian = 114.59155902616465;
// An extent never leaves fewer than this many entries on either side.
constexpr double kMinExtent = 2.0;

bool HasPixels(const SvrImageInfo *image)
{
    return image != nullptr && image->pBits != nullptr;
}

} // namespace

ColumnExtent CylinderExtent(const SvrPanoramaInfo *pano, double x, double h)
{
    // With neither limit set the horizon lies in the middle of the column.
    ColumnExtent extent{h / 2, h / 2};
    if (pano->fUpperFov > 0) {
        extent.fUp = std::min(x * std::tan(pano->fUpperFov * kPi / 180), h);
        if (pano->fLowerFov > 0) {
            extent.fLow = x * std::tan(pano->fLowerFov * kPi / 180);
            // Both sides shrink by the same factor when they overrun the column: 800 up and 400
            // down in 1000 entries become about 667 and 333.
            if (extent.fUp + extent.fLow > h) {
                extent.fUp = extent.fUp * h / (extent.fUp + extent.fLow);
                extent.fLow = h - extent.fUp;
            }
        } else {
            extent.fLow = h - extent.fUp;
        }
    } else if (pano->fLowerFov > 0) {
        extent.fLow = std::min(x * std::tan(pano->fLowerFov * kPi / 180), h);
        extent.fUp = h - extent.fLow;
    }
    // Raising a side to the minimum hands all the remaining entries to the other, even if its own
    // limit was smaller.
    if (extent.fUp < kMinExtent) {
        extent.fUp = kMinExtent;
        extent.fLow = h - kMinExtent;
    }
    if (extent.fLow < kMinExtent) {
        extent.fLow = kMinExtent;
        extent.fUp = h - kMinExtent;
    }
    return extent;
}

void ClampViewHorizontally(SvrViewInfo *view, double maxAngle)
{
    if (view->fFov > maxAngle) {
        view->fFov = static_cast<float>(maxAngle);
        view->fAzimuth = static_cast<float>(maxAngle / 2);
        return;
    }
    double halfFov = view->fFov / 2.0;
    // With maxAngle 180 and a 60 degree view the centre stays in 30 to 150; azimuth 300 goes to
    // 30, but 260 to 150.
    if (view->fAzimuth > maxAngle - halfFov) {
        // Past the end: nearer the start when going on round the circle.
        bool nearerStart = 2.0 * view->fAzimuth > maxAngle + 360.0;
        view->fAzimuth = static_cast<float>(nearerStart ? halfFov : maxAngle - halfFov);
    } else if (view->fAzimuth < halfFov) {
        view->fAzimuth = static_cast<float>(halfFov);
    }
}

double ClampCentreVertically(double vt, double up, double lo, double half)
{
    // A view too tall for both edges is centred: with up 300, lo 500, half 450 and vt 0, the first
    // try of 150 leaves only 350 below, so vt becomes 100.
    if (vt + up < half) {
        vt = half - up;
        if (lo - vt < half)
            vt = (lo - up) / 2;
    } else if (lo - vt < half) {
        vt = lo - half;
        if (up + vt < half)
            vt = (lo - up) / 2;
    }
    return vt;
}

double CylinderPixelsPerRadian(const SvrPanoramaInfo *pano)
{
    // The raster is transposed, so nHeight counts columns. 1000 of them over 180 degrees are as
    // dense as 2000 round a full circle, about 318 per radian.
    double columns = pano->pColor->nHeight;
    if (pano->fMaxAngle > 0)
        return (360.0 / pano->fMaxAngle) * columns * kInverseTwoPi;
    return columns * kInverseTwoPi;
}

void SetUpCylinderFrame(const SvrPanoramaInfo *pano, SvrViewInfo *view, int32_t width,
                        int32_t height, CylinderFrame *frame)
{
    const SvrImageInfo *color = pano->pColor;
    double x = CylinderPixelsPerRadian(pano);
    if (pano->fMaxAngle > 0)
        ClampViewHorizontally(view, pano->fMaxAngle);

    double u = std::tan(view->fFov * kPi / 360);
    double s = 2 * u / width;
    double w = s * x;

    // Clamp against the rows every side image really covers; a cap extends
    // the view to the poles.
    double clampRows = std::min<double>(pano->nMinSideRows, color->nWidth);
    ColumnExtent clamp = CylinderExtent(pano, x, clampRows);
    if (HasPixels(pano->pTop))
        clamp.fUp = 2 * x;
    if (HasPixels(pano->pBottom))
        clamp.fLow = 2 * x;

    double vt = x * std::tan(view->fElevation * kPi / 180);
    double half = height * w / 2;
    double clamped = ClampCentreVertically(vt, clamp.fUp, clamp.fLow, half);
    if (clamped != vt) {
        vt = clamped;
        view->fElevation = static_cast<float>(std::atan2(vt, x) * kDegreesPerRadian);
    }

    double d = half - vt;
    // vt is already centred in this case, so scaling u by rows held over rows wanted, say 800 over
    // 1000, makes both edges fit; s, w and d depend on u and must follow.
    if (clamp.fUp + clamp.fLow < 2 * half) {
        // Taller than the panorama: narrow the field of view to fit.
        u = u * (clamp.fUp + clamp.fLow) / (2 * half);
        view->fFov = static_cast<float>(std::atan(u) * kDegreesPerHalfRadian);
        s = 2 * u / width;
        w = s * x;
        d = height * w / 2 - vt;
    }

    // Computed afresh over the full column, without the clamp's row limit or its allowance for
    // caps.
    ColumnExtent draw = CylinderExtent(pano, x, color->nWidth);
    *frame = CylinderFrame{width,
                           height,
                           color->nHeight,
                           color->nWidth,
                           x,
                           view->fAzimuth * kPi / 180,
                           u,
                           s,
                           w,
                           d,
                           draw.fUp,
                           draw.fLow,
                           pano->fMaxAngle > 0};
}
