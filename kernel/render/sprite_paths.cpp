// The pixel paths of sprite compositing: one painter per pair of view and
// sprite kind, tables built once per call, and one loop that applies the
// sprite key, the view's key box and the depth test in that order.

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kernel/render/render_output.h"
#include "kernel/render/sprite_compose.h"
#include "kernel/render/sprite_random.h"
#include "shared/projection/palette_merge.h"

namespace {

constexpr int32_t kIndices = 256;

// A chroma-key box; each bound is used as a byte.
struct KeyBox {
    int32_t nRedLow, nRedHigh, nGreenLow, nGreenHigh, nBlueLow, nBlueHigh;

    bool Holds(int32_t red, int32_t green, int32_t blue) const
    {
        return red >= nRedLow && red <= nRedHigh && green >= nGreenLow && green <= nGreenHigh &&
               blue >= nBlueLow && blue <= nBlueHigh;
    }
    bool HoldsPixel(uint32_t pixel) const
    {
        return Holds((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }
};

KeyBox KeyBoxOf(const SvrImageInfo *image)
{
    return KeyBox{image->nRedLow & 0xFF,   image->nRedHigh & 0xFF,  image->nGreenLow & 0xFF,
                  image->nGreenHigh & 0xFF, image->nBlueLow & 0xFF, image->nBlueHigh & 0xFF};
}

uint32_t PixelOf(const SvrPaletteEntry &entry)
{
    return static_cast<uint32_t>(entry.nBlue & 0xFF) |
           static_cast<uint32_t>(entry.nGreen & 0xFF) << 8 |
           static_cast<uint32_t>(entry.nRed & 0xFF) << 16;
}

SvrPaletteEntry EntryOf(uint32_t pixel)
{
    return SvrPaletteEntry{static_cast<uint16_t>((pixel >> 16) & 0xFF),
                           static_cast<uint16_t>((pixel >> 8) & 0xFF),
                           static_cast<uint16_t>(pixel & 0xFF)};
}

uint32_t ThreeQuarters(uint32_t pixel)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t v = (pixel >> shift) & 0xFF;
        out |= (v - v / 4) << shift;
    }
    return out;
}

// Painters: which sprite pixels the sprite key drops, and what a drawn pixel
// writes. Sample gives the pixel whose value is drawn for a sampled one.

struct Colour24On32 {
    static constexpr int32_t kViewBytes = 4;
    const uint8_t *pBits;
    bool bKey;
    KeyBox box;

    int32_t Sample(int32_t at) const { return at; }
    bool Transparent(int32_t at) const
    {
        return bKey && box.Holds(pBits[at + 2], pBits[at + 1], pBits[at]);
    }
    void Write(uint8_t *out, int32_t at) const
    {
        out[0] = pBits[at];
        out[1] = pBits[at + 1];
        out[2] = pBits[at + 2];
        out[3] = 0;
    }
};

struct Colour32On32 {
    static constexpr int32_t kViewBytes = 4;
    const uint8_t *pBits;
    bool bKey;

    int32_t Sample(int32_t at) const { return at; }
    bool Transparent(int32_t at) const
    {
        return bKey && (LoadPixel(pBits + at) & 0x00FFFFFFu) == 0;
    }
    void Write(uint8_t *out, int32_t at) const
    {
        StorePixel(out, LoadPixel(pBits + at) & 0x00FFFFFFu);
    }
};

// One-byte pixels of the sprite's own palette at three quarters; the view's
// fourth byte stays.
struct IndexOn32 {
    static constexpr int32_t kViewBytes = 4;
    const uint8_t *pBits;
    uint8_t aTransparent[kIndices];
    uint32_t aValue[kIndices];

    int32_t Sample(int32_t at) const { return at; }
    bool Transparent(int32_t at) const { return aTransparent[pBits[at]] != 0; }
    void Write(uint8_t *out, int32_t at) const
    {
        StorePixel(out, (LoadPixel(out) & 0xFF000000u) | aValue[pBits[at]]);
    }
};

// Window palette indices copied as they are.
struct IndexOn8 {
    static constexpr int32_t kViewBytes = 1;
    const uint8_t *pBits;
    uint8_t aTransparent[kIndices];

