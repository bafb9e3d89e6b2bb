#include "editor/stitch/build_panorama.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "editor/project/editor_messages.h"
#include "editor/project/hot_spots.h"
#include "editor/project/numbers.h"
#include "editor/project/project_model.h"
#include "editor/project/stitch_state.h"
#include "editor/project/undo_history.h"
#include "editor/stitch/prepare_side.h"
#include "editor/stitch/work_pool.h"
#include "platform/cursor.h"
#include "platform/memory.h"
#include "platform/mutex.h"
#include "platform/window.h"
#include "shared/projection/side_projection.h"

namespace {

constexpr int32_t kMinSideRows = 30000;

// SetBuildThreads' count; 0 for the machine's cores.
std::atomic<int32_t> g_buildThreads{0};

int32_t PictureWidth(const ImageSlot &slot)
{
    int32_t width = 0, height = 0;
    if (slot.pImage != nullptr)
        PictureSize(*slot.pImage, &width, &height);
    return width;
}

int32_t PictureHeight(const ImageSlot &slot)
{
    int32_t width = 0, height = 0;
    if (slot.pImage != nullptr)
        PictureSize(*slot.pImage, &width, &height);
    return height;
}

double TanDegrees(double degrees)
{
    return std::tan(Radians(degrees));
}

// The sums over the project's images that the fitting works from.
struct SceneSums {
    double fTotal = 0;       // T: the sides' angles, degrees
    double fWeighted = 0;    // P: angle times focal distance
    double fExtent = 0;      // X: pixels left and right of the centres
    int32_t nSides = 0;
    bool bNewSide = false;
    bool bPanorama = false;
    double fLastDist = 0;    // the last side's fDist or panorama's pixels per radian
};

void MeasureSide(ImageSlot *slot, SceneSums *sums, double *elevation)
{
    int32_t width = PictureWidth(*slot);
    // Pixels from the optical centre (nCenterX + nShiftX) to each clipped edge. At a focal
    // distance of 500, an edge 500 pixels away gives 45 degrees.
    double left = slot->nShiftX + slot->nCenterX - slot->nClipLeft;
    double right = width - slot->nShiftX - slot->nCenterX - slot->nClipRight;
    slot->fLeftAngle = static_cast<float>(Degrees(std::atan2(left, slot->fDist)));
    slot->fRightAngle = static_cast<float>(Degrees(std::atan2(right, slot->fDist)));
    double angles = static_cast<double>(slot->fLeftAngle) + slot->fRightAngle;
    sums->fTotal += angles;
    sums->fWeighted += slot->fDist * angles;
    sums->fExtent += left + right;
    sums->bNewSide = sums->bNewSide || slot->bLoaded != 0;
    // Only the first side's tilt is kept. FitScene passes it to MeasurePanorama in slot order, so
    // it affects only panorama images that come after that side.
    if (sums->nSides == 0)
        *elevation = std::atan2(static_cast<double>(slot->nElevShift), slot->fDist);
    sums->fLastDist = slot->fDist;
    ++sums->nSides;
}

// A field of view, stored when it moved by more than 0.02 degrees.
void UpdateFov(float *field, double angle)
{
    if (std::fabs(angle - *field) > 0.02)
        *field = static_cast<float>(angle);
}

void MeasurePanorama(EditorContext *ctx, ImageSlot *slot, double a, double elevation,
                     SceneSums *sums)
{
    int32_t width = PictureWidth(*slot), height = PictureHeight(*slot);
    double columns = width - slot->nClipRight - slot->nClipLeft;
    double extent = a > 0 ? a : 360;
    // Pixels per radian, which serves as the image's focal distance: 3600 columns over 360 degrees
    // are 10 per degree, or about 573 per radian.
    double perRadian = columns * kDegreesPerRadian / extent;
    sums->bPanorama = true;
    sums->fLastDist = perRadian;
    slot->fLeftAngle = slot->fRightAngle = static_cast<float>(extent / 2);
    // A focal distance already set is kept; only a missing one is filled in from the column count.
    if (!(slot->fDist > 0))
        slot->fDist = static_cast<float>(perRadian);
    // At least two pixels count above and below the horizon, even where the clips reach past it.
    double above = std::max(2, slot->nCenterY - slot->nClipTop + slot->nShiftY);
    double below = std::max(2, height - slot->nClipBottom - slot->nShiftY - slot->nCenterY);
    // The tilt widens the view above the horizon and narrows the one below by the same angle; the
    // clamp keeps both between 0 and kMaxElevation.
    double upper = std::clamp(std::atan2(above, slot->fDist) + elevation, 0.0, kMaxElevation);
    double lower = std::clamp(std::atan2(below, slot->fDist) - elevation, 0.0, kMaxElevation);
    UpdateFov(&ctx->fUpperFov, Degrees(upper));
    UpdateFov(&ctx->fLowerFov, Degrees(lower));
}

// A fresh import wider than the scene: every side keeps a / (2n) degrees
// either side of its optical centre.
void ClipSidesSymmetrically(ImageSlot *slots, int32_t count, double a, int32_t sides)
{
    double half = a / (2.0 * sides);
    for (int32_t i = 0; i < count; ++i) {
        ImageSlot &slot = slots[i];
        if (slot.nKind != kKindSide)
            continue;
        // The half width in pixels that spans half degrees. For 12 sides in 360 degrees half is
        // 15, and a focal distance of 1000 gives k = 268; an image 1000 wide, centred at 500, is
        // then clipped by 232 on each side.
        int32_t k = static_cast<int32_t>(slot.fDist * TanDegrees(half) + 0.5);
        int32_t width = PictureWidth(slot);
        // Where the image ends less than k pixels from the centre there is nothing to cut, so the
        // clip stays at 0.
        slot.nClipLeft = std::max(0, slot.nShiftX + slot.nCenterX - k);
        slot.nClipRight = std::max(0, width - k - slot.nCenterX - slot.nShiftX);
        slot.fLeftAngle = slot.fRightAngle = static_cast<float>(half);
        slot.bLoaded = 0;
    }
}

// Otherwise the focal distances shrink or grow so that the sides fill a.
void RescaleFocalDistances(EditorContext *ctx, ImageSlot *slots, int32_t count, double a,
                           const SceneSums &sums)
{
    // The mean focal distance, weighted by angle: 60 degrees at 500 and 30 degrees at 800 give
    // 54000 / 90 = 600.
    double e = sums.fWeighted / sums.fTotal;
    double s = a / sums.fTotal;
    double q = 0;
    for (int32_t i = 0; i < count; ++i) {
        ImageSlot &slot = slots[i];
        // Comes before the kind test, so slots other than sides also receive the mean when they
        // have no focal distance.
        if (slot.fDist == 0)
            slot.fDist = static_cast<float>(e);
        if (slot.nKind != kKindSide)
            continue;
        slot.fLeftAngle = static_cast<float>(slot.fLeftAngle * s);
        slot.fRightAngle = static_cast<float>(slot.fRightAngle * s);
        q += TanDegrees(slot.fLeftAngle) + TanDegrees(slot.fRightAngle);
    }
    // One focal distance for all sides, fExtent / q, makes their pixels fill the scaled angles:
    // 2000 pixels over four half angles of 45 degrees give 2000 / 4 = 500. x is its ratio to the
    // old mean e, and the camera and fields of view below are adjusted by that ratio.
    double x = sums.fExtent / q / e;
    for (int32_t i = 0; i < count; ++i) {
        if (slots[i].nKind == kKindSide)
            slots[i].fDist = static_cast<float>(x * e);
    }
    ctx->camera.fFocalLength = static_cast<float>(ctx->camera.fFocalLength * x);
    // The picture's height in pixels stays the same, so the tangent shrinks as the focal distance
    // grows: 45 degrees with x = 2 becomes atan(0.5), about 26.6 degrees.
    ctx->fUpperFov = static_cast<float>(Degrees(std::atan(TanDegrees(ctx->fUpperFov) / x)));
    ctx->fLowerFov = static_cast<float>(Degrees(std::atan(TanDegrees(ctx->fLowerFov) / x)));
}

// Steps of the geometry: the sides' angles, the maximum azimuth and the fit.
void FitScene(EditorContext *ctx, SvrPanoramaInfo *pano, ImageSlot *slots, int32_t count)
{
    double a = ctx->fMaxAzimuth;
    // From here on 0 means that no partial angle is set: negative values and those from 359 up are
    // treated alike.
    if (a < 0 || a >= 359)
        a = 0;
    pano->fMaxAngle = static_cast<float>(a);
    SceneSums sums;
    double elevation = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (slots[i].nKind == kKindSide)
            MeasureSide(&slots[i], &sums, &elevation);
        else if (slots[i].nKind == kKindPanorama)
            MeasurePanorama(ctx, &slots[i], a, elevation, &sums);
    }
    // A panorama image settles the scene by itself, so sides beside it are neither clipped nor
    // rescaled. Slots without a focal distance take the one measured last.
    if (sums.bPanorama) {
        if (a >= 359)
            a = 0;
        ctx->fMaxAzimuth = static_cast<float>(a);
        for (int32_t i = 0; i < count; ++i) {
            if (slots[i].fDist == 0)
                slots[i].fDist = static_cast<float>(sums.fLastDist);
        }
        return;
    }
    // Without sides there is nothing to fit (and no mean focal distance).
    if (sums.nSides == 0 || !(sums.fTotal > 0))
        return;
    if (!(a > 0)) {
        // Without a set angle, three or more sides are fitted to a full turn, and one or two get
        // 120 degrees each. The 360 serves only the fit here and is not stored in fMaxAzimuth,
        // unlike the 120 per side.
        if (sums.nSides > 2) {
            a = 360;
            ctx->bWrapEnds = 1;
        } else {
            a = 120.0 * sums.nSides;
            ctx->fMaxAzimuth = static_cast<float>(a);
        }
    }
    // No side may be stretched beyond 150 degrees on average: two sides asked to fill 320 degrees
    // are held to 300.
    if (TruncToInt(a) > 150 * sums.nSides) {
        a = 150.0 * sums.nSides;
        ctx->fMaxAzimuth = static_cast<float>(a);
    }
    if (std::fabs(a - sums.fTotal) <= 0.1)
        return;
    // Freshly loaded sides keep their focal distances. They are clipped when they overfill the
    // angle and left alone when they fall short of it; otherwise the focal distances absorb the
    // difference either way.
    if (sums.bNewSide) {
        if (sums.fTotal > a)
            ClipSidesSymmetrically(slots, count, a, sums.nSides);
    } else {
        RescaleFocalDistances(ctx, slots, count, a, sums);
    }
}

