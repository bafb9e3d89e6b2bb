// Importing one image file into the slot its kind and layer call for, and
// replacing one layer of one slot.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/project/editor_messages.h"
#include "editor/project/image_import.h"
#include "editor/project/numbers.h"
#include "editor/project/project_model.h"
#include "platform/memory.h"

namespace {

// The temporary record an image is read into; released with its buffers.
class TemporaryImage {
public:
    TemporaryImage() : m_image(static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)))) {}
    ~TemporaryImage() { ReleaseImageRecord(&m_image); }
    TemporaryImage(const TemporaryImage &) = delete;
    TemporaryImage &operator=(const TemporaryImage &) = delete;

    SvrImageInfo *get() const { return m_image; }

private:
    SvrImageInfo *m_image;
};

// The temporary record with layer of file read into it, or null after the
// failure has been shown.
struct ImageRead {
    int frames = 1;
    float rate = 1;
    int32_t width = 0;  // picture width and height
    int32_t height = 0;
};

bool ReadForImport(const char *file, int kind, int layer, const TemporaryImage &temp,
                   ImageRead *read)
{
    if (temp.get() == nullptr) {
        ShowWarning("Memory allocation failure");
        return false;
    }
    if (ReadProjectImage(file, kind, layer, temp.get(), &read->frames, &read->rate) != SVR_OK) {
        ShowWarning("I cannot read that image!");
        return false;
    }
    PictureSize(*temp.get(), &read->width, &read->height);
    return true;
}

// Half the camera's field of view across the picture: the film's width for
// a landscape picture, its height otherwise.
float SideAngle(const EditorCamera &camera, const ImageRead &read)
{
    const double film = read.height < read.width ? camera.fFilmWidth : camera.fFilmHeight;
    return static_cast<float>(Degrees(std::atan2(film / 2, camera.fFocalLength)));
}

bool HasAnyName(const ImageSlot &slot)
{
    return slot.pColorFile != nullptr || slot.pDepthFile != nullptr || slot.pLinkFile != nullptr;
}

void ReleaseLayerOf(SvrImageInfo *image, int layer)
{
    if (image == nullptr)
        return;
    switch (layer) {
    case SVR_LAYER_DEPTH:
        PlatFree(image->pDepth);
        image->pDepth = nullptr;
        break;
    case SVR_LAYER_LINK:
        PlatFree(image->pLink);
        image->pLink = nullptr;
        image->nLinkWidth = image->nLinkHeight = 0;
        break;
    default:
        if (image->pDisplay != image->pBits)
            PlatFree(image->pDisplay);
        PlatFree(image->pBits);
        PlatFree(image->pPalette);
        image->pBits = image->pDisplay = nullptr;
        image->pPalette = nullptr;
        image->nColors = 0;
        image->nSize = 0;
        break;
    }
}

// The slot gives up a layer: its name is shown as replaced and released, and
// the layer's buffers go from the image and its prepared form. True when it
// had a name for the layer.
bool GiveUpLayer(ImageSlot &slot, int layer)
{
    char **name = SlotLayerName(&slot, layer);
    const bool named = *name != nullptr;
    if (named) {
        ShowWarning("Replacing %s", *name);
        PlatFree(*name);
        *name = nullptr;
    }
    ReleaseLayerOf(slot.pImage, layer);
    ReleaseLayerOf(slot.pProjected, layer);
    return named;
}

int FirstSlotOfKind(const EditorContext &ctx, int kind)
{
    for (int i = 0; i < ctx.nSlots; ++i)
        if (ctx.aSlot[i].nKind == kind)
            return i;
    return -1;
}

bool HasRoom(const EditorContext &ctx)
{
    if (ctx.nSlots < kMaxSlots)
        return true;
    ShowWarning("Cannot load new image: no room");
    return false;
}

