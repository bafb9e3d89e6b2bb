/*
 * Conversions from real numbers to the project's integer fields. Values come
 * from files and dialogs, so every conversion is defined for any input: NaN
 * gives 0 and values beyond the int range stop at its ends.
 */
#ifndef EDITOR_PROJECT_NUMBERS_H
#define EDITOR_PROJECT_NUMBERS_H

#include <climits>
#include <cmath>
#include <cstdint>

// Truncates toward zero.
inline int32_t TruncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Rounds to the nearest integer, halves away from zero.
inline int32_t RoundToInt(double value)
{
    return TruncToInt(std::round(value));
}

inline constexpr double kDegreesPerRadian = 57.29577951308232;

inline double Degrees(double radians)
{
    return radians * kDegreesPerRadian;
}

inline double Radians(double degrees)
{
    return degrees / kDegreesPerRadian;
}

#endif