SvrImageInfo *NewRecord()
{
    return static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
}

// A cap record that contributes nothing: every buffer released. A palette
// that is the panorama's shared one is forgotten, not released.
void EmptyCap(SvrPanoramaInfo *pano, SvrImageInfo *cap)
{
    if (cap->pPalette == pano->pSharedPalette ||
        (pano->pColor != nullptr && cap->pPalette == pano->pColor->pPalette))
        cap->pPalette = nullptr;
    // pDisplay can be the same buffer as pBits. Clearing the second pointer first keeps one buffer
    // from being freed under two names.
    if (cap->pDisplay == cap->pBits)
        cap->pDisplay = nullptr;
    SvrImageFree(cap);
}

// Step of the panorama record before assembly: the colour pixels of the
// last build leave the record for *reserve, for the new layer to be made
// in. Returns false when the colour record cannot be allocated.
bool PreparePanoramaRecord(const EditorContext &ctx, SvrPanoramaInfo *pano,
                           LayerReserve *reserve, bool *outOfMemory)
{
    pano->pOcta = nullptr;
    pano->nMinSideRows = kMinSideRows;
    pano->fMaxAngle = ctx.fMaxAzimuth;
    pano->fUpperFov = ctx.fUpperFov;
    pano->fLowerFov = ctx.fLowerFov;
    if (pano->pColor == nullptr) {
        pano->pColor = NewRecord();
        if (pano->pColor == nullptr) {
            *outOfMemory = true;
            return false;
        }
        pano->nSprites = 0;
        std::memset(pano->apSprite, 0, sizeof pano->apSprite);
    }
    SvrImageInfo **caps[2] = {&pano->pTop, &pano->pBottom};
    for (SvrImageInfo **cap : caps) {
        if (*cap == nullptr)
            *cap = NewRecord();
        if (*cap != nullptr)
            EmptyCap(pano, *cap);
        else
            *outOfMemory = true;
    }
    SvrImageInfo *color = pano->pColor;
    if (color->pDisplay == color->pBits)
        color->pDisplay = nullptr;
    reserve->pBits = color->pBits;
    reserve->nBytes = PlatBlockBytes(color->pBits);
    color->pBits = nullptr;
    return true;
}

