/*
 * Finds the shift and rotation at which a top or bottom image best fits the sides in the panorama.
 * AlignCap marks the cap's pixels, rebuilds the panorama when needed and tries each combination of
 * row shift, column shift and rotation in the search ranges; CompareCandidate sums products of cap
 * and panorama pixels, and ScoreCap turns the sums into a correlation and keeps the best. The
 * slot's shifts, angle and gain are written only after the whole search, so a stop on the way
 * leaves them as they were. The sine, cosine and tone tables and any levelled view are prepared
 * once for all candidates.
 */
#include "editor/stitch/autostitch_cap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "editor/stitch/levelled_view.h"
#include "editor/stitch/autostitch_seam.h"
#include "editor/stitch/build_panorama.h"
#include "platform/memory.h"
#include "platform/message_box.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kLimit = 1.4137167;   // 81 degrees
constexpr double kNone = std::numeric_limits<double>::infinity();

bool HasPixels(const SvrImageInfo *image)
{
    return image != nullptr && image->pBits != nullptr && image->nBytesPerPixel == 4 &&
           image->nWidth > 0 && image->nHeight > 0 && image->nStride / 4 >= image->nWidth &&
           static_cast<int64_t>(image->nSize) >= static_cast<int64_t>(image->nStride) * image->nHeight;
}

int32_t Trunc(double value)
{
    // Converting an out-of-range double to an integer is undefined, so values past the int32 range
    // are pinned to its ends and NaN becomes 0.
    if (value > -2147483648.0 && value < 2147483648.0)
        return static_cast<int32_t>(value);
    return std::isnan(value) ? 0 : value < 0 ? std::numeric_limits<int32_t>::min()
                                             : std::numeric_limits<int32_t>::max();
}

// Where the cap is sampled: its raster (or levelled view), its centre and
// its usable rectangle relative to the centre.
struct CapImage {
    const SvrImageInfo *pRaster;
    const LevelledView *pView;
    int32_t nCols, nRows;       // the raster's picture columns and rows
    double fX, fY;              // centre
    double fLeft, fRight, fTop, fBottom;
};

double Limit(double angle)
{
    return std::clamp(angle, -kLimit, kLimit);
}

// Describes the cap the way CompareCandidate samples it, with the usable rectangle as offsets from
// the centre. *view must outlive *g, which may point to it; false means that the levelling failed.
bool CapImageOf(const ImageSlot &slot, LevelledView *view, CapImage *g)
{
    const SvrImageInfo &image = *slot.pImage;
    int32_t width = image.nHeight, height = image.nWidth;
    double cx = slot.nCenterX + slot.nShiftX;
    double cy = slot.nCenterY + slot.nShiftY;
    double a = slot.nCropLeft, b = width - slot.nCropRight;
    double top = slot.nCropTop, bottom = height - slot.nCropBottom;
    g->pRaster = &image;
    g->pView = nullptr;
    g->nCols = width;
    g->nRows = height;
    if (slot.nElevShift != 0) {
        if (DescribeLevelling(slot, view) != 0)
            return false;
        double f = slot.fDist;
        double alpha = std::atan2(static_cast<double>(slot.nElevShift), f);
        // Levelling adds the tilt angle above the centre and takes it off below. With f = 1000,
        // nElevShift = 100, cy = 500, a height of 1000 and no crop, the tangents are 0.6 / 0.95
        // above and 0.4 / 1.05 below: the centre row becomes 631.6, the top 0 and the bottom
        // 1012.5.
        double y0 = f * std::tan(std::max(0.0, Limit(std::atan2(cy, f) + alpha)));
        top = y0 - f * std::tan(Limit(std::atan2(cy - slot.nCropTop, f) + alpha));
        bottom = y0 + f * std::tan(Limit(std::atan2(height - slot.nCropBottom - cy, f) - alpha));
        double d = view->nCols != width ? cx * view->nCols / width - cx : 0.0;
        a += d;
        b += d;
        cx += d;
        cy = y0;
        g->pView = view;
        g->nCols = view->nCols;
        g->nRows = view->nRows;
    }
    g->fX = cx;
    g->fY = cy;
    g->fLeft = a - cx;
    g->fRight = b - cx;
    g->fTop = top - cy;
    g->fBottom = bottom - cy;
    return true;
}

