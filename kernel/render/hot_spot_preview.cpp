// SvrPreviewHot: shows the author where hot spots lie by inverting the top
// bit of one byte of every colour pixel over them, the palette index of a
// one-byte raster or the green byte of a four-byte one. The inversion is its
// own undo: the same call again restores the raster.
//
// The link map (Lw entries by Lh rows) is stretched or shrunk onto the
// colour raster (Cw entries by Ch rows) with whole-number accumulators:
// colour row r reads link row floor(r Lh / Ch), colour entry e link entry
// floor(e Lw / Cw).

#include <cstdint>

#include "kernel/render/hot_spot_map.h"
#include "kernel/control/handle_lookup.h"
#include "kernel/render/render_output.h"

namespace {

constexpr uint8_t kMarkBit = 0x80;
// Status 13 of the preview: no colour raster or no link map to mark by.
constexpr int kNothingToMark = SVR_NO_SPRITE;
// Offset of the green byte in a blue, green, red, 0 pixel.
constexpr int kGreenByte = 1;

// Which link bytes a call is about. A row is searched for the bytes that
// qualify (hot spot n, or any hot spot for n = 0); a pixel is marked when its
// byte is hot spot n, or for n = 0 a hot spot that has a link text.
struct MarkRule {
    bool abQualifies[256];
    bool abMarked[256];
};

MarkRule RuleFor(const SvrPanoramaInfo *pano, int number)
{
    MarkRule rule{};
    for (int b = 1; b < 256; ++b) {
        rule.abQualifies[b] = number == 0 || b == number;
        rule.abMarked[b] = number == 0 ? LinkText(pano, b) != nullptr : b == number;
    }
    return rule;
}

// Sizes of the two rasters and how the colour rows lie in memory.
struct PreviewShape {
    int64_t nColourEntries; // Cw
    int64_t nColourRows;    // Ch
    int64_t nLinkEntries;   // Lw
    int64_t nLinkRows;      // Lh
    int64_t nStride;
    int32_t nBytesPerPixel;
};

// Colour entries [first, end) that a link row's qualifying bytes cover,
// from the start of the first such byte's share of the row to the end of
// the last one's; empty when none qualifies.
struct EntrySpan {
    int64_t first;
    int64_t end;
};

EntrySpan CoveredEntries(const uint8_t *link, const PreviewShape &shape, const MarkRule &rule)
{
    const int64_t lw = shape.nLinkEntries;
    const int64_t cw = shape.nColourEntries;
    int64_t f = 0;
    while (f < lw && !rule.abQualifies[link[f]])
        ++f;
    if (f == lw)
        return {0, 0};
    int64_t l = lw - 1;
    while (!rule.abQualifies[link[l]])
        --l;
    return {f * cw / lw, ((l + 1) * cw + lw - 1) / lw};
}

// Marks the pixels of one colour row over the marked bytes of its link row,
// each entry of span mapped back onto the link row by the second
// accumulator.
void MarkRow(uint8_t *pixels, const uint8_t *link, const PreviewShape &shape, EntrySpan span,
             const MarkRule &rule)
{
    const int64_t lw = shape.nLinkEntries;
    const int64_t cw = shape.nColourEntries;
    const int32_t bytes = shape.nBytesPerPixel;
    const int offset = bytes == 4 ? kGreenByte : 0;
    int64_t entry = span.first * lw / cw;
    int64_t sum = span.first * lw % cw;
    for (int64_t e = span.first; e < span.end; ++e) {
        if (rule.abMarked[link[entry]])
            pixels[e * bytes + offset] ^= kMarkBit;
        sum += lw;
        while (sum >= cw) {
            sum -= cw;
            ++entry;
        }
    }
}

void MarkRaster(uint8_t *bits, const uint8_t *linkMap, const PreviewShape &shape,
                const MarkRule &rule)
{
    const int64_t ch = shape.nColourRows;
    int64_t linkRow = -1;
    int64_t sum = ch;
    EntrySpan span{0, 0};
    for (int64_t r = 0; r < ch; ++r) {
        bool taken = false;
        while (sum >= ch) {
            sum -= ch;
            ++linkRow;
            taken = true;
        }
        const uint8_t *link = linkMap + linkRow * shape.nLinkEntries;
        if (taken)
            span = CoveredEntries(link, shape, rule);
        MarkRow(bits + r * shape.nStride, link, shape, span, rule);
        sum += shape.nLinkRows;
    }
}

} // namespace

// Toggles the marking of hot spot number in the colour raster, or for 0 of
// every hot spot that has a link text. Checked in this order: 6 null
// panorama; 6 octahedral panorama; 13 no colour raster or no link map; 6 a
// raster neither 1 nor 4 bytes per pixel; 16 a raster or link map whose
// size fields describe no buffer. Nothing changes unless it returns 0.
extern "C" SVR_API int SvrPreviewHot(SvrHandle panorama, int number)
{
    SvrPanoramaInfo *pano = nullptr;
    // Like the sprite queries, the preview answers a null record as an
    // invalid argument.
    if (int status = LookUpLiveRecord(panorama, &pano, SVR_INVALID); status != SVR_OK)
        return status;
    if (pano->pOcta != nullptr)
        return SVR_INVALID;
    SvrImageInfo *color = pano->pColor;
    if (color == nullptr || color->pBits == nullptr || color->pLink == nullptr)
        return kNothingToMark;
    if (color->nBytesPerPixel != 1 && color->nBytesPerPixel != 4)
        return SVR_INVALID;
    if (!ImageLayoutFits(color) || !LinkMapFits(color))
        return SVR_RANGE;

    const PreviewShape shape{color->nWidth,      color->nHeight, color->nLinkWidth,
                             color->nLinkHeight, color->nStride, color->nBytesPerPixel};
    MarkRaster(color->pBits, color->pLink, shape, RuleFor(pano, number));
    return SVR_OK;
}