    int32_t Sample(int32_t at) const { return at; }
    bool Transparent(int32_t at) const { return aTransparent[pBits[at]] != 0; }
    void Write(uint8_t *out, int32_t at) const { *out = pBits[at]; }
};

// Four-byte colours as the nearest entry of the view's palette, through the
// window's index map. Colours already met are remembered for the call.
struct Colour32On8 {
    static constexpr int32_t kViewBytes = 1;
    static constexpr int32_t kSlots = 4096;
    const uint8_t *pBits;
    bool bKey;
    const SvrPaletteEntry *pPalette;
    int32_t nColors;
    const int32_t *pIndexMap;
    uint32_t aColour[kSlots];
    uint8_t aIndex[kSlots];

    int32_t Sample(int32_t at) const { return at; }
    bool Transparent(int32_t at) const
    {
        return bKey && (LoadPixel(pBits + at) & 0x00FFFFFFu) == 0;
    }
    void Write(uint8_t *out, int32_t at)
    {
        uint32_t colour = LoadPixel(pBits + at) & 0x00FFFFFFu;
        uint32_t slot = (colour ^ (colour >> 12)) & (kSlots - 1);
        if (aColour[slot] != colour) {
            int32_t nearest = NearestColor(EntryOf(colour), pPalette, nColors);
            aColour[slot] = colour;
            aIndex[slot] = static_cast<uint8_t>(pIndexMap[nearest] & 0xFF);
        }
        *out = aIndex[slot];
    }
};

// Pixels of the given palette as their nearest window palette entries, each
// sample possibly moved one pixel right or one row up where the green does
// not change much, so that flat areas break into a fine grain. Every sample
// that may move takes its values from the random table whether or not it is
// drawn, in the loop's order: view rows from the bottom up, each from left
// to right.
struct GivenOn8 {
    static constexpr int32_t kViewBytes = 1;
    static constexpr int32_t kGreenStep = 30;
    const uint8_t *pBits;
    int64_t nMoveLimit;  // samples below it may move: both neighbours exist
    int32_t nRowPixels;
    RandomCursor cursor;
    uint8_t aTransparent[kIndices];
    uint8_t aGreen[kIndices];
    uint8_t aWindowIndex[kIndices];

    bool Near(int32_t a, int32_t b) const
    {
        int32_t d = aGreen[pBits[a]] - aGreen[pBits[b]];
        return d <= kGreenStep && d >= -kGreenStep;
    }
    int32_t Sample(int32_t at)
    {
        if (at >= nMoveLimit)
            return at;
        if (cursor.Next() == 1)
            return Near(at, at + 1) ? at + 1 : at;
        if (cursor.Next() == 1 && Near(at, at + nRowPixels))
            return at + nRowPixels;
        return at;
    }
    bool Transparent(int32_t at) const { return aTransparent[pBits[at]] != 0; }
    void Write(uint8_t *out, int32_t at) const { *out = aWindowIndex[pBits[at]]; }
};

// View keys: where a sprite behind the view may show.

struct AnyViewPixel {
    bool Shows(const uint8_t *) const { return true; }
};

struct ViewBox32 {
    KeyBox box;
    bool Shows(const uint8_t *at) const { return box.Holds(at[2], at[1], at[0]); }
};

struct ViewBox8 {
    uint8_t aShows[kIndices];
    bool Shows(const uint8_t *at) const { return aShows[*at] != 0; }
};

// Depth tests.

struct NoDepth {
    void StartRow(int32_t) {}
    bool Pass(int32_t, int32_t) const { return true; }
};

// Drawn where the view's depth is below the sprite's; the view takes the
// sprite's depth either way.
struct DepthTest {
    uint8_t *pView;
    int32_t nViewWidth;
    int32_t nFirstColumn;
    const uint8_t *pSprite; // or null: every pixel at nConstant
    uint8_t nConstant;
    uint8_t *pRow = nullptr;

