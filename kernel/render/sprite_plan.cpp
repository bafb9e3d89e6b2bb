// The checks of a compositing call, and what its drawing will need.

#include <cmath>
#include <limits>

#include "kernel/render/render_output.h"
#include "kernel/render/sprite_compose.h"

namespace {

// Each site marks the check that failed; offset 7 is taken by the table allocation in
// sprite_span.cpp.
constexpr int32_t kSiteMissing = kSpriteSite;
constexpr int32_t kSiteTargetFormat = kSpriteSite + 1;
constexpr int32_t kSiteTargetLayout = kSpriteSite + 2;
constexpr int32_t kSiteScale = kSpriteSite + 3;
constexpr int32_t kSiteSpriteLayout = kSpriteSite + 4;
constexpr int32_t kSitePalette = kSpriteSite + 5;
constexpr int32_t kSiteWindow = kSpriteSite + 6;

SpriteKind KindOf(int32_t bytesPerPixel, bool target8)
{
    switch (bytesPerPixel) {
    case 3:
        return SpriteKind::kColour24;
    case 1:
        return SpriteKind::kOwnIndex;
    case 0:
        return target8 ? SpriteKind::kGivenIndex : SpriteKind::kOwnIndex;
    default:
        return SpriteKind::kColour32;
    }
}

int32_t PixelBytesOf(SpriteKind kind)
{
    switch (kind) {
    case SpriteKind::kColour24:
        return 3;
    case SpriteKind::kColour32:
        return 4;
    case SpriteKind::kOwnIndex:
    case SpriteKind::kGivenIndex:
        break;
    }
    return 1;
}

// The sprite's raster fits its nSize bytes: transposed, nHeight rows of
// nWidth entries; row-major, nWidth rows of at least nHeight pixels.
bool SpriteRasterFits(const SvrImageInfo *sprite, const SpritePlan &plan)
{
    // The layout check takes nWidth as the raster row length, but a row-major sprite keeps its row
    // count there, so the two sizes are swapped in a copy and the caller's record stays unchanged.
    // A three-byte sprite with nWidth 100 and nHeight 200 is checked as 100 rows of 200 pixels.
    // The pixel size is replaced too, since the record may hold 0.
    SvrImageInfo shape = *sprite;
    shape.nBytesPerPixel = plan.nPixelBytes;
    if (plan.bRowMajor) {
        shape.nWidth = sprite->nHeight;
        shape.nHeight = sprite->nWidth;
    }
    return ImageLayoutFits(&shape);
}

// trunc(scale * extent / 2) into *half (scale and extent positive); false
// beyond the int range.
bool HalfExtent(float scale, int32_t extent, int32_t *half)
{
    double value = static_cast<double>(scale) * extent / 2;
    // Tested before the cast, because converting a double beyond the int range is undefined. Scale
    // 0.5 on extent 101 gives 25.25, so the half extent is 25 and the sprite covers 50 view
    // pixels.
    if (!(value <= std::numeric_limits<int32_t>::max()))
        return false;
    *half = static_cast<int32_t>(value);
    return true;
}

// Reads bTarget8 and kind, so both must be set in the plan first.
PaintMode ModeOf(const SvrImageInfo *sprite, const SvrImageInfo *target, const SpritePlan &plan)
{
    if (plan.bTarget8 && plan.kind == SpriteKind::kColour24)
        return PaintMode::kHidden;
    if (sprite->nPaintLevel >= target->nPaintLevel)
        return PaintMode::kFront;
    // A sprite behind the view shows only through the view's key colour; with that key off there
    // is nowhere to draw it.
    return target->nChromaKey != 0 ? PaintMode::kBehind : PaintMode::kHidden;
}

bool HasIndexMap(const SvrWinInfo *window)
{
    return window != nullptr && window->pIndexMap != nullptr;
}

// Whether the drawing reads the window palette's colours: those of an 8-bit
// view's pixels behind the sprite, and those kind-0 pixels are drawn in.
bool ReadsWindowColours(const SpritePlan &plan)
{
    return plan.bTarget8 &&
           (plan.mode == PaintMode::kBehind || plan.kind == SpriteKind::kGivenIndex);
}

// What else the planned drawing reads besides the two rasters.
int CheckNeeds(const SpriteRequest &request, const SpritePlan &plan)
{
    const SvrImageInfo *sprite = request.pSprite;
    switch (plan.kind) {
    case SpriteKind::kOwnIndex:
        // Without the key the bytes are copied as they are, so neither palette nor index map is
        // read. With it, a byte's colour is found by subtracting pIndexMap[0], which needs both.
        if (plan.bTarget8 && !plan.bSpriteKey)
            return SVR_OK;
        if (sprite->pPalette == nullptr)
            return svr_status_code(kSitePalette, SVR_FORMAT);
        if (plan.bTarget8 && !HasIndexMap(request.pWindow))
            return svr_status_code(kSiteWindow, SVR_MISSING);
        return SVR_OK;
    case SpriteKind::kColour32:
        if (!plan.bTarget8)
            return SVR_OK;
        if (request.pTarget->pPalette == nullptr)
            return svr_status_code(kSitePalette, SVR_FORMAT);
        if (!HasIndexMap(request.pWindow))
            return svr_status_code(kSiteWindow, SVR_MISSING);
        return SVR_OK;
    // The window's own palette is needed as well, but ReadWindowColours checks that later and
    // reports its own status.
    case SpriteKind::kGivenIndex:
        if (request.pPalette == nullptr)
            return svr_status_code(kSiteWindow, SVR_MISSING);
        return SVR_OK;
    case SpriteKind::kColour24:
        break;
    }
    return SVR_OK;
}

} // namespace

