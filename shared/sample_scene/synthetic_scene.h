// Synthetic scenes: textured cylinders around the viewer, and flat
// perspective "photographs" of them taken at chosen azimuths. The
// photographs follow the same flat-picture model as the side projection and
// the renderer, so a panorama built from them shows the texture again. The
// tests, the benchmarks and the sample ring maker (tools/sample_ring) share
// them, so that no image file is ever committed.
#ifndef SHARED_SAMPLE_SCENE_SYNTHETIC_SCENE_H
#define SHARED_SAMPLE_SCENE_SYNTHETIC_SCENE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture in display order: rows top to bottom, pixels left to right,
// three bytes red, green, blue each.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t *At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A cylinder's colour at azimuth (degrees) and height v (in units of the
// cylinder's radius, positive below the horizon); periodic in the azimuth.
using SceneTexture = void (*)(double azimuth, double v, uint8_t rgb[3]);

// Smooth, so that resampling changes it little.
void CylinderTexture(double azimuth, double v, uint8_t rgb[3]);

// Detailed and non-repeating: several waves of a few degrees in azimuth and
// height, each channel its own, for the seam search to lock on to.
void DetailTexture(double azimuth, double v, uint8_t rgb[3]);

// A width x height photograph of CylinderTexture whose optical axis points
// at azimuth (degrees) on the horizon, with the given horizontal field of
// view (degrees).
RgbPicture PhotographCylinder(double azimuth, double fieldOfView, int width, int height);

#endif
