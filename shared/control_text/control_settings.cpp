/*
 * Searches a line for each known key and stores the number behind it through the caller's
 * pointers. A field keeps its value when its key or number is absent.
 */
#include "shared/control_text/control_settings.h"

#include <algorithm>

#include "shared/control_text/control_lines.h"

namespace {

constexpr int32_t kMinPaletteSize = 8;
constexpr int32_t kMaxPaletteSize = 128;

// *field = the number after key truncated to an integer, when key is in line
// with a number after it; else *field is left as it is.
void ApplyIntSetting(const std::string &line, const char *key, int32_t *field)
{
    double number = 0;
    if (NumberAfter(line, key, &number))
        *field = TruncToInt(number);
}

} // namespace

// Entry i fills fields.bounds[i], so the order here must match the caller's.
const char *const kColorBoundKeys[kColorBounds] = {"RedLow=",   "RedHigh=", "GreenLow=",
                                                   "GreenHigh=", "BlueLow=", "BlueHigh="};

void ApplyGlobalSettings(const std::string &line, const GlobalSettingFields &fields)
{
    double number = 0;
    // Presence of the key alone decides: "JpegDisplayBits=x nBitsPerPixel=8" sets nothing.
    const char *depthKey = Contains(line, "JpegDisplayBits=") ? "JpegDisplayBits=" : "nBitsPerPixel=";
    if (NumberAfter(line, depthKey, &number)) {
        int32_t bits = TruncToInt(number);
        // Tested after truncation, so 24.9 counts as 24, while 16 leaves the field alone.
        if (bits == 8 || bits == 24)
            *fields.displayBits = bits;
    }
    ApplyIntSetting(line, "PaintLevel=", fields.paintLevel);
    ApplyIntSetting(line, "ChromaKey=", fields.chromaKey);
    for (int i = 0; i < kColorBounds; ++i)
        ApplyIntSetting(line, kColorBoundKeys[i], fields.bounds[i]);
}

void ApplyPaletteSize(const std::string &line, int32_t *paletteSize)
{
    const char *key = Contains(line, "Jpeg8bNumColors=") ? "Jpeg8bNumColors=" : "JpegPaletteSize=";
    double number = 0;
    // 200 is stored as 128 and 3 as 8.
    if (NumberAfter(line, key, &number))
        *paletteSize = std::clamp(TruncToInt(number), kMinPaletteSize, kMaxPaletteSize);
}
