/*
 * Creates, resets and destroys the editor's context, and gives image slots their starting
 * geometry. A new context is zeroed and then takes its switches and camera defaults; a reset
 * releases images, hot spots and panorama but keeps the camera and the view, which goes only with
 * the context. Slot geometry is set in two steps, first the values common to all kinds and then
 * those of the kind, which may read or overwrite the first. Presence flags and first indexes come
 * from a full recount of the slot list, so they have to be recomputed after the list changes.
 */
#include "editor/project/project_model.h"

#include <algorithm>
#include <cmath>

#include "editor/project/hot_spots.h"
#include "editor/project/numbers.h"
#include "editor/project/project_host.h"
#include "platform/memory.h"

namespace {

// The "Next"/"All" switches a reset sets; the last two keep their values.
void ResetApplyAll(EditorContext *ctx)
{
    // Entries from 12 on are not touched; in a new context they are 0 from the zeroed allocation.
    constexpr int kResetCount = 12;
    constexpr int32_t kDefaults[kResetCount] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
    std::copy(kDefaults, kDefaults + kResetCount, ctx->aApplyAll);
}

void ClearPresence(EditorContext *ctx)
{
    ctx->bHasTop = ctx->bHasBottom = ctx->bHasPano = ctx->bHasAnnular = ctx->bHasSides = 0;
    // 0 is also a valid slot index, so a first index means something only while its flag is set.
    ctx->nFirstTop = ctx->nFirstBottom = ctx->nFirstPano = ctx->nFirstSide = 0;
}

// Sets *flag and, the first time, *first = index.
void MarkPresent(int32_t *flag, int32_t *first, bool *seen, int index)
{
    *flag = 1;
    // A separate marker is needed because index 0 is valid and because two kinds can share one
    // first index while having their own flags.
    if (!*seen)
        *first = index;
    *seen = true;
}

// Vertical offsets beyond any picture's size are held here, so that the
// geometry derived from them stays within the int range.
constexpr int32_t kMaxOffset = 1 << 24;

// Fields every kind starts with.
void InitCommon(const EditorContext &ctx, ImageSlot *slot, int32_t height, int32_t v)
{
    slot->nShiftX = slot->nShiftY = 0;
    // Half the offset moves the centre: a height of 480 with v = 20 gives 250.
    slot->nCenterY = (height + std::clamp(v, -kMaxOffset, kMaxOffset)) / 2;
    slot->fGain = slot->fGamma = 1.0f;
    slot->nElevShift = 0;
    slot->fSkew = 0;
    slot->nCropWidth = slot->nCropHeight = 0;
    slot->nPatternHeight = -1;
    slot->nStepSize = 1;
    slot->fMatchScore = -1.0f;
    slot->nSearchRange = ctx.nSearchMode;
    slot->nPatternSize = ctx.nPatternMode;
}

void ClearClipsAndCrops(ImageSlot *slot)
{
    slot->nClipLeft = slot->nClipRight = slot->nClipTop = slot->nClipBottom = 0;
    slot->nCropLeft = slot->nCropRight = slot->nCropTop = slot->nCropBottom = 0;
}

// A side, and the common part of panoramas and sprites.
void InitFlatGeometry(ImageSlot *slot, int32_t width, float a, float b)
{
    slot->fLeftAngle = a;
    slot->fRightAngle = b;
    // The two angles split the width at the optical axis: dist = width / (tan a + tan b), and the
    // axis lies dist * tan a from the left edge. A width of 1000 with 45 degrees on both sides
    // gives a distance of 500 and a centre of 500; with a = 0 and b = 45 it gives 1000 and 0.
    const double tanA = std::tan(Radians(a));
    const double spread = tanA + std::tan(Radians(b));
    // Angles that do not open a field of view give no focal distance.
    const double dist = spread > 0 && std::isfinite(spread) ? width / spread : 0.0;
    slot->fDist = static_cast<float>(dist);
    slot->nCenterX = RoundToInt(slot->fDist * tanA);
    ClearClipsAndCrops(slot);
    slot->fCapAngle = 0;
}

void ClearSpriteValues(ImageSlot *slot)
{
    slot->fFramesPerSec = slot->fScaleFactor = slot->fInverseDistance = 0;
}

// An annular picture: the horizon circle's radius r is half the smaller
// side; 90 of the 105 degrees from the inner to the outer angle lie inside
// the horizon.
void InitAnnular(ImageSlot *slot, int32_t w, int32_t h, float a)
{
    slot->nCenterX = w / 2;
    slot->fCapAngle = a;
    // For 640 x 480 and no vertical offset, r is 240, the left and right crops are 80 and the top
    // and bottom ones 0. InitCommon must have set nCenterY before this.
    const int32_t r = std::min(w, h) / 2;
    slot->nCropLeft = std::max(slot->nCenterX - r, 0);
    slot->nCropRight = std::max(w - r - slot->nCenterX, 0);
    slot->nCropTop = std::max(slot->nCenterY - r, 0);
    slot->nCropBottom = std::max(h - r - slot->nCenterY, 0);
    // The shift is the distance from the middle of the cropped area to the circle's centre. At 640
    // x 480 with nCenterY 250 the crop keeps rows 10 to 480, whose middle is 245, so nShiftY is 5.
    slot->nShiftX = slot->nCenterX - (w - slot->nCropRight + slot->nCropLeft) / 2;
    slot->nShiftY = slot->nCenterY - (h - slot->nCropBottom + slot->nCropTop) / 2;
    slot->fLeftAngle = 15;
    slot->fRightAngle = -75;
    slot->fDist = static_cast<float>(r * 90.0 / 105.0);
    // The remaining 15 of the 105 degrees, as a radius around the centre. With r = 240, fDist is
    // about 205.7 and e is 34; with no shift the clips of 286 at the sides and 206 at top and
    // bottom leave a square of 68.
    const int32_t e = RoundToInt(r * 15.0 / 105.0);
    slot->nClipLeft = slot->nShiftX + slot->nCenterX - e;
    slot->nClipRight = w - e - slot->nCenterX - slot->nShiftX;
    slot->nClipTop = slot->nCenterY - e - slot->nShiftY;
    slot->nClipBottom = h - e - slot->nCenterY - slot->nShiftY;
    slot->nRangeX = slot->nRangeY = h / 16;
    slot->nPatternWidth = -1;
}

} // namespace

