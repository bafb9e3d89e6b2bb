#include "editor/stitch/autostitch_seam.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "editor/project/stitch_state.h"
#include "editor/stitch/autostitch_sampling.h"
#include "editor/stitch/autostitch_score.h"
#include "editor/stitch/autostitch_search.h"
#include "editor/stitch/blend_layout.h"
#include "editor/stitch/levelled_view.h"
#include "platform/memory.h"

namespace {

int32_t CentreX(const ImageSlot &slot)
{
    return slot.nCenterX + slot.nShiftX;
}

// The sampling geometry of slot (levelled into pProjected when tilted).
bool SeamImageOf(const ImageSlot &slot, SeamImage *g)
{
    SideSource src{};
    if (!SideSourceOf(slot, &src))
        return false;
    int32_t width = slot.pImage->nHeight;
    int32_t cx = CentreX(slot);
    g->pRaster = src.pRaster;
    g->pView = nullptr;
    g->fHorizon = src.fHorizon;
    g->nFirstRow = src.nFirstRow;
    g->nEndRow = src.nEndRow;
    g->nFirstCol = src.nFirstCol;
    g->nEndCol = src.nEndCol;
    g->fCentre = cx;
    g->nCentre = cx;
    if (slot.nElevShift != 0 && src.nCols != width) {
        g->fCentre = static_cast<double>(cx) * src.nCols / width;
        g->nCentre = std::clamp(cx + src.nShift, 0, src.nCols);
    }
    g->fDist = slot.fDist;
    g->fSkewRate = static_cast<double>(slot.fSkew) / width;
    return true;
}

double Degrees(double radians)
{
    return radians * kRadToDeg;
}

// Usable angles of an image, degrees from its optical axis.
double LeftAngleOf(const SeamImage &g)
{
    return Degrees(std::atan2(static_cast<double>(g.nFirstCol) - g.nCentre, g.fDist));
}

double RightAngleOf(const SeamImage &g)
{
    return Degrees(std::atan2(static_cast<double>(g.nEndCol) - g.nCentre, g.fDist));
}

// The source row of vertical position t in a column at theta (radians).
double SourceRow(const SeamImage &g, double t, double theta)
{
    return g.fHorizon + t / std::cos(theta) + g.fDist * std::tan(theta) * g.fSkewRate;
}

// The position of source row y in a column at theta: SourceRow's inverse.
double PositionOfRow(const SeamImage &g, double y, double theta)
{
    return std::cos(theta) * (y - g.fHorizon - g.fDist * std::tan(theta) * g.fSkewRate);
}

// The tone table of the comparison: the exposure factors, truncated and
// limited to 255.
void ToneTable(const ImageSlot &slot, uint8_t tone[256])
{
    double l = slot.fGain > 0 ? 1.0 / slot.fGain : 1.0;
    double gamma = slot.fGamma > 0 ? slot.fGamma : 1.0;
    for (int v = 0; v < 256; ++v) {
        double mapped = gamma != 1.0 ? std::pow(v * 0.00392156862745098, gamma) * l * 255
                                     : v * l;
        tone[v] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::trunc(mapped))));
    }
}

bool Prepare(EditorContext *ctx, ImageSlot *slot, const AutoStitchHooks *hooks)
{
    if (hooks == nullptr || hooks->pfnPrepareForAlignment == nullptr)
        return false;
    return hooks->pfnPrepareForAlignment(ctx, slot, 0) == 0;
}

// Everything the search of one seam has fixed before its vertical offsets.
struct SeamPlan {
    SeamImage left;
    double fStep;         // q: degrees per buffer column
    double fOmega;        // radians per buffer column
    int32_t nRangeX;      // A
    int32_t nLeftCols;    // S
    int32_t nRightCols;   // T
    double fSeamLeft;     // L's fRightAngle
    double fWindowLeft;   // w0
    int32_t nWindowCols;  // M
    int32_t nFirstK;      // k_lo
    int32_t nLastK;       // k_hi
    double fTop;          // t0
    int32_t nRows;        // h
};

