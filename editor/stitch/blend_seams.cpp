/*
 * Recomputes the colour layer column by column from a plan that stays unchanged while threads run.
 * BlendSeams checks its input, takes the mutex if a worker runs, lays out the sides and has tilted
 * ones levelled; only then does it fill one Term per slot, because PlanSide reads the levelled
 * rasters. Each column starts from zeroed sums, gathers the weighted pixels of its terms and
 * divides by the weight. Threads write separate columns and use separate blocks of sums, so they
 * need no lock among themselves.
 */
#include "editor/stitch/blend_seams.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "editor/project/stitch_state.h"
#include "editor/stitch/blend_layout.h"
#include "editor/stitch/exposure_table.h"
#include "platform/memory.h"

namespace {

constexpr int32_t kMaxThreads = 64;

enum TermKind { kTermNone, kTermSide, kTermPanorama };

// What one slot contributes, fixed for the whole blend.
struct Term {
    TermKind kind;
    const uint8_t *pBits;
    int64_t nStride;
    double table[kExposureEntries];
    // Sides.
    int32_t nStart, nEnd;       // panorama columns of the cropped extent
    double fAxis;               // optical axis, radians
    double fDist;
    double fCentre;             // sampling centre column c
    double fHorizon;            // y0
    double fSkewPerColumn;      // fSkew / V, 0 without skew
    int32_t nFirstRow, nEndRow; // F, C
    int32_t nFirstCol, nEndCol; // a, b
    // Panorama images.
    int32_t nClipLeft, nClipTop;
    int32_t nRows;              // H
    int32_t nCenter;            // cx
    double fSkewRate;           // fSkew / W, 0 without skew
};

struct BlendPlan {
    int32_t nRows;              // P_r
    int32_t nCols;              // P_c
    double fRadius;             // R, columns per radian
    double fHorizonRow;         // h0
    int32_t nTerms;
    Term terms[kMaxSlots];
};

// One column's sums: four colour sums and the weight sum, nRows each.
struct ColumnSums {
    double *s[4];
    double *wt;
};

bool InRange(const Term &t, int32_t j)
{
    if (t.nStart < t.nEnd)
        return t.nStart <= j && j < t.nEnd;
    if (t.nStart == t.nEnd)
        return false;   // an empty extent, not a full turn
    // The extent crosses the panorama's joint: in 1000 columns, nStart = 950 and nEnd = 50 cover
    // 950 to 999 and 0 to 49.
    return j >= t.nStart || j < t.nEnd;
}

void AddPixel(const ColumnSums &sums, const double *table, const uint8_t *px, int32_t e,
              double w)
{
    for (int k = 0; k < 4; ++k)
        sums.s[k][e] += table[px[k]] * w;
    sums.wt[e] += w;
}

void AddSide(const BlendPlan &plan, const Term &t, int32_t j, const ColumnSums &sums)
{
    if (!InRange(t, j))
        return;
    // For a side across the joint delta may be a full turn off; tan and cos repeat after 2 pi, so
    // it needs no reduction.
    double delta = j / plan.fRadius - t.fAxis;
    double column = std::trunc(t.fCentre + t.fDist * std::tan(delta));
    // Written as a negation so that a NaN column is rejected too, before the conversion to an
    // integer.
    if (!(column >= t.nFirstCol && column < t.nEndCol))
        return;
    auto o = static_cast<int32_t>(column);
    // With a = 0 and b = 100, column 0 weighs 1, column 50 weighs 2501 and column 99 weighs 100.
    // The added 1 keeps the weight of a usable pixel above zero.
    double wh = static_cast<double>(static_cast<int64_t>(t.nEndCol - o) * (o - t.nFirstCol) + 1);
    // Source rows per panorama row: the flat image plane is fDist / cos(delta) away along this
    // column, the cylinder fRadius. With both at 1000 and delta at 60 degrees, one panorama row
    // spans two source rows.
    double step = (1.0 / std::cos(delta)) * t.fDist / plan.fRadius;
    double shift = t.fSkewPerColumn != 0.0 ? (o - t.fCentre) * t.fSkewPerColumn : 0.0;
    const uint8_t *line = t.pBits + o * t.nStride;
    for (int32_t e = 0; e < plan.nRows; ++e) {
        double row = std::trunc(t.fHorizon + (e - plan.fHorizonRow) * step + shift);
        if (!(row >= t.nFirstRow && row < t.nEndRow)) {
            // A row outside the usable ones adds weight 1 without colour. Beside a neighbour's 200
            // at weight 99 the mean becomes 19800 / 100 = 198.
            sums.wt[e] += 1.0;
            continue;
        }
        auto p = static_cast<int32_t>(row);
        double wv = static_cast<double>(static_cast<int64_t>(t.nEndRow - p) * (p - t.nFirstRow) + 1);
        AddPixel(sums, t.table, line + p * 4, e, wv * wh);
    }
}

void AddPanorama(const BlendPlan &plan, const Term &t, int32_t j, const ColumnSums &sums)
{
    struct Candidate {
        int64_t n;
        double wh;
        int64_t shift;
    };
    Candidate candidates[3];
    int count = 0;
    int64_t u = static_cast<int64_t>(j) + t.nClipLeft;
    // An image wider than the full turn can cover a column more than once. With 1000 panorama
    // columns, 1100 usable image columns and nClipLeft = 0, column 20 takes source columns 20 and
    // 1020, which fade into one another.
    for (int64_t n : {u, u + plan.nCols, u - plan.nCols}) {
        if (n < t.nFirstCol || n >= t.nEndCol)
            continue;
        double shift = t.fSkewRate != 0.0 ? std::round((n - t.nCenter) * t.fSkewRate) : 0.0;
        candidates[count++] = {n, static_cast<double>((n - t.nFirstCol) * (t.nEndCol - n) + 1),
                               TruncSaturated(shift)};
    }
    for (int32_t e = 0; e < plan.nRows; ++e) {
        double sum = 0.0;
        for (int i = 0; i < count; ++i) {
            int64_t r = t.nClipTop + static_cast<int64_t>(e) + candidates[i].shift;
            if (r < t.nFirstRow || r >= t.nEndRow)
                continue;
            double w = static_cast<double>((r - t.nFirstRow) * (t.nEndRow - r) + 1) * candidates[i].wh;
            const uint8_t *px = t.pBits + candidates[i].n * t.nStride + r * 4;
            for (int k = 0; k < 4; ++k)
                sums.s[k][e] += t.table[px[k]] * w;
            sum += w;
        }
        // Each usable pixel weighs at least 1, so a zero sum means that no candidate reached this
        // row. The weight of 1 is then added once for the slot, not once per candidate.
        sums.wt[e] += sum != 0.0 ? sum : 1.0;
    }
}

uint8_t MeanByte(double sum, double weight)
{
    double mean = sum / weight;
    // Exposure can lift a mean beyond a byte, and converting such a value would be undefined, so
    // both ends are tested first. The fraction is dropped: 199.9 gives 199.
    if (mean >= 255.0)
        return 255;
    return mean > 0.0 ? static_cast<uint8_t>(mean) : 0;   // a NaN fails both tests
}

void BlendColumn(const BlendPlan &plan, int32_t j, const ColumnSums &sums, uint8_t *out)
{
    for (int k = 0; k < 4; ++k)
        std::fill_n(sums.s[k], plan.nRows, 0.0);
    std::fill_n(sums.wt, plan.nRows, 0.0);
    for (int32_t i = 0; i < plan.nTerms; ++i) {
        const Term &t = plan.terms[i];
        if (t.kind == kTermSide)
            AddSide(plan, t, j, sums);
        else if (t.kind == kTermPanorama)
            AddPanorama(plan, t, j, sums);
    }
    for (int32_t e = 0; e < plan.nRows; ++e) {
        uint8_t *px = out + static_cast<int64_t>(e) * 4;
        double w = sums.wt[e];
        for (int k = 0; k < 4; ++k)
            px[k] = w > 0.0 ? MeanByte(sums.s[k][e], w) : 0;
    }
}

void PlanSide(const ImageSlot &slot, const SideSpan &span, const BlendPlan &plan, bool wraps,
              Term *t)
{
    SideSource src;
    // The result needs no test: LevelTiltedSides has already checked the levelled raster of each
    // tilted side.
    SideSourceOf(slot, &src, kRoundTheShift);
    double from = span.fFrom;
    double to = span.fTo;
    // Brings both ends into one turn, which can leave nStart above nEnd, the form InRange reads as
    // crossing the joint. At 1000 columns per turn, -0.1 to 0.5 radians becomes columns 984 to 79.
    if (wraps && from < 0.0)
        from += kTwoPi;
    if (wraps && to > kTwoPi)
        to -= kTwoPi;
    t->kind = kTermSide;
    t->pBits = src.pRaster->pBits;
    t->nStride = src.pRaster->nStride;
    MakeExposureTable(slot.fGain, slot.fGamma, t->table);
    t->nStart = TruncSaturated(plan.fRadius * from);
    t->nEnd = TruncSaturated(plan.fRadius * to);
    t->fAxis = span.fAzimuth * kDegToRad;
    t->fDist = slot.fDist;
    t->fCentre = static_cast<double>(slot.nCenterX) + slot.nShiftX + src.nShift;
    t->fHorizon = src.fHorizon;
    t->fSkewPerColumn = slot.fSkew != 0.0f ? slot.fSkew / static_cast<double>(src.nCols) : 0.0;
    t->nFirstRow = src.nFirstRow;
    t->nEndRow = src.nEndRow;
    t->nFirstCol = src.nFirstCol;
    t->nEndCol = src.nEndCol;
}

void PlanPanorama(const ImageSlot &slot, Term *t)
{
    const SvrImageInfo *image = slot.pImage;
    int32_t width = image->nHeight;
    int32_t height = image->nWidth;
    t->kind = kTermPanorama;
    t->pBits = image->pBits;
    t->nStride = image->nStride;
    MakeExposureTable(slot.fGain, slot.fGamma, t->table);
    t->nClipLeft = slot.nClipLeft;
    t->nClipTop = slot.nClipTop;
    t->nRows = height;
    t->nFirstCol = std::clamp(slot.nCropLeft, 0, width);
    t->nEndCol = std::clamp(TruncSaturated(static_cast<double>(width) - slot.nCropRight), 0, width);
    t->nFirstRow = std::clamp(slot.nCropTop, 0, height);
    t->nEndRow = std::clamp(TruncSaturated(static_cast<double>(height) - slot.nCropBottom), 0,
                            height);
    t->nCenter = slot.nCenterX + slot.nShiftX;
    // IsUsableSide is not applied to panorama images, so a skew that is not finite is dropped
    // here.
    t->fSkewRate = slot.fSkew != 0.0f && std::isfinite(slot.fSkew) ? slot.fSkew / width : 0.0;
}

// Columns [first, end) of the panorama, reporting progress when asked.
void BlendStrip(const BlendPlan &plan, int32_t first, int32_t end, const ColumnSums &sums,
                SvrImageInfo *color, const ProgressSink *sink)
{
    int last = -1;
    for (int32_t j = first; j < end; ++j) {
        BlendColumn(plan, j, sums, color->pBits + static_cast<int64_t>(j) * color->nStride);
        int percent = static_cast<int>(static_cast<int64_t>(j - first + 1) * 100 / (end - first));
        // The first strip's progress stands for the whole blend. It stops short of 100, which
        // BlendSeams reports once all strips are done.
        if (sink != nullptr && percent != last && percent < 100) {
            ReportProgress(sink, STAGE_BLEND, percent);
            last = percent;
        }
    }
}

ColumnSums SumsOf(double *block, int32_t rows, int32_t index)
{
    // Each thread owns five runs of rows doubles, four for colour and one for weight; the block
    // must hold 5 * rows * threads.
    double *base = block + static_cast<int64_t>(index) * 5 * rows;
    return ColumnSums{{base, base + rows, base + 2 * rows, base + 3 * rows}, base + 4 * rows};
}

// Runs the column strips, the first on this thread; a thread that cannot be
// started leaves its strip to this thread, so the result never depends on it.
void BlendAllColumns(const BlendPlan &plan, double *sumBlock, int32_t threads,
                     SvrImageInfo *color, const ProgressSink *sink)
{
    std::vector<std::thread> workers;
    std::vector<int32_t> leftOver;
    // Each strip ends where the next begins, so rounding loses no column: 10 columns on 4 threads
    // split at 0, 2, 5, 7 and 10.
    auto strip = [&](int32_t i) { return static_cast<int32_t>(static_cast<int64_t>(plan.nCols) * i / threads); };
    for (int32_t i = 1; i < threads; ++i) {
        try {
            workers.emplace_back(BlendStrip, std::cref(plan), strip(i), strip(i + 1),
                                 SumsOf(sumBlock, plan.nRows, i), color, nullptr);
        } catch (...) {
            leftOver.push_back(i);
        }
    }
    BlendStrip(plan, strip(0), strip(1), SumsOf(sumBlock, plan.nRows, 0), color, sink);
    // Sums block 0 can be used again because this thread has finished its own strip.
    for (int32_t i : leftOver)
        BlendStrip(plan, strip(i), strip(i + 1), SumsOf(sumBlock, plan.nRows, 0), color, nullptr);
    // The caller frees the plan and the sums after this returns, so all workers must have ended.
    for (std::thread &worker : workers)
        worker.join();
}

int32_t ThreadCount(const BlendHooks *hooks, int32_t columns)
{
    int32_t threads = hooks != nullptr ? hooks->nThreads : 1;
    // With no more threads than columns, no strip is empty and BlendStrip never divides by zero.
    // The colour layer has at least one column, so the upper bound stays at 1 or more.
    return std::clamp(threads, 1, std::min(kMaxThreads, columns));
}

}  // namespace

