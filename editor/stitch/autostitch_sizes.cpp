/*
 * Turns search settings into numbers. A seam's sizes are fractions of its right image's
 * dimensions, apart from the fixed tweak range; a cap's are fixed triples; custom settings come
 * from the slot's own fields. The functions keep no state and change neither context nor slot.
 */
#include "editor/stitch/autostitch_sizes.h"

#include <cmath>

namespace {

int32_t RootOfTwice(int32_t n)
{
    // The doubling is done in double, so it cannot overflow int32_t. The root is truncated: 50
    // gives 10, 100 gives 14.
    return static_cast<int32_t>(std::sqrt(2.0 * n));
}

}  // namespace

SeamSearch SeamSearchSizes(const ImageSlot &right, int32_t range, int32_t pattern)
{
    int32_t w = right.pImage != nullptr ? right.pImage->nHeight : 0;
    int32_t h = right.pImage != nullptr ? right.pImage->nWidth : 0;
    // Zeroed first, so a disabled or unknown setting leaves its sizes at 0; without an image, the
    // sizes derived from it are 0 as well.
    SeamSearch s{};
    switch (range) {
    case kSearchBroad:
        s.nRangeX = w / 2;
        s.nRangeY = h / 16;
        break;
    case kSearchNarrow:
        s.nRangeX = RootOfTwice(w / 2);
        s.nRangeY = RootOfTwice(h / 16);
        break;
    case kSearchTweak:
        s.nRangeX = s.nRangeY = 2;
        break;
    case kSeamCustomRange:
        s.nRangeX = right.nRangeX;
        s.nRangeY = right.nRangeY;
        break;
    default:
        break;
    }
    switch (pattern) {
    case kPatternLarge:
        // Each division truncates: h = 1000 gives a height of 666 and a width of 166.
        s.nPatternWidth = (2 * h / 3) / 4;
        s.nPatternHeight = 2 * h / 3;
        break;
    case kPatternMedium:
        s.nPatternWidth = h / 9;
        s.nPatternHeight = h / 3;
        break;
    case kPatternSmall:
        s.nPatternWidth = h / 12;
        s.nPatternHeight = h / 6;
        break;
    case kSeamCustomPattern:
        s.nPatternWidth = right.nPatternWidth;
        s.nPatternHeight = right.nPatternHeight;
        break;
    default:
        break;
    }
    return s;
}

int32_t AllSidesRange(const EditorContext &ctx, const ImageSlot &right)
{
    return ctx.nSearchMode == kSearchBySeam ? right.nSearchRange : ctx.nSearchMode;
}

int32_t AllSidesPattern(const EditorContext &ctx, const ImageSlot &right)
{
    return ctx.nPatternMode == kPatternBySeam ? right.nPatternSize : ctx.nPatternMode;
}

CapSearch CapSearchSizes(const EditorContext &ctx, const ImageSlot &cap)
{
    int32_t mode = ctx.nSearchMode == kSearchBySeam ? cap.nSearchRange : ctx.nSearchMode;
    switch (mode) {
    case kSearchBroad:
        return CapSearch{5, 5, 50};
    case kSearchNarrow:
        return CapSearch{3, 3, 21};
    case kSearchTweak:
        return CapSearch{1, 1, 3};
    case kSeamCustomRange:
        // The values follow CapSearch's order, vertical before horizontal, and the cap's
        // nPatternWidth serves as its rotation range.
        return CapSearch{cap.nRangeY, cap.nRangeX, cap.nPatternWidth};
    default:
        return CapSearch{0, 0, 0};
    }
}
