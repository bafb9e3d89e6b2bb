/*
 * Works out pixel by pixel what compositing must leave in a view, as a reference for the kernel's
 * result. CompositeOracle settles the sprite's kind and whether it lies in front, then maps each
 * covered view pixel back to a sprite sample. The sample must pass the sprite key, then the view
 * key when the sprite is behind, then the depth test before anything is painted. That order
 * matters: a pixel dropped by a key leaves the depth map alone, while jitter bits are used up
 * before any of these tests.
 */
#include "tests/kernel_render/sprite_oracle.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Rgb {
    int32_t r, g, b;
};

Rgb FromEntry(const SvrPaletteEntry &entry)
{
    return Rgb{entry.nRed & 0xFF, entry.nGreen & 0xFF, entry.nBlue & 0xFF};
}

bool IsBlack(Rgb c)
{
    return c.r == 0 && c.g == 0 && c.b == 0;
}

bool InKeyBox(const SvrImageInfo &image, Rgb c)
{
    return c.r >= (image.nRedLow & 0xFF) && c.r <= (image.nRedHigh & 0xFF) &&
           c.g >= (image.nGreenLow & 0xFF) && c.g <= (image.nGreenHigh & 0xFF) &&
           c.b >= (image.nBlueLow & 0xFF) && c.b <= (image.nBlueHigh & 0xFF);
}

// Entry i of a palette of count entries, black when there is no such entry.
Rgb PaletteColour(const SvrPaletteEntry *palette, int32_t count, int64_t i)
{
    // The index can fall outside: with an index map starting at 10, byte 4 gives -6, which reads
    // as black and so as the key.
    if (palette == nullptr || i < 0 || i >= count || i >= 256)
        return Rgb{0, 0, 0};
    return FromEntry(palette[i]);
}

