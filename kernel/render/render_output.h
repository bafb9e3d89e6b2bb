/*
 * The output image of a render: checks of its record, the buffers a render
 * claims in it, and the small pixel helpers every renderer shares.
 *
 * A render claims what the output lacks (pixels, a separate display copy,
 * a depth map) before it writes anything, so that a failed claim can be
 * undone and the output left as it was.
 */
#ifndef KERNEL_RENDER_RENDER_OUTPUT_H
#define KERNEL_RENDER_RENDER_OUTPUT_H

#include <cstdint>
#include <cstring>

#include "kernel/api/orb32.h"
#include "kernel/imaging/image_record.h" // ImageLayoutFits

// What one render allocated in its output, so that a failure can undo it.
struct OutputClaim {
    bool bPixels = false;
    bool bDisplay = false;
    uint8_t *pOldDisplay = nullptr;
    bool bDepth = false;
};

// Allocates pBits (nSize bytes) when null. Status 1 on failure.
int ClaimPixels(SvrImageInfo *image, OutputClaim *claim);

// Makes sure the output has a display buffer: when pDisplay is null or is
// pBits, a separate one of nSize bytes when separate is set, else pBits.
int ClaimDisplay(SvrImageInfo *image, bool separate, OutputClaim *claim);

// Allocates the nWidth x nHeight depth map when null. Status 1 on failure.
int ClaimDepth(SvrImageInfo *image, OutputClaim *claim);

// Releases what the claim allocated and restores the fields it changed.
void UndoClaim(SvrImageInfo *image, const OutputClaim &claim);

// A four-byte pixel as it lies in memory (blue, green, red, fourth byte).
inline uint32_t LoadPixel(const uint8_t *at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void StorePixel(uint8_t *at, uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

// Each byte of the result is (byte of a + byte of b) >> 1.
inline uint32_t AverageBytes(uint32_t a, uint32_t b)
{
    return ((a & 0xFEFEFEFEu) >> 1) + ((b & 0xFEFEFEFEu) >> 1) + (a & b & 0x01010101u);
}

// Each byte of the result is the sum of the four samples' bytes >> 2.
inline uint32_t MeanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    constexpr uint32_t kLanes = 0x00FF00FFu;
    uint32_t even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes);
    uint32_t odd = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) +
                   ((d >> 8) & kLanes);
    return ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
}

// The 256 colours of a palette as four-byte pixels (low bytes of blue,
// green, red, then 0); indices past the palette's entries are black.
struct PixelTable {
    uint32_t aPixel[256];
};
void BuildPixelTable(const SvrPaletteEntry *palette, int32_t count, PixelTable *table);

// Truncation toward zero, clamped to [low, high]; NaN gives low.
inline int64_t TruncClamped(double value, int64_t low, int64_t high)
{
    if (!(value > static_cast<double>(low)))
        return low;
    if (!(value < static_cast<double>(high)))
        return high;
    return static_cast<int64_t>(value);
}

#endif
