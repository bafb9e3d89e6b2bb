#include "editor/stitch/exposure_table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kByteToUnit = 0.00392156862745098;

// A factor of the table: itself when positive, else 1 (a NaN is not positive).
double FactorOrOne(float factor)
{
    return factor > 0.0f ? static_cast<double>(factor) : 1.0;
}

}  // namespace

void MakeExposureTable(float gain, float gamma, double table[kExposureEntries])
{
    double level = 1.0 / FactorOrOne(gain);
    double g = FactorOrOne(gamma);
    for (int v = 0; v < kExposureEntries; ++v) {
        if (g == 1.0)
            table[v] = v * level;
        else
            table[v] = std::pow(v * kByteToUnit, g) * (level * 255.0);
    }
}

bool MakeByteExposureTable(float gain, float gamma, uint8_t table[kExposureEntries])
{
    double exposure[kExposureEntries];
    MakeExposureTable(gain, gamma, exposure);
    for (int v = 0; v < kExposureEntries; ++v)
        table[v] = static_cast<uint8_t>(std::min(255.0, std::trunc(exposure[v])));
    return !(FactorOrOne(gain) == 1.0 && FactorOrOne(gamma) == 1.0);
}

void MakeToneTable(float gamma, int32_t table[kExposureEntries])
{
    double tone[kExposureEntries];
    MakeExposureTable(1.0f, gamma, tone);
    // Every entry lies in 0 to 255: the curve runs from 0 to 1 for a positive
    // finite gamma, and an infinite one gives 0 below 255 and 1 at 255.
    for (int v = 0; v < kExposureEntries; ++v)
        table[v] = static_cast<int32_t>(tone[v]);
}
