// The anti-aliased path: each output pixel is the mean of four samples
// from two sub-columns half an output column apart, each sampled twice per
// output row at half the plain step, the second sub-column half a row
// lower.
//
// Columns are drawn in tiles of adjacent columns walked down together, so
// that each output row of a tile is written as one run; the rows in which
// every sample of the tile comes from a four-byte raster go to the vector
// kernels, the others (caps, black, palettes, the stereo eye) are sampled
// a lane at a time.

#include <algorithm>
#include <cmath>

#include "kernel/render/column_walk.h"
#include "kernel/render/cylinder_paths.h"
#include "kernel/render/cylinder_samplers.h"
#include "kernel/render/render_bands.h"
#include "kernel/render/tile_rows.h"

namespace {

// One sub-column's walk: its source column, its cap directions, its 16.16
// source position and its 16.16 vertical coordinate, a whole number held as
// a double as the plain paths hold theirs (see CapRowStart).
struct SubColumn {
    int32_t nSource;
    double fCos;
    CapColumn capColumn[2];
    int64_t nPos;
    int64_t nStep;
    double fCoordinate;
};

struct AntialiasContext {
    const CylinderFrame &frame;
    const CapFrame (&caps)[2];
    const ColourSampler &sampler;
    double fCoordinateStep;
};

SubColumn StartSubColumn(const AntialiasContext &context, double t, double lowered)
{
    const CylinderFrame &frame = context.frame;
    double theta = std::atan(t);
    double c = std::cos(theta);
    double ray = frame.fAzimuth + theta;
    double start = lowered - frame.fTopOffset; // vertical coordinate of the first sample
    SubColumn sub;
    sub.nSource = SourceColumnAt(frame, ray);
    sub.fCos = c;
    for (int side = 0; side < 2; ++side)
        sub.capColumn[side] = CapColumnOf(context.caps[side], ray);
    constexpr int64_t kLimit = int64_t{1} << 52;
    sub.nStep = TruncClamped(frame.fRowStep / 2 * c * kFixedOne, 0, kLimit);
    sub.nPos = TruncClamped((frame.fUp + start * c) * kFixedOne, -kLimit, kLimit);
    sub.fCoordinate = std::trunc(start * kFixedOne);
    return sub;
}

uint32_t TakeSample(const AntialiasContext &context, SubColumn *sub)
{
    int64_t entry = sub->nPos >> 16;
    double coordinate = sub->fCoordinate;
    sub->nPos += sub->nStep;
    sub->fCoordinate += context.fCoordinateStep;
    CapSide side = CapSide::kTop;
    if (entry >= context.frame.nEntries)
        side = CapSide::kBottom;
    else if (entry >= 0)
        return context.sampler.Raster(sub->nSource, static_cast<int32_t>(entry));
    const CapFrame &cap = context.caps[static_cast<int>(side)];
    if (cap.pImage == nullptr)
        return 0;
    return context.sampler.Cap(
        side, CapIndexAt(cap, sub->capColumn[static_cast<int>(side)], sub->fCos, coordinate));
}

// Rows [0, rows) of a sub-column whose two samples per row both come from
// the colour raster (entries 0 to entries - 1): empty when there are none.
struct RowSpan {
    int64_t nFrom;
    int64_t nTo;
};
RowSpan RowsInRaster(const SubColumn &sub, int32_t entries, int32_t rows)
{
    // Row r samples pos + 2r step and pos + (2r + 1) step; steps are never
    // negative, so the rows inside form one span.
    const int64_t pos = sub.nPos;
    const int64_t step = sub.nStep;
    const int64_t limit = static_cast<int64_t>(entries) << 16;
    int64_t from = 0;
    if (pos < 0)
        from = step == 0 ? rows : (-pos + 2 * step - 1) / (2 * step);
    int64_t room = limit - 1 - pos - step; // how far the row's first sample may go
    int64_t to = room < 0 ? 0 : step == 0 ? rows : room / (2 * step) + 1;
    return RowSpan{std::min<int64_t>(from, rows), std::min<int64_t>(to, rows)};
}

// Adjacent output columns, each with its two sub-columns.
struct AntialiasTile {
    int32_t nLanes;
    int32_t nFirstColumn;
    int32_t nAllFrom; // rows [nAllFrom, nAllTo) sample the raster only, in every lane
    int32_t nAllTo;
    int32_t nWindows; // for the vector kernels; 0 when they cannot draw the tile
    SubColumn a[kTileLanes];
    SubColumn b[kTileLanes];
};

void StartTile(const AntialiasContext &context, int32_t first, int32_t lanes,
               AntialiasTile *tile)
{
    const CylinderFrame &frame = context.frame;
    tile->nLanes = lanes;
    tile->nFirstColumn = first;
    int64_t from = 0;
    int64_t to = frame.nOutHeight;
    for (int32_t j = 0; j < lanes; ++j) {
        double t = -frame.fTangent + (first + j) * frame.fTangentStep;
        tile->a[j] = StartSubColumn(context, t, 0);
        tile->b[j] = StartSubColumn(context, t + frame.fTangent / frame.nOutWidth,
                                    frame.fRowStep / 2);
        for (const SubColumn *sub : {&tile->a[j], &tile->b[j]}) {
            RowSpan span = RowsInRaster(*sub, frame.nEntries, frame.nOutHeight);
            from = std::max(from, span.nFrom);
            to = std::min(to, span.nTo);
        }
    }
    tile->nAllFrom = static_cast<int32_t>(from);
    tile->nAllTo = static_cast<int32_t>(std::max(from, to));
}

// The sub-columns' walks as the vector kernels take them.
TileLanes LanesOf(const SubColumn *subs, int32_t lanes, int32_t stride)
{
    TileLanes out{};
    for (int32_t j = 0; j < lanes; ++j) {
        out.aSource[j] = subs[j].nSource * stride;
        out.aPos[j] = static_cast<uint32_t>(subs[j].nPos);
        out.aStep[j] = static_cast<uint32_t>(subs[j].nStep);
    }
    return out;
}

// Whether the vector kernels may draw the tile's raster rows, and with how
// many windows.
void PlanVectorRows(const SvrImageInfo *color, bool vectors, AntialiasTile *tile)
{
    tile->nWindows = 0;
    if (!vectors || tile->nAllFrom >= tile->nAllTo)
        return;
    int64_t widest = 0;
    for (int32_t j = 0; j < tile->nLanes; ++j)
        widest = std::max({widest, tile->a[j].nStep, tile->b[j].nStep});
    int32_t windows = WindowsForSamples(widest, 2 * kGroupRows);
    const int32_t lanes = tile->nLanes;
    if (windows != 0 &&
        WindowsInsideRaster(color, LanesOf(tile->a, lanes, color->nStride), lanes, windows) &&
        WindowsInsideRaster(color, LanesOf(tile->b, lanes, color->nStride), lanes, windows))
        tile->nWindows = windows;
}

// Rows [from, to) of the tile, a lane at a time.
void MeanRowsByLane(const AntialiasContext &context, AntialiasTile *tile, uint8_t *row,
                    int64_t stride, int32_t from, int32_t to)
{
    for (int32_t r = from; r < to; ++r, row -= stride) {
        for (int32_t j = 0; j < tile->nLanes; ++j) {
            uint32_t a0 = TakeSample(context, &tile->a[j]);
            uint32_t b0 = TakeSample(context, &tile->b[j]);
            uint32_t a1 = TakeSample(context, &tile->a[j]);
            uint32_t b1 = TakeSample(context, &tile->b[j]);
            StorePixel(row + j * 4, MeanOfFour(a0, b0, a1, b1));
        }
    }
}

// Moves a sub-column on by rows output rows (two samples each).
void AdvanceSubColumn(const AntialiasContext &context, int64_t rows, SubColumn *sub)
{
    sub->nPos += 2 * rows * sub->nStep;
    sub->fCoordinate += 2.0 * static_cast<double>(rows) * context.fCoordinateStep;
}

// Whole groups of rows [from, to), raster samples only, with the vector
// kernels; returns the row after the last one drawn.
int32_t MeanGroups(const AntialiasContext &context, const SvrImageInfo *color,
                   AntialiasTile *tile, uint8_t *row, int64_t stride, bool stream, int32_t from,
                   int32_t to)
{
    const int32_t groups = (to - from) / kGroupRows;
    if (groups <= 0)
        return from;
    const int32_t lanes = tile->nLanes;
    TileLanes a = LanesOf(tile->a, lanes, color->nStride);
    TileLanes b = LanesOf(tile->b, lanes, color->nStride);
    TileMeanRows(color->pBits, &a, &b, lanes, tile->nWindows, row, stride, groups, stream);
    const int32_t rows = groups * kGroupRows;
    for (int32_t j = 0; j < lanes; ++j) {
        AdvanceSubColumn(context, rows, &tile->a[j]);
        AdvanceSubColumn(context, rows, &tile->b[j]);
    }
    return from + rows;
}

// Rows [r0, r1) of the tile.
void DrawTileRows(const AntialiasContext &context, const SvrImageInfo *color,
                  AntialiasTile *tile, uint8_t *top, int64_t stride, bool stream, int32_t r0,
                  int32_t r1)
{
    uint8_t *row = top + static_cast<int64_t>(tile->nFirstColumn) * 4 - stride * r0;
    int32_t from = r1;
    int32_t to = r1;
    if (tile->nWindows != 0) {
        from = std::clamp(tile->nAllFrom, r0, r1);
        to = std::clamp(tile->nAllTo, from, r1);
    }
    MeanRowsByLane(context, tile, row, stride, r0, from);
    int32_t drawn =
        MeanGroups(context, color, tile, row - stride * (from - r0), stride, stream, from, to);
    MeanRowsByLane(context, tile, row - stride * (drawn - r0), stride, drawn, r1);
}

// What every band of an anti-aliased render draws with.
struct AntialiasPlan {
    const AntialiasContext &context;
    const SvrImageInfo *color;
    bool bVectors;
    uint8_t *pTop; // the top output row
    int64_t nStride;
    bool bStream; // written past the caches
};

// Output columns [from, to), from a whole number of tiles into the frame.
void DrawColumns(const AntialiasPlan &plan, int32_t from, int32_t to)
{
    const int32_t height = plan.context.frame.nOutHeight;
    // A block of tiles is drawn a strip of rows at a time, so that the
    // output lines a strip touches stay cached until the neighbouring tiles
    // have filled them.
    constexpr int32_t kBlockTiles = 4;
    constexpr int32_t kStripRows = 64;
    AntialiasTile tiles[kBlockTiles];
    for (int32_t k0 = from; k0 < to; k0 += kBlockTiles * kTileLanes) {
        int32_t count = 0;
        for (int32_t k = k0; k < to && count < kBlockTiles; k += kTileLanes, ++count) {
            StartTile(plan.context, k, std::min(kTileLanes, to - k), &tiles[count]);
            PlanVectorRows(plan.color, plan.bVectors, &tiles[count]);
        }
        for (int32_t r0 = 0; r0 < height; r0 += kStripRows) {
            int32_t r1 = std::min(r0 + kStripRows, height);
            for (int32_t t = 0; t < count; ++t)
                DrawTileRows(plan.context, plan.color, &tiles[t], plan.pTop, plan.nStride,
                             plan.bStream, r0, r1);
        }
    }
}

} // namespace

