#include "editor/stitch/prepare_side.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/project/image_import.h"
#include "editor/project/numbers.h"
#include "editor/project/stitch_state.h"
#include "editor/stitch/exposure_table.h"
#include "editor/stitch/levelled_view.h"
#include "platform/memory.h"
#include "platform/mutex.h"

namespace {

// The picture geometry of one layer, in that layer's pixels.
struct LayerGeometry {
    // Clipping takes pixels off the output's size; cropping keeps the size and leaves the pixels
    // black. Both are counts measured inward from the picture's edges.
    int32_t nWidth, nHeight;                     // picture width W and height H
    int32_t nClipLeft, nClipRight, nClipTop, nClipBottom;
    int32_t nCropLeft, nCropRight, nCropTop, nCropBottom;
    int32_t nCenterX, nCenterY;                  // the optical centre after the shift
    int32_t nElevShift;
    double fDist, fSkew;
};

// What the geometry makes of the output.
struct LayerLayout {
    int32_t nColumns;   // K
    int32_t nRows;      // N
    int32_t nCenter;    // j, the optical centre's output column
    int32_t nAbove;     // a, the horizon's output row
};

// A scratch block from the allocator, released at the end of its scope.
struct ScratchBlock {
    // Copying is deleted because two owners of one block would free it twice.
    void *p = nullptr;
    ScratchBlock() = default;
    ScratchBlock(const ScratchBlock &) = delete;
    ScratchBlock &operator=(const ScratchBlock &) = delete;
    ~ScratchBlock() { PlatFree(p); }
};

// Both stop at the ends of the int range: a skew or a distance far beyond
// the picture gives a row no picture has, not an undefined one.
int32_t RoundUp(double value)     // x + 0.5 truncated
{
    return TruncToInt(value + 0.5);
}

int32_t RoundAway(double value)   // halves away from zero
{
    return RoundToInt(value);
}

// An integer position v scaled by m / n, rounded in integer arithmetic.
int32_t ScaleInt(int32_t v, int32_t m, int32_t n)
{
    // Doubling first keeps the half that integer division would lose: v = 10 scaled from 1000 to
    // 250 gives 5, then (5 + 1) / 2 = 3 for an exact 2.5. n must not be 0; PrepareLink checks the
    // picture's sides before coming here.
    return static_cast<int32_t>((2 * static_cast<int64_t>(v) * m / n + 1) / 2);
}

LayerGeometry SlotGeometry(const ImageSlot &slot)
{
    LayerGeometry g{};
    // The raster is transposed: its height counts picture columns and its width picture rows.
    // slot.pImage must not be null.
    g.nWidth = slot.pImage->nHeight;
    g.nHeight = slot.pImage->nWidth;
    g.nClipLeft = slot.nClipLeft;
    g.nClipRight = slot.nClipRight;
    g.nClipTop = slot.nClipTop;
    g.nClipBottom = slot.nClipBottom;
    g.nCropLeft = slot.nCropLeft;
    g.nCropRight = slot.nCropRight;
    g.nCropTop = slot.nCropTop;
    g.nCropBottom = slot.nCropBottom;
    g.nCenterX = slot.nCenterX + slot.nShiftX;
    g.nCenterY = slot.nCenterY + slot.nShiftY;
    g.nElevShift = slot.nElevShift;
    g.fDist = slot.fDist;
    g.fSkew = slot.fSkew;
    return g;
}

// The colour geometry carried over to a link map of its own size: horizontal
// positions scaled by W' / W, vertical ones by H' / H.
LayerGeometry LinkGeometry(const LayerGeometry &c, int32_t width, int32_t height)
{
    LayerGeometry g = c;
    int32_t w = c.nWidth, h = c.nHeight;
    g.nWidth = width;
    g.nHeight = height;
    g.nClipLeft = ScaleInt(c.nClipLeft, width, w);
    g.nClipRight = ScaleInt(c.nClipRight, width, w);
    g.nCropLeft = ScaleInt(c.nCropLeft, width, w);
    g.nCropRight = ScaleInt(c.nCropRight, width, w);
    g.nCenterX = ScaleInt(c.nCenterX, width, w);
    // Skew and focal distance are both scaled with the width, while the elevation shift below goes
    // with the height.
    g.fSkew = (c.fSkew * width + 0.5) / w;
    g.fDist = (c.fDist * width + 0.5) / w;
    g.nClipTop = ScaleInt(c.nClipTop, height, h);
    g.nClipBottom = ScaleInt(c.nClipBottom, height, h);
    g.nCropTop = ScaleInt(c.nCropTop, height, h);
    g.nCropBottom = ScaleInt(c.nCropBottom, height, h);
    g.nCenterY = ScaleInt(c.nCenterY, height, h);
    g.nElevShift = ScaleInt(c.nElevShift, height, h);
    return g;
}

// Finds the output size and the place of the optical centre in it. Without a tilt the rows are the
// picture height less the clipping. With one, the angles of the top and bottom edges are turned by
// the tilt and projected again. For fDist 500, a shift of 100 and 500 rows on each side, above
// becomes 750 and below 333, so nRows is 1083, as long as LimitEdgeElevation leaves both angles
// unchanged.
LayerLayout Layout(const LayerGeometry &g)
{
    LayerLayout out{};
    out.nColumns = g.nWidth - g.nClipLeft - g.nClipRight;
    out.nCenter = g.nCenterX - g.nClipLeft;
    int32_t above = g.nCenterY - g.nClipTop;
    int32_t below = g.nHeight - g.nCenterY - g.nClipBottom;
    if (g.nElevShift != 0) {
        double alpha = std::atan2(static_cast<double>(g.nElevShift), g.fDist);
        double top = LimitEdgeElevation(std::atan2(static_cast<double>(above), g.fDist) + alpha);
        double bottom = LimitEdgeElevation(std::atan2(static_cast<double>(below), g.fDist) - alpha);
        above = RoundUp(g.fDist * std::tan(top));
        below = RoundUp(g.fDist * std::tan(bottom));
    }
    out.nAbove = above;
    out.nRows = above + below;
    return out;
}

// The source of one layer: entries of p bytes, a picture column per raster
// row of stride bytes.
struct LayerSource {
    const uint8_t *pBits;
    int32_t nStride;
    int32_t nEntry;
};

// Picture rows inside the picture, the clipping and the cropping.
bool RowKept(const LayerGeometry &g, int32_t row)
{
    // The lower bound is at least 0, so the row -1 with which FillTilted marks a miss is refused
    // here.
    return row >= std::max({0, g.nCropTop, g.nClipTop}) &&
           row < std::min({g.nHeight, g.nHeight - g.nCropBottom, g.nHeight - g.nClipBottom});
}

// A source column as a real, tested before it becomes an index.
bool ColumnKept(const LayerGeometry &g, double column, int32_t *index)
{
    double lo = std::max({0, g.nCropLeft, g.nClipLeft});
    double hi = std::min({g.nWidth, g.nWidth - g.nCropRight, g.nWidth - g.nClipRight});
    // Testing the real value refuses NaN, and keeps -0.3 from being truncated to column 0. index
    // is left untouched on false.
    if (!(column >= lo && column < hi))
        return false;
    *index = static_cast<int32_t>(column);
    return true;
}

// One layer's filling, shared out in blocks of output columns: each column
// is written by one block and reads only the source and the tables.
struct FillJob {
    const LayerGeometry *pGeometry;
    const LayerLayout *pLayout;
    const LayerSource *pSource;
    uint8_t *pOut;
    const uint8_t *pExposure;    // every byte written passes through it; null: none
    const int32_t *pSourceRow;   // tilted camera: each output row's source row
    const double *pGain;         // and its horizontal magnification
};

// n bytes of the source, through the exposure table when there is one.
void CopyExposed(uint8_t *dst, const uint8_t *src, size_t n, const uint8_t *exposure)
{
    if (exposure == nullptr) {
        std::memcpy(dst, src, n);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        dst[i] = exposure[src[i]];
}

// What an entry outside the picture holds: 0, exposed.
uint8_t Blank(const uint8_t *exposure)
{
    return exposure != nullptr ? exposure[0] : 0;
}

// Output columns per block of a shared filling.
constexpr int32_t kColumnsPerBlock = 32;

int32_t ColumnBlocks(const LayerLayout &l)
{
    return (l.nColumns + kColumnsPerBlock - 1) / kColumnsPerBlock;
}

// A level camera: every output column is one source column, shifted by the
// skew, whose kept rows form one run.
void FillLevelColumn(const FillJob &job, int32_t k)
{
    const LayerGeometry &g = *job.pGeometry;
    const LayerLayout &l = *job.pLayout;
    const LayerSource &src = *job.pSource;
    const size_t p = static_cast<size_t>(src.nEntry);
    const size_t column = static_cast<size_t>(l.nRows) * p;
    int32_t rowLo = std::max({0, g.nCropTop, g.nClipTop});
    int32_t rowHi = std::min({g.nHeight, g.nHeight - g.nCropBottom, g.nHeight - g.nClipBottom});
    if (g.fSkew != 0) {
        // A shifted column may bring in rows of the clipped border.
        rowLo = std::max(0, g.nCropTop);
        rowHi = std::min(g.nHeight, g.nHeight - g.nCropBottom);
    }
    int32_t colLo = std::max(0, g.nCropLeft);
    int32_t colHi = std::min(g.nWidth, g.nWidth - g.nCropRight);
    uint8_t *dst = job.pOut + static_cast<size_t>(k) * column;
    const uint8_t blank = Blank(job.pExposure);
    int32_t sourceColumn = g.nClipLeft + k;
    if (sourceColumn < colLo || sourceColumn >= colHi) {
        std::memset(dst, blank, column);
        return;
    }
    int32_t shift = g.fSkew != 0 ? RoundAway((k - l.nCenter) * g.fSkew / g.nWidth) : 0;
    const int64_t first = int64_t{g.nClipTop} + shift;   // source row of output row 0
    // The kept run r0 .. r1 - 1 is copied, the rows either side of it blank.
    const int64_t r1 = std::clamp<int64_t>(rowHi - first, 0, l.nRows);
    const int64_t r0 = std::clamp<int64_t>(rowLo - first, 0, r1);
    std::memset(dst, blank, static_cast<size_t>(r0) * p);
    if (r1 > r0)
        CopyExposed(dst + static_cast<size_t>(r0) * p,
                    src.pBits + static_cast<size_t>(sourceColumn) * src.nStride +
                        static_cast<size_t>(first + r0) * p,
                    static_cast<size_t>(r1 - r0) * p, job.pExposure);
    std::memset(dst + static_cast<size_t>(r1) * p, blank, column - static_cast<size_t>(r1) * p);
}

// A tilted camera: every output row looks along its own angle, and reads a
// source row magnified horizontally about the optical centre.
void FillTiltedColumn(const FillJob &job, int32_t k)
{
    const LayerGeometry &g = *job.pGeometry;
    const LayerLayout &l = *job.pLayout;
    const LayerSource &src = *job.pSource;
    const size_t p = static_cast<size_t>(src.nEntry);
    const bool skewed = g.fSkew != 0;
    const int32_t colLo = std::max(0, g.nCropLeft);
    const int32_t colHi = std::min(g.nWidth, g.nWidth - g.nCropRight) - 1;
    uint8_t *dst = job.pOut + static_cast<size_t>(k) * l.nRows * p;
    double offset = k - l.nCenter;
    for (int32_t r = 0; r < l.nRows; ++r, dst += p) {
        double x = g.nCenterX + offset * job.pGain[r];
        int32_t row = job.pSourceRow[r];
        int32_t column = 0;
        bool kept = false;
        if (!skewed) {
            kept = RowKept(g, row) && ColumnKept(g, x, &column);
        } else if (std::isfinite(x) && colLo <= colHi) {
            double rounded = std::clamp(x + 0.5, -1e9, 1e9);
            column = std::clamp(static_cast<int32_t>(rounded), colLo, colHi);
            double shift = offset * job.pGain[r] * g.fSkew / g.nWidth;
            row = std::fabs(shift) < 1e9 ? row + RoundAway(shift) : -1;
            kept = RowKept(g, row);
        }
        if (kept)
            CopyExposed(dst,
                        src.pBits + static_cast<size_t>(column) * src.nStride +
                            static_cast<size_t>(row) * p,
                        p, job.pExposure);
        else
            std::memset(dst, Blank(job.pExposure), p);
    }
}

template <void (*FillColumn)(const FillJob &, int32_t)>
void FillBlock(void *context, int32_t block)
{
    const auto &job = *static_cast<const FillJob *>(context);
    int32_t first = block * kColumnsPerBlock;
    int32_t end = std::min(job.pLayout->nColumns, first + kColumnsPerBlock);
    for (int32_t k = first; k < end; ++k)
        FillColumn(job, k);
}

// The tilted camera's tables of its output rows, made once for all columns
// (on the calling thread, so that their allocation is the caller's).
int32_t FillTilted(const LayerGeometry &g, const LayerLayout &l, const LayerSource &src,
                   uint8_t *out, const uint8_t *exposure, const BlockRunner *runner)
{
    if (!(g.fDist > 0))
        return kPrepareRange;
    ScratchBlock rows, gains;
    rows.p = PlatMallocArray(static_cast<size_t>(l.nRows), sizeof(int32_t));
    gains.p = PlatMallocArray(static_cast<size_t>(l.nRows), sizeof(double));
    if (rows.p == nullptr || gains.p == nullptr)
        return kPrepareMemory;
    auto *sourceRow = static_cast<int32_t *>(rows.p);
    auto *gain = static_cast<double *>(gains.p);
    double alpha = std::atan2(static_cast<double>(g.nElevShift), g.fDist);
    double t = std::tan(alpha);
    double q = 1 / std::cos(alpha);
    for (int32_t r = 0; r < l.nRows; ++r) {
        double y = r - l.nAbove;
        double row = g.fDist * std::tan(std::atan2(y, g.fDist) + alpha);
        // Rows that fall beyond any picture are marked outside it.
        sourceRow[r] = std::fabs(row) < 1e9 ? g.nCenterY + static_cast<int32_t>(row) : -1;
        gain[r] = q / (1 - y * t / g.fDist);
    }
    FillJob job{&g, &l, &src, out, exposure, sourceRow, gain};
    RunBlocks(runner, ColumnBlocks(l), FillBlock<FillTiltedColumn>, &job);
    return 0;
}

// exposure: the table every byte written passes through (null: none).
int32_t Fill(const LayerGeometry &g, const LayerLayout &l, const LayerSource &src, uint8_t *out,
             const uint8_t *exposure, const BlockRunner *runner)
{
    if (g.nElevShift != 0)
        return FillTilted(g, l, src, out, exposure, runner);
    FillJob job{&g, &l, &src, out, exposure, nullptr, nullptr};
    RunBlocks(runner, ColumnBlocks(l), FillBlock<FillLevelColumn>, &job);
    return 0;
}

// out's pixels and their display copy, released; a display copy that is the
// pixel buffer is forgotten, not released twice.
void ReleasePixels(SvrImageInfo *out)
{
    if (out->pDisplay != out->pBits)
        PlatFree(out->pDisplay);
    PlatFree(out->pBits);
    out->pBits = nullptr;
    out->pDisplay = nullptr;
}

void ReleaseDepth(SvrImageInfo *out)
{
    PlatFree(out->pDepth);
    out->pDepth = nullptr;
}

// The link map has its own size fields. Clearing them with the buffer keeps the size comparison in
// PrepareLink from matching a map that is gone.
void ReleaseLink(SvrImageInfo *out)
{
    PlatFree(out->pLink);
    out->pLink = nullptr;
    out->nLinkWidth = 0;
    out->nLinkHeight = 0;
}

bool ValidLayout(const LayerLayout &l, int32_t entry, size_t *bytes)
{
    if (l.nColumns < 1 || l.nRows < 1)
        return false;
    size_t count = 0;
    // The limit is INT32_MAX because PrepareColor stores the count in the 32-bit nSize. The comma
    // expression writes *bytes only once both tests have passed.
    return PlatSizeMul(static_cast<size_t>(l.nRows) * static_cast<size_t>(entry),
                       static_cast<size_t>(l.nColumns), &count) &&
           count <= static_cast<size_t>(INT32_MAX) && (*bytes = count, true);
}

// The slot's exposure: four-byte pixels pass every byte through *table
// as they are filled (returns true); palette indices keep their values and
// the palette's colours change instead (ExposePalette).
bool PixelExposure(const ImageSlot &slot, uint8_t table[256])
{
    return slot.pImage->nBytesPerPixel == 4 &&
           MakeByteExposureTable(slot.fGain, slot.fGamma, table);
}

void ExposePalette(const ImageSlot &slot, SvrImageInfo *out)
{
    uint8_t table[256];
    if (out->nBytesPerPixel == 4 || !MakeByteExposureTable(slot.fGain, slot.fGamma, table))
        return;
    for (int32_t i = 0; out->pPalette != nullptr && i < out->nColors; ++i) {
        SvrPaletteEntry &e = out->pPalette[i];
        e.nRed = table[e.nRed & 0xFF];
        e.nGreen = table[e.nGreen & 0xFF];
        e.nBlue = table[e.nBlue & 0xFF];
    }
}

int32_t PrepareColor(const ImageSlot &slot, SvrImageInfo *out, const BlockRunner *runner)
{
    const SvrImageInfo &image = *slot.pImage;
    LayerGeometry g = SlotGeometry(slot);
    LayerLayout l = Layout(g);
    const int32_t p = image.nBytesPerPixel;
    size_t bytes = 0;
    if (out->nWidth != l.nRows || out->nHeight != l.nColumns || out->nBytesPerPixel != p) {
        ReleasePixels(out);
        ReleaseDepth(out);
    }
    if (!ValidLayout(l, p, &bytes)) {
        ReleasePixels(out);
        return kPrepareRange;
    }
    out->nWidth = l.nRows;
    out->nHeight = l.nColumns;
    out->nBytesPerPixel = p;
    out->nStride = p * l.nRows;
    out->nSize = static_cast<int32_t>(bytes);
    out->nColors = image.nColors;
    CopyChromaKey(image, out);
    if (image.pPalette != nullptr && image.nColors > 0) {
        void *palette = PlatMallocArray(static_cast<size_t>(image.nColors), sizeof(SvrPaletteEntry));
        if (palette == nullptr) {
            ReleasePixels(out);
            return kPrepareMemory;
        }
        std::memcpy(palette, image.pPalette, sizeof(SvrPaletteEntry) * static_cast<size_t>(image.nColors));
        PlatFree(out->pPalette);
        out->pPalette = static_cast<SvrPaletteEntry *>(palette);
    }
    if (out->pBits == nullptr) {
        out->pBits = static_cast<uint8_t *>(PlatMalloc(bytes));
        out->pDisplay = out->pBits;
        if (out->pBits == nullptr)
            return kPrepareMemory;
    }
    uint8_t exposure[256];
    const bool exposed = PixelExposure(slot, exposure);
    int32_t status = Fill(g, l, LayerSource{image.pBits, image.nStride, p}, out->pBits,
                          exposed ? exposure : nullptr, runner);
    if (status != 0) {
        ReleasePixels(out);
        return status;
    }
    ExposePalette(slot, out);
    return 0;
}

int32_t PrepareDepth(const ImageSlot &slot, SvrImageInfo *out, const BlockRunner *runner)
{
    const SvrImageInfo &image = *slot.pImage;
    if (image.pDepth == nullptr) {
        ReleaseDepth(out);
        return 0;
    }
    LayerGeometry g = SlotGeometry(slot);
    LayerLayout l = Layout(g);
    size_t bytes = 0;
    if (out->nWidth != l.nRows || out->nHeight != l.nColumns) {
        ReleasePixels(out);
        ReleaseDepth(out);
    }
    if (!ValidLayout(l, 1, &bytes)) {
        ReleaseDepth(out);
        return kPrepareRange;
    }
    out->nWidth = l.nRows;
    out->nHeight = l.nColumns;
    out->fDepthOffset = image.fDepthOffset;
    out->fDepthScale = image.fDepthScale;
    if (out->pDepth == nullptr) {
        out->pDepth = static_cast<uint8_t *>(PlatMalloc(bytes));
        if (out->pDepth == nullptr)
            return kPrepareMemory;
    }
    int32_t status =
        Fill(g, l, LayerSource{image.pDepth, image.nWidth, 1}, out->pDepth, nullptr, runner);
    if (status != 0)
        ReleaseDepth(out);
    return status;
}

int32_t PrepareLink(const ImageSlot &slot, SvrImageInfo *out, const BlockRunner *runner)
{
    const SvrImageInfo &image = *slot.pImage;
    if (image.pLink == nullptr || image.nLinkWidth < 1 || image.nLinkHeight < 1 ||
        image.nWidth < 1 || image.nHeight < 1) {
        ReleaseLink(out);
        return 0;
    }
    LayerGeometry g = LinkGeometry(SlotGeometry(slot), image.nLinkHeight, image.nLinkWidth);
    LayerLayout l = Layout(g);
    size_t bytes = 0;
    if (out->nLinkWidth != l.nRows || out->nLinkHeight != l.nColumns)
        ReleaseLink(out);
    if (!ValidLayout(l, 1, &bytes)) {
        ReleaseLink(out);
        return kPrepareRange;
    }
    if (out->pLink == nullptr) {
        out->pLink = static_cast<uint8_t *>(PlatMalloc(bytes));
        if (out->pLink == nullptr) {
            ReleaseLink(out);
            return kPrepareMemory;
        }
    }
    out->nLinkWidth = l.nRows;
    out->nLinkHeight = l.nColumns;
    int32_t status =
        Fill(g, l, LayerSource{image.pLink, image.nLinkWidth, 1}, out->pLink, nullptr, runner);
    if (status != 0)
        ReleaseLink(out);
    return status;
}

} // namespace


// Runs the same Layout as the layer preparation, so the two agree on the horizon row. Only the
// fields that the vertical part reads are filled in, which makes the resulting nColumns and
// nCenter meaningless here. A missing image counts as a height of 0.
void PreparedHorizon(const ImageSlot &slot, int32_t *above, int32_t *below)
{
    LayerGeometry g{};
    g.nHeight = slot.pImage != nullptr ? slot.pImage->nWidth : 0;
    g.nClipTop = slot.nClipTop;
    g.nClipBottom = slot.nClipBottom;
    g.nCenterY = slot.nCenterY + slot.nShiftY;
    g.nElevShift = slot.nElevShift;
    g.fDist = slot.fDist;
    LayerLayout l = Layout(g);
    *above = l.nAbove;
    *below = l.nRows - l.nAbove;
}

int32_t PrepareLayer(const EditorContext &ctx, const ImageSlot &slot, SvrImageInfo *out,
                     int32_t layer)
{
    return PrepareLayerOn(ctx, slot, out, layer, nullptr);
}

int32_t PrepareLayerOn(const EditorContext &, const ImageSlot &slot, SvrImageInfo *out,
                       int32_t layer, const BlockRunner *runner)
{
    if (slot.pImage == nullptr || slot.pImage->pBits == nullptr || out == nullptr)
        return kPrepareMissing;
    switch (layer) {
    case SVR_LAYER_COLOR:
        return PrepareColor(slot, out, runner);
    case SVR_LAYER_DEPTH:
        return PrepareDepth(slot, out, runner);
    case SVR_LAYER_LINK:
        return PrepareLink(slot, out, runner);
    default:
        return kPrepareMissing;
    }
}

namespace {

// The levelling of the alignment preparation into a fresh record, made
// from the description the seam search reads it through.
int32_t LevelForAlignment(const ImageSlot &slot, SvrImageInfo *out)
{
    // The view starts empty, and DescribeLevelling releases it on kLevelMemory and returns
    // kLevelRange before allocating, so the two early returns below leave no table behind.
    LevelledView view{};
    const int32_t described = DescribeLevelling(slot, &view);
    if (described == kLevelMemory)
        return kPrepareMemory;
    if (described != 0)
        return kPrepareRange;
    // The description has checked that this fits the record's size field.
    const size_t bytes = static_cast<size_t>(view.nRows) * 4 * static_cast<size_t>(view.nCols);
    auto *pixels = static_cast<uint8_t *>(PlatMalloc(bytes));
    if (pixels == nullptr) {
        ReleaseLevelledView(&view);
        return kPrepareMemory;
    }
    for (int32_t k = 0; k < view.nCols; ++k)
        for (int32_t i = 0; i < view.nRows; ++i)
            std::memcpy(pixels + (static_cast<size_t>(k) * view.nRows + i) * 4,
                        LevelledPixel(view, k, i), 4);
    // The record is written only after the pixels are complete. The caller admits 4-byte images
    // alone, so the stride agrees with the 4 bytes per entry used above.
    out->nWidth = view.nRows;
    out->nHeight = view.nCols;
    out->nBytesPerPixel = slot.pImage->nBytesPerPixel;
    out->nStride = view.nRows * slot.pImage->nBytesPerPixel;
    out->nSize = static_cast<int32_t>(bytes);
    out->pBits = pixels;
    ReleaseLevelledView(&view);
    return 0;
}

} // namespace

int32_t PrepareForAlignment(EditorContext *ctx, ImageSlot *slot, bool holdsMutex)
{
    if (ctx == nullptr || slot == nullptr || slot->pImage == nullptr ||
        slot->pImage->pBits == nullptr)
        return kPrepareMissing;
    PlatMutex locked = holdsMutex ? nullptr : LockStitchMutex(*ctx, StitchMutex(*ctx).load());
    int32_t status = 0;
    if (slot->pProjected != nullptr) {
        ReleasePixels(slot->pProjected);
        SvrImageFree(slot->pProjected);
    } else {
        slot->pProjected = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
        if (slot->pProjected == nullptr)
            status = kPrepareMemory;
    }
    if (status == 0)
        status = slot->pImage->nBytesPerPixel == 4 ? LevelForAlignment(*slot, slot->pProjected)
                                                   : kPrepareMissing;
    if (locked != nullptr)
        PlatUnlockMutex(locked);
    return status;
}
