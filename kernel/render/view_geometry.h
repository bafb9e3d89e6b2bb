/*
 * View geometry shared by navigation, the window conversions, interpolation
 * and the renderers: angle units, the orientation frame built from an
 * azimuth and an elevation, the frame's roll, and the picture-plane focal
 * length. Angles are degrees at every interface and radians only inside.
 *
 * Frame conventions: vForward looks along (cos e cos a, cos e sin a, sin e),
 * vDown points down the image (toward growing elevation), vSide right
 * (toward growing azimuth). The home frame is forward (1, 0, 0), down
 * (0, 0, 1), side (0, 1, 0).
 */
#ifndef KERNEL_RENDER_VIEW_GEOMETRY_H
#define KERNEL_RENDER_VIEW_GEOMETRY_H

#include "kernel/api/orb32.h"

// Degrees in one radian, the factor every reported angle is scaled by.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Navigation keeps the field of view and the elevation within these.
constexpr float kMinFov = 15.0f;
constexpr float kMaxFov = 100.0f;
constexpr float kMaxElevation = 89.0f;

double Radians(double degrees);

// value limited to [low, high].
float ClampAngle(float value, float low, float high);

// One correction each way into [0, 360): below 0 gains 360, then 360 or
// more loses 360. Values a full turn or more away stay out of range.
float WrapAzimuthOnce(float azimuth);

// Whether the frame vectors, not the angles, say where the view looks.
bool IsOctahedral(const SvrViewInfo *view);

// Writes the unrolled frame of azimuth and elevation (degrees) into view.
void SetFrameFromAngles(SvrViewInfo *view, float azimuth, float elevation);

// Turns the pair (a, b) in their plane: a' = c a + s b, b' = c b - s a,
// both from the old vectors.
void RotatePair(float a[3], float b[3], double c, double s);

// The frame's roll as a sine (vSide.z) and cosine, the cosine negated when
// the image's down vector points up (vDown.z < 0).
void FrameRoll(const SvrViewInfo *view, double *s, double *c);

// Azimuth and elevation of the frame's forward vector in degrees; the
// azimuth is 0 straight up or down and otherwise in [0, 360).
double FrameAzimuth(const SvrViewInfo *view);
double FrameElevation(const SvrViewInfo *view);

// Focal length in pixels of a picture plane width pixels wide that spans
// fov degrees: (width / 2) / tan(fov / 2).
double FocalLength(int width, float fov);

#endif
