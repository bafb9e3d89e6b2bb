/*
 * Computes the colours of two painted cylinders and takes a flat picture of one of them.
 * PhotographCylinder turns each pixel into an azimuth and a height and has CylinderTexture write
 * the three bytes there, while DetailTexture has the same signature for callers that choose their
 * texture. Nothing is kept between calls.
 */
#include "shared/sample_scene/synthetic_scene.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;

// Clamps first, since the cast to a byte would wrap: 260 would come out as 4.
uint8_t Channel(double value)
{
    return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
}
} // namespace

void CylinderTexture(double azimuth, double v, uint8_t rgb[3])
{
    double a = azimuth * kPi / 180;
    rgb[0] = Channel(128 + 90 * std::sin(3 * a));
    rgb[1] = Channel(128 + 90 * std::cos(2 * a + 2 * v));
    rgb[2] = Channel(128 + 90 * std::sin(4 * v));
}

void DetailTexture(double azimuth, double v, uint8_t rgb[3])
{
    double a = azimuth * kPi / 180;
    double r = 128 + 50 * std::sin(97 * a + 31 * v) + 40 * std::sin(151 * a - 57 * v + 1);
    double g = 128 + 45 * std::sin(113 * a + 0.5) * std::cos(71 * v) + 35 * std::sin(29 * a);
    double b = 128 + 55 * std::sin(83 * v + 17 * a) + 30 * std::sin(199 * a + 43 * v);
    // The cast drops the fraction where Channel rounds: 130.7 gives 130 here and 131 there.
    rgb[0] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
    rgb[1] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
    rgb[2] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
}

RgbPicture PhotographCylinder(double azimuth, double fieldOfView, int width, int height)
{
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    // A picture plane at focal length f: column x looks theta = atan((x - cx) / f)
    // off the axis, and row y sees the cylinder at height (y - cy) cos(theta) / f.
    double f = (width / 2.0) / std::tan(fieldOfView * kPi / 360);
    double cx = width / 2.0;
    double cy = height / 2.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The 0.5 aims at the pixel's centre, so that a width of 2 looks at -0.5 / f and 0.5 /
            // f.
            double theta = std::atan((x + 0.5 - cx) / f);
            double v = (y + 0.5 - cy) * std::cos(theta) / f;
            CylinderTexture(azimuth + theta * 180 / kPi, v, &picture.rgb[(static_cast<size_t>(y) * width + x) * 3]);
        }
    return picture;
}