void RunRebuild(EditorContext *ctx, const ProjectHost *host)
{
    if (host != nullptr && host->pfnRebuild != nullptr)
        host->pfnRebuild(ctx, host->pUser);
}

// Returns null when there is no memory. The zeroed block matters: it makes every pointer and
// handle null, so a later reset finds nothing to release by mistake. The caller ends the context
// with DestroyEditorContext.
EditorContext *CreateEditorContext()
{
    auto *ctx = static_cast<EditorContext *>(PlatCalloc(1, sizeof(EditorContext)));
    if (ctx == nullptr)
        return nullptr;
    ResetApplyAll(ctx);
    SetNewProjectDefaults(ctx);
    return ctx;
}

void DestroyEditorContext(EditorContext *ctx)
{
    if (ctx == nullptr)
        return;
    ResetProject(ctx);
    // ResetProject leaves the view alone so that it can serve the next project; it is destroyed
    // only here.
    if (ctx->hView != nullptr)
        SvrDestroyView(ctx->hView);
    PlatFree(ctx);
}

void ReleaseImageRecord(SvrImageInfo **record)
{
    if (*record == nullptr)
        return;
    // Two steps: the first frees what the record holds, the second the record itself, which must
    // therefore come from the platform allocator.
    SvrImageFree(*record);
    PlatFree(*record);
    *record = nullptr;
}

void ReleaseSlot(ImageSlot *slot)
{
    PlatFree(slot->pColorFile);
    PlatFree(slot->pDepthFile);
    PlatFree(slot->pLinkFile);
    ReleaseImageRecord(&slot->pImage);
    ReleaseImageRecord(&slot->pProjected);
    *slot = {};
}

// Does not touch the camera, the seam, the search and pattern modes, the display depth or the
// colour-key values; SetNewProjectDefaults and ClearSceneValues set those.
void ResetProject(EditorContext *ctx)
{
    ReleaseImageRecord(&ctx->pViewImage);
    if (ctx->hPanorama != nullptr)
        SvrDestroyPanorama(ctx->hPanorama);
    ctx->hPanorama = nullptr;
    ClearPresence(ctx);
    ctx->bWrapEnds = 0;
    ctx->fMaxAzimuth = ctx->fUpperFov = ctx->fLowerFov = 0;
    ctx->bModified = 0;
    ReleaseHotSpots(ctx);
    // Slots past nSlots may still hold images that an undo to fewer images
    // set aside: all of them are released.
    for (ImageSlot &slot : ctx->aSlot)
        ReleaseSlot(&slot);
    ctx->nSlots = ctx->nCurSlot = 0;
    ctx->nUndoDepth = ctx->nRedoDepth = 0;
    ResetApplyAll(ctx);
    ctx->bAlignAll = 1;
}

// Twice the angle whose tangent is half the film side over the focal length. A side of 36 at 45
// gives 2 * atan(0.4), about 43.6 degrees; portrait uses the height, and 24 gives about 29.9.
float CameraHorizontalFov(const EditorCamera &camera)
{
    const double side = camera.bPortrait != 0 ? camera.fFilmHeight : camera.fFilmWidth;
    return static_cast<float>(2 * Degrees(std::atan(side / 2 / camera.fFocalLength)));
}

void SetNewProjectDefaults(EditorContext *ctx)
{
    EditorCamera &camera = ctx->camera;
    camera.bCamera35mm = 1;
    camera.fReserved = 0;
    camera.bPortrait = 0;
    camera.fFilmWidth = 36;
    camera.fFilmHeight = 24;
    camera.fFocalLength = 45;
    // Has to follow the film size, orientation and focal length, from which it is computed.
    camera.fHorzFov = CameraHorizontalFov(camera);
    ctx->nSeam = 0;
    ctx->nSearchMode = kSearchBroad;
    ctx->nPatternMode = kPatternMedium;
    ctx->bAlignAll = 1;
}

