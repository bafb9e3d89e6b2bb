// The anti-aliased path: each output pixel is the mean of four samples
// from two sub-columns half an output column apart, each sampled twice per
// output row at half the plain step, the second sub-column half a row
// lower.
//
// Columns are drawn in tiles (see cylinder_tiles.h) of adjacent columns
// walked down together, so that each output row of a tile is written as
// one run; the rows in which every sample of the tile comes from a
// four-byte raster go to the vector kernels, the others (caps, black,
// palettes, the stereo eye) are sampled a lane at a time.

#include <algorithm>
#include <cmath>

#include "kernel/render/column_walk.h"
#include "kernel/render/cylinder_paths.h"
#include "kernel/render/cylinder_samplers.h"
#include "kernel/render/cylinder_tiles.h"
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
    TileRows rows; // rows [nAllFrom, nAllTo) sample the raster only, in every lane
    SubColumn a[kTileLanes];
    SubColumn b[kTileLanes];
};

void StartTile(const AntialiasContext &context, int32_t first, int32_t lanes,
               AntialiasTile *tile)
{
    const CylinderFrame &frame = context.frame;
    tile->rows.nLanes = lanes;
    tile->rows.nFirstColumn = first;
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
    tile->rows.nAllFrom = static_cast<int32_t>(from);
    tile->rows.nAllTo = static_cast<int32_t>(std::max(from, to));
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
    tile->rows.nWindows = 0;
    if (!vectors || tile->rows.nAllFrom >= tile->rows.nAllTo)
        return;
    const int32_t lanes = tile->rows.nLanes;
    int64_t widest = 0;
    for (int32_t j = 0; j < lanes; ++j)
        widest = std::max({widest, tile->a[j].nStep, tile->b[j].nStep});
    int32_t windows = WindowsForSamples(widest, 2 * kGroupRows);
    if (windows != 0 &&
        WindowsInsideRaster(color, LanesOf(tile->a, lanes, color->nStride), lanes, windows) &&
        WindowsInsideRaster(color, LanesOf(tile->b, lanes, color->nStride), lanes, windows))
        tile->rows.nWindows = windows;
}

// Rows [from, to) of the tile, a lane at a time, from row (the tile's
// first pixel in row from) down.
void MeanRowsByLane(const AntialiasContext &context, AntialiasTile *tile, uint8_t *row,
                    int64_t stride, int32_t from, int32_t to)
{
    for (int32_t r = from; r < to; ++r, row -= stride) {
        for (int32_t j = 0; j < tile->rows.nLanes; ++j) {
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

// groups whole groups of rows, raster samples only, with the vector
// kernels, from row down.
void MeanGroups(const AntialiasContext &context, const SvrImageInfo *color,
                AntialiasTile *tile, uint8_t *row, int64_t stride, int32_t groups)
{
    const int32_t lanes = tile->rows.nLanes;
    TileLanes a = LanesOf(tile->a, lanes, color->nStride);
    TileLanes b = LanesOf(tile->b, lanes, color->nStride);
    TileMeanRows(color->pBits, &a, &b, lanes, tile->rows.nWindows, row, stride, groups);
    const int32_t rows = groups * kGroupRows;
    for (int32_t j = 0; j < lanes; ++j) {
        AdvanceSubColumn(context, rows, &tile->a[j]);
        AdvanceSubColumn(context, rows, &tile->b[j]);
    }
}

// What every band of an anti-aliased render draws with.
struct AntialiasPlan {
    const AntialiasContext &context;
    const SvrImageInfo *color;
    bool bVectors;
    uint8_t *pTop; // the top output row
    int64_t nStride;
    TileCuts cuts;
};

// Tiles [from, to) of the output's columns.
void DrawTiles(const AntialiasPlan &plan, int32_t from, int32_t to)
{
    const AntialiasContext &context = plan.context;
    const int64_t stride = plan.nStride;
    for (int32_t i = from; i < to; ++i) {
        const int32_t first = TileStart(plan.cuts, i);
        AntialiasTile tile;
        StartTile(context, first, TileStart(plan.cuts, i + 1) - first, &tile);
        PlanVectorRows(plan.color, plan.bVectors, &tile);
        uint8_t *column = plan.pTop + static_cast<int64_t>(first) * 4;
        DrawTileDown(
            tile.rows, context.frame.nOutHeight,
            [&](int32_t rowFrom, int32_t rowTo) {
                MeanRowsByLane(context, &tile, column - stride * rowFrom, stride, rowFrom,
                               rowTo);
            },
            [&](int32_t rowFrom, int32_t groups) {
                MeanGroups(context, plan.color, &tile, column - stride * rowFrom, stride,
                           groups);
            });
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
    uint8_t *top = out->pBits + out->nStride * (frame->nOutHeight - 1);
    const AntialiasPlan plan{context,      pano->pColor, vectors, top,
                             out->nStride, CutsOf(frame->nOutWidth, TilePhase(top))};
    DrawInBands(TileCount(plan.cuts), 1,
                static_cast<int64_t>(frame->nOutWidth) * frame->nOutHeight,
                [&plan](int32_t from, int32_t to) { DrawTiles(plan, from, to); });
    out->bDisplayStale = 1;
    return SVR_OK;
}