void NoteStatus(int32_t status, bool *outOfMemory)
{
    // Other statuses are dropped here, so they neither end the build nor change what BuildPanorama
    // returns.
    if (status == kPrepareMemory || status == kProjectNoLayerMemory ||
        status == kProjectNoPaletteMemory)
        *outOfMemory = true;
}

// The horizon's offset of a prepared side: rows above less rows below.
int32_t HorizonOffset(const ImageSlot &slot)
{
    int32_t above = 0, below = 0;
    PreparedHorizon(slot, &above, &below);
    return above - below;
}

// One side: prepared into its pProjected record, then its link, depth and
// colour layers projected at azimuth z. Returns the side's width, degrees.
double AssembleSide(const EditorContext &ctx, SvrPanoramaInfo *pano, ImageSlot *slot, double z,
                    const BlockRunner *runner, LayerReserve *reserve, bool *outOfMemory)
{
    if (slot->pProjected == nullptr) {
        slot->pProjected = NewRecord();
        if (slot->pProjected == nullptr) {
            *outOfMemory = true;
            return static_cast<double>(slot->fLeftAngle) + slot->fRightAngle;
        }
    }
    for (int32_t layer = SVR_LAYER_COLOR; layer <= SVR_LAYER_LINK; ++layer)
        NoteStatus(PrepareLayerOn(ctx, *slot, slot->pProjected, layer, runner), outOfMemory);
    float left = slot->fLeftAngle, right = slot->fRightAngle;
    if (z == 0)
        pano->fFirstSideAngle = 2 * left;
    int32_t v = HorizonOffset(*slot);
    int32_t height = PictureHeight(*slot);
    int32_t linkOffset = slot->pImage->pLink != nullptr && height > 0
                             ? static_cast<int32_t>(static_cast<int64_t>(v) *
                                                    slot->pImage->nLinkWidth / height)
                             : 0;
    float resolution = 1 + ctx.nResolution / 100.0f;
    const SvrImageInfo *side = slot->pProjected;
    auto azimuth = static_cast<float>(z);
    NoteStatus(ProjectSideOn(side, pano, azimuth, left, right, linkOffset, SVR_LAYER_LINK,
                             resolution, runner),
               outOfMemory);
    NoteStatus(
        ProjectSideOn(side, pano, azimuth, left, right, v, SVR_LAYER_DEPTH, resolution, runner),
        outOfMemory);
    NoteStatus(
        ProjectSideOn(side, pano, azimuth, left, right, v, SVR_LAYER_COLOR, resolution, runner,
                      reserve),
        outOfMemory);
    return static_cast<double>(left) + right;
}

