/*
 * Parses a sprite line in two steps that share only the line and a position in it.
 * ReadSpriteSettings looks each key up by text search, so settings may stand in any order, and
 * returns as begin the smallest position at which a key was found. CutSpriteText then needs just
 * the text before that position, and takes behaviour and geometry off its end. An absent setting
 * keeps its default, while a bad part before the settings makes the cut fail.
 */
#include "shared/control_text/sprite_line.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "shared/control_text/control_lines.h"

namespace {

// Counts are held within a million, so that their products stay within the
// int range.
constexpr long kMaxCount = 1000000;

// Notes where key stands, since the leftmost key starts the settings, and
// reads the number after it.
bool FindSetting(const std::string &line, const char *key, SpriteLineSettings &settings,
                 double *number)
{
    size_t at = line.find(key);
    if (at == std::string::npos)
        return false;
    // begin starts as npos, the largest size_t, so the first key found replaces it. The position
    // counts even when NumberAfter then fails.
    settings.begin = std::min(settings.begin, at);
    return NumberAfter(line, key, number);
}

void IntSetting(const std::string &line, const char *key, SpriteLineSettings &settings,
                int32_t *field)
{
    double number = 0;
    // Without a key or a readable number the field is left as it was, which is how defaults
    // survive.
    if (FindSetting(line, key, settings, &number))
        *field = TruncToInt(number);
}

void FloatSetting(const std::string &line, const char *key, SpriteLineSettings &settings,
                  FloatOfNumber toFloat, float *field)
{
    double number = 0;
    if (FindSetting(line, key, settings, &number))
        *field = toFloat(number);
}

bool ParseInt(const std::string &token, int32_t *value)
{
    if (token.empty())
        return false;
    char *end = nullptr;
    long parsed = std::strtol(token.c_str(), &end, 10);
    // No digits leave end at the start, and trailing text such as the "x" of "12x" stops it early;
    // both are refused. A number too large for long comes back as LONG_MAX or LONG_MIN and is
    // clamped like the rest.
    if (end == token.c_str() || *end != '\0')
        return false;
    *value = static_cast<int32_t>(std::clamp<long>(parsed, -kMaxCount, kMaxCount));
    return true;
}

// One integer, or two or three joined by "*".
bool ParseGeometry(const std::string &token, FrameGeometry *geometry)
{
    std::vector<int32_t> factors;
    size_t from = 0;
    // Reads up to four factors, one more than allowed, so that "2*3*4*5" is refused below instead
    // of losing its tail.
    while (factors.size() < 4) {
        size_t star = token.find('*', from);
        int32_t factor = 0;
        // An empty piece, as in "3*" or "3**4", fails in ParseInt.
        if (!ParseInt(token.substr(from, star == std::string::npos ? star : star - from), &factor))
            return false;
        factors.push_back(factor);
        if (star == std::string::npos)
            break;
        from = star + 1;
    }
    if (factors.size() > 3)
        return false;
    int64_t frames = 1;
    for (int32_t factor : factors)
        frames *= factor; // each factor is held within a million
    // Three factors of a million give 10^18, which int64_t holds; the clamp then stops it at
    // INT32_MAX.
    int32_t total = static_cast<int32_t>(std::clamp<int64_t>(frames, INT32_MIN, INT32_MAX));
    switch (factors.size()) {
    case 1: *geometry = {0, factors[0], 0, total}; return true;
    case 2: *geometry = {0, factors[0], factors[1], total}; return true;
    default: *geometry = {factors[0], factors[1], factors[2], total}; return true;
    }
}

} // namespace

SpriteLineSettings ReadSpriteSettings(const std::string &line, float defaultRate,
                                      FloatOfNumber toFloat)
{
    SpriteLineSettings settings;
    settings.rate = defaultRate;
    IntSetting(line, "PaintLevel=", settings, &settings.paintLevel);
    IntSetting(line, "ChromaKey=", settings, &settings.chromaKey);
    for (int i = 0; i < kColorBounds; ++i)
        IntSetting(line, kColorBoundKeys[i], settings, &settings.bounds[i]);
    FloatSetting(line, "Rate=", settings, toFloat, &settings.rate);
    FloatSetting(line, "Size=", settings, toFloat, &settings.size);
    FloatSetting(line, "Azim=", settings, toFloat, &settings.azimuth);
    FloatSetting(line, "Elev=", settings, toFloat, &settings.elevation);
    FloatSetting(line, "Dist=", settings, toFloat, &settings.distance);
    IntSetting(line, "VideoRewind=", settings, &settings.videoRewind);
    // Written as a negation so that NaN also becomes 1.
    if (!(settings.size > 0))
        settings.size = 1;
    return settings;
}

bool CutSpriteText(const std::string &text, std::string *file, FrameGeometry *geometry,
                   int32_t *behavior)
{
    ControlLineParts last = CutControlLine(text);
    // "a.bmp 2*3*4 1" gives behaviour 1, then geometry 2*3*4 with 24 frames, and leaves "a.bmp" as
    // the file.
    ControlLineParts middle = CutControlLine(last.name);
    if (last.value.empty() || middle.value.empty() || middle.name.empty())
        return false;
    // behavior is written before the geometry is parsed, so it may have changed when this returns
    // false; file has not.
    if (!ParseInt(last.value, behavior) || !ParseGeometry(middle.value, geometry))
        return false;
    *file = middle.name;
    return true;
}