const uint8_t *CapPixel(const CapImage &g, int32_t col, int32_t row)
{
    col = std::clamp(col, 0, g.nCols - 1);
    row = std::clamp(row, 0, g.nRows - 1);
    if (g.pView != nullptr)
        return LevelledPixel(*g.pView, col, row);
    return g.pRaster->pBits + static_cast<size_t>(col) * g.pRaster->nStride +
           static_cast<size_t>(row) * 4;
}

// The panorama side of the comparison.
struct CapPanorama {
    const SvrImageInfo *pColor;
    int32_t nCols, nRows;
    double fPerRadian;    // Rc
    int32_t nHorizon;     // trunc(h0): rows from the horizon to the top (bottom) row
    double *pSin, *pCos;  // of i / Rc, i = 0 .. nCols - 1
};

// The sums of one candidate.
struct CapSums {
    int64_t aPQ[3], aQQ[3], aPP[3];
    long nCompared;
};

// Distance from the centre to the rectangle's edge along (s, c).
double EdgeDistance(const CapImage &g, double dx, double dy, double s, double c)
{
    // (s, c) is a unit direction, so at least one distance is finite. With 300 to the right edge,
    // 200 to the bottom, no offset, s = 0.6 and c = 0.8, they are 500 and 250, and the nearer
    // counts. A shifted centre outside the rectangle can give zero or less.
    double tx = s > 0 ? (g.fRight - dx) / s : s < 0 ? (g.fLeft - dx) / s : kNone;
    double ty = c > 0 ? (g.fBottom - dy) / c : c < 0 ? (g.fTop - dy) / c : kNone;
    return std::min(tx, ty);
}

CapSums CompareCandidate(const CapImage &g, const CapPanorama &pano, const ImageSlot &slot,
                         bool bottom, int32_t dx, int32_t dy, int32_t m, const uint8_t tone[256],
                         uint8_t marker, bool *warned)
{
    CapSums sums{};
    double rf = pano.fPerRadian * slot.fDist;
    int32_t baseX = Trunc(g.fX + 0.5) + dx;
    int32_t baseY = Trunc(g.fY + 0.5) + dy;
    for (int32_t z = 0; z < pano.nCols; ++z) {
        // Turns the panorama column back by the rotation m and wraps it into 0 .. nCols - 1, also
        // when z - m is negative: z = 3 and m = 10 with 1000 columns give 993.
        int32_t i = ((z - m) % pano.nCols + pano.nCols) % pano.nCols;
        double s = pano.pSin[i], c = pano.pCos[i];
        double reach = EdgeDistance(g, dx, dy, s, c);
        if (!(reach > 0)) {
            if (!*warned)
                PlatMessageBox(nullptr, "Lumenarc - Panorama", "fDist is negative, dummy!",
                               PLAT_BOX_OK);
            *warned = true;
            continue;
        }
        // A panorama row e rows from the horizon corresponds to the distance rf / e from the cap's
        // centre, so rows nearer the horizon lie farther out. With rf = 500000 and a reach of
        // 1000, rows up to e = 500 are left out.
        int32_t eMin = Trunc(rf / reach + 0.5);
        const uint8_t *column = pano.pColor->pBits + static_cast<size_t>(z) * pano.pColor->nStride;
        for (int32_t e = pano.nHorizon; e > eMin && e > 0; --e) {
            int32_t row = bottom ? pano.nRows - 1 - pano.nHorizon + e : pano.nHorizon - e;
            if (row < 0 || row >= pano.nRows)
                continue;
            const uint8_t *q = column + static_cast<size_t>(row) * 4;
            // Pixels with this cap's own marker are left out: the cap must be compared with the
            // sides, not with itself.
            if (q[3] == marker)
                continue;
            double r = rf / e;
            int32_t across = Trunc(r * c);
            const uint8_t *p = CapPixel(g, Trunc(r * s) + baseX,
                                        bottom ? baseY - across : baseY + across);
            for (int ch = 0; ch < 3; ++ch) {
                int32_t pv = tone[p[ch]], qv = q[ch];
                sums.aPQ[ch] += pv * qv;
                sums.aQQ[ch] += qv * qv;
                sums.aPP[ch] += pv * pv;
            }
            ++sums.nCompared;
        }
    }
    return sums;
}

