/*
 * Real-to-integer conversions: toward zero, as the kernel converts almost
 * everywhere, and down, where a coordinate picks the pixel it lies in.
 */
#ifndef KERNEL_RENDER_TRUNCATION_H
#define KERNEL_RENDER_TRUNCATION_H

#include <cstdint>

// value truncated toward zero. Values beyond the int32 range (a direction
// exactly at the side of the picture plane lies at infinity) come out as the
// nearer limit, and NaN as the lowest int32, instead of being undefined.
int32_t TruncateToInt(double value);

// value rounded down, saturating as TruncateToInt does: pixel i of a window
// covers [i, i + 1), so a point half a pixel left of the window lies at -1.
int32_t FloorToInt(double value);

#endif
