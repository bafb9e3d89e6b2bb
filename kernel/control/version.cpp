/*
 * Reports the version as four equal integers or as a text label; a null buffer skips the copy but
 * still returns the label's size, 14 bytes with the terminator.
 */
#include <cstring>

#include "kernel/api/orb32.h"

namespace {
constexpr char kVersionLabel[] = "Version 1.0.6";
constexpr int32_t kVersionNumber = 9;
} // namespace

extern "C" SVR_API int32_t *SvrVersion(int32_t *version)
{
    if (version != nullptr)
        for (int i = 0; i < 4; ++i)
            version[i] = kVersionNumber;
    return version;
}

extern "C" SVR_API int SvrLabelVersion(char *buffer)
{
    if (buffer != nullptr)
        std::memcpy(buffer, kVersionLabel, sizeof kVersionLabel);
    return static_cast<int>(sizeof kVersionLabel);
}