// The search's plan: both images' geometry, the usable parts, the pattern
// and the candidate ranges; false when nothing can be aligned.
bool PlanSeam(const ImageSlot &l, const ImageSlot &r, const SeamSearch &search, SeamPlan *plan)
{
    SeamImage &gl = plan->left;
    if (!SeamImageOf(l, &gl) || gl.nFirstRow >= gl.nEndRow || gl.nFirstCol >= gl.nEndCol)
        return false;
    double thetaL = LeftAngleOf(gl);
    double thetaR = RightAngleOf(gl);
    if (!(thetaR >= thetaL + 1))
        return false;
    double fr = r.fDist;
    double cxR = CentreX(r);
    double rhoL = Degrees(std::atan2(r.nCropLeft - cxR, fr));
    double rhoR = Degrees(std::atan2(r.pImage->nHeight - cxR - r.nCropRight, fr));
    if (!(rhoR >= rhoL + 1))
        return false;

    double omega = 1.0 / (gl.fDist * std::cos(thetaR * kDegToRad));
    double q = omega * kRadToDeg;
    if (!std::isfinite(q) || q <= 0)
        return false;
    double pl = std::max(-static_cast<double>(r.fLeftAngle) - search.nPatternWidth * q, rhoL);
    double pr = std::min(pl + search.nPatternWidth * q, rhoR);
    int32_t cols = TruncSaturated((pr - pl) / q + 0.5);
    if (cols < 1)
        return false;
    int32_t s = TruncSaturated(0.5 - (pl + r.fLeftAngle) / q);
    int32_t t = cols - s;

    int32_t a = search.nRangeX;
    double seamL = l.fRightAngle;
    double w0 = std::max(seamL - (a + s) * q, thetaL);
    double w1 = seamL + (t + a) * q;
    int32_t kHi = a;
    if (w1 > thetaR) {
        w1 = thetaR;
        int32_t m = TruncSaturated((thetaR - seamL) / q + 0.5);
        if (s + t > 10)
            t = std::max(0, 10 - s);
        kHi = m - t;
        if (kHi < -a)
            return false;
        cols = s + t;
    }
    int32_t window = TruncSaturated((w1 - w0) / q + 0.5);
    if (window < 1 || cols > window)
        return false;
    int32_t kLo = std::max(s - TruncSaturated((seamL - w0) / q + 0.5), -a);
    kHi = std::min(kHi, kLo + window - cols);
    if (kHi < kLo)
        return false;

    // The strip's rows, shrunk to L's usable rows at both ends of the window.
    int32_t h = search.nPatternHeight;
    double t0 = -(h + l.nElevShift) / 2;
    double t1 = t0 + h;
    for (double theta : {w0 * kDegToRad, w1 * kDegToRad}) {
        if (TruncSaturated(SourceRow(gl, t0, theta)) < gl.nFirstRow) {
            t0 = PositionOfRow(gl, gl.nFirstRow, theta);
            h = TruncSaturated(t1 - t0 + 0.5);
        }
        if (TruncSaturated(SourceRow(gl, t1, theta)) > gl.nEndRow) {
            t1 = PositionOfRow(gl, gl.nEndRow, theta);
            h = TruncSaturated(t1 - t0 + 0.5);
        }
    }
    if (h < 1)
        return false;

    plan->fStep = q;
    plan->fOmega = omega;
    plan->nRangeX = a;
    plan->nLeftCols = s;
    plan->nRightCols = t;
    plan->fSeamLeft = seamL;
    plan->fWindowLeft = w0;
    plan->nWindowCols = window;
    plan->nFirstK = kLo;
    plan->nLastK = kHi;
    plan->fTop = t0;
    plan->nRows = h;
    return true;
}

// The pattern of one vertical offset: its first angle, its columns and its
// candidates.
struct OffsetPattern {
    SeamImage right;
    double fLeft;        // pl', degrees
    int32_t nCols;       // P'
    int32_t nBase;       // the offset whose candidate starts at buffer column 0
    int32_t nFirstK;     // k_lo'
    int32_t nLastK;      // k_hi'
};

