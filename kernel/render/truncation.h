/*
 * Real-to-integer conversion as the kernel does it everywhere: toward zero.
 */
#ifndef KERNEL_RENDER_TRUNCATION_H
#define KERNEL_RENDER_TRUNCATION_H

#include <cstdint>

// value truncated toward zero. Values beyond the int32 range (a direction
// exactly at the side of the picture plane lies at infinity) come out as the
// nearer limit, and NaN as the lowest int32, instead of being undefined.
int32_t TruncateToInt(double value);

#endif
