/*
 * Lays out the sides, levels the tilted ones, then walks the slots in order while keeping the
 * measurements of just two sides at a time. For each side the walk takes its geometry, folds its
 * old gain, builds a tone table from the new gamma and, unless the side is a reference, sums tones
 * over the columns shared with the side before it. Folding has to precede the table, because the
 * sums read their tones from it. Rasters are stored by columns: one raster line is one image
 * column, so nHeight counts columns and nWidth rows.
 */
#include "editor/stitch/exposure_balance.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/stitch/blend_layout.h"
#include "editor/stitch/exposure_table.h"

namespace {

// One side as the walk measures it.
struct Measured {
    SideSource src;
    double fAxis;           // radians, of the stored fAzimuth
    double fDist;
    double fCentre;         // sampling centre column cx
    double fSkewRate;       // fSkew / W, 0 without skew
    int32_t nStart, nEnd;   // panorama columns of the cropped extent
    int32_t nBandLow;       // central band of rows: nBandLow <= r < nBandEnd
    int32_t nBandEnd;
    int32_t tone[kExposureEntries];
};

// Scale of the panorama cylinder in pixels: an angle in radians times fRadius is a column, and
// fHorizonRow is the row at eye level.
struct Scale {
    int32_t nRows;          // P_r
    int32_t nCols;          // P_c
    double fRadius;         // R
    double fHorizonRow;     // h0
};

// The tone sums of one pass: this side's S, its predecessor's Sp.
struct PairSums {
    int64_t s = 0;
    int64_t sp = 0;
    int64_t pairs = 0;
};

void Describe(const ImageSlot &slot, const SideSpan &span, const Scale &scale, Measured *m)
{
    SideSourceOf(slot, &m->src);
    m->fAxis = span.fAzimuth * kDegToRad;
    m->fDist = slot.fDist;
    m->fCentre = static_cast<double>(slot.nCenterX) + slot.nShiftX;
    // Raster lines are image columns, so nHeight is the image's width and the rate is the row
    // shift per column away from the centre.
    m->fSkewRate = slot.fSkew != 0.0f ? slot.fSkew / static_cast<double>(slot.pImage->nHeight) : 0.0;
    m->nStart = TruncSaturated(scale.fRadius * span.fFrom);
    m->nEnd = TruncSaturated(scale.fRadius * span.fTo);
    // The band is centred between the horizon and each usable edge, kept
    // within the raster.
    int64_t horizon = TruncSaturated(m->src.fHorizon);
    // With the horizon at row 300 and usable rows 0 to 599 (nEndRow 600), the band is rows 150 to
    // 449.
    m->nBandLow = static_cast<int32_t>(std::max<int64_t>(0, (horizon + m->src.nFirstRow) / 2));
    m->nBandEnd = static_cast<int32_t>(
        std::min<int64_t>(m->src.nRows, (m->src.nEndRow + horizon) / 2));
}

// The sampled column of a side at the angle delta from its axis, or -1 when
// it lies outside the side's usable columns. *x gets the truncated column.
int32_t SampledColumn(const Measured &m, double delta, double *x)
{
    *x = std::trunc(m.fCentre + m.fDist * std::tan(delta));
    // *x keeps the value without the added 1, which the skew shift needs. The negated test also
    // turns away a NaN, which must not reach the cast.
    double column = *x + 1.0;
    if (!(column >= m.src.nFirstCol && column < m.src.nEndCol))
        return -1;
    return static_cast<int32_t>(column);
}

int32_t ToneOf(const Measured &m, int32_t column, int32_t row)
{
    const uint8_t *px = m.src.pRaster->pBits + static_cast<int64_t>(column) * m.src.pRaster->nStride +
                        static_cast<int64_t>(row) * 4;
    return m.tone[px[0]] + m.tone[px[1]] + m.tone[px[2]];
}

// Follows one panorama column into both images. The tangent of the angle from a side's axis gives
// the image column, and fDist / (R * cos) gives the image rows per panorama row, which grows away
// from the axis.
void MeasureColumn(const Scale &scale, const Measured &cur, const Measured &prev, int32_t c,
                   PairSums *sums)
{
    double theta = c / scale.fRadius;
    double delta = theta - cur.fAxis;
    double deltaPrev = theta - prev.fAxis;
    double x = 0.0;
    double xp = 0.0;
    int32_t column = SampledColumn(cur, delta, &x);
    int32_t columnPrev = SampledColumn(prev, deltaPrev, &xp);
    if (column < 0 || columnPrev < 0)
        return;
    double step = cur.fDist / (scale.fRadius * std::cos(delta));
    double stepPrev = prev.fDist / (scale.fRadius * std::cos(deltaPrev));
    double shift = cur.fSkewRate != 0.0 ? (x - cur.fCentre) * cur.fSkewRate : 0.0;
    double shiftPrev = prev.fSkewRate != 0.0 ? (xp - prev.fCentre) * prev.fSkewRate : 0.0;
    for (int32_t e = 0; e < scale.nRows; ++e) {
        double r = std::trunc(cur.src.fHorizon + (e - scale.fHorizonRow) * step + shift);
        double rp = std::trunc(prev.src.fHorizon + (e - scale.fHorizonRow) * stepPrev + shiftPrev);
        // A pair counts only when both rows qualify, so the two sums cover the same panorama
        // points. Only the predecessor is held to its central band; this side may use all its
        // usable rows.
        if (!(r >= cur.src.nFirstRow && r < cur.src.nEndRow && rp >= prev.nBandLow &&
              rp < prev.nBandEnd))
            continue;
        sums->s += ToneOf(cur, column, static_cast<int32_t>(r));
        sums->sp += ToneOf(prev, columnPrev, static_cast<int32_t>(rp));
        ++sums->pairs;
    }
}

// The brightness ratio of this side over its predecessor, or 0 when nothing
// can be compared (no pair, or a black side on either hand).
double Ratio(const Scale &scale, const Measured &cur, const Measured &prev)
{
    PairSums sums;
    // A side that begins left of column 0 meets its predecessor at the far end: with 3600 columns,
    // a start of -50 becomes 3550. In a full circle the angle is then one turn larger, which
    // leaves its tangent and cosine unchanged.
    int32_t start = cur.nStart < 0 ? cur.nStart + scale.nCols : cur.nStart;
    for (int32_t c = start; c < prev.nEnd; ++c)
        MeasureColumn(scale, cur, prev, c, &sums);
    if (sums.pairs == 0 || sums.s <= 0 || sums.sp <= 0)
        return 0.0;
    return static_cast<double>(sums.s) / static_cast<double>(sums.sp);
}

void Fold(ImageSlot *slot)
{
    float g = slot->fGamma > 0.0f ? slot->fGamma : 1.0f;
    // An old gamma of 1.2 with a gain of 1.1 becomes gamma 1.3 and gain 1.
    slot->fGamma = g + slot->fGain - 1.0f;
    slot->fGain = 1.0f;
}

// Spreads what is left of the ratio after a full turn over the k sides.
void CloseLoop(ImageSlot *slots, const SideSpan *spans, int32_t n, int32_t sides, double b)
{
    // With b = 1.331 and three sides, q is 1 / 1.1, so the sides are multiplied by 1, 0.909 and
    // 0.826. A b of 1 changes nothing.
    double q = std::pow(1.0 / b, 1.0 / sides);
    double multiplier = 1.0;
    for (int32_t i = 0; i < n; ++i) {
        if (!spans[i].bSide)
            continue;
        slots[i].fGain = static_cast<float>(slots[i].fGain * multiplier);
        multiplier *= q;
    }
}

bool IsCap(const ImageSlot *slots, int32_t n, int32_t index)
{
    return index < n && (slots[index].nKind == kKindTop || slots[index].nKind == kKindBottom);
}

// The walk over the passes: folds, measures and chains the ratios.
void Walk(ImageSlot *slots, int32_t n, int32_t index, const SideSpan *spans, const Scale &scale,
          int32_t passes, const BlendHooks *hooks)
{
    int32_t sides = 0;
    int32_t lastSide = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (spans[i].bSide) {
            ++sides;
            lastSide = i;
        }
    }
    bool allImages = index == n;
    // While this is set, sides are only folded. "Balance All" clears it at the first side. For
    // index 3 with sides in slots 0 to 3 it is cleared at slot 2, so the first ratio taken is slot
    // 3 against slot 2.
    bool reference = true;
    int32_t firstSide = -1;
    double b = 1.0;
    Measured measured[2];
    Measured *cur = &measured[0];
    Measured *prev = &measured[1];
    for (int32_t j = 0; j < passes; ++j) {
        // The extra pass measures the first side again, now against the last. Its gain is still 1
        // from the first pass, so folding it a second time does not shift its gamma.
        bool extra = j == n;
        int32_t i = extra ? firstSide : j;
        ReportProgress(SinkOf(hooks), STAGE_BALANCE, static_cast<int>(j * 100 / passes));
        if (i < 0 || !spans[i].bSide)
            continue;
        ImageSlot &slot = slots[i];
        Describe(slot, spans[i], scale, cur);
        Fold(&slot);
        MakeToneTable(slot.fGamma, cur->tone);
        if (reference) {
            b = 1.0;
            if (firstSide < 0)
                firstSide = i;
            if (allImages || IsCap(slots, n, index) || i == lastSide || j == index - 1)
                reference = false;
        } else {
            double ratio = Ratio(scale, *cur, *prev);
            // Tones are measured without gain, so the ratios multiply up: 1.1 then 1.2 gives gains
            // 1.1 and 1.32. A pair that cannot be compared restarts the chain at 1.
            b = ratio > 0.0 ? b * ratio : 1.0;
            if (allImages || j == index) {
                if (extra) {
                    CloseLoop(slots, spans, n, sides, b);
                    return;
                }
                slot.fGain = static_cast<float>(b);
            }
        }
        // Slots that are not sides skip this swap, so prev stays the last side measured, whatever
        // lies between.
        std::swap(cur, prev);
        // Index 0 does not stop here: the walk goes on and folds the remaining sides too.
        if (index > 0 && j == index)
            return;
    }
}

}  // namespace