// One vertical offset's pattern, R levelled at the offset's elevation;
// false ends the search.
bool PlanOffset(const SeamPlan &plan, const ImageSlot &r, OffsetPattern *op)
{
    SeamImage &g = op->right;
    if (!SeamImageOf(r, &g) || g.nFirstRow >= g.nEndRow || g.nFirstCol >= g.nEndCol)
        return false;
    double rhoL = LeftAngleOf(g);
    double rhoR = RightAngleOf(g);
    if (!(rhoR - rhoL >= 1))
        return false;
    double q = plan.fStep;
    double seamR = r.fLeftAngle;
    double pl = std::max(-seamR - plan.nLeftCols * q, rhoL);
    double pr = std::min(plan.nRightCols * q - seamR, rhoR);
    int32_t cols = TruncSaturated((pr - pl) / q + 0.5);
    if (cols < 1 || cols > plan.nWindowCols)
        return false;
    // Candidate k compares buffer columns from k - base on: the base stays
    // where the geometry puts it also when the range is cut at -A.
    int32_t base = TruncSaturated(0.5 - (pl + seamR) / q) -
                   TruncSaturated((plan.fSeamLeft - plan.fWindowLeft) / q + 0.5);
    int32_t kLo = std::max(base, -plan.nRangeX);
    int32_t kHi = std::min(base + plan.nWindowCols - cols, plan.nLastK);
    if (kHi < kLo)
        return false;
    op->fLeft = pl;
    op->nCols = cols;
    op->nBase = base;
    op->nFirstK = kLo;
    op->nLastK = kHi;
    return true;
}

// Vertical offsets prepared and searched together: their patterns sampled
// and their candidates' sums made in one round of the search's threads.
// The first round is the first offset alone, so that every later round
// leaves out what scores below its best (ComputeCandidateSums). Larger
// rounds leave out less but meet less often; a search without helpers
// meets no one, and takes one offset at a time.
constexpr int32_t kOffsetsAtOnce = kRoundOffsets;

int32_t OffsetsPerRound(const WorkPool *pool)
{
    return pool != nullptr ? kOffsetsAtOnce : 1;
}

// One vertical offset of a round: R levelled at its elevation (read through
// a description of the levelling), its pattern, how it is sampled, and its
// candidates' sums.
struct OffsetWork {
    int32_t nV;
    SvrImageInfo levelled;
    LevelledView view;
    OffsetPattern op;
    PlanarStrip pattern;
    StripJob sampling;
    CandidateSums *pSums;
    size_t nSums;
};

// The buffers of one search, released together.
struct SeamBuffers {
    PlanarStrip left{};
    OffsetWork aOffset[kOffsetsAtOnce]{};
    WorkPool *pPool = nullptr;

    SeamBuffers() = default;
    SeamBuffers(const SeamBuffers &) = delete;
    SeamBuffers &operator=(const SeamBuffers &) = delete;
    ~SeamBuffers()
    {
        ReleasePlanarStrip(&left);
        for (OffsetWork &w : aOffset) {
            ReleasePlanarStrip(&w.pattern);
            PlatFree(w.pSums);
            ReleaseLevelledView(&w.view);
        }
        FreeWorkPool(pPool);
    }
};

void Report(const AutoStitchHooks *hooks, int percent)
{
    ReportProgress(hooks != nullptr ? hooks->pSink : nullptr, STAGE_ALIGN, percent);
}

int32_t ThreadsOf(const AutoStitchHooks *hooks)
{
    return hooks != nullptr ? hooks->nThreads : 0;
}

// How the search ended.
enum class SearchEnd { kDone, kStopped, kFailed };

// How the preparation of an offset went: ready, the end of the search (the
// offsets before it still count), or a failed allocation.
enum class OffsetReady { kReady, kEnd, kFailed };

// One vertical offset v, the geometry only: R's levelling at the
// offset's elevation measured, its pattern planned. False ends the search.
bool PlanOffsetAt(const SeamPlan &plan, const ImageSlot &r, int32_t v, OffsetWork *w)
{
    // A copy of the slot at this elevation, so that other threads never see
    // the slot at a passing one.
    ImageSlot at = r;
    at.nElevShift = r.nElevShift + v;
    w->nV = v;
    if (at.nElevShift != 0) {
        if (MeasureLevelling(at, &w->view) != 0)
            return false;
        w->levelled = *r.pImage;
        w->levelled.nWidth = w->view.nRows;
        w->levelled.nHeight = w->view.nCols;
        w->levelled.nStride = w->view.nRows * 4;
        w->levelled.nSize = w->levelled.nStride * w->view.nCols;
        at.pProjected = &w->levelled;
    }
    w->op = OffsetPattern{};
    if (!PlanOffset(plan, at, &w->op))
        return false;
    w->op.right.pView = at.nElevShift != 0 ? &w->view : nullptr;
    return true;
}

