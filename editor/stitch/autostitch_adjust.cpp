/*
 * Evens out or nudges the vertical shift and skew of side slots. MinimizeAdjustments walks along
 * the sides, carrying the displacement at one seam into the next; it needs three passes because
 * the mean skew, then the mean elevation, must be known before a slot is written.
 * PressCameraButton turns a button into a signed step for all sides or for the images at one seam.
 * Both do nothing while a worker runs.
 */
#include "editor/stitch/autostitch_adjust.h"

#include <atomic>
#include <cmath>

#include "editor/project/stitch_state.h"
#include "editor/stitch/autostitch_seam.h"

namespace {

bool IsSideWithPicture(const ImageSlot &slot)
{
    return slot.nKind == kKindSide && slot.pImage != nullptr && slot.pImage->nHeight > 0;
}

bool WorkerRuns(EditorContext *ctx)
{
    return StitchRuns(*ctx);
}

double PictureWidth(const ImageSlot &slot)
{
    return slot.pImage->nHeight;
}

double ClippedWidth(const ImageSlot &slot)
{
    return PictureWidth(slot) - slot.nClipLeft - slot.nClipRight;
}

// The vertical displacement at a side's optical centre when its skew
// changes by delta, given the displacement e at its left neighbour's right
// edge; *edge receives the displacement at its own right edge.
double CentreDisplacement(const ImageSlot &slot, double delta, double e, double *edge)
{
    // Skew is the rise across the whole picture width. With w = 1000, 100 clipped on each side,
    // the centre at 500, no shift, delta = 10 and e = 0, the centre moves by 10 * 400 / 1000 = 4
    // and the right edge by 8.
    double w = PictureWidth(slot);
    double m = e + delta * (slot.nCenterX + slot.nShiftX - slot.nClipLeft) / w;
    *edge = m + delta * (w - slot.nShiftX - slot.nClipRight - slot.nCenterX) / w;
    return m;
}

int32_t RoundHalfAway(double x)
{
    return static_cast<int32_t>(std::round(x));
}

void Refresh(EditorContext *ctx, const AutoStitchHooks *hooks)
{
    if (hooks != nullptr && hooks->pfnRefresh != nullptr)
        hooks->pfnRefresh(ctx, hooks->pUser);
}

// Skew change of a side for a roll of t at the seam: t spread over the
// pixels on the seam's side of the optical centre.
float RolledSkew(const ImageSlot &slot, int32_t t, int32_t pixels)
{
    double w = PictureWidth(slot);
    // The change is limited to 16 t, which also keeps a pixel count of zero or less out of the
    // division. For w = 1600 and t = 2, 800 pixels give 4 and 100 pixels give 32.
    double change = w >= 16.0 * pixels ? 16.0 * t : t * w / pixels;
    return static_cast<float>(slot.fSkew + change);
}

}  // namespace

void MinimizeAdjustments(EditorContext *ctx, ImageSlot *slots, int32_t count,
                         const AutoStitchHooks *hooks)
{
    if (ctx == nullptr || slots == nullptr || WorkerRuns(ctx))
        return;
    double skewSum = 0, weightSum = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!IsSideWithPicture(slots[i]))
            continue;
        // Weighting by the visible share of the width makes the skew changes cancel along the row,
        // so the displacement e comes back to 0, up to rounding, after the last side.
        double weight = ClippedWidth(slots[i]) / PictureWidth(slots[i]);
        skewSum += slots[i].fSkew * weight;
        weightSum += weight;
    }
    double mean = weightSum != 0 ? skewSum / weightSum : 0.0;

    double e = 0, centreSum = 0, widthSum = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!IsSideWithPicture(slots[i]))
            continue;
        double m = CentreDisplacement(slots[i], mean - slots[i].fSkew, e, &e);
        centreSum += ClippedWidth(slots[i]) * (m + slots[i].nElevShift);
        widthSum += ClippedWidth(slots[i]);
    }
    double c = widthSum != 0 ? centreSum / widthSum : 0.0;

    e = 0;
    double rest = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!IsSideWithPicture(slots[i]))
            continue;
        double m = CentreDisplacement(slots[i], mean - slots[i].fSkew, e, &e);
        // Shifts are whole pixels, so the remainder is carried to the next side: with m - c = 0.4
        // on two sides, the first moves by 0 and the second by round(0.8) = 1.
        int32_t r = RoundHalfAway(m + rest - c);
        slots[i].nElevShift += r;
        slots[i].fSkew = static_cast<float>(mean);
        rest = m - c - r;
    }
    Refresh(ctx, hooks);
    ctx->bModified = 1;
}

void PressCameraButton(EditorContext *ctx, CameraButton button, const AutoStitchHooks *hooks)
{
    if (ctx == nullptr || WorkerRuns(ctx))
        return;
    int32_t count = ctx->nSlots;
    int32_t seam = ctx->nSeam;
    if (seam < 0 || seam >= count)
        return;
    ImageSlot *slots = ctx->aSlot;
    int32_t t = slots[seam].nStepSize;
    bool tilt = button == kTiltPlus || button == kTiltMinus;
    if (button == kTiltPlus || button == kRollMinus)
        t = -t;
    if (ctx->bAlignAll != 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (slots[i].nKind != kKindSide)
                continue;
            if (tilt)
                slots[i].nElevShift += t;
            else
                slots[i].fSkew += static_cast<float>(t);
        }
    } else {
        if (!IsSideWithPicture(slots[seam]))
            return;
        ImageSlot &r = slots[seam];
        int32_t left = LeftNeighbour(slots, count, seam);
        ImageSlot *l = left >= 0 && IsSideWithPicture(slots[left]) ? &slots[left] : nullptr;
        if (tilt) {
            r.nElevShift += t;
            r.nShiftY -= t;
            if (l != nullptr) {
                l->nElevShift -= t;
                l->nShiftY += t;
            }
        } else {
            // The pixels passed for the right image lie right of its optical centre, those for the
            // left image left of it. The changes of elevation and skew therefore cancel at each
            // image's far edge, which stays put unless the 16 t limit applies, while the seam
            // moves.
            r.nElevShift -= t;
            r.fSkew = RolledSkew(r, t, r.pImage->nHeight - r.nShiftX - r.nCenterX - r.nClipRight);
            if (l != nullptr) {
                l->nElevShift += t;
                l->fSkew = RolledSkew(*l, t, l->nShiftX + l->nCenterX - l->nClipLeft);
            }
        }
    }
    Refresh(ctx, hooks);
    ctx->bNeedsBuild = 1;
    if (hooks != nullptr && hooks->pfnApplyChanges != nullptr)
        hooks->pfnApplyChanges(ctx, hooks->pUser);
    ctx->bModified = 1;
}
