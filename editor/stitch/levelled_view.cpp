/*
 * Turns a tilted camera's slot into a table that maps each levelled row to one source row and a
 * linear run of source columns. Measuring fixes sizes and shared terms, reserving makes room for
 * the rows, and describing fills them; each step relies on the one before. The view borrows the
 * slot's image and owns its table, so it must start zeroed.
 */
#include "editor/stitch/levelled_view.h"

#include <cmath>

#include "editor/stitch/angle_limits.h"
#include "platform/memory.h"

int32_t MeasureLevelling(const ImageSlot &slot, LevelledView *view)
{
    const SvrImageInfo &image = *slot.pImage;
    // The raster is transposed, so its height counts picture columns.
    const int32_t width = image.nHeight, height = image.nWidth;
    const double f = slot.fDist;
    const double cx = slot.nCenterX + slot.nShiftX;
    const double cy = slot.nCenterY + slot.nShiftY;
    const double alpha = std::atan2(static_cast<double>(slot.nElevShift), f);
    const double t = std::tan(alpha);
    const double a = f * std::tan(LimitEdgeElevation(std::atan2(cy, f) + alpha));
    const double b = f * std::tan(LimitEdgeElevation(std::atan2(height - cy, f) - alpha));
    // The smallest magnification, met at the bottom edge for a tilt of zero or below and otherwise
    // at the top; it gives the largest column count.
    const double m = slot.nElevShift <= 0 ? (f / std::cos(alpha)) / (f - b * t)
                                          : (f / std::cos(alpha)) / (f + a * t);
    const double rows = a + b + 0.5, columns = width / m + 0.5;
    // Negated so that a NaN also fails, before the casts to int32_t.
    if (!(rows >= 1 && rows < 1e6 && columns >= 1 && columns < 1e6))
        return kLevelRange;
    auto n = static_cast<int32_t>(rows);
    auto k = static_cast<int32_t>(columns);
    size_t bytes = 0;
    if (!PlatSizeMul(static_cast<size_t>(n) * 4, static_cast<size_t>(k), &bytes) ||
        bytes > static_cast<size_t>(INT32_MAX))
        return kLevelRange;
    view->pSource = &image;
    view->nRows = n;
    view->nCols = k;
    view->fAbove = a;
    view->fFocal = f;
    view->fCx = cx;
    view->fCy = cy;
    view->fAlpha = alpha;
    view->fTan = t;
    view->fScale = f / std::cos(alpha);
    view->fCentreScaled = cx / m;
    return 0;
}

int32_t ReserveLevelledRows(LevelledView *view)
{
    auto n = static_cast<size_t>(view->nRows);
    if (n <= view->nCapacity && view->pRows != nullptr)
        return 0;
    PlatFree(view->pRows);
    view->pRows = static_cast<LevelledRow *>(PlatMallocArray(n, sizeof(LevelledRow)));
    view->nCapacity = view->pRows != nullptr ? n : 0;
    if (view->pRows != nullptr)
        return 0;
    // Clears the sizes too, so no row count outlives its table.
    ReleaseLevelledView(view);
    return kLevelMemory;
}

void DescribeLevelledRows(int32_t from, int32_t to, LevelledView *view)
{
    const double f = view->fFocal;
    const int32_t height = view->pSource->nWidth;
    for (int32_t i = from; i < to; ++i) {
        double y = i - view->fAbove;
        double row = std::round(view->fCy + f * std::tan(std::atan2(y, f) + view->fAlpha));
        double g = view->fScale / (f - y * view->fTan);
        LevelledRow &r = view->pRows[i];
        // Tested as a double, since a row near the vertical may not fit an int32_t.
        r.bInside = row >= 0 && row < height ? 1 : 0;
        r.nSourceRow = r.bInside != 0 ? static_cast<int32_t>(row) : 0;
        // With cx 400 and m 0.8, a row of step 0.8 starts at column 0, one of step 1 at -100.
        r.fFirst = view->fCx - view->fCentreScaled * g;
        r.fStep = g;
    }
}

int32_t DescribeLevelling(const ImageSlot &slot, LevelledView *view)
{
    int32_t status = MeasureLevelling(slot, view);
    if (status == 0)
        status = ReserveLevelledRows(view);
    if (status == 0)
        DescribeLevelledRows(0, view->nRows, view);
    return status;
}

void ReleaseLevelledView(LevelledView *view)
{
    PlatFree(view->pRows);
    *view = LevelledView{};
}
