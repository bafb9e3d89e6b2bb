/*
 * The one conversion of a file's real number to an integer field that both
 * the kernel and the editor use. Numbers come from files and dialogs, so it
 * is defined for any input: NaN gives 0 and values beyond the int range stop
 * at its ends.
 */
#ifndef SHARED_CONTROL_TEXT_TRUNCATION_H
#define SHARED_CONTROL_TEXT_TRUNCATION_H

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

#endif