int32_t BalanceExposures(EditorContext *ctx, SvrHandle hPanorama, int32_t index,
                         ImageSlot *slots, int32_t nSlots, const BlendHooks *hooks)
{
    if (ctx == nullptr || slots == nullptr || nSlots < 1 || nSlots > kMaxSlots || index < 0 ||
        index > nSlots)
        return 0;
    void *record = nullptr;
    int status = _SvrHandleToPanorama(hPanorama, &record);
    if (status != 0)
        return status & 0xFF;
    auto *pano = static_cast<SvrPanoramaInfo *>(record);
    if (pano == nullptr || pano->pColor == nullptr || pano->pColor->nWidth < 1 ||
        pano->pColor->nHeight < 1)
        return 0;
    Scale scale;
    scale.nRows = pano->pColor->nWidth;
    scale.nCols = pano->pColor->nHeight;
    // A maximum azimuth of 0 stands for the full circle; 3600 columns then give a radius of about
    // 573.
    double extent = ctx->fMaxAzimuth > 0.0f ? ctx->fMaxAzimuth * kDegToRad
                                            : static_cast<double>(kTwoPiSingle);
    scale.fRadius = scale.nCols / extent;
    scale.fHorizonRow = scale.fRadius * std::tan(ctx->fUpperFov * kDegToRad);
    // The negated comparison catches a NaN radius as well as zero or less.
    if (!(scale.fRadius > 0.0) || !std::isfinite(scale.fRadius) || !std::isfinite(scale.fHorizonRow))
        return 0;
    bool closed = !(ctx->fMaxAzimuth > 0.0f) || ctx->fMaxAzimuth > 359.0f;
    int32_t passes = index == nSlots && closed ? nSlots + 1 : nSlots;

    void *held = TakeStitchMutex(ctx, hooks);
    bool holdsMutex = held != nullptr;
    ReportProgress(SinkOf(hooks), STAGE_BALANCE, 0);
    SideSpan spans[kMaxSlots];
    LayOutSides(slots, nSlots, spans);
    // Levelling comes before any slot's azimuth, gamma or gain is written. If it fails, the mutex
    // is still released and the result is still 0, so callers cannot tell the two outcomes apart.
    if (LevelTiltedSides(ctx, slots, spans, nSlots, hooks, holdsMutex)) {
        for (int32_t i = 0; i < nSlots; ++i) {
            if (spans[i].bSide)
                slots[i].fAzimuth = spans[i].fAzimuth;
        }
        Walk(slots, nSlots, index, spans, scale, passes, hooks);
        ReportProgress(SinkOf(hooks), STAGE_BALANCE, 100);
    }
    ReleaseStitchMutex(hooks, held);
    return 0;
}
