// The cylindrical renderer's geometry evaluated pixel by pixel, straight
// from the formulas, independently of how the kernel organises its walk:
// which source sample each output pixel takes.
#ifndef TESTS_KERNEL_RENDER_CYLINDER_ORACLE_H
#define TESTS_KERNEL_RENDER_CYLINDER_ORACLE_H

#include <cstdint>
#include <vector>

#include "kernel/api/orb32.h"

enum class SampleKind { kBlack, kRaster, kTop, kBottom };

struct Sample {
    SampleKind kind = SampleKind::kBlack;
    int32_t a = 0; // raster: source column; cap: raster row
    int32_t b = 0; // raster: entry; cap: entry
    bool operator==(const Sample &) const = default;
};

struct CylinderExpectation {
    float fFov = 0;
    float fAzimuth = 0;
    float fElevation = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    std::vector<Sample> samples;            // one per pixel, row r from the top: r * W + i
    std::vector<std::vector<Sample>> quads; // anti-aliased: four samples per pixel
    const Sample &At(int32_t i, int32_t r) const { return samples[r * nWidth + i]; }
};

// What rendering view (corrected in a copy) of pano into width x height
// gives; with antialias the four samples of each pixel instead. With a
// stereo table (Hp x Wp bytes), raster samples move by it.
CylinderExpectation ExpectCylinder(const SvrPanoramaInfo &pano, SvrViewInfo view, int32_t width,
                                   int32_t height, bool antialias,
                                   const std::vector<uint8_t> *stereo = nullptr);

// The stereo displacement table for scale, built step by step from its rules.
std::vector<uint8_t> ExpectStereoTable(const SvrImageInfo &color, int32_t scale);

#endif