int32_t BlendSeams(EditorContext *ctx, SvrHandle hPanorama, ImageSlot *slots, int32_t nSlots,
                   const BlendHooks *hooks)
{
    void *record = nullptr;
    int status = _SvrHandleToPanorama(hPanorama, &record);
    if (status != 0)
        return status & 0xFF;
    auto *pano = static_cast<SvrPanoramaInfo *>(record);
    if (ctx == nullptr || pano == nullptr || slots == nullptr || nSlots < 1 ||
        nSlots > kMaxSlots || !IsFourByteRaster(pano->pColor))
        return 0;
    SvrImageInfo *color = pano->pColor;
    // The negated test makes zero, negative and NaN limits all mean a full turn.
    bool wraps = !(ctx->fMaxAzimuth > 0.0f);
    double extent = wraps ? static_cast<double>(kTwoPiSingle) : ctx->fMaxAzimuth * kDegToRad;
    double radius = color->nHeight / extent;
    // Rows above the horizon: at 159 columns per radian and an upper field of view of 45 degrees,
    // the horizon is at row 159.
    double horizonRow = radius * std::tan(ctx->fUpperFov * kDegToRad);
    if (!(radius > 0.0) || !std::isfinite(radius) || !std::isfinite(horizonRow))
        return 0;

    // Taken before the slots are laid out, so that the layout and the plan see the same slot
    // values.
    void *held = StitchRuns(*ctx) ? TakeStitchMutex(ctx, hooks) : nullptr;
    bool holdsMutex = held != nullptr;
    ctx->bBuilding = 1;
    const ProgressSink *sink = SinkOf(hooks);
    ReportProgress(sink, STAGE_BLEND, 0);

    int32_t threads = ThreadCount(hooks, color->nHeight);
    auto *plan = static_cast<BlendPlan *>(PlatMalloc(sizeof(BlendPlan)));
    auto *sumBlock = static_cast<double *>(
        PlatMallocArray(static_cast<size_t>(threads) * 5, static_cast<size_t>(color->nWidth) * sizeof(double)));
    SideSpan spans[kMaxSlots];
    LayOutSides(slots, nSlots, spans);
    if (plan != nullptr && sumBlock != nullptr &&
        LevelTiltedSides(ctx, slots, spans, nSlots, hooks, holdsMutex)) {
        plan->nRows = color->nWidth;
        plan->nCols = color->nHeight;
        plan->fRadius = radius;
        plan->fHorizonRow = horizonRow;
        plan->nTerms = nSlots;
        for (int32_t i = 0; i < nSlots; ++i) {
            // Slots that take no part keep this kind, and BlendColumn passes over them.
            plan->terms[i].kind = kTermNone;
            if (spans[i].bSide) {
                // Stored only after allocation and levelling have succeeded, so giving up earlier
                // leaves the angles alone.
                slots[i].fAzimuth = spans[i].fAzimuth;
                PlanSide(slots[i], spans[i], *plan, wraps, &plan->terms[i]);
            } else if (slots[i].nKind == kKindPanorama && IsFourByteRaster(slots[i].pImage)) {
                PlanPanorama(slots[i], &plan->terms[i]);
            }
        }
        BlendAllColumns(*plan, sumBlock, threads, color, sink);
        ReportProgress(sink, STAGE_BLEND, 100);
    }
    PlatFree(sumBlock);
    PlatFree(plan);
    ReleaseStitchMutex(hooks, held);
    ctx->bBuilding = 0;
    return 0;
}
