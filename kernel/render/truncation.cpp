/*
 * Converts doubles to int32 with saturation, FloorToInt rounding down before it shares
 * TruncateToInt's limits.
 */
#include "kernel/render/truncation.h"

#include <cmath>
#include <limits>

int32_t TruncateToInt(double value)
{
    constexpr double kLow = std::numeric_limits<int32_t>::min();
    constexpr double kHigh = std::numeric_limits<int32_t>::max();
    // NaN fails every comparison, so it needs its own test before the cast.
    if (std::isnan(value) || value <= kLow)
        return std::numeric_limits<int32_t>::min();
    if (value >= kHigh)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int32_t FloorToInt(double value)
{
    // -0.5 gives -1 here, where truncation alone gives 0.
    return TruncateToInt(std::floor(value));
}