// Offset v made ready to be searched: planned, the buffers of its pattern
// and sums reserved, R's levelling described for the rows its pattern reads
// only. tone is R's tone table.
OffsetReady PrepareOffset(const SeamPlan &plan, const ImageSlot &r, int32_t v,
                          const uint8_t tone[256], OffsetWork *w)
{
    if (!PlanOffsetAt(plan, r, v, w))
        return OffsetReady::kEnd;
    bool levelled = w->op.right.pView != nullptr;
    auto count = static_cast<size_t>(w->op.nLastK - w->op.nFirstK + 1);
    if ((levelled && ReserveLevelledRows(&w->view) != 0) ||
        !ReservePlanarStrip(w->op.nCols, plan.nRows, false, &w->pattern) ||
        !ReserveArray(&w->pSums, &w->nSums, count))
        return OffsetReady::kFailed;
    w->sampling = StripJob{&w->op.right, w->op.fLeft * kDegToRad, plan.fOmega, plan.fTop, tone,
                           &w->pattern};
    if (levelled) {
        int32_t first = 0, end = 0;
        RowsRead(w->sampling, &first, &end);
        DescribeLevelledRows(first, end, &w->view);
    }
    return OffsetReady::kReady;
}

OffsetCandidates CandidatesOf(OffsetWork *w)
{
    return OffsetCandidates{&w->pattern, w->op.nFirstK - w->op.nBase,
                            w->op.nLastK - w->op.nFirstK + 1, w->pSums};
}

// Scores the candidates of a searched offset in order, reporting progress;
// false on a stop request.
struct SearchProgress {
    int64_t nTotal;
    int64_t nDone;
    int nReported;
};

bool ScoreOffset(EditorContext *ctx, const OffsetWork &w, const AutoStitchHooks *hooks,
                 SearchProgress *progress, SeamBest *best)
{
    int32_t count = w.op.nLastK - w.op.nFirstK + 1;
    for (int32_t i = 0; i < count; ++i) {
        if (StopRequested(ctx))
            return false;
        // A candidate left out scores below the best found before it.
        if (!w.pSums[i].bSkipped)
            ScoreCandidate(best, w.pSums[i], w.pattern.aSquares, w.op.nFirstK + i, w.nV);
        ++progress->nDone;
        int percent = static_cast<int>(100 * progress->nDone / progress->nTotal);
        if (percent != progress->nReported)
            Report(hooks, percent);
        progress->nReported = percent;
    }
    return true;
}

// A floor for the rounds before offset 0's own (they leave out what scores
// below it): the best score of offset 0's candidates that score alone, a
// score the search meets when every offset before 0 plans, so that the
// search reaches it; 0 otherwise.
SearchEnd SeedFloor(EditorContext *ctx, const SeamPlan &plan, const ImageSlot &r,
                    int32_t rangeY, const uint8_t tone[256], SeamBuffers *buffers,
                    double *floor)
{
    *floor = 0;
    OffsetWork &w = buffers->aOffset[0];
    for (int32_t v = -rangeY; v < 0; ++v)
        if (!PlanOffsetAt(plan, r, v, &w))
            return SearchEnd::kDone;
    OffsetReady ready = PrepareOffset(plan, r, 0, tone, &w);
    if (ready != OffsetReady::kReady)
        return ready == OffsetReady::kFailed ? SearchEnd::kFailed : SearchEnd::kDone;
    OffsetCandidates candidates = CandidatesOf(&w);
    if (!SearchRound(buffers->pPool, buffers->left, &w.sampling, &candidates, 1, 0,
                     &ctx->bStopStitch))
        return SearchEnd::kStopped;
    for (int32_t i = 0; i < candidates.nCount; ++i) {
        double score = 0;
        if (ScoreAlone(w.pSums[i], w.pattern.aSquares, &score))
            *floor = std::max(*floor, score);
    }
    return SearchEnd::kDone;
}

