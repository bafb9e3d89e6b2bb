#include "kernel/imaging/median_cut.h"

#include <algorithm>

#include "kernel/imaging/image_layer.h"
#include "platform/memory.h"

namespace {

// Colour cells: channel c (0 red, 1 green, 2 blue) in steps of 1 << kShift[c].
constexpr int kShift[3] = {3, 2, 3};
constexpr int kCells[3] = {32, 64, 32};
constexpr size_t kCellCount = 32 * 64 * 32;

// Channel c of a pixel stored blue, green, red.
int Channel(const uint8_t *pixel, int c)
{
    return pixel[2 - c];
}

size_t CellIndex(int red, int green, int blue)
{
    return (static_cast<size_t>(red) * kCells[1] + static_cast<size_t>(green)) * kCells[2] +
           static_cast<size_t>(blue);
}

size_t CellOf(const int colour[3])
{
    return CellIndex(colour[0] >> kShift[0], colour[1] >> kShift[1], colour[2] >> kShift[2]);
}

size_t CellOfPixel(const uint8_t *pixel)
{
    const int colour[3] = {Channel(pixel, 0), Channel(pixel, 1), Channel(pixel, 2)};
    return CellOf(colour);
}

// A box of cells, bounds inclusive.
struct Box {
    int lo[3];
    int hi[3];
    uint64_t population;
};

template <typename Visit>
void ForEachCell(const Box &box, Visit visit)
{
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b)
                visit(r, g, b, CellIndex(r, g, b));
}

// Shrinks box to the occupied cells inside it and counts their pixels.
void Shrink(Box &box, const int32_t *counts)
{
    Box tight = {{kCells[0], kCells[1], kCells[2]}, {-1, -1, -1}, 0};
    ForEachCell(box, [&](int r, int g, int b, size_t cell) {
        if (counts[cell] == 0)
            return;
        const int at[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            tight.lo[c] = std::min(tight.lo[c], at[c]);
            tight.hi[c] = std::max(tight.hi[c], at[c]);
        }
        tight.population += static_cast<uint64_t>(counts[cell]);
    });
    box = tight;
}

// The box's extent along channel c in colour levels.
int64_t Extent(const Box &box, int c)
{
    return static_cast<int64_t>(box.hi[c] - box.lo[c]) << kShift[c];
}

int LongestAxis(const Box &box)
{
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (Extent(box, c) > Extent(box, axis))
            axis = c;
    return axis;
}

// The box to cut next: the most populous while fewer than half the colours
// are chosen, then the most spread out; null when every box is one cell.
Box *BoxToCut(Box *boxes, int count, bool byPopulation)
{
    Box *best = nullptr;
    uint64_t bestScore = 0;
    for (int i = 0; i < count; ++i) {
        const Box &box = boxes[i];
        const int64_t extent = Extent(box, LongestAxis(box));
        if (extent == 0)
            continue;
        uint64_t score = box.population;
        if (!byPopulation) {
            score = 0;
            for (int c = 0; c < 3; ++c)
                score += static_cast<uint64_t>(Extent(box, c) * Extent(box, c));
        }
        if (best == nullptr || score > bestScore) {
            best = &boxes[i];
            bestScore = score;
        }
    }
    return best;
}

// Cuts the occupied cells into at most colours boxes, each halved at the
// middle of its longest axis; returns the number of boxes.
int CutBoxes(const int32_t *counts, int colours, Box *boxes)
{
    boxes[0] = {{0, 0, 0}, {kCells[0] - 1, kCells[1] - 1, kCells[2] - 1}, 0};
    Shrink(boxes[0], counts);
    int count = 1;
    while (count < colours) {
        Box *box = BoxToCut(boxes, count, count * 2 <= colours);
        if (box == nullptr)
            break;
        const int axis = LongestAxis(*box);
        const int middle = (box->lo[axis] + box->hi[axis]) / 2;
        Box &upper = boxes[count++];
        upper = *box;
        upper.lo[axis] = middle + 1;
        box->hi[axis] = middle;
        Shrink(*box, counts);
        Shrink(upper, counts);
    }
    return count;
}