// The best candidate of the cap search.
struct CapBest {
    double fScore;
    int32_t nShiftY, nShiftX, nRotation;
    double fRatio;
    double aChannel[3];
};

void ScoreCap(CapBest *best, const CapSums &sums, int32_t y, int32_t x, int32_t m,
              const ImageSlot &slot, int32_t present)
{
    if (sums.nCompared == 0)
        return;
    for (int c = 0; c < 3; ++c) {
        if (sums.aQQ[c] > 0 && sums.aPP[c] > 0) {
            // A squared correlation scaled to 256. If each cap value is twice the panorama's, the
            // sums are 2S, S and 4S and the result is still 256, so a plain brightness factor
            // costs nothing. The products are taken in double because pq * pq can exceed 64 bits.
            double pq = static_cast<double>(sums.aPQ[c]);
            best->aChannel[c] = pq * pq * 256.0 /
                                (static_cast<double>(sums.aQQ[c]) * static_cast<double>(sums.aPP[c]));
        }
    }
    double score = (best->aChannel[0] + best->aChannel[1] + best->aChannel[2]) * 0.3333333333333333;
    if (score > best->fScore) {
        best->fScore = score;
        best->nShiftY = y;
        best->nShiftX = x;
        best->nRotation = m;
        double cap = static_cast<double>(sums.aPP[0]) + static_cast<double>(sums.aPP[1]) +
                     static_cast<double>(sums.aPP[2]);
        double pan = static_cast<double>(sums.aQQ[0]) + static_cast<double>(sums.aQQ[1]) +
                     static_cast<double>(sums.aQQ[2]);
        best->fRatio = cap > 0 ? std::sqrt(pan / cap) : 1.0;
    } else if (score == best->fScore) {
        // On a tie each coordinate returns to the present setting when this candidate has it, so a
        // search in which all candidates score alike moves nothing.
        if (y == slot.nShiftY)
            best->nShiftY = y;
        if (x == slot.nShiftX)
            best->nShiftX = x;
        if (m == present)
            best->nRotation = m;
    }
}

void ToneTable(const ImageSlot &slot, uint8_t tone[256])
{
    double l = slot.fGain > 0 ? 1.0 / slot.fGain : 1.0;
    double gamma = slot.fGamma > 0 ? slot.fGamma : 1.0;
    for (int v = 0; v < 256; ++v) {
        // The gain divides after the gamma curve: gain 2 and gamma 1 map 100 to 50, gain 1 and
        // gamma 2 map 128 to 64. Results above 255 are held at 255.
        double mapped = gamma != 1.0 ? std::pow(v * 0.00392156862745098, gamma) * l * 255 : v * l;
        tone[v] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::trunc(mapped))));
    }
}

// Marks every cap pixel; true when they were marked already.
bool MarkCap(SvrImageInfo *image, uint8_t marker)
{
    if (image->pBits[3] == marker)
        return true;
    for (int32_t x = 0; x < image->nHeight; ++x) {
        uint8_t *column = image->pBits + static_cast<size_t>(x) * image->nStride;
        for (int32_t y = 0; y < image->nWidth; ++y)
            column[y * 4 + 3] = marker;
    }
    return false;
}

