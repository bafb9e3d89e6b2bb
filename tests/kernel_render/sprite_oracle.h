// Sprite compositing evaluated pixel by pixel from its rules, written apart
// from the kernel's tables and painters, to compare the kernel against.
#ifndef TESTS_KERNEL_RENDER_SPRITE_ORACLE_H
#define TESTS_KERNEL_RENDER_SPRITE_ORACLE_H

#include <cstdint>

#include "kernel/api/orb32.h"

struct OracleCall {
    int32_t nX = 0;
    int32_t nY = 0;
    float fScale = 1;
    int32_t nDepth = 0;
    const int32_t *pIndexMap = nullptr;          // the window's
    const SvrPaletteEntry *pWindowColours = nullptr;
    int32_t nWindowColours = 0;
    const SvrPaletteEntry *pGiven = nullptr;     // 256 entries
    const uint8_t *pRandomBits = nullptr;        // 1024 values
};

// Composites sprite into view (pixels, and the depth map when it has one) as
// the rules say: view rows from the bottom up, each from left to right.
void CompositeOracle(const SvrImageInfo &sprite, SvrImageInfo *view, const OracleCall &call);

#endif
