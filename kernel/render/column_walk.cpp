#include "kernel/render/column_walk.h"

#include <algorithm>
#include <cmath>

#include "kernel/render/render_output.h"

int32_t SourceColumnAt(const CylinderFrame &frame, double ray)
{
    const double columns = frame.nColumns;
    double position = frame.fPixelsPerRadian * ray;
    if (frame.bPartial && position < 0)
        position = 0;
    // fmod is exact, so any finite azimuth lands on the column a single
    // wrap would give wherever one wrap suffices.
    double column = std::fmod(std::floor(position), columns);
    if (!(column == column))
        return 0;
    if (column < 0)
        column += columns;
    return static_cast<int32_t>(column);
}

namespace {

// Sampled rows whose fixed-point position rounds outside the column (a
// position one ulp short of the top edge, or a step too small to leave it)
// are drawn as lying above or below instead of reading past the column.
void KeepSamplesInColumn(int32_t entries, ColumnPair *pair)
{
    int64_t step = pair->nStep;
    if (pair->nFirstPos < 0 && pair->nRowsAbove < pair->nRowsEnd) {
        int64_t rows = pair->nRowsEnd - pair->nRowsAbove;
        if (step > 0)
            rows = std::min(rows, (-pair->nFirstPos + step - 1) / step);
        pair->nRowsAbove += static_cast<int32_t>(rows);
        pair->nFirstPos += rows * step;
    }
    int64_t limit = static_cast<int64_t>(entries) << 16;
    if (pair->nRowsAbove >= pair->nRowsEnd)
        return;
    int64_t last = pair->nFirstPos + (pair->nRowsEnd - 1 - pair->nRowsAbove) * step;
    if (last < limit)
        return;
    int64_t rows = pair->nFirstPos >= limit ? 0 : (limit - 1 - pair->nFirstPos) / step + 1;
    pair->nRowsEnd = pair->nRowsAbove + static_cast<int32_t>(rows);
}

} // namespace

void WalkColumnPair(const CylinderFrame &frame, int32_t k, ColumnPair *pair)
{
    const int32_t height = frame.nOutHeight;
    double t = -frame.fTangent + k * frame.fTangentStep;
    double theta = std::atan(t);
    double c = std::cos(theta);
    double w = frame.fRowStep;
    double d = frame.fTopOffset;

    pair->nLeft = k;
    pair->nRight = frame.nOutWidth - 1 - k;
    pair->fRayLeft = frame.fAzimuth + theta;
    pair->fRayRight = frame.fAzimuth - theta;
    pair->nSourceLeft = SourceColumnAt(frame, pair->fRayLeft);
    pair->nSourceRight = SourceColumnAt(frame, pair->fRayRight);
    pair->fCos = c;

    constexpr int64_t kFixedLimit = int64_t{1} << 52;
    pair->nStep = TruncClamped(w * c * kFixedOne, 0, kFixedLimit);
    int64_t pos = TruncClamped((frame.fUp - d * c) * kFixedOne, -kFixedLimit, kFixedLimit);

    int64_t above = TruncClamped((d - frame.fUp / c) / w, -1, height);
    int64_t top = above < 0 ? 0 : above + 1;
    int64_t end = TruncClamped((d + frame.fLow / c) / w, -1, height);

    int64_t rowsAbove = std::min<int64_t>(top, height);
    pos += pair->nStep * rowsAbove;
    if (pos < 0)
        pos += pair->nStep;
    pair->nFirstPos = pos;
    pair->nRowsAbove = static_cast<int32_t>(rowsAbove);
    pair->nRowsEnd = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(end, height),
                                                              rowsAbove, height));
    KeepSamplesInColumn(frame.nEntries, pair);
}
