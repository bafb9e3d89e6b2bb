// A ring of synthetic photographs taken from the centre of a textured
// cylinder of synthetic_scene.h, with what a real set brings: exposure
// differences, a camera tilted up and one rolled. Every photograph follows
// the flat-picture model of the editor's side preparation exactly, so that a
// panorama built from the ring and corrected by the known values shows the
// cylinder's texture again away from its seams.
#ifndef SHARED_SAMPLE_SCENE_PHOTO_RING_H
#define SHARED_SAMPLE_SCENE_PHOTO_RING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/api/orb32.h"
#include "shared/sample_scene/synthetic_scene.h"

// One photograph of the ring.
struct RingPhoto {
    double fAzimuth = 0;   // azimuth of the optical axis, degrees
    double fExposure = 1;  // the photograph's colours are the scene's times this
    int32_t nElevShift = 0; // camera tilted up by atan2(nElevShift, focal length)
    double fSkew = 0;      // roll: columns displaced downwards by (x - W/2) fSkew / W
};

struct PhotoRing {
    int width = 0;
    int height = 0;
    double fieldOfView = 0; // horizontal, degrees
    std::vector<RingPhoto> photos;

    // The focal length in pixels: (W / 2) / tan(field of view / 2).
    double FocalPixels() const;
};

// count photographs of width x height with the given field of view, their
// axes evenly spaced from azimuth 0, all exposed alike and level.
PhotoRing EvenRing(int count, int width, int height, double fieldOfView);

// Photograph i of the ring, of the cylinder painted with texture. Pixel
// (x, y) sees the ray through the picture point (x - W/2, y - H/2) at the
// focal length, as the editor's model has it.
RgbPicture PhotographRing(const PhotoRing &ring, size_t i, SceneTexture texture = CylinderTexture);

// The picture as the kernel holds an image read from a file: a transposed
// four-byte record (blue, green, red, 0) from PlatMalloc. Release it with
// SvrImageFree and PlatFree.
SvrImageInfo *NewPictureImage(const RgbPicture &picture);

#endif