// Smallest squared distance wins. The strict comparison keeps the lowest index among equals, and
// an empty palette gives 0.
int32_t Nearest(Rgb c, const SvrPaletteEntry *palette, int32_t count)
{
    int32_t best = 0;
    int64_t bestDistance = -1;
    for (int32_t i = 0; i < std::min(count, 256); ++i) {
        Rgb p = FromEntry(palette[i]);
        int64_t d = int64_t{c.r - p.r} * (c.r - p.r) + int64_t{c.g - p.g} * (c.g - p.g) +
                    int64_t{c.b - p.b} * (c.b - p.b);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

enum class Kind { k24, k32, kOwn, kGiven };

// Kind 0 depends on the view: row-major through the given palette on 8 bits, otherwise transposed
// through the sprite's own palette. Unlisted values, such as 2, are read as 32-bit.
Kind KindOf(int32_t bytes, bool view8)
{
    if (bytes == 3)
        return Kind::k24;
    if (bytes == 1)
        return Kind::kOwn;
    if (bytes == 0)
        return view8 ? Kind::kGiven : Kind::kOwn;
    return Kind::k32;
}

struct Jitter {
    const uint8_t *pBits;
    int32_t nAt = 0;
    int32_t Next()
    {
        // The index advances before the read, so the walk begins at entry 1 and entry 0 is never
        // used.
        nAt = nAt >= 1023 ? 1 : nAt + 1;
        return pBits[nAt] & 1;
    }
};

} // namespace

// Checks no arguments: fScale must be positive, and the index map, given palette and random bits
// must be set wherever the kind reads them.
void CompositeOracle(const SvrImageInfo &sprite, SvrImageInfo *view, const OracleCall &call)
{
    const bool view8 = view->nBytesPerPixel == 1;
    const Kind kind = KindOf(sprite.nBytesPerPixel, view8);
    if (view8 && kind == Kind::k24)
        return;
    // Equal levels count as in front. A sprite behind shows only through the view's key colour, so
    // without that key nothing is painted.
    const bool front = sprite.nPaintLevel >= view->nPaintLevel;
    if (!front && view->nChromaKey == 0)
        return;
    const bool rowMajor = kind == Kind::k24 || kind == Kind::kGiven;
    const int32_t rowPixels = kind == Kind::k24 ? sprite.nStride / 3 : sprite.nStride;
    const int32_t W = view->nWidth, H = view->nHeight;
    const double k = 1.0 / static_cast<double>(call.fScale);
    // nHeight holds picture columns. The half is truncated: 10 columns at scale 1.5 give 7, so 14
    // view pixels across.
    const auto hw = static_cast<int64_t>(static_cast<double>(call.fScale) * sprite.nHeight / 2);
    const auto hh = static_cast<int64_t>(static_cast<double>(call.fScale) * sprite.nWidth / 2);
    const int64_t x0 = call.nX - hw;
    // nY counts from the top, view rows from the bottom: H 30, nY 15 and hh 9 start the sprite at
    // row 6. The start stays unclipped so that a sprite partly outside is still sampled from its
    // true edge.
    const int64_t y0 = H - call.nY - hh;
    Jitter jitter{call.pRandomBits};

    for (int64_t Y = std::max<int64_t>(y0, 0); Y < std::min<int64_t>(H - call.nY + hh, H); ++Y)
        for (int64_t X = std::max<int64_t>(x0, 0); X < std::min<int64_t>(call.nX + hw, W); ++X) {
            auto c = static_cast<int64_t>((X - x0) * k);
            c = std::min<int64_t>(c, sprite.nHeight - 1);
            // For nWidth 12 at scale 1, e runs from 12 down to 1. Row-major kinds turn this into
            // rows 0 to 11; transposed kinds clamp the first value to 11.
            auto e = static_cast<int64_t>(sprite.nWidth - (Y - y0) * k);
            int64_t p, depthAt;
            if (rowMajor) {
                if (e <= 0)
                    continue; // this column of the sprite has ended
                int64_t row = sprite.nWidth - e;
                p = c + rowPixels * row;
                // Depth rows carry no padding, so p does not serve as their index.
                depthAt = c + int64_t{sprite.nHeight} * row;
            } else {
                e = std::clamp<int64_t>(e, 0, sprite.nWidth - 1);
                p = c * sprite.nWidth + e;
                depthAt = p;
            }

            int64_t drawn = p;
            // Keeps both neighbours inside nSize. Samples past this limit take no bit and do not
            // advance the walk.
            if (kind == Kind::kGiven && p < int64_t{sprite.nSize} - rowPixels - 2) {
                auto green = [&](int64_t at) {
                    return call.pGiven[sprite.pBits[at]].nGreen & 0xFF;
                };
                // A 1 tries the pixel to the right; a 0 followed by a 1 tries the next raster row.
                // Either move needs greens at most 30 apart, and a refused move has still used its
                // bits.
                if (jitter.Next() == 1) {
                    if (std::abs(green(p) - green(p + 1)) < 31)
                        drawn = p + 1;
                } else if (jitter.Next() == 1 && std::abs(green(p) - green(p + rowPixels)) <= 30) {
                    drawn = p + rowPixels;
                }
            }

            // The sprite key.
            Rgb colour{};
            const uint8_t *px = nullptr;
            switch (kind) {
            case Kind::k24:
                px = sprite.pBits + 3 * p;
                colour = Rgb{px[2], px[1], px[0]};
                break;
            case Kind::k32:
                px = sprite.pBits + 4 * p;
                colour = Rgb{px[2], px[1], px[0]};
                break;
            case Kind::kOwn:
                // On an 8-bit view the byte is a window index, its colour (for
                // the key only) entry byte - pIndexMap[0] of the sprite's palette.
                if (!view8)
                    colour = PaletteColour(sprite.pPalette, sprite.nColors, sprite.pBits[p]);
                else if (sprite.nChromaKey != 0)
                    colour = PaletteColour(sprite.pPalette, sprite.nColors,
                                           int64_t{sprite.pBits[p]} - call.pIndexMap[0]);
                break;
            case Kind::kGiven:
                colour = FromEntry(call.pGiven[sprite.pBits[p]]);
                break;
            }
            // The key is tested on sample p, even when the jitter has moved the pixel to be drawn.
            if (sprite.nChromaKey != 0) {
                bool byBox = kind == Kind::k24 || kind == Kind::kGiven;
                if (byBox ? InKeyBox(sprite, colour) : IsBlack(colour))
                    continue;
            }

            uint8_t *out = view->pBits + Y * view->nStride + X * view->nBytesPerPixel;
            if (!front) {
                Rgb under = view8 ? PaletteColour(call.pWindowColours, call.nWindowColours, *out)
                                  : Rgb{out[2], out[1], out[0]};
                if (!InKeyBox(*view, under))
                    continue;
            }
            if (view->pDepth != nullptr) {
                uint8_t mine = sprite.pDepth != nullptr
                                   ? sprite.pDepth[depthAt]
                                   : static_cast<uint8_t>(std::clamp(call.nDepth, 0, 255));
                uint8_t &there = view->pDepth[Y * W + X];
                uint8_t before = there;
                // Stored before the comparison, so the map changes even where the pixel stays: 200
                // then 120 leaves depth 120 and the old colour. Equal depths do not paint.
                there = mine;
                if (!(before < mine))
                    continue;
            }

            if (!view8) {
                if (kind == Kind::kOwn) {
                    // Own-palette colours lose a quarter, 255 becoming 192, and the fourth byte is
                    // kept; the other kinds clear it.
                    out[0] = static_cast<uint8_t>(colour.b - colour.b / 4);
                    out[1] = static_cast<uint8_t>(colour.g - colour.g / 4);
                    out[2] = static_cast<uint8_t>(colour.r - colour.r / 4);
                } else {
                    out[0] = static_cast<uint8_t>(colour.b);
                    out[1] = static_cast<uint8_t>(colour.g);
                    out[2] = static_cast<uint8_t>(colour.r);
                    out[3] = 0;
                }
                continue;
            }
            // Own bytes are already window indices. A 32-bit colour is matched in the view's
            // palette and then mapped to the window's, while a given colour is matched in the
            // window's colours directly and needs no map.
            switch (kind) {
            case Kind::kOwn:
                *out = sprite.pBits[p];
                break;
            case Kind::k32:
                *out = static_cast<uint8_t>(
                    call.pIndexMap[Nearest(colour, view->pPalette, view->nColors)] & 0xFF);
                break;
            case Kind::kGiven:
                *out = static_cast<uint8_t>(Nearest(FromEntry(call.pGiven[sprite.pBits[drawn]]),
                                                    call.pWindowColours, call.nWindowColours));
                break;
            case Kind::k24:
                break;
            }
        }
}