// Clears the context's own settings only; image records in the slots keep their colour-key values.
void ClearSceneValues(EditorContext *ctx)
{
    ctx->fMaxAzimuth = ctx->fUpperFov = ctx->fLowerFov = 0;
    ctx->nDisplayBits = ctx->nJpegPaletteSize = 0;
    ctx->bChromaKey = ctx->nPaintLevel = 0;
    ctx->nRedLow = ctx->nRedHigh = ctx->nGreenLow = ctx->nGreenHigh = 0;
    ctx->nBlueLow = ctx->nBlueHigh = 0;
}

// A plain range test: it relies on the side kind being the lowest value and the annular one the
// highest, with no gaps between.
bool IsImageKind(int kind)
{
    return kind >= kKindSide && kind <= kKindAnnular;
}

// Returns the address of the name field, so a caller can replace the string in place. Any layer
// other than depth or link gives the colour file's name.
char **SlotLayerName(ImageSlot *slot, int layer)
{
    switch (layer) {
    case SVR_LAYER_DEPTH:
        return &slot->pDepthFile;
    case SVR_LAYER_LINK:
        return &slot->pLinkFile;
    default:
        return &slot->pColorFile;
    }
}

void RecomputePresence(EditorContext *ctx)
{
    ClearPresence(ctx);
    bool seenTop = false, seenBottom = false, seenPano = false, seenSide = false;
    // The clamp keeps the loop inside aSlot whatever nSlots holds.
    const int count = std::clamp(ctx->nSlots, 0, kMaxSlots);
    for (int i = 0; i < count; ++i) {
        switch (ctx->aSlot[i].nKind) {
        case kKindPanorama:
            MarkPresent(&ctx->bHasPano, &ctx->nFirstPano, &seenPano, i);
            break;
        case kKindAnnular:
            // Shares nFirstPano and its marker with panoramas: an annular image in slot 0 and a
            // panorama in slot 1 set both flags and leave nFirstPano at 0.
            MarkPresent(&ctx->bHasAnnular, &ctx->nFirstPano, &seenPano, i);
            break;
        case kKindTop:
            MarkPresent(&ctx->bHasTop, &ctx->nFirstTop, &seenTop, i);
            break;
        case kKindBottom:
            MarkPresent(&ctx->bHasBottom, &ctx->nFirstBottom, &seenBottom, i);
            break;
        case kKindSide:
            MarkPresent(&ctx->bHasSides, &ctx->nFirstSide, &seenSide, i);
            break;
        default:
            break;
        }
    }
}

// Records hold the picture on its side, so width and height change places: nWidth 480 and nHeight
// 640 make a picture of 640 x 480. The link layer's size is used only when there is neither raster
// nor depth map.
void PictureSize(const SvrImageInfo &image, int32_t *width, int32_t *height)
{
    const bool hasRaster = image.pBits != nullptr || image.pDepth != nullptr;
    *width = hasRaster ? image.nHeight : image.nLinkHeight;
    *height = hasRaster ? image.nWidth : image.nLinkWidth;
}

// Expects the picture's size as PictureSize gives it. Top, bottom and annular images take a as the
// cap angle and ignore b. An unknown kind gets the common values only, and nKind is not set here.
void InitSlotGeometry(const EditorContext &ctx, ImageSlot *slot, int kind, int32_t width,
                      int32_t height, float a, float b, int32_t v)
{
    InitCommon(ctx, slot, height, v);
    switch (kind) {
    case kKindSide:
        InitFlatGeometry(slot, width, a, b);
        ClearSpriteValues(slot);
        slot->nRangeX = width / 2;
        slot->nRangeY = height / 16;
        slot->nPatternWidth = -1;
        break;
    case kKindTop:
    case kKindBottom:
        slot->fLeftAngle = slot->fRightAngle = 0;
        slot->fCapAngle = a;
        slot->fDist = 0;
        slot->nCenterX = width / 2;
        ClearClipsAndCrops(slot);
        slot->nRangeX = slot->nRangeY = 5;
        slot->nPatternWidth = 21;
        break;
    case kKindPanorama:
    case kKindSprite:
        InitFlatGeometry(slot, width, a, b);
        // Must come after InitFlatGeometry, which sets both fields from the angles; here only the
        // angles and the cleared clips and crops are kept from it.
        slot->fDist = 0;
        slot->nCenterX = width / 2;
        if (kind == kKindPanorama) {
            ClearSpriteValues(slot);
            slot->nRangeX = slot->nRangeY = height / 16;
        } else {
            // A sprite's frame rate, scale and inverse distance are left as they are, so values
            // set earlier survive.
            slot->nRangeX = slot->nRangeY = 0;
        }
        slot->nPatternWidth = -1;
        break;
    case kKindAnnular:
        InitAnnular(slot, width, height, a);
        break;
    default:
        break;
    }
}