    void StartRow(int32_t y) { pRow = pView + int64_t{y} * nViewWidth + nFirstColumn; }
    bool Pass(int32_t i, int32_t spriteAt)
    {
        uint8_t sprite = pSprite != nullptr ? pSprite[spriteAt] : nConstant;
        uint8_t view = pRow[i];
        pRow[i] = sprite;
        return view < sprite;
    }
};

template <typename Painter, typename ViewKey, typename Depth>
void Composite(const SpriteSpan &span, SvrImageInfo *view, Painter &painter, const ViewKey &key,
               Depth &depth)
{
    constexpr int32_t bytes = Painter::kViewBytes;
    for (int32_t j = 0; j < span.nRows; ++j) {
        const int32_t y = span.nFirstRow + j;
        uint8_t *row =
            view->pBits + int64_t{y} * view->nStride + int64_t{span.nFirstColumn} * bytes;
        depth.StartRow(y);
        const int32_t rowByte = span.pRowByte[j];
        const int32_t rowDepth = span.pRowDepth[j];
        for (int32_t i = 0; i < span.nColumns; ++i) {
            const int32_t at = span.pColumnByte[i] + rowByte;
            const int32_t drawn = painter.Sample(at);
            if (painter.Transparent(at))
                continue;
            uint8_t *out = row + int64_t{i} * bytes;
            if (!key.Shows(out))
                continue;
            if (!depth.Pass(i, span.pColumnDepth[i] + rowDepth))
                continue;
            painter.Write(out, drawn);
        }
    }
}

struct Context {
    const SpriteRequest &request;
    const SpritePlan &plan;
    const SpriteSpan &span;
    const WindowColours &windowColours;
};

template <typename Painter, typename ViewKey>
void WithDepth(const Context &c, Painter &painter, const ViewKey &key)
{
    SvrImageInfo *view = c.request.pTarget;
    if (!c.plan.bDepthTest) {
        NoDepth none;
        Composite(c.span, view, painter, key, none);
        return;
    }
    DepthTest depth{view->pDepth,
                    view->nWidth,
                    c.span.nFirstColumn,
                    c.request.pSprite->pDepth,
                    static_cast<uint8_t>(std::clamp(c.request.nDepth, 0, 255))};
    Composite(c.span, view, painter, key, depth);
}

// The colours of a view of window palette indices: those of the window's
// palette, black past its entries.
void FillViewBox8(const Context &c, ViewBox8 *key)
{
    KeyBox box = KeyBoxOf(c.request.pTarget);
    const WindowColours &colours = c.windowColours;
    for (int32_t b = 0; b < kIndices; ++b) {
        uint32_t pixel = b < colours.nEntries ? PixelOf(colours.aEntry[b]) : 0;
        key->aShows[b] = box.HoldsPixel(pixel) ? 1 : 0;
    }
}

template <typename Painter>
void WithViewKey(const Context &c, Painter &painter)
{
    if (c.plan.mode == PaintMode::kFront) {
        WithDepth(c, painter, AnyViewPixel{});
    } else if (c.plan.bTarget8) {
        ViewBox8 key;
        FillViewBox8(c, &key);
        WithDepth(c, painter, key);
    } else {
        WithDepth(c, painter, ViewBox32{KeyBoxOf(c.request.pTarget)});
    }
}

void DrawIndexOn32(const Context &c)
{
    const SvrImageInfo *sprite = c.request.pSprite;
    IndexOn32 painter;
    painter.pBits = sprite->pBits;
    PixelTable table;
    BuildPixelTable(sprite->pPalette, sprite->nColors, &table);
    for (int32_t b = 0; b < kIndices; ++b) {
        painter.aTransparent[b] = c.plan.bSpriteKey && table.aPixel[b] == 0 ? 1 : 0;
        painter.aValue[b] = ThreeQuarters(table.aPixel[b]);
    }
    WithViewKey(c, painter);
}

// A sprite byte is a window palette index; its colour, for the key, is entry
// (byte - pIndexMap[0]) of the sprite's palette, black where there is none.
void DrawIndexOn8(const Context &c)
{
    const SvrImageInfo *sprite = c.request.pSprite;
    IndexOn8 painter;
    painter.pBits = sprite->pBits;
    std::memset(painter.aTransparent, 0, sizeof painter.aTransparent);
    if (c.plan.bSpriteKey) {
        PixelTable table;
        BuildPixelTable(sprite->pPalette, sprite->nColors, &table);
        const int32_t offset = c.request.pWindow->pIndexMap[0];
        for (int32_t b = 0; b < kIndices; ++b) {
            int64_t entry = int64_t{b} - offset;
            bool black = entry < 0 || entry >= kIndices || table.aPixel[entry] == 0;
            painter.aTransparent[b] = black ? 1 : 0;
        }
    }
    WithViewKey(c, painter);
}

void DrawColour32On8(const Context &c)
{
    const SvrImageInfo *view = c.request.pTarget;
    Colour32On8 painter;
    painter.pBits = c.request.pSprite->pBits;
    painter.bKey = c.plan.bSpriteKey;
    painter.pPalette = view->pPalette;
    painter.nColors = view->nColors;
    painter.pIndexMap = c.request.pWindow->pIndexMap;
    std::fill(std::begin(painter.aColour), std::end(painter.aColour), 0xFFFFFFFFu);
    WithViewKey(c, painter);
}

void DrawGivenOn8(const Context &c)
{
    const SvrImageInfo *sprite = c.request.pSprite;
    const WindowColours &colours = c.windowColours;
    GivenOn8 painter;
    painter.pBits = sprite->pBits;
    painter.nRowPixels = c.plan.nRowPixels;
    painter.nMoveLimit = int64_t{sprite->nSize} - c.plan.nRowPixels - 2;
    painter.cursor = RandomCursor{RandomBits()};
    KeyBox box = KeyBoxOf(sprite);
    for (int32_t b = 0; b < kIndices; ++b) {
        const SvrPaletteEntry &entry = c.request.pPalette[b];
        painter.aTransparent[b] = c.plan.bSpriteKey && box.HoldsPixel(PixelOf(entry)) ? 1 : 0;
        painter.aGreen[b] = static_cast<uint8_t>(entry.nGreen & 0xFF);
        painter.aWindowIndex[b] =
            static_cast<uint8_t>(NearestColor(entry, colours.aEntry, colours.nEntries));
    }
    WithViewKey(c, painter);
}

void DrawColour24On32(const Context &c)
{
    Colour24On32 painter{c.request.pSprite->pBits, c.plan.bSpriteKey, KeyBoxOf(c.request.pSprite)};
    WithViewKey(c, painter);
}

void DrawColour32On32(const Context &c)
{
    Colour32On32 painter{c.request.pSprite->pBits, c.plan.bSpriteKey};
    WithViewKey(c, painter);
}

} // namespace

void DrawSprite(const SpriteRequest &request, const SpritePlan &plan, const SpriteSpan &span,
                const WindowColours &windowColours)
{
    const Context c{request, plan, span, windowColours};
    switch (plan.kind) {
    case SpriteKind::kColour24:
        // Planned only for four-byte views: an 8-bit view draws none of it.
        DrawColour24On32(c);
        return;
    case SpriteKind::kColour32:
        plan.bTarget8 ? DrawColour32On8(c) : DrawColour32On32(c);
        return;
    case SpriteKind::kOwnIndex:
        plan.bTarget8 ? DrawIndexOn8(c) : DrawIndexOn32(c);
        return;
    case SpriteKind::kGivenIndex:
        DrawGivenOn8(c);
        return;
    }
}
