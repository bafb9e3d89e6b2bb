// Rings of finely textured photographs for AutoStitch (the seam search needs
// detail to lock on to; the build's ring is smooth), shared by its tests and
// its benchmark.
#ifndef TESTS_EDITOR_STITCH_AUTOSTITCH_RING_H
#define TESTS_EDITOR_STITCH_AUTOSTITCH_RING_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editor/project/editor_context.h"
#include "shared/sample_scene/photo_ring.h"

inline constexpr double kAsPi = 3.14159265358979323846;

// Photograph i of ring with the detailed texture (tilt, roll and exposure
// as the ring's photo says).
inline RgbPicture PhotographDetail(const PhotoRing &ring, size_t i)
{
    return PhotographRing(ring, i, DetailTexture);
}

// The seam half-angle of an even ring: half the spacing of the axes.
inline double HalfSpacing(const PhotoRing &ring)
{
    return 180.0 / static_cast<double>(ring.photos.size());
}

// Sets a side's seam angles and the clipping they give (none past the
// picture's edges).
inline void SetSeamAngles(ImageSlot *slot, double left, double right)
{
    slot->fLeftAngle = static_cast<float>(left);
    slot->fRightAngle = static_cast<float>(right);
    int32_t cx = slot->nCenterX + slot->nShiftX;
    int32_t width = slot->pImage->nHeight;
    auto pixels = [&](double angle, int32_t most) {
        double p = slot->fDist * std::tan(std::min(angle, 89.0) * kAsPi / 180) + 0.5;
        return static_cast<int32_t>(std::clamp(p, 0.0, static_cast<double>(most)));
    };
    slot->nClipLeft = cx - pixels(left, cx);
    slot->nClipRight = width - cx - pixels(right, width - cx);
}

#endif
