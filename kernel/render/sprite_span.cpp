// Where a sprite lands in the view, and the sprite sample of every view
// column and row, worked out once per call so that the pixel loops only add.

#include <algorithm>

#include "kernel/render/render_output.h"
#include "kernel/render/sprite_compose.h"
#include "platform/memory.h"

namespace {

constexpr int32_t kSiteTables = kSpriteSite + 7;

// [first, last) of an extent of half * 2 about centre, clipped to [0, limit).
void Clip(int64_t centre, int32_t half, int32_t limit, int32_t *first, int32_t *count)
{
    int64_t from = std::max<int64_t>(centre - half, 0);
    int64_t to = std::min<int64_t>(centre + half, limit);
    *first = static_cast<int32_t>(std::min<int64_t>(from, limit));
    *count = static_cast<int32_t>(std::max<int64_t>(to - from, 0));
}

// Sprite column c = trunc((X - left edge) / scale) of each view column.
void FillColumns(const SvrImageInfo *sprite, const SpritePlan &plan, int64_t left, double step,
                 SpriteSpan *span)
{
    for (int32_t i = 0; i < span->nColumns; ++i) {
        double along = static_cast<double>(span->nFirstColumn + i - left) * step;
        auto c = static_cast<int32_t>(TruncClamped(along, 0, sprite->nHeight - 1));
        if (plan.bRowMajor) {
            span->pColumnByte[i] = c * plan.nPixelBytes;
            span->pColumnDepth[i] = c;
        } else {
            span->pColumnByte[i] = c * sprite->nWidth * plan.nPixelBytes;
            span->pColumnDepth[i] = c * sprite->nWidth;
        }
    }
}

// Sprite entry e = trunc(nWidth - (Y - bottom edge) / scale) of each view
// row. Transposed sprites hold picture rows top first, so e is the entry;
// at the bottom edge e is nWidth itself, one past the column, and takes the
// column's last entry. Row-major sprites hold raster row nWidth - e, bottom
// first; their columns end where e reaches 0, one row past the top.
void FillRows(const SvrImageInfo *sprite, const SpritePlan &plan, int64_t bottom, double step,
              SpriteSpan *span)
{
    const int32_t entries = sprite->nWidth;
    for (int32_t j = 0; j < span->nRows; ++j) {
        double e = entries - static_cast<double>(span->nFirstRow + j - bottom) * step;
        if (!plan.bRowMajor) {
            auto entry = static_cast<int32_t>(TruncClamped(e, 0, entries - 1));
            span->pRowByte[j] = entry * plan.nPixelBytes;
            span->pRowDepth[j] = entry;
            continue;
        }
        auto row = entries - static_cast<int32_t>(TruncClamped(e, 0, entries));
        if (row == entries) {
            span->nRows = j;
            return;
        }
        span->pRowByte[j] = row * plan.nRowPixels * plan.nPixelBytes;
        span->pRowDepth[j] = row * sprite->nHeight;
    }
}

} // namespace

int BuildSpriteSpan(const SpriteRequest &request, const SpritePlan &plan, SpriteSpan *span)
{
    const SvrImageInfo *target = request.pTarget;
    const int64_t left = int64_t{request.nX} - plan.nHalfWidth;
    const int64_t bottom = int64_t{target->nHeight} - request.nY - plan.nHalfHeight;
    SpriteSpan s;
    Clip(request.nX, plan.nHalfWidth, target->nWidth, &s.nFirstColumn, &s.nColumns);
    Clip(int64_t{target->nHeight} - request.nY, plan.nHalfHeight, target->nHeight, &s.nFirstRow,
         &s.nRows);
    if (s.nColumns == 0 || s.nRows == 0) {
        *span = SpriteSpan{};
        return SVR_OK;
    }
    size_t values = 2 * (static_cast<size_t>(s.nColumns) + static_cast<size_t>(s.nRows));
    auto *tables = static_cast<int32_t *>(PlatMallocArray(values, sizeof(int32_t)));
    if (tables == nullptr)
        return svr_status_code(kSiteTables, SVR_OUT_OF_MEMORY);
    s.pColumnByte = tables;
    s.pColumnDepth = s.pColumnByte + s.nColumns;
    s.pRowByte = s.pColumnDepth + s.nColumns;
    s.pRowDepth = s.pRowByte + s.nRows;

    const double step = 1.0 / static_cast<double>(request.fScale);
    FillColumns(request.pSprite, plan, left, step, &s);
    FillRows(request.pSprite, plan, bottom, step, &s);
    *span = s;
    return SVR_OK;
}

void ReleaseSpriteSpan(SpriteSpan *span)
{
    PlatFree(span->pColumnByte);
    *span = SpriteSpan{};
}
