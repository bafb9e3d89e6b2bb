// The control-file reader's slot bookkeeping and the placing of images,
// shared by the text and the XML form.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "editor/project/control_reader.h"
#include "editor/project/image_import.h"
#include "editor/project/project_model.h"

namespace {

constexpr int32_t kMaxCount = 1000000;

// Reads layer reader.layerKind of file into the temporary record, which is
// emptied first.
int32_t ReadIntoRecord(ProjectReader &reader, const std::string &file, int kind, int *frames,
                       float *rate)
{
    SvrImageFree(reader.image);
    return ReadProjectImage(file.c_str(), kind, reader.layerKind, reader.image, frames, rate);
}

// Adds the temporary record to slot *index, or notes that there was no room.
int32_t Add(ProjectReader &reader, const std::string &storedName, int kind, float a, float b,
            int32_t v, int *index)
{
    if (*index >= kMaxSlots) {
        reader.noRoom = true;
        return SVR_OK;
    }
    return AddImageToSlot(reader.ctx, *reader.image, storedName.c_str(), kind, a, b, v, index);
}

// Makes slot `at` free for a cap: the slots from there up to the first free
// one move up one place. False when every slot from `at` on holds an image.
bool MakeRoom(EditorContext *ctx, int at)
{
    int free = at;
    while (free < kMaxSlots && ctx->aSlot[free].pImage != nullptr)
        ++free;
    if (free >= kMaxSlots)
        return false;
    ImageSlot empty = ctx->aSlot[free];
    std::move_backward(ctx->aSlot + at, ctx->aSlot + free, ctx->aSlot + free + 1);
    ctx->aSlot[at] = empty;
    return true;
}

// A top or bottom of a colour block goes after the other cap when that one
// is placed, and its slot is made unless the depth block placed this cap.
int32_t PlaceColorCap(ProjectReader &reader, const std::string &storedName, int kind, float a)
{
    const bool top = kind == kKindTop;
    const bool otherPlaced = top ? reader.bottomPlaced : reader.topPlaced;
    const bool placedByDepth = top ? reader.depthTop : reader.depthBottom;
    int at = reader.baseSlot + (otherPlaced ? 1 : 0);
    if (at >= kMaxSlots) {
        reader.noRoom = true;
        return SVR_OK;
    }
    if (!placedByDepth) {
        if (!MakeRoom(reader.ctx, at)) {
            reader.noRoom = true;
            return SVR_OK;
        }
        if (at <= reader.slotIndex)
            ++reader.slotIndex;
    }
    (top ? reader.topPlaced : reader.bottomPlaced) = true;
    return AddImageToSlot(reader.ctx, *reader.image, storedName.c_str(), kind, a, 0, 0, &at);
}

} // namespace

float ToFloat(double value)
{
    return std::isfinite(value) && std::fabs(value) <= FLT_MAX ? static_cast<float>(value) : 0.0f;
}

int32_t ToCount(double value)
{
    return std::isfinite(value) ? static_cast<int32_t>(std::clamp<double>(
                                      std::trunc(value), -kMaxCount, kMaxCount))
                                : 0;
}

void StartLayerBlock(ProjectReader &reader, int kind)
{
    reader.layerKind = kind;
    if (reader.blocks.inSpriteSection) {
        reader.slotIndex = reader.baseSlot = 0;
        return;
    }
    reader.blockWidth = 0;
    switch (kind) {
    case SVR_LAYER_DEPTH:
        reader.slotIndex = reader.baseSlot;
        reader.sideCount = 0;
        reader.depthTop = reader.depthBottom = false;
        break;
    case SVR_LAYER_LINK:
        reader.slotIndex = reader.baseSlot;
        break;
    default:
        reader.slotIndex = reader.baseSlot + (reader.depthTop ? 1 : 0) + (reader.depthBottom ? 1 : 0);
        reader.topPlaced = reader.bottomPlaced = false;
        break;
    }
}

int32_t PlaceImage(ProjectReader &reader, const std::string &file, const std::string &storedName,
                   int kind, float a, float b, int32_t v)
{
    int frames = 1;
    float rate = 1;
    int32_t status = ReadIntoRecord(reader, file, kind, &frames, &rate);
    if (status != SVR_OK)
        return status;
    const bool cap = kind == kKindTop || kind == kKindBottom;
    if (cap && reader.layerKind == SVR_LAYER_COLOR)
        return PlaceColorCap(reader, storedName, kind, a);
    if (cap && reader.layerKind == SVR_LAYER_DEPTH)
        (kind == kKindTop ? reader.depthTop : reader.depthBottom) = true;
    if (kind == kKindSide)
        ++reader.sideCount;
    return Add(reader, storedName, kind, a, b, v, &reader.slotIndex);
}

int32_t ReadSpriteImage(ProjectReader &reader, const std::string &file, int *fileFrames,
                        float *fileRate)
{
    int32_t status = ReadIntoRecord(reader, file, kKindSprite, fileFrames, fileRate);
    *fileFrames = std::max(*fileFrames, 1);
    return status;
}

int32_t PlaceSprite(ProjectReader &reader, const std::string &storedName,
                    const SpriteValues &values)
{
    const int at = reader.slotIndex;
    if (at >= kMaxSlots) {
        reader.noRoom = true;
        return SVR_OK;
    }
    ImageSlot &slot = reader.ctx->aSlot[at];
    slot.nFrames = values.frames;
    slot.nTSteps = values.timeSteps;
    slot.nPoses = values.poses;
    slot.nVSteps = values.verticalSteps;
    slot.nBehavior = values.behavior;
    slot.fAzimuth = values.azimuth;
    slot.fElevation = values.elevation;
    slot.fScaleFactor = values.size;
    slot.fFramesPerSec = values.rate;
    slot.fInverseDistance = values.distance;
    int32_t status = Add(reader, storedName, kKindSprite, 0, 0, 0, &reader.slotIndex);
    if (status != SVR_OK)
        return status;
    if (slot.pImage != nullptr) {
        SvrImageInfo &image = *slot.pImage;
        image.nPaintLevel = values.paintLevel;
        image.nChromaKey = values.chromaKey;
        image.nRedLow = values.bounds[0];
        image.nRedHigh = values.bounds[1];
        image.nGreenLow = values.bounds[2];
        image.nGreenHigh = values.bounds[3];
        image.nBlueLow = values.bounds[4];
        image.nBlueHigh = values.bounds[5];
    }
    // Later blocks of the section fill the same sprites again: the
    // background starts past the last one, not past every line.
    reader.baseSlot = std::max(reader.baseSlot, reader.slotIndex);
    return SVR_OK;
}
