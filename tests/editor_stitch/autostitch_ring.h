// Rings of finely textured photographs for AutoStitch (the seam search needs
// detail to lock on to; the build's ring is smooth), shared by its tests and
// its benchmark.
#ifndef TESTS_EDITOR_STITCH_AUTOSTITCH_RING_H
#define TESTS_EDITOR_STITCH_AUTOSTITCH_RING_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editor/project/editor_context.h"
#include "tests/support/photo_ring.h"

inline constexpr double kAsPi = 3.14159265358979323846;

// A detailed, non-repeating texture of the cylinder: several waves of a few
// degrees in azimuth and height, each channel its own.
inline void DetailTexture(double azimuth, double v, uint8_t rgb[3])
{
    double a = azimuth * kAsPi / 180;
    double r = 128 + 50 * std::sin(97 * a + 31 * v) + 40 * std::sin(151 * a - 57 * v + 1);
    double g = 128 + 45 * std::sin(113 * a + 0.5) * std::cos(71 * v) + 35 * std::sin(29 * a);
    double b = 128 + 55 * std::sin(83 * v + 17 * a) + 30 * std::sin(199 * a + 43 * v);
    rgb[0] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
    rgb[1] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
    rgb[2] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
}

// Photograph i of ring with the detailed texture (the flat-picture model of
// PhotographRing: tilt, roll and exposure as the ring's photo says).
inline RgbPicture PhotographDetail(const PhotoRing &ring, size_t i)
{
    const RingPhoto &photo = ring.photos[i];
    RgbPicture picture;
    picture.width = ring.width;
    picture.height = ring.height;
    picture.rgb.resize(static_cast<size_t>(ring.width) * ring.height * 3);
    double f = ring.FocalPixels();
    double alpha = std::atan2(static_cast<double>(photo.nElevShift), f);
    double cx = ring.width / 2, cy = ring.height / 2;
    for (int y = 0; y < ring.height; ++y)
        for (int x = 0; x < ring.width; ++x) {
            double px = x - cx;
            double py = y - cy - px * photo.fSkew / ring.width;
            double wy = py * std::cos(alpha) - f * std::sin(alpha);
            double wz = f * std::cos(alpha) + py * std::sin(alpha);
            double azimuth = photo.fAzimuth + std::atan2(px, wz) * 180 / kAsPi;
            uint8_t rgb[3];
            DetailTexture(azimuth, wy / std::hypot(px, wz), rgb);
            uint8_t *out = &picture.rgb[(static_cast<size_t>(y) * ring.width + x) * 3];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(std::min(255.0, std::round(rgb[c] * photo.fExposure)));
        }
    return picture;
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
