// Sprite lines: "FILE GEOMETRY BEHAVIOUR [settings]", where GEOMETRY is one
// to three frame counts joined by "*", and video placeholders.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <string>
#include <vector>

#include "kernel/control/control_reader_state.h"
#include "platform/memory.h"

namespace {

constexpr int32_t kSiteSprite = 1060;

struct SpriteSettings {
    int paintLevel = 1;
    int chromaKey = 1;
    int bounds[6] = {};   // red, green, blue: low and high
    float rate = -1;      // below 0: the file's rate
    float size = 1;
    float azimuth = 0;
    float elevation = 0;
    float distance = 0;
    int videoRewind = 0;
    size_t begin = std::string::npos; // where the settings start in the line
};

const char *const kBoundKeys[6] = {"RedLow=", "RedHigh=", "GreenLow=",
                                   "GreenHigh=", "BlueLow=", "BlueHigh="};

void ReadSetting(const std::string &line, const char *key, SpriteSettings &settings,
                 double *number, bool *found)
{
    size_t at = line.find(key);
    *found = at != std::string::npos && NumberAfter(line, key, number);
    if (at != std::string::npos)
        settings.begin = std::min(settings.begin, at);
}

template <typename Field>
void Setting(const std::string &line, const char *key, SpriteSettings &settings, Field *field)
{
    double number = 0;
    bool found = false;
    ReadSetting(line, key, settings, &number, &found);
    if (found) {
        if constexpr (std::is_same_v<Field, int>)
            *field = TruncToInt(number);
        else
            *field = static_cast<float>(number);
    }
}

SpriteSettings ReadSettings(const std::string &line)
{
    SpriteSettings settings;
    Setting(line, "PaintLevel=", settings, &settings.paintLevel);
    Setting(line, "ChromaKey=", settings, &settings.chromaKey);
    for (int i = 0; i < 6; ++i)
        Setting(line, kBoundKeys[i], settings, &settings.bounds[i]);
    Setting(line, "Rate=", settings, &settings.rate);
    Setting(line, "Size=", settings, &settings.size);
    Setting(line, "Azim=", settings, &settings.azimuth);
    Setting(line, "Elev=", settings, &settings.elevation);
    Setting(line, "Dist=", settings, &settings.distance);
    Setting(line, "VideoRewind=", settings, &settings.videoRewind);
    if (!(settings.size > 0))
        settings.size = 1;
    return settings;
}

struct FrameGeometry {
    int timeSteps = 0;
    int poses = 0;
    int verticalSteps = 0;
    int frames = 0;
};

bool ParseInt(const std::string &token, int *value)
{
    if (token.empty())
        return false;
    char *end = nullptr;
    long parsed = std::strtol(token.c_str(), &end, 10);
    if (end == token.c_str() || *end != '\0')
        return false;
    *value = static_cast<int>(std::clamp<long>(parsed, -1000000, 1000000));
    return true;
}

// One integer, or two or three joined by "*".
bool ParseGeometry(const std::string &token, FrameGeometry *geometry)
{
    std::vector<int> factors;
    size_t from = 0;
    while (factors.size() < 4) {
        size_t star = token.find('*', from);
        int factor = 0;
        if (!ParseInt(token.substr(from, star - from), &factor))
            return false;
        factors.push_back(factor);
        if (star == std::string::npos)
            break;
        from = star + 1;
    }
    if (factors.size() > 3)
        return false;
    int64_t frames = 1;
    for (int factor : factors)
        frames *= factor; // each factor is clamped, so this cannot overflow
    int total = static_cast<int>(std::clamp<int64_t>(frames, INT_MIN, INT_MAX));
    switch (factors.size()) {
    case 1: *geometry = {0, factors[0], 0, total}; return true;
    case 2: *geometry = {0, factors[0], factors[1], total}; return true;
    default: *geometry = {factors[0], factors[1], factors[2], total}; return true;
    }
}

// Splits "FILE GEOMETRY BEHAVIOUR" from the right. False when a part is
// missing: such a line describes no sprite.
bool CutSpriteText(const std::string &text, std::string *file, FrameGeometry *geometry,
                   int *behavior)
{
    ControlLineParts last = CutControlLine(text);
    ControlLineParts middle = CutControlLine(last.name);
    if (last.value.empty() || middle.value.empty() || middle.name.empty())
        return false;
    if (!ParseInt(last.value, behavior) || !ParseGeometry(middle.value, geometry))
        return false;
    *file = middle.name;
    return true;
}

int EnsureSprite(SvrPanoramaInfo *pano, int index, SvrSpriteInfo **sprite)
{
    SvrSpriteInfo *&slot = pano->apSprite[index];
    if (slot == nullptr)
        slot = static_cast<SvrSpriteInfo *>(PlatCalloc(1, sizeof(SvrSpriteInfo)));
    if (slot == nullptr || !EnsureRecord(&slot->pSpriteImage))
        return svr_status_code(kSiteSprite, SVR_OUT_OF_MEMORY);
    *sprite = slot;
    return SVR_OK;
}

} // namespace

