// Bitmap draws that every backend must get right: each bit count and both
// 8-bit colour modes, at an offset, clipped on each side and wholly
// outside, with padded and wider strides. A case builds its bitmap and
// knows the picture a white window shows after drawing it.
#ifndef TESTS_PLATFORM_BITMAP_CASES_H
#define TESTS_PLATFORM_BITMAP_CASES_H

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

// Size of the window the cases are drawn into.
constexpr int kCaseWindowWidth = 16;
constexpr int kCaseWindowHeight = 12;

struct DrawCase {
    const char *name;
    int bitCount;
    int colorUse;   // 8 bits only
    int x, y;       // where the bitmap's top-left corner goes
    int width, height;
    int extraStride; // bytes past the padded row
};

const std::vector<DrawCase> &DrawCases();

// A case's bitmap: the header and the storage it points into.
struct CaseBitmap {
    std::vector<uint8_t> bits;
    std::vector<uint8_t> colors;
    PlatBitmap header;
};

void MakeCaseBitmap(const DrawCase &c, CaseBitmap *bitmap);

// The palette that palette-index cases are drawn through.
std::vector<PlatColorQuad> CasePalette();

// Checks a picture of the case window read back row after row from the top
// (0x00RRGGBB pixels) after the case was drawn into it while white.
void ExpectCasePicture(const DrawCase &c, const std::vector<uint32_t> &pixels);

#endif
