// Sprite lines: "FILE GEOMETRY BEHAVIOUR [settings]", where GEOMETRY is one
// to three frame counts joined by "*", and video placeholders.

#include <algorithm>
#include <cstdint>
#include <string>

#include "kernel/control/control_reader_state.h"
#include "platform/memory.h"
#include "shared/control_text/sprite_line.h"

namespace {

constexpr int32_t kSiteSprite = 1060;

// The kernel's sprite fields take a number's float conversion as it is,
// infinite beyond the float range.
float KernelFloat(double number)
{
    return static_cast<float>(number);
}

// Reuses the record an earlier line left in this slot. A new record is stored in the panorama at
// once, so after a later failure it goes with the panorama's sprites.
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

// The index restarts at 0 with each layer block of a sprite section, so the lines of a depth block
// fill the same records as those of the colour block, in order.
int ReadSpriteLine(ControlReader &reader, const std::string &line, const ControlLineParts &parts)
{
    // A rate below 0 takes the file's.
    SpriteLineSettings settings = ReadSpriteSettings(line, -1, KernelFloat);
    bool video = Contains(parts.name, "kinovideo");
    std::string file = parts.name;
    FrameGeometry geometry = {0, 6, 0, 6};
    int32_t behavior = 2;
    float rate = 20;
    if (!video) {
        // Text that does not cut into a sprite line is skipped without an error and takes up no
        // slot.
        if (!CutSpriteText(line.substr(0, settings.begin), &file, &geometry, &behavior))
            return SVR_OK;
        rate = settings.rate;
    }

    SvrPanoramaInfo *pano = reader.pano;
    // Lines beyond the last slot overwrite the last sprite, and nSprites then stays at
    // SVR_MAX_SPRITES.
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
        // Frames are settled before poses, which fall back on them: a file of 8 frames with both
        // counts at 0 gives 8 frames and 8 poses.
        if (geometry.frames < 1)
            geometry.frames = fileFrames;
        if (geometry.poses < 1)
            geometry.poses = geometry.frames;
        // With no rate on the line, a file rate of 12 gives 12, and a file rate of 0 gives 1.
        if (rate < 0)
            rate = fileRate > 0 ? fileRate : 1.0f;
        // A black 24-bit strip of this size stands for a video.
        video = reader.spriteIndex == 0 && Contains(line, "black24.tif") &&
                geometry.frames == 6 && behavior == 2 && image->nWidth == 250 &&
                image->nHeight == 540 && image->nBytesPerPixel == 4;
    }

    // Copied before the old name is freed, so that a failed allocation leaves the record with the
    // name it had.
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
    // The sign is turned here: an elevation of 15 is stored as -15.
    sprite->fElevNeg = -settings.elevation;
    sprite->fSize = settings.size;
    sprite->nFirstFrame = 0;
    sprite->fDist = settings.distance;
    // Set after the image read, and also for video placeholders, for which no image file is read.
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