// The sides one after the other, as their order decides what overlapping
// columns hold; the columns of each preparation and projection are shared
// among the pool's threads.
void Assemble(const EditorContext &ctx, SvrPanoramaInfo *pano, ImageSlot *slots, int32_t count,
              const ProgressSink *sink, LayerReserve *reserve, bool *outOfMemory)
{
    int32_t threads = g_buildThreads.load();
    WorkPool *pool = NewWorkPool(threads > 0 ? threads : MachineThreads());
    const BlockRunner runner = PoolRunner(pool);
    double z = 0;
    for (int32_t i = 0; i < count; ++i) {
        ImageSlot &slot = slots[i];
        slot.bLoaded = 0;
        if (slot.nKind == kKindSide && slot.pImage != nullptr) {
            z += AssembleSide(ctx, pano, &slot, z, &runner, reserve, outOfMemory);
        } else if (slot.nKind == kKindPanorama) {
            // The preparation replaces the colour pixels: the sides' layer
            // is finished first.
            FinishReservedLayer(reserve, &runner);
            NoteStatus(PrepareLayerOn(ctx, slot, pano->pColor, SVR_LAYER_COLOR, &runner),
                       outOfMemory);
            NoteStatus(PrepareLayerOn(ctx, slot, pano->pColor, SVR_LAYER_LINK, &runner),
                       outOfMemory);
        }
        ReportProgress(sink, STAGE_BUILD, 100 * (i + 1) / count);
    }
    FinishReservedLayer(reserve, &runner);
    FreeWorkPool(pool);
}

