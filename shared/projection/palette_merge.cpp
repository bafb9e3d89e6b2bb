/*
 * Builds a table that translates an image's pixel bytes to indices of a shared palette, without
 * touching the pixels. MergePalette has MarkUsed flag the indices that need a colour, then runs
 * three passes over those flags: search the shared entries, append new ones, take the nearest.
 * Each pass handles just what the earlier ones left, so their order sets which kind of match wins.
 */
#include "shared/projection/palette_merge.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"

namespace {

// Palette indices are pixel bytes.
constexpr int32_t kIndexCount = 256;

int32_t Low(uint16_t component)
{
    return component & 0xFF;
}

int32_t Distance(const SvrPaletteEntry &a, const SvrPaletteEntry &b)
{
    int32_t red = Low(a.nRed) - Low(b.nRed);
    int32_t green = Low(a.nGreen) - Low(b.nGreen);
    int32_t blue = Low(a.nBlue) - Low(b.nBlue);
    // At most 3 * 255 * 255 = 195075, far inside the int range.
    return red * red + green * green + blue * blue;
}

bool SameColour(const SvrPaletteEntry &a, const SvrPaletteEntry &b, int32_t shift)
{
    // With shift 3, 200 and 207 both become 25 and match, while 207 and 208 become 25 and 26 and
    // differ: the test compares steps of eight, not closeness.
    return (Low(a.nRed) >> shift) == (Low(b.nRed) >> shift) &&
           (Low(a.nGreen) >> shift) == (Low(b.nGreen) >> shift) &&
           (Low(a.nBlue) >> shift) == (Low(b.nBlue) >> shift);
}

// First entry of palette equal to colour after dropping shift low bits, or -1.
int32_t FindColour(const SvrPaletteEntry &colour, const SvrPaletteEntry *palette, int32_t count,
                   int32_t shift)
{
    for (int32_t i = 0; i < count; ++i)
        if (SameColour(colour, palette[i], shift))
            return i;
    return -1;
}

int32_t Searchable(int32_t count)
{
    // A higher index would wrap when stored in a table byte; a negative count searches nothing.
    return std::clamp(count, 0, kIndexCount);
}

// Marks the palette indices the image's pixels use; indices without a colour
// are left out.
int32_t MarkUsed(const SvrImageInfo &image, bool used[kIndexCount])
{
    std::fill(used, used + kIndexCount, false);
    int32_t colours = std::clamp(image.nColors, 0, kIndexCount);
    for (int32_t i = 0; i < image.nSize; ++i)
        used[image.pBits[i]] = true;
    int32_t marked = 0;
    for (int32_t i = 0; i < kIndexCount; ++i) {
        // Dropping pixel values at or beyond nColors here keeps the later passes from reading past
        // the image's palette.
        used[i] = used[i] && i < colours;
        marked += used[i] ? 1 : 0;
    }
    return marked;
}

} // namespace

int32_t NearestColor(const SvrPaletteEntry &colour, const SvrPaletteEntry *palette, int32_t count)
{
    count = Searchable(count);
    if (palette == nullptr || count == 0)
        return 0;
    int32_t best = 0;
    int32_t bestDistance = Distance(colour, palette[0]);
    for (int32_t i = 1; i < count; ++i) {
        int32_t distance = Distance(colour, palette[i]);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int32_t MergePalette(const SvrImageInfo *image, SvrPaletteEntry *shared, int32_t count,
                     SvrPaletteEntry **merged, int32_t *mergedCount, uint8_t table[256])
{
    if (image == nullptr || image->pBits == nullptr || merged == nullptr ||
        mergedCount == nullptr || table == nullptr)
        return SVR_MISSING;
    if (image->nBytesPerPixel != 1 || image->pPalette == nullptr || image->nColors <= 0)
        return SVR_FORMAT;
    if (shared == nullptr)
        count = 0;
    count = std::max(count, 0);

    bool unmatched[kIndexCount];
    // left is the number of flags still set; the search pass lowers both together, since left
    // sizes the new block.
    int32_t left = MarkUsed(*image, unmatched);
    std::memset(table, 0, kIndexCount);
    const SvrPaletteEntry *colours = image->pPalette;
    int32_t searched = Searchable(count);
    for (int32_t i = 0; i < kIndexCount; ++i) {
        if (!unmatched[i])
            continue;
        // The exact search covers all searched entries before the coarse one starts, so an earlier
        // near match can't hide a later exact one.
        int32_t found = FindColour(colours[i], shared, searched, 0);
        if (found < 0)
            found = FindColour(colours[i], shared, searched, 3);
        if (found >= 0) {
            table[i] = static_cast<uint8_t>(found);
            unmatched[i] = false;
            --left;
        }
    }

    SvrPaletteEntry *result = shared;
    int32_t resultCount = count;
    if (count < kMergeMaxColors && left > 0) {
        // With 120 entries and 20 colours left this gives 128: eight are appended and twelve go on
        // to the nearest search. A palette already at 128 or more is never grown.
        resultCount = std::min(count + left, kMergeMaxColors);
        result = static_cast<SvrPaletteEntry *>(
            PlatMallocArray(static_cast<size_t>(resultCount), sizeof(SvrPaletteEntry)));
        // The outputs are still unset here, but table has already been overwritten.
        if (result == nullptr)
            return SVR_PALETTE_MATCH;
        if (count > 0)
            std::memcpy(result, shared, static_cast<size_t>(count) * sizeof(SvrPaletteEntry));
        int32_t next = count;
        // Free slots go to the lowest image indices first. New entries aren't compared with each
        // other, so two unmatched indices of the same colour take two slots.
        for (int32_t i = 0; i < kIndexCount && next < resultCount; ++i) {
            if (!unmatched[i])
                continue;
            result[next] = colours[i];
            table[i] = static_cast<uint8_t>(next);
            unmatched[i] = false;
            ++next;
        }
    }
    // A flag still set means the palette holds at least 128 entries, so NearestColor has entries
    // to search, including those just appended.
    for (int32_t i = 0; i < kIndexCount; ++i)
        if (unmatched[i])
            table[i] = static_cast<uint8_t>(NearestColor(colours[i], result, resultCount));

    *merged = result;
    *mergedCount = resultCount;
    return SVR_OK;
}