// Each box's colour is the rounded mean of its pixels. cells, which held
// the counts, ends holding each cell's box.
void ColourBoxes(const uint8_t *pixels, size_t total, const Box *boxes, int count,
                 int32_t *cells, PickedPalette *palette)
{
    for (int i = 0; i < count; ++i)
        ForEachCell(boxes[i], [&](int, int, int, size_t cell) { cells[cell] = i; });
    uint64_t sums[256][3] = {};
    for (size_t p = 0; p < total; ++p) {
        const uint8_t *pixel = pixels + p * 4;
        uint64_t *sum = sums[cells[CellOfPixel(pixel)]];
        for (int c = 0; c < 3; ++c)
            sum[c] += static_cast<uint64_t>(Channel(pixel, c));
    }
    uint8_t *channels[3] = {palette->red, palette->green, palette->blue};
    for (int i = 0; i < count; ++i) {
        const uint64_t n = boxes[i].population; // never 0: a box holds an occupied cell
        for (int c = 0; c < 3; ++c)
            channels[c][i] = static_cast<uint8_t>((sums[i][c] + n / 2) / n);
    }
    palette->count = count;
}

// The palette entry nearest to the centre of colour's cell, looked up once
// per cell (nearest holds entry + 1, 0 while unknown).
int Nearest(const int colour[3], const PickedPalette &palette, int32_t *nearest)
{
    int32_t &known = nearest[CellOf(colour)];
    if (known != 0)
        return known - 1;
    const uint8_t *channels[3] = {palette.red, palette.green, palette.blue};
    int centre[3];
    for (int c = 0; c < 3; ++c)
        centre[c] = ((colour[c] >> kShift[c]) << kShift[c]) + ((1 << kShift[c]) >> 1);
    int best = 0;
    int bestDistance = 0;
    for (int i = 0; i < palette.count; ++i) {
        int distance = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = centre[c] - channels[c][i];
            distance += d * d;
        }
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    known = best + 1;
    return best;
}

// Errors in sixteenths back to colour levels, rounded.
int32_t FromSixteenths(int32_t error)
{
    return (error + 8) >> 4;
}

// Floyd-Steinberg along each row: a pixel's error goes 7/16 to the next
// pixel of its row and 3/16, 5/16 and 1/16 to the three below it. errors has
// room for two rows of entries + 2 pixels of three channels.
void MapPixels(const uint8_t *pixels, size_t entries, size_t rows, const PickedPalette &palette,
               int32_t *nearest, int32_t *errors, uint8_t *indices)
{
    const size_t slots = (entries + 2) * 3;
    int32_t *current = errors;
    int32_t *next = errors + slots;
    const uint8_t *channels[3] = {palette.red, palette.green, palette.blue};
    for (size_t row = 0; row < rows; ++row) {
        std::fill(next, next + slots, 0);
        for (size_t e = 0; e < entries; ++e) {
            const uint8_t *pixel = pixels + (row * entries + e) * 4;
            int32_t *here = current + (e + 1) * 3;
            int32_t *below = next + (e + 1) * 3;
            int colour[3];
            for (int c = 0; c < 3; ++c)
                colour[c] = std::clamp(Channel(pixel, c) + FromSixteenths(here[c]), 0, 255);
            const int index = Nearest(colour, palette, nearest);
            indices[row * entries + e] = static_cast<uint8_t>(index);
            for (int c = 0; c < 3; ++c) {
                const int32_t error = colour[c] - channels[c][index];
                here[3 + c] += 7 * error;
                below[c - 3] += 3 * error;
                below[c] += 5 * error;
                below[c + 3] += error;
            }
        }
        std::swap(current, next);
    }
}

} // namespace

int QuantisePixels(const uint8_t *pixels, size_t entries, size_t rows, int32_t colours,
                   PickedPalette *palette, uint8_t *indices)
{
    palette->count = 0;
    const size_t total = entries * rows;
    if (total == 0)
        return SVR_OK;
    // The cells (counts, then boxes, then nearest entries), then two rows of errors.
    const size_t errorSlots = (entries + 2) * 3 * 2;
    auto *scratch =
        static_cast<int32_t *>(PlatCalloc(kCellCount + errorSlots, sizeof(int32_t)));
    if (scratch == nullptr)
        return svr_status_code(kSiteReadWorkBuffer, SVR_OUT_OF_MEMORY);
    int32_t *cells = scratch;
    for (size_t p = 0; p < total; ++p)
        ++cells[CellOfPixel(pixels + p * 4)];

    Box boxes[256];
    const int count = CutBoxes(cells, std::clamp(colours, 1, 256), boxes);
    ColourBoxes(pixels, total, boxes, count, cells, palette);
    std::fill(cells, cells + kCellCount, 0);
    MapPixels(pixels, entries, rows, *palette, cells, scratch + kCellCount, indices);
    PlatFree(scratch);
    return SVR_OK;
}