void FinishBuild(EditorContext *ctx, SvrPanoramaInfo *pano)
{
    if (pano == nullptr)
        return;
    // The panorama record has the last word on the angles. When BuildPanorama leaves early because
    // there are no slots, this brings the context back in line with the panorama.
    ctx->fMaxAzimuth = pano->fMaxAngle;
    ctx->fUpperFov = pano->fUpperFov;
    ctx->fLowerFov = pano->fLowerFov;
    SvrImageInfo *color = pano->pColor;
    if (color == nullptr)
        return;
    color->nPaintLevel = ctx->nPaintLevel;
    color->nChromaKey = ctx->bChromaKey;
    color->nRedLow = ctx->nRedLow;
    color->nRedHigh = ctx->nRedHigh;
    color->nGreenLow = ctx->nGreenLow;
    color->nGreenHigh = ctx->nGreenHigh;
    color->nBlueLow = ctx->nBlueLow;
    color->nBlueHigh = ctx->nBlueHigh;
}

PlatWindow MainWindow(const EditorContext &ctx)
{
    return ctx.pDspyInfo != nullptr ? static_cast<PlatWindow>(ctx.pDspyInfo->hWnd) : nullptr;
}

// While a worker runs: the wait cursor, then hMutex without a time limit.
// Returns the mutex taken, or null; *previous is the cursor to restore.
PlatMutex WaitForWorker(const EditorContext &ctx, PlatCursor *previous)
{
    *previous = nullptr;
    auto mutex = static_cast<PlatMutex>(RunningStitchMutex(ctx));
    if (mutex == nullptr)
        return nullptr;
    PlatCursor wait = nullptr;
    if (PlatGetCursor(MainWindow(ctx), previous) == PLAT_OK &&
        PlatStandardCursor(PLAT_CURSOR_WAIT, &wait) == PLAT_OK)
        PlatSetCursor(MainWindow(ctx), wait);
    return LockStitchMutex(ctx, mutex);
}

// The build proper, of a panorama record and at least one slot. Returns
// whether a buffer could not be allocated.
bool BuildInto(EditorContext *ctx, SvrHandle panorama, SvrPanoramaInfo *pano, ImageSlot *slots,
               int32_t count, const ProgressSink *sink)
{
    ctx->bBuilding = 1;
    ReportProgress(sink, STAGE_BUILD, 0);
    FitScene(ctx, pano, slots, count);
    bool outOfMemory = false;
    LayerReserve reserve;
    if (PreparePanoramaRecord(*ctx, pano, &reserve, &outOfMemory))
        Assemble(*ctx, pano, slots, count, sink, &reserve, &outOfMemory);
    PlatFree(reserve.pBits); // no side made a colour layer in it
    if (svr_status_byte(ComposeLinkValues(ctx, panorama)) == SVR_OUT_OF_MEMORY)
        outOfMemory = true;
    FinishBuild(ctx, pano);
    PlatInvalidateWindow(MainWindow(*ctx));
    return outOfMemory;
}

} // namespace

