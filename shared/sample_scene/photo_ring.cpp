/*
 * Renders synthetic photographs of a textured scene, as a camera turning on the spot would take
 * them, and packs them as source images. EvenRing lays out the azimuths, and PhotographRing casts
 * a ray through each pixel of one photo and asks the texture for its colour. NewPictureImage then
 * copies such a picture into a transposed four-byte image record.
 */
#include "shared/sample_scene/photo_ring.h"

#include <algorithm>
#include <cmath>

#include "platform/memory.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
} // namespace

double PhotoRing::FocalPixels() const
{
    // Half the width over the tangent of half the angle: 1000 pixels at 90 degrees give 500.
    return (width / 2.0) / std::tan(fieldOfView * kPi / 360);
}

PhotoRing EvenRing(int count, int width, int height, double fieldOfView)
{
    PhotoRing ring;
    ring.width = width;
    ring.height = height;
    ring.fieldOfView = fieldOfView;
    for (int i = 0; i < count; ++i) {
        RingPhoto photo;
        // Four photos face 0, 90, 180 and 270 degrees; a count of 0 leaves the ring empty.
        photo.fAzimuth = 360.0 * i / count;
        ring.photos.push_back(photo);
    }
    return ring;
}

RgbPicture PhotographRing(const PhotoRing &ring, size_t i, SceneTexture texture)
{
    const RingPhoto &photo = ring.photos[i];
    RgbPicture picture;
    picture.width = ring.width;
    picture.height = ring.height;
    picture.rgb.resize(static_cast<size_t>(ring.width) * ring.height * 3);
    double f = ring.FocalPixels();
    // With this tilt and no skew, wy is zero where py equals nElevShift, so the horizon lies that
    // many rows below the centre.
    double alpha = std::atan2(static_cast<double>(photo.nElevShift), f);
    double cx = ring.width / 2, cy = ring.height / 2;   // the editor's integer centre
    for (int y = 0; y < ring.height; ++y)
        for (int x = 0; x < ring.width; ++x) {
            // The camera's ray, unrolled, then turned from the tilted frame
            // to the level one (a camera tilted up sees the horizon low).
            double px = x - cx;
            double py = y - cy - px * photo.fSkew / ring.width;
            double wy = py * std::cos(alpha) - f * std::sin(alpha);
            double wz = f * std::cos(alpha) + py * std::sin(alpha);
            // Not wrapped: the left half of a photo at 0 degrees passes negative azimuths to the
            // texture.
            double azimuth = photo.fAzimuth + std::atan2(px, wz) * 180 / kPi;
            double v = wy / std::hypot(px, wz);
            uint8_t rgb[3];
            texture(azimuth, v, rgb);
            uint8_t *out = &picture.rgb[(static_cast<size_t>(y) * ring.width + x) * 3];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(std::min(255.0, std::round(rgb[c] * photo.fExposure)));
        }
    return picture;
}

// Returns null when either allocation fails; otherwise the caller owns both the record and its
// pBits.
SvrImageInfo *NewPictureImage(const RgbPicture &picture)
{
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    if (image == nullptr)
        return nullptr;
    // Width and height swap: a 640 by 480 picture gets nWidth 480, nHeight 640 and nStride 1920.
    image->nWidth = picture.height;
    image->nHeight = picture.width;
    image->nBytesPerPixel = 4;
    image->nStride = 4 * picture.height;
    image->nSize = image->nStride * picture.width;
    image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
    if (image->pBits == nullptr) {
        PlatFree(image);
        return nullptr;
    }
    for (int x = 0; x < picture.width; ++x)
        for (int y = 0; y < picture.height; ++y) {
            const uint8_t *rgb = picture.At(x, y);
            uint8_t *out = image->pBits + static_cast<size_t>(x) * image->nStride + y * 4;
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
            out[3] = 0;
        }
    return image;
}