int RenderCylinderAntialiased(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out,
                              int flags, CylinderFrame *frame)
{
    OutputClaim claim;
    int status =
        BeginCylinderRender(pano, view, out, flags, CylinderPath::kAntialiased, frame, &claim);
    if (status != SVR_OK)
        return status;

    const CapFrame caps[2] = {CapFrameOf(pano, *frame, CapSide::kTop),
                              CapFrameOf(pano, *frame, CapSide::kBottom)};
    ColourSampler sampler;
    LoadColourSampler(pano, caps, (flags & SVR_RENDER_STEREO) != 0, &sampler);

    const AntialiasContext context{*frame, caps, sampler,
                                   std::trunc(frame->fRowStep / 2 * kFixedOne)};
    // The vector kernels read the four-byte raster itself, so not through a
    // stereo displacement.
    const bool vectors = TileRowsUsable(pano->pColor) && sampler.shift.pTable == nullptr;
    const AntialiasPlan plan{context, pano->pColor, vectors,
                             out->pBits + out->nStride * (frame->nOutHeight - 1), out->nStride,
                             StreamTileRows(out)};
    DrawInBands(frame->nOutWidth, kTileLanes,
                static_cast<int64_t>(frame->nOutWidth) * frame->nOutHeight,
                [&plan](int32_t from, int32_t to) { DrawColumns(plan, from, to); });
    out->bDisplayStale = 1;
    return SVR_OK;
}