// Puts slot at position `at`; the slots from there on move up one place.
// A slot past the list (one an undo set aside) gives way.
void InsertSlot(EditorContext *ctx, int at, const ImageSlot &slot)
{
    ReleaseSlot(&ctx->aSlot[ctx->nSlots]);
    std::move_backward(ctx->aSlot + at, ctx->aSlot + ctx->nSlots, ctx->aSlot + ctx->nSlots + 1);
    ctx->aSlot[at] = slot;
    ++ctx->nSlots;
}

// Side slots left without any layer from a file leave the list; the others
// keep their order.
void DropUnnamedSides(EditorContext *ctx)
{
    int kept = 0;
    for (int i = 0; i < ctx->nSlots; ++i) {
        ImageSlot &slot = ctx->aSlot[i];
        if (slot.nKind == kKindSide && !HasAnyName(slot)) {
            ReleaseSlot(&slot);
            continue;
        }
        if (kept != i) {
            ctx->aSlot[kept] = slot;
            slot = {};
        }
        ++kept;
    }
    ctx->nSlots = kept;
}

// The sprite fields of a new sprite slot, from the file's frame count (or
// the picture's width in heights) and rate; its image's chroma key on.
void SetImportedSprite(ImageSlot *slot, SvrImageInfo *image, const ImageRead &read)
{
    int32_t frames = read.frames;
    if (frames <= 1)
        frames = read.height > 0 ? std::max(read.width / read.height, 1) : 1;
    slot->nFrames = slot->nPoses = frames;
    slot->nTSteps = slot->nVSteps = 0;
    slot->nBehavior = 2;
    slot->fAzimuth = slot->fElevation = 0;
    slot->fFramesPerSec = read.rate;
    slot->fScaleFactor = 1.0f;
    slot->fInverseDistance = 0;
    image->nChromaKey = 1;
    image->nPaintLevel = 1;
    image->nRedLow = image->nRedHigh = image->nGreenLow = image->nGreenHigh = 0;
    image->nBlueLow = image->nBlueHigh = 0;
}

void ReportFill(int32_t status)
{
    if (status != SVR_OK)
        ShowWarning("Memory allocation failure");
}

// A new slot filled from the image and placed at `at`.
void AddNewSlot(EditorContext *ctx, int at, const SvrImageInfo &image, const char *file,
                int kind, float angle, const ImageRead &read, SvrImageInfo *spriteImage)
{
    ImageSlot slot = {};
    if (kind == kKindSprite)
        SetImportedSprite(&slot, spriteImage, read);
    int32_t status = FillSlot(*ctx, &slot, image, file, kind, angle, angle, 0);
    ReportFill(status);
    if (status == SVR_OK)
        InsertSlot(ctx, at, slot);
}

void FillExisting(EditorContext *ctx, int index, const SvrImageInfo &image, const char *file,
                  int kind, float a, float b)
{
    ReportFill(FillSlot(*ctx, &ctx->aSlot[index], image, file, kind, a, b, 0));
}

// Sides and sprites: the first slot of the kind lacking the layer, else a
// panorama slot left without layers (sides), else a new slot.
void ImportFlat(EditorContext *ctx, const TemporaryImage &temp, const char *file, int kind,
                int layer, float angle, const ImageRead &read)
{
    for (int i = 0; i < ctx->nSlots; ++i) {
        ImageSlot &slot = ctx->aSlot[i];
        if (slot.nKind == kind && *SlotLayerName(&slot, layer) == nullptr) {
            FillExisting(ctx, i, *temp.get(), file, kind, angle, angle);
            return;
        }
    }
    if (kind == kKindSide) {
        int taker = -1;
        for (int i = 0; i < ctx->nSlots; ++i) {
            ImageSlot &slot = ctx->aSlot[i];
            if (slot.nKind != kKindPanorama && slot.nKind != kKindAnnular)
                continue;
            GiveUpLayer(slot, layer);
            if (taker < 0 && !HasAnyName(slot))
                taker = i;
        }
        if (taker >= 0) {
            FillExisting(ctx, taker, *temp.get(), file, kind, angle, angle);
            return;
        }
    }
    if (!HasRoom(*ctx))
        return;
    int at = ctx->nSlots;
    if (kind == kKindSprite) {
        at = 0;
        for (int i = 0; i < ctx->nSlots; ++i)
            if (ctx->aSlot[i].nKind == kKindSprite)
                at = i + 1;
    }
    AddNewSlot(ctx, at, *temp.get(), file, kind, angle, read, temp.get());
}