// The search proper: fills the buffers and runs the candidates of every vertical
// offset into best, a round of offsets at a time.
SearchEnd RunSearch(EditorContext *ctx, ImageSlot *r, const SeamPlan &plan,
                    const SeamSearch &search, const ImageSlot &l, const AutoStitchHooks *hooks,
                    SeamBest *best)
{
    SeamBuffers buffers;
    if (!ReservePlanarStrip(plan.nWindowCols, plan.nRows, true, &buffers.left))
        return SearchEnd::kFailed;
    buffers.pPool = NewWorkPool(ThreadsOf(hooks));
    uint8_t tone[256];
    ToneTable(l, tone);
    for (uint8_t &stored : tone)
        stored = StoredByte(buffers.left, stored);
    StripJob left{&plan.left, plan.fWindowLeft * kDegToRad, plan.fOmega, plan.fTop, tone,
                  &buffers.left};
    SampleOnPool(buffers.pPool, &left, 1);
    ToneTable(*r, tone);

    int32_t rangeY = search.nRangeY;
    double floor = 0;
    if (rangeY > 0) {
        SearchEnd seeded = SeedFloor(ctx, plan, *r, rangeY, tone, &buffers, &floor);
        if (seeded != SearchEnd::kDone)
            return seeded;
    }
    SearchProgress progress{
        (2 * static_cast<int64_t>(rangeY) + 1) * (plan.nLastK - plan.nFirstK + 1), 0, -1};
    bool end = false;
    int32_t round = 1;
    for (int32_t v = -rangeY; v <= rangeY && !end;
         v += round, round = OffsetsPerRound(buffers.pPool)) {
        int32_t n = 0;
        StripJob patterns[kOffsetsAtOnce];
        OffsetCandidates candidates[kOffsetsAtOnce];
        for (int32_t u = v; u <= rangeY && n < round; ++u) {
            OffsetWork &w = buffers.aOffset[n];
            OffsetReady ready = PrepareOffset(plan, *r, u, tone, &w);
            if (ready == OffsetReady::kFailed)
                return SearchEnd::kFailed;
            if (ready == OffsetReady::kEnd) {
                end = true;
                break;
            }
            patterns[n] = w.sampling;
            candidates[n] = CandidatesOf(&w);
            ++n;
        }
        if (!SearchRound(buffers.pPool, buffers.left, patterns, candidates, n,
                         std::max(floor, best->fScore), &ctx->bStopStitch))
            return SearchEnd::kStopped;
        for (int32_t i = 0; i < n; ++i)
            if (!ScoreOffset(ctx, buffers.aOffset[i], hooks, &progress, best))
                return SearchEnd::kStopped;
    }
    Report(hooks, 100);
    return SearchEnd::kDone;
}

// The horizontal result: the seam moves by k columns of q degrees.
void ApplyHorizontal(ImageSlot *l, ImageSlot *r, int32_t k, double q)
{
    double s = std::max(k * q + r->fLeftAngle + l->fRightAngle, 0.1);
    double half = s / 2;
    r->fLeftAngle = static_cast<float>(half);
    l->fRightAngle = static_cast<float>(half);
    int32_t wl = l->pImage->nHeight;
    double fl = l->fDist;
    double fr = r->fDist;
    int32_t cxL = CentreX(*l);
    int32_t cxR = CentreX(*r);
    double u = fl * std::tan(half * kDegToRad);
    l->nClipRight = wl - TruncSaturated(u + 0.5) - l->nCenterX - l->nShiftX;
    r->nClipLeft = cxR - TruncSaturated(fr * std::tan(half * kDegToRad) +
                                        (u - std::floor(u + 0.5)) + 0.5);
    if (l->nClipRight < 0) {
        l->nClipRight = 0;
        double full = Degrees(std::atan2(static_cast<double>(wl) - cxL, fl));
        l->fRightAngle = static_cast<float>(full);
        r->fLeftAngle = static_cast<float>(s - full);
        r->nClipLeft = cxR - TruncSaturated(fr * std::tan(r->fLeftAngle * kDegToRad) + 0.5);
    }
    if (r->nClipLeft < 0) {
        r->nClipLeft = 0;
        double full = Degrees(std::atan2(static_cast<double>(cxR), fr));
        r->fLeftAngle = static_cast<float>(full);
        l->fRightAngle = static_cast<float>(s - full);
        l->nClipRight = wl - TruncSaturated(fl * std::tan(l->fRightAngle * kDegToRad) + 0.5) - cxL;
    }
}

