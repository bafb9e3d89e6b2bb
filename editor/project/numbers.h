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

#include "shared/control_text/truncation.h"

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
