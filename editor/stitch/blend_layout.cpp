/*
 * Turns slot fields into the angles and pixel ranges that sampling works from. LayOutSides walks
 * the slots once, carrying the azimuth where the last side's clipped right edge ended;
 * SideSourceOf then gives a side's raster, horizon and usable rows and columns, using the levelled
 * raster for a tilted camera. SideSourceOf does not test the source image, so call it only for
 * slots that pass IsUsableSide.
 */
#include "editor/stitch/blend_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double LimitElevation(double angle)
{
    // The lower limit keeps tan from turning over past -90 degrees.
    return std::clamp(angle, -kMaxElevation, kMaxElevation);
}

int32_t Limit(int32_t value, int32_t low, int32_t high)
{
    return std::clamp(value, low, high);
}

// A tilted side's levelled raster: its horizon, usable rows and the shift of
// its centre column.
bool TiltedSource(const ImageSlot &slot, SideSource *src, CentreShift shift)
{
    const SvrImageInfo *levelled = slot.pProjected;
    if (!IsFourByteRaster(levelled))
        return false;
    const SvrImageInfo *image = slot.pImage;
    int32_t width = image->nHeight;
    int32_t height = image->nWidth;
    double f = slot.fDist;
    double cy = static_cast<double>(slot.nCenterY) + slot.nShiftY;
    int32_t cx = slot.nCenterX + slot.nShiftX;
    double alpha = std::atan2(static_cast<double>(slot.nElevShift), f);
    int32_t rows = levelled->nWidth;
    int32_t cols = levelled->nHeight;

    // Adding the tilt alpha to a row's angle above the optical axis gives its angle above the
    // horizon. With f = 1000, cy = 200 and nElevShift = 200 this is 1000 * tan(22.6 degrees),
    // about row 417; without a top crop, top is then 0.
    double horizon = f * std::tan(std::max(0.0, LimitElevation(std::atan2(cy, f) + alpha)));
    double top = horizon - f * std::tan(LimitElevation(std::atan2(cy - slot.nCropTop, f) + alpha));
    double bottom = horizon + f * std::tan(LimitElevation(
                                  std::atan2(height - slot.nCropBottom - cy, f) - alpha));
    src->pRaster = levelled;
    src->nRows = rows;
    src->nCols = cols;
    src->fHorizon = horizon;
    src->nFirstRow = Limit(RoundUp(top), 0, rows);
    src->nEndRow = Limit(RoundUp(bottom), 0, rows);
    src->nShift = 0;
    if (cols != width) {
        // With cx = 30, width = 100 and cols = 91 the centre moves to 27.3: rounding the centre
        // gives 27 - 30 = -3, rounding the shift gives -2.
        const double centre = static_cast<double>(cx) * cols / width;
        src->nShift = shift == kRoundTheShift ? RoundUp(centre - cx) : RoundUp(centre) - cx;
    }
    src->nFirstCol = Limit(TruncSaturated(static_cast<double>(slot.nCropLeft) + src->nShift), 0,
                           cols);
    src->nEndCol = Limit(
        TruncSaturated(static_cast<double>(width) - slot.nCropRight + src->nShift), 0, cols);
    return true;
}

}  // namespace

int32_t TruncSaturated(double value)
{
    constexpr double kLow = std::numeric_limits<int32_t>::min();
    constexpr double kHigh = std::numeric_limits<int32_t>::max();
    // NaN passes through clamp, and converting it to an integer is undefined, so it is caught
    // first.
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), kLow, kHigh));
}

int32_t RoundUp(double value)
{
    return TruncSaturated(value + 0.5);
}

bool IsFourByteRaster(const SvrImageInfo *image)
{
    // Dividing the stride instead of multiplying the width avoids overflow, and a negative stride
    // fails here too.
    if (image == nullptr || image->pBits == nullptr || image->nBytesPerPixel != 4 ||
        image->nWidth < 1 || image->nHeight < 1 || image->nStride / 4 < image->nWidth)
        return false;
    return static_cast<int64_t>(image->nSize) >=
           static_cast<int64_t>(image->nStride) * image->nHeight;
}

bool IsUsableSide(const ImageSlot &slot)
{
    return slot.nKind == kKindSide && IsFourByteRaster(slot.pImage) && slot.fDist > 0.0f &&
           std::isfinite(slot.fDist) && std::isfinite(slot.fSkew);
}

void LayOutSides(const ImageSlot *slots, int32_t n, SideSpan spans[kMaxSlots])
{
    double z = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const ImageSlot &slot = slots[i];
        SideSpan &span = spans[i];
        span = SideSpan{false, slot.fAzimuth, 0.0, 0.0};
        if (!IsUsableSide(slot))
            continue;
        double f = slot.fDist;
        double width = slot.pImage->nHeight;
        double cx = static_cast<double>(slot.nCenterX) + slot.nShiftX;
        // With f = 1000, cx = 1200, nClipLeft = 200 and nCropLeft = 0, the first side's axis lies
        // at 45 degrees and its crop angle is 50.2, so fFrom is -5.2 degrees. Callers must expect
        // negative starts.
        double left = std::atan2(cx - slot.nClipLeft, f);
        double right = std::atan2(width - cx - slot.nClipRight, f);
        double leftCrop = std::atan2(cx - slot.nCropLeft, f);
        double rightCrop = std::atan2(width - cx - slot.nCropRight, f);
        double axis = z + left;
        span.bSide = true;
        span.fAzimuth = static_cast<float>(axis * kRadToDeg);
        span.fFrom = axis - leftCrop;
        span.fTo = axis + rightCrop;
        // Only usable sides advance z, so a skipped slot leaves no gap.
        z = axis + right;
    }
}

bool SideSourceOf(const ImageSlot &slot, SideSource *src, CentreShift shift)
{
    if (slot.nElevShift != 0)
        return TiltedSource(slot, src, shift);
    const SvrImageInfo *image = slot.pImage;
    int32_t width = image->nHeight;
    int32_t height = image->nWidth;
    src->pRaster = image;
    src->nRows = height;
    src->nCols = width;
    src->fHorizon = static_cast<double>(slot.nCenterY) + slot.nShiftY;
    src->nFirstRow = Limit(slot.nCropTop, 0, height);
    src->nEndRow = Limit(TruncSaturated(static_cast<double>(height) - slot.nCropBottom), 0, height);
    src->nFirstCol = Limit(slot.nCropLeft, 0, width);
    src->nEndCol = Limit(TruncSaturated(static_cast<double>(width) - slot.nCropRight), 0, width);
    src->nShift = 0;
    return true;
}