bool AtEnd(int32_t best, int32_t centre, int32_t range)
{
    // A range of 0 has no end to reach; without the first test its only candidate would count as
    // one.
    return range >= 1 && (best == centre - range || best == centre + range);
}

// Owns the tables and the view so that each early return of AlignCap frees them; copying is
// deleted because two owners would free them twice.
struct CapTables {
    double *pSin = nullptr;
    double *pCos = nullptr;
    LevelledView view{};
    CapTables() = default;
    CapTables(const CapTables &) = delete;
    CapTables &operator=(const CapTables &) = delete;
    ~CapTables()
    {
        PlatFree(pSin);
        PlatFree(pCos);
        ReleaseLevelledView(&view);
    }
};

void Report(const AutoStitchHooks *hooks, int percent)
{
    ReportProgress(hooks != nullptr ? hooks->pSink : nullptr, STAGE_ALIGN, percent);
}

}  // namespace

// A result of 0 also stands for unusable input, a stop and a failed allocation, not for success
// alone; the other results are a build's status and kCapAtRangeEnd.
int32_t AlignCap(EditorContext *ctx, SvrHandle panorama, ImageSlot *slot, const CapSearch &search,
                 const AutoStitchHooks *hooks)
{
    if (ctx == nullptr || slot == nullptr || StopRequested(ctx))
        return 0;
    if (slot->nKind != kKindTop && slot->nKind != kKindBottom)
        return 0;
    void *record = nullptr;
    if (_SvrHandleToPanorama(panorama, &record) != SVR_OK || record == nullptr)
        return 0;
    auto *pano = static_cast<SvrPanoramaInfo *>(record);
    if (!HasPixels(pano->pColor) || !HasPixels(slot->pImage) || !(slot->fDist > 0) ||
        search.nRangeY < 0 || search.nRangeX < 0 || search.nRotation < 0)
        return 0;
    bool bottom = slot->nKind == kKindBottom;
    uint8_t marker = bottom ? kBottomMarker : kTopMarker;
    // MarkCap comes first in the condition so that the marker is in the raster before any rebuild;
    // with bBlend set the panorama is rebuilt even if the cap was marked earlier.
    if (!MarkCap(slot->pImage, marker) || ctx->bBlend != 0) {
        // The colour layer must hold the sides alone, unblended.
        int32_t status = BuildPanorama(ctx, panorama, ctx->aSlot, ctx->nSlots,
                                       hooks != nullptr ? hooks->pSink : nullptr);
        if (status != 0)
            return status;
        if (!HasPixels(pano->pColor))
            return 0;
    }

    CapPanorama p{};
    p.pColor = pano->pColor;
    p.nCols = pano->pColor->nHeight;
    p.nRows = pano->pColor->nWidth;
    double span = pano->fMaxAngle > 0 ? pano->fMaxAngle : 360.0;
    p.fPerRadian = p.nCols / (span * kDegreesToRadians);
    double fov = bottom ? pano->fLowerFov : pano->fUpperFov;
    // With 3600 columns over 360 degrees fPerRadian is 572.96, and a field of view of 45 degrees
    // puts the horizon 572 rows from the edge.
    p.nHorizon = Trunc(p.fPerRadian * std::tan(fov * kDegreesToRadians));
    CapTables tables;
    tables.pSin = static_cast<double *>(PlatMallocArray(static_cast<size_t>(p.nCols), sizeof(double)));
    tables.pCos = static_cast<double *>(PlatMallocArray(static_cast<size_t>(p.nCols), sizeof(double)));
    if (tables.pSin == nullptr || tables.pCos == nullptr)
        return 0;
    for (int32_t i = 0; i < p.nCols; ++i) {
        tables.pSin[i] = std::sin(i / p.fPerRadian);
        tables.pCos[i] = std::cos(i / p.fPerRadian);
    }
    p.pSin = tables.pSin;
    p.pCos = tables.pCos;
    CapImage g{};
    if (!CapImageOf(*slot, &tables.view, &g))
        return 0;
    uint8_t tone[256];
    ToneTable(*slot, tone);

    // Adding 1000 before the truncation rounds small negative values to the nearest column too:
    // -2.3 becomes 998.2, then 998, then -2.
    int32_t present = Trunc((slot->fCapAngle + pano->fFirstSideAngle / 2) * p.nCols / span + 1000.5) - 1000;
    CapBest best{0.0, slot->nShiftY, slot->nShiftX, present, 1.0, {0, 0, 0}};
    int64_t total = (2LL * search.nRangeY + 1) * (2LL * search.nRangeX + 1) * (2LL * search.nRotation + 1);
    int64_t done = 0;
    bool warned = false;
    for (int32_t y = slot->nShiftY - search.nRangeY; y <= slot->nShiftY + search.nRangeY; ++y)
        for (int32_t x = slot->nShiftX - search.nRangeX; x <= slot->nShiftX + search.nRangeX; ++x)
            for (int32_t m = present - search.nRotation; m <= present + search.nRotation; ++m) {
                CapSums sums = CompareCandidate(g, p, *slot, bottom, x - slot->nShiftX,
                                                y - slot->nShiftY, m, tone, marker, &warned);
                ScoreCap(&best, sums, y, x, m, *slot, present);
                Report(hooks, static_cast<int>(100 * ++done / total));
                if (StopRequested(ctx))
                    return 0;
            }

    Report(hooks, 100);
    // Lower is better and 0 is a perfect fit, kept to two decimals: a best score of 250.126 gives
    // 5.87.
    slot->fMatchScore = static_cast<float>(std::trunc(100 * (256 - best.fScore) + 0.5) / 100);
    if (hooks != nullptr && hooks->pfnRefresh != nullptr)
        hooks->pfnRefresh(ctx, hooks->pUser);
    int32_t startY = slot->nShiftY, startX = slot->nShiftX;
    bool changed = best.nShiftY != startY || best.nShiftX != startX || best.nRotation != present;
    slot->nShiftY = best.nShiftY;
    slot->nShiftX = best.nShiftX;
    if (best.nRotation != present)
        slot->fCapAngle = static_cast<float>(best.nRotation * span / p.nCols -
                                             pano->fFirstSideAngle / 2);
    if (changed) {
        ctx->bNeedsBuild = 1;
        // The switches are all off while the callback runs and get their values back afterwards.
        int32_t saved[kApplyAllSwitches];
        std::memcpy(saved, ctx->aApplyAll, sizeof saved);
        std::memset(ctx->aApplyAll, 0, sizeof ctx->aApplyAll);
        if (hooks != nullptr && hooks->pfnApplyChanges != nullptr)
            hooks->pfnApplyChanges(ctx, hooks->pUser);
        std::memcpy(ctx->aApplyAll, saved, sizeof saved);
    } else if (ctx->bBlend != 0 && hooks != nullptr && hooks->pfnBlend != nullptr) {
        hooks->pfnBlend(ctx, hooks->pUser);
    }
    // ToneTable divides by the gain, so dividing the gain by the ratio scales the cap's brightness
    // up by it: gain 1 and ratio 1.25 give 0.8.
    if (best.fRatio > 0)
        slot->fGain = static_cast<float>(slot->fGain / best.fRatio);
    // The values found are kept in this case as well; the result tells the caller that a better
    // fit may lie beyond the range.
    if (AtEnd(best.nShiftY, startY, search.nRangeY) || AtEnd(best.nShiftX, startX, search.nRangeX) ||
        AtEnd(best.nRotation, present, search.nRotation))
        return kCapAtRangeEnd;
    Report(hooks, 0);
    return 0;
}