// Tops, bottoms, panoramas and annular images: one slot of each kind.
void ImportSingle(EditorContext *ctx, const TemporaryImage &temp, const char *file, int kind,
                  int layer, const ImageRead &read)
{
    const int existing = FirstSlotOfKind(*ctx, kind);
    if (existing >= 0) {
        GiveUpLayer(ctx->aSlot[existing], layer);
        FillExisting(ctx, existing, *temp.get(), file, kind, 0, 0);
        return;
    }
    int at = 0;
    if (kind == kKindPanorama || kind == kKindAnnular) {
        bool lost = false;
        for (int i = 0; i < ctx->nSlots; ++i)
            if (ctx->aSlot[i].nKind == kKindSide)
                lost = GiveUpLayer(ctx->aSlot[i], layer) || lost;
        if (lost)
            DropUnnamedSides(ctx);
        at = ctx->nSlots;
    } else {
        // After the last slot that is neither a side nor a panorama.
        for (int i = 0; i < ctx->nSlots; ++i)
            if (ctx->aSlot[i].nKind != kKindSide && ctx->aSlot[i].nKind != kKindPanorama)
                at = i + 1;
    }
    if (HasRoom(*ctx))
        AddNewSlot(ctx, at, *temp.get(), file, kind, 0, read, temp.get());
}

} // namespace

void ImportImage(EditorContext *ctx, const char *file, int kind, int layer,
                 const EditorCamera &camera)
{
    if (!IsImageKind(kind))
        return;
    TemporaryImage temp;
    ImageRead read;
    if (!ReadForImport(file, kind, layer, temp, &read))
        return;
    const float angle = kind == kKindSide ? SideAngle(camera, read) : 0.0f;
    if (ctx->nSlots == 0) {
        AddNewSlot(ctx, 0, *temp.get(), file, kind, angle, read, temp.get());
        return;
    }
    if (kind == kKindSide || kind == kKindSprite)
        ImportFlat(ctx, temp, file, kind, layer, angle, read);
    else
        ImportSingle(ctx, temp, file, kind, layer, read);
}

void ReplaceSlotLayer(EditorContext *ctx, const char *file, int kind, int layer, int slotIndex)
{
    TemporaryImage temp;
    const bool remove = std::strcmp(file, "none") == 0;
    ImageRead read;
    if (temp.get() == nullptr) {
        ShowWarning("Memory allocation failure");
        return;
    }
    if (!remove && !ReadForImport(file, kind, layer, temp, &read))
        return;
    if (FirstSlotOfKind(*ctx, kind) < 0 || slotIndex < 0 || slotIndex >= ctx->nSlots)
        return;
    ImageSlot &slot = ctx->aSlot[slotIndex];
    GiveUpLayer(slot, layer);
    // The link map is drawn over the colour picture: it goes with it.
    if (layer == SVR_LAYER_COLOR) {
        PlatFree(slot.pLinkFile);
        slot.pLinkFile = nullptr;
        ReleaseLayerOf(slot.pImage, SVR_LAYER_LINK);
    }
    if (remove)
        return;
    const bool side = slot.nKind == kKindSide;
    FillExisting(ctx, slotIndex, *temp.get(), file, slot.nKind, side ? slot.fLeftAngle : 0,
                 side ? slot.fRightAngle : 0);
}