int32_t BuildPanorama(EditorContext *ctx, SvrHandle panorama, ImageSlot *slots, int32_t count,
                      const ProgressSink *sink)
{
    if (ctx == nullptr)
        return SVR_MISSING;
    // The worker changes slots and builds on its own thread: the snapshot is
    // taken, and the undo stack pushed, only while no worker step or other
    // build runs.
    PlatCursor previous = nullptr;
    const PlatMutex locked = WaitForWorker(*ctx, &previous);
    RecordUndo(ctx);
    void *record = nullptr;
    const int lookup = _SvrHandleToPanorama(panorama, &record);
    auto *pano = static_cast<SvrPanoramaInfo *>(record);
    const bool builds = lookup == SVR_OK && pano != nullptr && slots != nullptr && count >= 1;
    bool outOfMemory = false;
    if (builds)
        outOfMemory = BuildInto(ctx, panorama, pano, slots, count, sink);
    else if (lookup == SVR_OK)
        FinishBuild(ctx, pano);
    if (locked != nullptr)
        PlatUnlockMutex(locked);
    if (previous != nullptr)
        PlatSetCursor(MainWindow(*ctx), previous);
    if (lookup != SVR_OK)
        return svr_status_byte(lookup);
    if (!builds)
        return 0;
    ctx->bBuilding = 0;
    ReportProgress(sink, STAGE_BUILD, 100);
    if (outOfMemory) {
        ShowWarning("Memory allocation failure");
        return kBuildMemory;
    }
    return 0;
}

void SetBuildThreads(int32_t threads)
{
    g_buildThreads.store(std::max(0, threads));
}

int32_t AdvanceMaxAzimuth(EditorContext *ctx, SvrHandle panorama, float fov)
{
    void *record = nullptr;
    if (ctx == nullptr || _SvrHandleToPanorama(panorama, &record) != SVR_OK || record == nullptr)
        return 0;
    auto *pano = static_cast<SvrPanoramaInfo *>(record);
    int32_t sides = 0;
    bool hasPanorama = false, hasAnnular = false;
    for (int32_t i = 0; i < ctx->nSlots; ++i) {
        sides += ctx->aSlot[i].nKind == kKindSide;
        hasPanorama = hasPanorama || ctx->aSlot[i].nKind == kKindPanorama;
        hasAnnular = hasAnnular || ctx->aSlot[i].nKind == kKindAnnular;
    }
    // In the fields' single precision, so that the integer shown agrees
    // with the angle stored.
    float a = std::max(0.0f, pano->fMaxAngle);
    // An angle of 0 is replaced by what the images imply before the step is added. Two sides count
    // as one step, so a fov of 40 gives 40 + 40 = 80; from a full turn, a fov of -30 gives 330.
    if (a == 0) {
        if (hasAnnular) {
            a = 360;
            ctx->bWrapEnds = 1;
        } else if (hasPanorama || sides > 2) {
            a = 360;
        } else if (sides == 2) {
            a = fov;
        }
    }
    // Annular images alone can set bWrapEnds above, but they leave the stored angle as it was.
    if (!hasPanorama && sides == 0)
        return 0;
    a += fov;
    // The negated test also turns a NaN into the lower limit of 10 degrees.
    if (!(a > 10))
        a = 10;
    // A full turn is stored as 0, so the caller gets 0 back: 330 + 40 wraps, while 300 + 40 is
    // kept as 340.
    if (a >= 359) {
        a = 0;
        ctx->bWrapEnds = 1;
    }
    pano->fMaxAngle = a;
    ctx->fMaxAzimuth = a;
    return TruncToInt(a);
}

void RebuildPanorama(EditorContext *ctx, void *user)
{
    if (ctx == nullptr)
        return;
    const auto *steps = static_cast<const RebuildSteps *>(user);
    const ProgressSink *sink = steps != nullptr ? steps->pSink : nullptr;
    BuildPanorama(ctx, ctx->hPanorama, ctx->aSlot, ctx->nSlots, sink);
    // The blend has to follow the build, since building replaces the colour bits that it rewrites.
    // It runs whatever BuildPanorama returned.
    if (ctx->bBlend && steps != nullptr && steps->pfnBlend != nullptr)
        steps->pfnBlend(ctx, sink);
    if (ctx->pDspyInfo != nullptr)
        SvrSetColors(ctx->hPanorama, ctx->pDspyInfo);
}