int ReadSpriteLine(ControlReader &reader, const std::string &line, const ControlLineParts &parts)
{
    SpriteSettings settings = ReadSettings(line);
    bool video = Contains(parts.name, "kinovideo");
    std::string file = parts.name;
    FrameGeometry geometry = {0, 6, 0, 6};
    int behavior = 2;
    float rate = 20;
    if (!video) {
        if (!CutSpriteText(line.substr(0, settings.begin), &file, &geometry, &behavior))
            return SVR_OK;
        rate = settings.rate;
    }

    SvrPanoramaInfo *pano = reader.pano;
    reader.spriteIndex = std::min(reader.spriteIndex, SVR_MAX_SPRITES - 1);
    SvrSpriteInfo *sprite = nullptr;
    int status = EnsureSprite(pano, reader.spriteIndex, &sprite);
    if (status != SVR_OK)
        return status;
    SvrImageInfo *image = sprite->pSpriteImage;

    if (!video) {
        int fileFrames = 0;
        float fileRate = 0;
        status = _SvrSpriteRead(file.c_str(), 0, image, reader.layerKind, reader.displayBits,
                                reader.paletteSize, &fileFrames, &fileRate);
        if (status != SVR_OK)
            return status;
        fileFrames = std::max(fileFrames, 1);
        if (geometry.frames < 1)
            geometry.frames = fileFrames;
        if (geometry.poses < 1)
            geometry.poses = geometry.frames;
        if (rate < 0)
            rate = fileRate > 0 ? fileRate : 1.0f;
        // A black 24-bit strip of this size stands for a video.
        video = reader.spriteIndex == 0 && Contains(line, "black24.tif") &&
                geometry.frames == 6 && behavior == 2 && image->nWidth == 250 &&
                image->nHeight == 540 && image->nBytesPerPixel == 4;
    }

    char *name = PlatStrdup(file.c_str());
    if (name == nullptr)
        return svr_status_code(kSiteSprite, SVR_OUT_OF_MEMORY);
    PlatFree(sprite->pszFile);
    sprite->pszFile = name;
    sprite->nFrames = geometry.frames;
    sprite->nTSteps = geometry.timeSteps;
    sprite->nPoses = geometry.poses;
    sprite->nVSteps = geometry.verticalSteps;
    sprite->nCurFrame = 0;
    sprite->nBehavior = behavior;
    sprite->bVideo = video ? 1 : 0;
    sprite->nVideoRewind = settings.videoRewind;
    sprite->fRate = rate;
    sprite->fAzim = settings.azimuth;
    sprite->fElevNeg = -settings.elevation;
    sprite->fSize = settings.size;
    sprite->nFirstFrame = 0;
    sprite->fDist = settings.distance;
    image->nPaintLevel = settings.paintLevel;
    image->nChromaKey = settings.chromaKey;
    image->nRedLow = settings.bounds[0];
    image->nRedHigh = settings.bounds[1];
    image->nGreenLow = settings.bounds[2];
    image->nGreenHigh = settings.bounds[3];
    image->nBlueLow = settings.bounds[4];
    image->nBlueHigh = settings.bounds[5];

    ++reader.spriteIndex;
    pano->nSprites = reader.spriteIndex;
    return SVR_OK;
}