int PlanSprite(const SpriteRequest &request, SpritePlan *plan)
{
    const SvrImageInfo *sprite = request.pSprite;
    const SvrImageInfo *target = request.pTarget;
    if (sprite == nullptr || target == nullptr || sprite->pBits == nullptr ||
        target->pBits == nullptr)
        return svr_status_code(kSiteMissing, SVR_MISSING);
    if (target->nBytesPerPixel != 1 && target->nBytesPerPixel != 4)
        return svr_status_code(kSiteTargetFormat, SVR_FORMAT);
    if (!ImageLayoutFits(target))
        return svr_status_code(kSiteTargetLayout, SVR_RANGE);

    // Built in a local so that a failed check leaves the caller's plan untouched. The order
    // matters: the kind decides the pixel size and row order, and the sprite's layout check uses
    // both.
    SpritePlan p{};
    p.bTarget8 = target->nBytesPerPixel == 1;
    p.kind = KindOf(sprite->nBytesPerPixel, p.bTarget8);
    p.nPixelBytes = PixelBytesOf(p.kind);
    p.bRowMajor = p.kind == SpriteKind::kColour24 || p.kind == SpriteKind::kGivenIndex;
    p.nRowPixels = sprite->nStride / p.nPixelBytes;
    if (!SpriteRasterFits(sprite, p))
        return svr_status_code(kSiteSpriteLayout, SVR_RANGE);
    // The scale is tested first, so HalfExtent only sees a positive finite one. The half width
    // comes from nHeight because that field counts the sprite's columns.
    if (!(std::isfinite(request.fScale) && request.fScale > 0) ||
        !HalfExtent(request.fScale, sprite->nHeight, &p.nHalfWidth) ||
        !HalfExtent(request.fScale, sprite->nWidth, &p.nHalfHeight))
        return svr_status_code(kSiteScale, SVR_RANGE);

    p.bSpriteKey = sprite->nChromaKey != 0;
    p.bDepthTest = target->pDepth != nullptr;
    p.mode = ModeOf(sprite, target, p);
    // A hidden sprite succeeds even when its palette or the window is absent, and bWindowColours
    // stays false.
    if (p.mode != PaintMode::kHidden) {
        int status = CheckNeeds(request, p);
        if (status != SVR_OK)
            return status;
        p.bWindowColours = ReadsWindowColours(p);
    }
    *plan = p;
    return SVR_OK;
}
