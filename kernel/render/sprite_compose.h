/*
 * Sprite compositing: SvrImageAdd draws one sprite picture, scaled about a
 * centre point, into a rendered view (one byte per pixel, window palette
 * indices, or four bytes blue, green, red, 0; rows bottom-up).
 *
 * Sprite kinds, by nBytesPerPixel:
 * - 4 (and any value not named below): blue, green, red, 0, transposed;
 * - 3: blue, green, red, rows of nStride / 3 pixels, bottom row first;
 * - 1: an index of the sprite's own palette, transposed (on an 8-bit view
 *   already a window palette index);
 * - 0: on an 8-bit view an index of the palette given with the call, rows
 *   of nStride pixels, bottom row first, drawn through the window palette
 *   with a random jitter; on a four-byte view the same as kind 1.
 * Either way nWidth counts the sprite's picture rows and nHeight its
 * columns: transposed sprites hold nHeight raster rows of nWidth entries,
 * row-major ones nWidth raster rows of at least nHeight pixels.
 *
 * A pixel is drawn when it passes the sprite's chroma key and, if the
 * sprite's paint level is below the view's, lies where the view shows its
 * own key colour; with a depth map in the view it must also lie in front
 * of what the view holds there.
 *
 * One call goes through three steps: the plan (checks of the records and
 * what the drawing needs), the span (where the sprite lands in the view and
 * which sprite sample each view column and row takes, computed once per
 * call) and the pixel paths.
 */
#ifndef KERNEL_RENDER_SPRITE_COMPOSE_H
#define KERNEL_RENDER_SPRITE_COMPOSE_H

#include <cstdint>

#include "kernel/api/orb32.h"

constexpr int32_t kSpriteSite = 8300;

// One SvrImageAdd call.
struct SpriteRequest {
    const SvrImageInfo *pSprite;
    SvrImageInfo *pTarget;
    int32_t nX;                 // centre column in the view
    int32_t nY;                 // centre row, counted from the view's top
    float fScale;               // size factor, above 0
    int32_t nDepth;             // the sprite's depth where it has no depth map
    const SvrWinInfo *pWindow;  // its index map and palette serve 8-bit views
    const SvrPaletteEntry *pPalette; // 256 entries: the colours of kind-0 pixels
};

// The colours of a window's logical palette, nEntries of them (1 to 256).
struct WindowColours {
    SvrPaletteEntry aEntry[256];
    int32_t nEntries;
};

// Reads them from the window's hPalette. 17 when the window has none.
int ReadWindowColours(const SvrWinInfo *window, WindowColours *colours);

enum class SpriteKind {
    kColour24,   // 3 bytes, row-major
    kColour32,   // 4 bytes, transposed
    kOwnIndex,   // 1 byte of the sprite's palette, transposed
    kGivenIndex, // 1 byte of the given palette, row-major (8-bit views only)
};

enum class PaintMode {
    kFront,  // drawn wherever the sprite key passes
    kBehind, // drawn only where the view shows its key colour
    kHidden, // nothing is drawn
};

struct SpritePlan {
    SpriteKind kind;
    PaintMode mode;
    bool bTarget8;          // the view holds window palette indices
    bool bSpriteKey;        // the sprite's chroma key is on
    bool bDepthTest;        // the view has a depth map
    bool bRowMajor;
    int32_t nPixelBytes;    // bytes of one sprite pixel
    int32_t nRowPixels;     // row-major: pixels from one raster row to the next
    int32_t nHalfWidth;     // half extent across, view pixels
    int32_t nHalfHeight;    // half extent up and down
    bool bWindowColours;    // the drawing reads the window palette's colours
};

// Checks the request and fills *plan. Composite status, site 8300 onwards:
// 17  a missing image, pixel buffer, window, index map or given palette that
//     the drawing needs;
// 10  a view of other than 1 or 4 bytes per pixel; an indexed sprite, or a
//     four-byte sprite on an 8-bit view, whose image lacks its palette;
// 16  an image record whose sizes and stride do not describe a raster that
//     fits its nSize bytes; a scale that is not a positive finite number or
//     makes a half extent beyond the int range.
int PlanSprite(const SpriteRequest &request, SpritePlan *plan);

// Where the sprite lands: view columns [nFirstColumn, nFirstColumn +
// nColumns) and rows, counted from the bottom, [nFirstRow, nFirstRow +
// nRows). A view pixel (column i, row j of the span) takes the sprite pixel
// at byte aColumnByte[i] + aRowByte[j] and the sprite depth at
// aColumnDepth[i] + aRowDepth[j].
struct SpriteSpan {
    int32_t nFirstColumn = 0;
    int32_t nColumns = 0;
    int32_t nFirstRow = 0;
    int32_t nRows = 0;
    int32_t *pColumnByte = nullptr;
    int32_t *pColumnDepth = nullptr;
    int32_t *pRowByte = nullptr;
    int32_t *pRowDepth = nullptr;
};

// Fills *span; an empty span (nothing to draw) allocates nothing. Status 1
// when the tables cannot be allocated.
int BuildSpriteSpan(const SpriteRequest &request, const SpritePlan &plan, SpriteSpan *span);
void ReleaseSpriteSpan(SpriteSpan *span);

// Draws the planned sprite over a non-empty span; windowColours is read
// where the plan says so.
void DrawSprite(const SpriteRequest &request, const SpritePlan &plan, const SpriteSpan &span,
                const WindowColours &windowColours);

#endif
