/*
 * Turns a ray beyond the cylinder's edge into a cap pixel in per-cap, per-column and per-pixel
 * stages, which keeps trigonometry out of the row loops.
 */
#include "kernel/render/cap_lookup.h"

#include <cmath>

#include "kernel/render/column_walk.h"
#include "kernel/render/render_output.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

CapFrame CapFrameOf(const SvrPanoramaInfo *pano, const CylinderFrame &frame, CapSide side)
{
    const bool top = side == CapSide::kTop;
    const SvrImageInfo *image = top ? pano->pTop : pano->pBottom;
    double angle = top ? pano->fTopAngle : pano->fBottomAngle;
    CapFrame cap{};
    // A picture without pixels counts as no cap; CapIndexAt needs pImage non-null.
    cap.pImage = image != nullptr && image->pBits != nullptr ? image : nullptr;
    // Dividing by 360 halves the side angle: 180 degrees with a cap angle of 0 gives 0.
    cap.fReference = pano->fFirstSideAngle * kPi / 360 - kPi / 2 + angle * kPi / 180;
    cap.fEdge = (top ? frame.fUp : frame.fLow) * kFixedOne;
    cap.fRowSign = top ? 1.0 : -1.0;
    if (cap.pImage != nullptr) {
        cap.fHalfWidth = cap.pImage->nWidth / 2.0;
        cap.fHalfHeight = cap.pImage->nHeight / 2.0;
    }
    return cap;
}

CapColumn CapColumnOf(const CapFrame &cap, double rayAzimuth)
{
    double psi = rayAzimuth - cap.fReference;
    return CapColumn{std::cos(psi), std::sin(psi)};
}

CapIndex CapIndexAt(const CapFrame &cap, CapColumn column, double c, double k)
{
    // Distance from the pole, 1 at the rim: negative above, positive below.
    double m = (cap.fEdge / c) / k;
    // Half the width scales both axes, so the rim stays circular on an oblong cap.
    double row = cap.fHalfHeight + cap.fRowSign * column.fCos * m * cap.fHalfWidth;
    // At a 512-wide top cap's rim m is -1, so a sine of 1 gives 512, clamped below to 511.
    double entry = (1 - m * column.fSin) * cap.fHalfWidth;
    return CapIndex{static_cast<int32_t>(TruncClamped(row, 0, cap.pImage->nHeight - 1)),
                    static_cast<int32_t>(TruncClamped(entry, 0, cap.pImage->nWidth - 1))};
}