// The skew change of the vertical result for one image.
void LowerSkew(ImageSlot *slot, int32_t v)
{
    int32_t width = slot->pImage->nHeight;
    int32_t clipped = width - slot->nClipLeft - slot->nClipRight;
    // A side clipped to nothing keeps its skew rate as it was.
    double scale = clipped > 0 ? static_cast<double>(width) / clipped : 1.0;
    slot->fSkew = static_cast<float>(slot->fSkew - scale * v * 0.25);
}

// The vertical result: the seam moves by v rows.
void ApplyVertical(ImageSlot *l, ImageSlot *r, int32_t v)
{
    if (v > 0) {
        l->nElevShift -= (v + 1) / 4;
        r->nElevShift += (v + 2) / 4;
    } else {
        l->nElevShift -= (v - 1) / 4;
        r->nElevShift += (v - 2) / 4;
    }
    LowerSkew(l, v);
    LowerSkew(r, v);
}

bool IsSide(const ImageSlot &slot)
{
    return slot.nKind == kKindSide;
}

}  // namespace

bool StopRequested(EditorContext *ctx)
{
    return StopStitchFlag(*ctx).load() != 0;
}

void SetStopRequest(EditorContext *ctx, bool stop)
{
    StopStitchFlag(*ctx).store(stop ? 1 : 0);
}

int32_t LeftNeighbour(const ImageSlot *slots, int32_t count, int32_t right)
{
    for (int32_t i = right - 1; i >= 0; --i)
        if (IsSide(slots[i]))
            return i;
    for (int32_t i = count - 1; i > right; --i)
        if (IsSide(slots[i]))
            return i;
    return -1;
}

int32_t AlignSeam(EditorContext *ctx, ImageSlot *slots, int32_t right, const SeamSearch &search,
                  const AutoStitchHooks *hooks)
{
    if (ctx == nullptr || slots == nullptr || StopRequested(ctx))
        return 0;
    int32_t count = ctx->nSlots;
    if (right < 0 || right >= count || !IsUsableSide(slots[right]))
        return 0;
    if (search.nRangeX < 0 || search.nRangeY < 0 || search.nPatternWidth < 1 ||
        search.nPatternHeight < 1)
        return 0;
    int32_t left = LeftNeighbour(slots, count, right);
    if (left < 0 || !IsUsableSide(slots[left]))
        return 0;
    ImageSlot *l = &slots[left];
    ImageSlot *r = &slots[right];
    if (l->nElevShift != 0 && !Prepare(ctx, l, hooks))
        return 0;
    SeamPlan plan{};
    if (!PlanSeam(*l, *r, search, &plan))
        return 0;

    SeamBest best = NewSeamBest();
    if (RunSearch(ctx, r, plan, search, *l, hooks, &best) != SearchEnd::kDone)
        return 0;
    r->fMatchScore = static_cast<float>(std::trunc(100 * (256 - best.fScore) + 0.5) / 100);
    if (best.nK != 0)
        ApplyHorizontal(l, r, best.nK, plan.fStep);
    if (best.nV != 0)
        ApplyVertical(l, r, best.nV);
    if (best.fRatio > 0 && best.fRatio != 1 && left < right)
        r->fGain = static_cast<float>(r->fGain / best.fRatio);

    int32_t flags = 0;
    if (search.nRangeY > 0) {
        if (best.nV == -search.nRangeY)
            flags |= kSeamAtLowestV;
        else if (best.nV == search.nRangeY)
            flags |= kSeamAtHighestV;
    }
    if (search.nRangeX > 0) {
        if (best.nK == plan.nFirstK)
            flags |= kSeamAtFirstK;
        else if (best.nK == plan.nLastK)
            flags |= kSeamAtLastK;
    }
    Report(hooks, 0);
    return flags;
}
