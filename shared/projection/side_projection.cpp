#include "shared/projection/side_projection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "platform/memory.h"
#include "shared/projection/palette_merge.h"

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kFullTurn = 360.0;
constexpr int32_t kMinHorizonRows = 2;
constexpr uint8_t kLinkFillAbove = 123;
constexpr uint8_t kLinkFillBelow = 132;
// A layer must fit the record's 32-bit size field.
constexpr double kMaxLayerBytes = std::numeric_limits<int32_t>::max();

// One layer of an image seen as columns of entries: column k starts at
// bits + k * stride, entry e of it at e * bytes.
struct Raster {
    uint8_t *bits = nullptr;
    int32_t rows = 0;    // entries per column
    int32_t columns = 0;
    int32_t stride = 0;  // bytes from one column to the next
    int32_t bytes = 1;   // bytes per entry
};

Raster LayerOf(const SvrImageInfo &image, int32_t layer)
{
    switch (layer) {
    case SVR_LAYER_COLOR:
        return {image.pBits, image.nWidth, image.nHeight, image.nStride, image.nBytesPerPixel};
    case SVR_LAYER_DEPTH:
        return {image.pDepth, image.nWidth, image.nHeight, image.nWidth, 1};
    default:
        return {image.pLink, image.nLinkWidth, image.nLinkHeight, image.nLinkWidth, 1};
    }
}

bool HasLayer(const SvrImageInfo &image, int32_t layer)
{
    Raster raster = LayerOf(image, layer);
    return raster.bits != nullptr && raster.rows > 0 && raster.columns > 0;
}

// The flat picture: its rows split at the horizon, its focal length and the
// column of its optical centre.
struct Picture {
    float leftDegrees = 0;
    double left = 0;   // b, radians
    double right = 0;  // c, radians
    double focal = 0;  // f, pixels
    double centre = 0; // j, column of the optical axis
    int32_t above = 0; // h, rows above the horizon
    int32_t below = 0; // l, rows below
    int32_t rows = 0;  // N
    int32_t columns = 0; // K
};

bool SplitHorizon(int32_t rows, int32_t offset, Picture *picture)
{
    int64_t above = (static_cast<int64_t>(rows) + offset) / 2;
    above = std::max<int64_t>(above, kMinHorizonRows);
    int64_t below = std::max<int64_t>(rows - above, kMinHorizonRows);
    if (above + below > rows)
        return false;
    picture->above = static_cast<int32_t>(above);
    picture->below = static_cast<int32_t>(below);
    return true;
}

bool AnglesInRange(float azimuth, float left, float right, float resolution)
{
    return std::isfinite(azimuth) && azimuth >= 0 && left >= 0 && right >= 0 &&
           left + right > 0 && left < 90 && right < 90 && std::isfinite(resolution) &&
           resolution > 0;
}

int32_t Validate(const SvrImageInfo *side, const SvrPanoramaInfo *pano, int32_t layer,
                 float azimuth, float left, float right, float resolution)
{
    if (side == nullptr)
        return kProjectNoSide;
    if (pano == nullptr || pano->pColor == nullptr || layer < SVR_LAYER_COLOR ||
        layer > SVR_LAYER_LINK || !HasLayer(*side, layer))
        return kProjectNoLayer;
    if (!AnglesInRange(azimuth, left, right, resolution))
        return kProjectRange;
    return SVR_OK;
}

Picture PictureOf(const Raster &source, float left, float right, const Picture &split)
{
    Picture picture = split;
    picture.leftDegrees = left;
    picture.left = left * kRadiansPerDegree;
    picture.right = right * kRadiansPerDegree;
    picture.rows = source.rows;
    picture.columns = source.columns;
    double tanLeft = std::tan(picture.left);
    double tanSum = tanLeft + std::tan(picture.right);
    picture.focal = source.columns / tanSum;
    picture.centre = source.columns * tanLeft / tanSum;
    return picture;
}

// ---- Layer size -------------------------------------------------------------

struct LayerSize {
    int32_t rows = 0;
    int32_t columns = 0;
    float upperFov = 0; // the fields of view the panorama takes on creation
    float lowerFov = 0;
};

int32_t Rounded(double value)
{
    return static_cast<int32_t>(value + 0.5);
}

// Rows on one side of the horizon for a fixed field of view, or for the
// picture's own rows (giving the field of view they span).
double HorizonRows(float *fov, int32_t pictureRows, double radius, double cosMax, double scale)
{
    if (*fov > 0)
        return scale * radius * std::tan(*fov * kRadiansPerDegree);
    double rows = scale * pictureRows / cosMax;
    *fov = static_cast<float>(std::atan2(rows, scale * radius) / kRadiansPerDegree);
    return rows;
}

// The size a layer is created with from this side; false when it is too
// large to hold.
bool SizeByRule(const Picture &picture, const SvrPanoramaInfo &pano, double scale,
                int32_t bytes, LayerSize *size)
{
    double cosMax = std::cos(std::max(picture.left, picture.right));
    double radius = picture.focal / cosMax;
    double columns = scale * 2 * std::numbers::pi * radius;
    if (pano.fMaxAngle > 0)
        columns = columns * pano.fMaxAngle / kFullTurn;
    size->upperFov = pano.fUpperFov;
    size->lowerFov = pano.fLowerFov;
    double rows = HorizonRows(&size->upperFov, picture.above, radius, cosMax, scale) +
                  HorizonRows(&size->lowerFov, picture.below, radius, cosMax, scale);
    columns += 0.5;
    rows += 0.5;
    // Checked before any conversion, so that absurd angles (and NaN) fail
    // here; the truncated sizes can only be smaller.
    if (!(columns >= 1 && rows >= 1 && columns * rows * bytes <= kMaxLayerBytes))
        return false;
    size->columns = static_cast<int32_t>(columns);
    size->rows = static_cast<int32_t>(rows);
    return true;
}

// ---- Creating or keeping the layer -----------------------------------------

// What this call changes in the panorama, gathered before anything is
// changed so that a failure leaves the panorama as it was.
struct Plan {
    bool create = false;
    LayerSize size;
    uint8_t *buffer = nullptr;          // the new layer
    bool reused = false;                // buffer is a reserve's block, not zeroed (pending)
    bool palettised = false;            // one-byte colour with a shared palette
    SvrPaletteEntry *first = nullptr;   // the new layer's first palette entry
    SvrPaletteEntry *palette = nullptr; // the merged shared palette
    int32_t colours = 0;
    uint8_t table[256] = {};            // side index to shared index
};

void DiscardPlan(Plan *plan)
{
    if (plan->palette != plan->first)
        PlatFree(plan->palette);
    PlatFree(plan->first);
    PlatFree(plan->buffer);
}

bool SameSize(int32_t rows, int32_t columns, const LayerSize &size)
{
    return rows == size.rows && columns == size.columns;
}

// The reserve's block taken for a new layer of bytes when it suits;
// otherwise the block is released and a fresh one allocated with room to
// grow.
void AllocateFromReserve(LayerReserve *reserve, size_t bytes, Plan *plan)
{
    if (reserve->pBits != nullptr && bytes <= reserve->nBytes &&
        reserve->nBytes - bytes <= bytes / 4) {
        plan->buffer = reserve->pBits;
        plan->reused = true;
    } else {
        PlatFree(reserve->pBits);
        plan->buffer = static_cast<uint8_t *>(PlatCalloc(bytes + bytes / 16, 1));
    }
    reserve->pBits = nullptr;
    reserve->nBytes = 0;
}

// Whether the layer is to be created, and at which size. A side at azimuth 0
// starts the panorama: it re-creates a layer whose size differs from the
// rule's, so that settings changed since the layer was made take effect and
// a layer cut where the scene closed regains its full size.
int32_t PlanLayer(const SvrImageInfo &side, const SvrPanoramaInfo &pano, int32_t layer,
                  const Picture &picture, double scale, bool starts, LayerReserve *reserve,
                  Plan *plan)
{
    const SvrImageInfo &colour = *pano.pColor;
    int32_t bytes = layer == SVR_LAYER_COLOR ? side.nBytesPerPixel : 1;
    if (layer == SVR_LAYER_DEPTH && colour.pBits != nullptr) {
        // The depth map shares the colour raster's size.
        plan->size = {colour.nWidth, colour.nHeight, pano.fUpperFov, pano.fLowerFov};
        plan->create = colour.pDepth == nullptr;
    } else {
        if (!SizeByRule(picture, pano, scale, bytes, &plan->size))
            return kProjectNoLayerMemory;
        Raster existing = LayerOf(colour, layer);
        bool fits = SameSize(existing.rows, existing.columns, plan->size) &&
                    (layer != SVR_LAYER_COLOR || colour.nBytesPerPixel == bytes);
        plan->create = existing.bits == nullptr || (starts && !fits);
    }
    if (!plan->create) {
        if (layer == SVR_LAYER_COLOR && colour.nBytesPerPixel != bytes)
            return kProjectFormat;
        return SVR_OK;
    }
    if (plan->size.rows < 1 || plan->size.columns < 1)
        return kProjectNoLayerMemory;
    const size_t entries =
        static_cast<size_t>(plan->size.rows) * static_cast<size_t>(plan->size.columns);
    if (layer == SVR_LAYER_COLOR && reserve != nullptr)
        AllocateFromReserve(reserve, entries * static_cast<size_t>(bytes), plan);
    else
        plan->buffer = static_cast<uint8_t *>(PlatCalloc(entries, bytes));
    if (plan->buffer == nullptr)
        return kProjectNoLayerMemory;
    return SVR_OK;
}

int32_t PlanPalette(const SvrImageInfo &side, const SvrPanoramaInfo &pano, Plan *plan)
{
    SvrPaletteEntry *base = pano.pSharedPalette;
    int32_t count = pano.nSharedColors;
    if (plan->create) {
        plan->first = static_cast<SvrPaletteEntry *>(PlatCalloc(1, sizeof(SvrPaletteEntry)));
        if (plan->first == nullptr)
            return kProjectNoPaletteMemory;
        base = plan->first;
        count = 1;
    }
    if (base == nullptr || count <= 0)
        return SVR_OK;
    if (MergePalette(&side, base, count, &plan->palette, &plan->colours, plan->table) != SVR_OK)
        return kProjectMergeFailed;
    plan->palettised = true;
    return SVR_OK;
}

bool HeldByCaps(const SvrPanoramaInfo &pano, const SvrPaletteEntry *palette)
{
    if ((pano.pTop != nullptr && pano.pTop->pPalette == palette) ||
        (pano.pBottom != nullptr && pano.pBottom->pPalette == palette))
        return true;
    for (const SvrSpriteInfo *sprite : pano.apSprite)
        if (sprite != nullptr && sprite->pSpriteImage != nullptr &&
            sprite->pSpriteImage->pPalette == palette)
            return true;
    return false;
}

// Installs palette (count entries, or null) as the colour record's and the
// shared palette, releasing the blocks it replaces once each, unless a cap or
// sprite still refers to them.
void InstallPalette(SvrPanoramaInfo *pano, SvrPaletteEntry *palette, int32_t count)
{
    SvrImageInfo *colour = pano->pColor;
    SvrPaletteEntry *oldShared = pano->pSharedPalette;
    SvrPaletteEntry *oldOwn = colour->pPalette;
    if (oldShared != nullptr && oldShared != palette && !HeldByCaps(*pano, oldShared))
        PlatFree(oldShared);
    if (oldOwn != nullptr && oldOwn != palette && oldOwn != oldShared && !HeldByCaps(*pano, oldOwn))
        PlatFree(oldOwn);
    colour->pPalette = palette;
    colour->nColors = count;
    pano->pSharedPalette = palette;
    pano->nSharedColors = count;
}

void ReleaseColourPixels(SvrImageInfo *colour)
{
    if (colour->pDisplay == colour->pBits)
        colour->pDisplay = nullptr;
    PlatFree(colour->pBits);
    PlatFree(colour->pDisplay);
    colour->pBits = nullptr;
    colour->pDisplay = nullptr;
}

bool HoldsFaces(const SvrPanoramaInfo &pano)
{
    return pano.pOcta != nullptr && pano.pOcta->apColorFace[0] != nullptr;
}

void CreateColourLayer(const SvrImageInfo &side, SvrPanoramaInfo *pano, const Picture &picture,
                       const LayerSize &size, uint8_t *buffer)
{
    SvrImageInfo *colour = pano->pColor;
    if (colour->pDepth != nullptr && !SameSize(colour->nWidth, colour->nHeight, size)) {
        // The depth map no longer matches the raster it shares its size with.
        PlatFree(colour->pDepth);
        colour->pDepth = nullptr;
    }
    ReleaseColourPixels(colour);
    pano->fFirstSideAngle = 2 * picture.leftDegrees;
    colour->nWidth = size.rows;
    colour->nHeight = size.columns;
    colour->nBytesPerPixel = side.nBytesPerPixel;
    // Octahedral faces already made keep the pixel size they were made with,
    // which is how the face builder tells a cylinder it cannot write into them.
    if (!HoldsFaces(*pano))
        pano->nPanoBytesPerPixel = side.nBytesPerPixel;
    colour->nStride = side.nBytesPerPixel * size.rows;
    colour->nSize = colour->nStride * size.columns;
    colour->nDisplayStride = size.rows;
    colour->pBits = buffer;
}

void CreateLayer(const SvrImageInfo &side, SvrPanoramaInfo *pano, int32_t layer,
                 const Picture &picture, Plan *plan)
{
    SvrImageInfo *colour = pano->pColor;
    const LayerSize &size = plan->size;
    pano->fUpperFov = size.upperFov;
    pano->fLowerFov = size.lowerFov;
    if (layer == SVR_LAYER_COLOR) {
        CreateColourLayer(side, pano, picture, size, plan->buffer);
    } else if (layer == SVR_LAYER_DEPTH) {
        PlatFree(colour->pDepth);
        colour->pDepth = plan->buffer;
        colour->nWidth = size.rows;
        colour->nHeight = size.columns;
        colour->fDepthOffset = side.fDepthOffset;
        colour->fDepthScale = side.fDepthScale;
    } else {
        PlatFree(colour->pLink);
        colour->pLink = plan->buffer;
        colour->nLinkWidth = size.rows;
        colour->nLinkHeight = size.columns;
    }
    plan->buffer = nullptr;
}

void Commit(const SvrImageInfo &side, SvrPanoramaInfo *pano, int32_t layer,
            const Picture &picture, Plan *plan)
{
    if (plan->create)
        CreateLayer(side, pano, layer, picture, plan);
    // A new colour layer starts its palettes afresh: the merged one for a
    // one-byte side, none for a four-byte side.
    if (plan->palettised || (plan->create && layer == SVR_LAYER_COLOR)) {
        InstallPalette(pano, plan->palette, plan->palette != nullptr ? plan->colours : 0);
        if (plan->first == plan->palette)
            plan->first = nullptr;
        plan->palette = nullptr;
    }
    DiscardPlan(plan); // the first entry, when the merge grew past it
    if (layer == SVR_LAYER_COLOR)
        pano->nMinSideRows = std::min(pano->nMinSideRows, side.nWidth);
}

// ---- Caps --------------------------------------------------------------------

// One cap as this layer samples it.
struct Cap {
    Raster raster;
    double halfColumns = 0; // cu
    double halfRows = 0;    // cv
    double turn = 0;        // φt, radians
    uint8_t table[256];     // cap index to shared index (one-byte colour)
};

const SvrImageInfo *CapWithLayer(const SvrImageInfo *cap, int32_t layer)
{
    return cap != nullptr && HasLayer(*cap, layer) ? cap : nullptr;
}

int32_t CheckCapFormat(const SvrImageInfo *cap, const SvrImageInfo &side, int32_t layer,
                       int32_t failure)
{
    if (layer != SVR_LAYER_COLOR || CapWithLayer(cap, layer) == nullptr)
        return SVR_OK;
    if (cap->nBytesPerPixel != side.nBytesPerPixel)
        return failure;
    if (cap->nBytesPerPixel == 1 && (cap->pPalette == nullptr || cap->nColors <= 0))
        return failure;
    return SVR_OK;
}

void Identity(uint8_t table[256])
{
    for (int32_t i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i);
}

// Prepares a cap for sampling; false when the panorama has none in this layer.
bool PrepareCap(const SvrImageInfo *image, const SvrPanoramaInfo &pano, int32_t layer,
                float capAngle, double left, bool palettised, Cap *cap)
{
    image = CapWithLayer(image, layer);
    if (image == nullptr)
        return false;
    cap->raster = LayerOf(*image, layer);
    cap->halfColumns = (cap->raster.columns - 1) / 2.0;
    cap->halfRows = (cap->raster.rows - 1) / 2.0;
    cap->turn = pano.fFirstSideAngle * std::numbers::pi / kFullTurn - left -
                std::numbers::pi / 2 + capAngle * kRadiansPerDegree;
    Identity(cap->table);
    if (palettised) {
        int32_t colours = std::min(image->nColors, 256);
        std::fill(cap->table, cap->table + 256, 0);
        for (int32_t i = 0; i < colours; ++i)
            cap->table[i] = static_cast<uint8_t>(
                NearestColor(image->pPalette[i], pano.pSharedPalette, pano.nSharedColors));
    }
    return true;
}

// trunc(value) limited to 0 .. count - 1; NaN gives 0.
int32_t Limited(double value, int32_t count)
{
    if (!(value > 0))
        return 0;
    if (value >= count - 1)
        return count - 1;
    return static_cast<int32_t>(value);
}

// ---- Drawing ------------------------------------------------------------------

struct Column {
    uint8_t *out;           // the panorama column
    const uint8_t *source;  // the picture column
    const uint8_t *table;   // side index translation (one-byte entries)
    double cosTop = 0, sinTop = 0, cosBottom = 0, sinBottom = 0;
};

struct Rows {
    int32_t count = 0;    // P_r
    double horizon = 0;   // r_a
    double below = 0;     // r_b
};

template <int32_t Bytes>
void Put(uint8_t *out, const uint8_t *in, const uint8_t *table)
{
    if constexpr (Bytes == 1)
        *out = table[*in];
    else
        std::memcpy(out, in, Bytes);
}

template <int32_t Bytes>
void Fill(uint8_t *out, int32_t from, int32_t to, uint8_t value)
{
    std::memset(out + static_cast<size_t>(from) * Bytes, value,
                static_cast<size_t>(to - from) * Bytes);
}

template <int32_t Bytes>
void SampleCap(const Cap &cap, double cosPhi, double sinPhi, double rho, double rowSign,
               uint8_t *out)
{
    int32_t column = Limited(cap.halfColumns - cosPhi * rho * cap.halfRows, cap.raster.columns);
    int32_t row = Limited((1 + rowSign * sinPhi * rho) * cap.halfRows, cap.raster.rows);
    const uint8_t *in = cap.raster.bits + static_cast<size_t>(column) * cap.raster.stride +
                        static_cast<size_t>(row) * Bytes;
    Put<Bytes>(out, in, cap.table);
}

struct Outside {
    const Cap *top = nullptr;    // null: fill
    const Cap *bottom = nullptr;
    uint8_t fillAbove = 0;
    uint8_t fillBelow = 0;
};

template <int32_t Bytes>
void DrawAbove(const Column &column, const Rows &rows, const Outside &outside, int32_t end)
{
    if (outside.top == nullptr) {
        Fill<Bytes>(column.out, 0, end, outside.fillAbove);
        return;
    }
    for (int32_t r = 0; r < end; ++r)
        SampleCap<Bytes>(*outside.top, column.cosTop, column.sinTop,
                         rows.horizon / (rows.horizon - r), 1, column.out + r * Bytes);
}

template <int32_t Bytes>
void DrawBelow(const Column &column, const Rows &rows, const Outside &outside, int32_t begin)
{
    if (outside.bottom == nullptr) {
        Fill<Bytes>(column.out, begin, rows.count, outside.fillBelow);
        return;
    }
    for (int32_t r = begin; r < rows.count; ++r)
        SampleCap<Bytes>(*outside.bottom, column.cosBottom, column.sinBottom,
                         rows.below / (r - rows.horizon), -1, column.out + r * Bytes);
}

// One panorama column. The picture row y = h + (r - r_a) * step is carried
// from row to row in single precision: y starts at h - r_a * step and grows
// by step, both rounded to float once. The column's angle stays between -b
// and c, inside +-90 degrees, so step is positive and the rows above the
// picture (trunc(y) < 0), on it and below it (trunc(y) > N - 1) follow one
// another.
template <int32_t Bytes>
void DrawColumn(const Column &column, const Rows &rows, const Outside &outside,
                const Picture &picture, double step)
{
    float y = static_cast<float>(picture.above - rows.horizon * step);
    const float stepf = static_cast<float>(step);
    const float limit = static_cast<float>(picture.rows);
    int32_t r = 0;
    for (; r < rows.count && y <= -1.0f; ++r)
        y += stepf;
    DrawAbove<Bytes>(column, rows, outside, r);
    uint8_t *out = column.out;
    for (; r < rows.count && y < limit; ++r) {
        Put<Bytes>(out + r * Bytes, column.source + static_cast<int32_t>(y) * Bytes,
                   column.table);
        y += stepf;
    }
    DrawBelow<Bytes>(column, rows, outside, r);
}

struct Span {
    int32_t first = 0; // c0
    int32_t end = 0;   // c1
    double perRadian = 0; // R_c
};

// Everything one panorama column of a side needs; the columns of a span
// write disjoint raster rows and read only what the span's drawing reads,
// so blocks of them may be drawn on any threads.
struct SpanDrawing {
    Raster target;
    Raster source;
    Span span;
    Rows rows;
    Outside outside;
    Picture picture;
    double azimuth = 0; // radians
    const uint8_t *table = nullptr;
};

// Panorama columns per block of a shared drawing.
constexpr int32_t kColumnsPerBlock = 32;

template <int32_t Bytes>
void DrawSpanColumn(const SpanDrawing &d, int32_t c)
{
    const Span &span = d.span;
    const Picture &picture = d.picture;
    const Outside &outside = d.outside;
    double theta = -picture.left + (c - span.first) / span.perRadian;
    int32_t x = Limited(picture.centre + picture.focal * std::tan(theta), picture.columns);
    Column column;
    column.out = d.target.bits + static_cast<size_t>(c) * d.target.stride;
    column.source = d.source.bits + static_cast<size_t>(x) * d.source.stride;
    column.table = d.table;
    double phi = d.azimuth + theta;
    if (outside.top != nullptr) {
        column.cosTop = std::cos(phi - outside.top->turn);
        column.sinTop = std::sin(phi - outside.top->turn);
    }
    if (outside.bottom != nullptr) {
        column.cosBottom = std::cos(phi - outside.bottom->turn);
        column.sinBottom = std::sin(phi - outside.bottom->turn);
    }
    double step = picture.focal / (span.perRadian * std::cos(theta));
    DrawColumn<Bytes>(column, d.rows, outside, picture, step);
}

template <int32_t Bytes>
void DrawSpanBlock(void *context, int32_t block)
{
    const auto &d = *static_cast<const SpanDrawing *>(context);
    int32_t first = d.span.first + block * kColumnsPerBlock;
    int32_t end = std::min(d.span.end, first + kColumnsPerBlock);
    for (int32_t c = first; c < end; ++c)
        DrawSpanColumn<Bytes>(d, c);
}

// The panorama columns the side covers (c0 to c1), cutting the layer's column
// count where the side closes the panorama.
bool ColumnSpan(SvrPanoramaInfo *pano, int32_t layer, double azimuth, double width, Span *span)
{
    SvrImageInfo *colour = pano->pColor;
    Raster target = LayerOf(*colour, layer);
    double extent = pano->fMaxAngle > 0 ? pano->fMaxAngle : kFullTurn;
    int32_t columns = target.columns;
    if (azimuth >= extent || columns < 1 || target.rows < 1)
        return false;
    span->first = Rounded(columns * azimuth / extent);
    if (span->first >= columns)
        return false;
    double reach = azimuth + width;
    span->end = reach >= extent ? columns : std::min(Rounded(columns * reach / extent), columns);
    bool closes = extent == kFullTurn ? reach >= kFullTurn - 1 : reach > extent - 1;
    if (closes && span->end < columns) {
        // No empty strip may remain before the seam where the panorama closes.
        if (layer == SVR_LAYER_LINK) {
            colour->nLinkHeight = span->end;
        } else {
            colour->nHeight = span->end;
            colour->nSize = colour->nStride * span->end;
        }
    }
    span->perRadian = columns / (extent * kRadiansPerDegree);
    return span->first < span->end;
}

// Columns of a layer zeroed in blocks: those of a reused block that no side
// draws.
struct ZeroJob {
    uint8_t *bits;
    size_t stride;
    int32_t first; // the columns first .. end - 1
    int32_t end;
};

void ZeroBlock(void *context, int32_t block)
{
    const auto &job = *static_cast<const ZeroJob *>(context);
    int32_t first = job.first + block * kColumnsPerBlock;
    int32_t end = std::min(job.end, first + kColumnsPerBlock);
    std::memset(job.bits + static_cast<size_t>(first) * job.stride, 0,
                static_cast<size_t>(end - first) * job.stride);
}

void ZeroColumns(uint8_t *bits, size_t stride, int32_t first, int32_t end,
                 const BlockRunner *runner)
{
    if (end <= first)
        return;
    ZeroJob job{bits, stride, first, end};
    RunBlocks(runner, (end - first + kColumnsPerBlock - 1) / kColumnsPerBlock, ZeroBlock, &job);
}

// The pending layer a colour side's projection leaves in the reserve: the
// one it made in the reserve's block, or none after any other new layer.
void NotePending(const SvrImageInfo &colour, const Plan &plan, LayerReserve *reserve)
{
    if (reserve == nullptr || !plan.create)
        return;
    reserve->pPending = plan.reused ? colour.pBits : nullptr;
    reserve->nPendingStride = static_cast<size_t>(colour.nStride);
    reserve->nPendingColumns = plan.size.columns;
    reserve->nDrawnFirst = 0;
    reserve->nDrawnEnd = 0;
}

// The span joins the pending layer's drawn columns, which stay one run: the
// columns between it and the run, which no side has drawn, are zeroed.
void NoteDrawn(const Span &span, LayerReserve *reserve, const BlockRunner *runner)
{
    if (reserve == nullptr || reserve->pPending == nullptr)
        return;
    if (reserve->nDrawnEnd == 0) {
        reserve->nDrawnFirst = span.first;
        reserve->nDrawnEnd = span.end;
        return;
    }
    const size_t stride = reserve->nPendingStride;
    ZeroColumns(reserve->pPending, stride, reserve->nDrawnEnd, span.first, runner);
    ZeroColumns(reserve->pPending, stride, span.end, reserve->nDrawnFirst, runner);
    reserve->nDrawnFirst = std::min(reserve->nDrawnFirst, span.first);
    reserve->nDrawnEnd = std::max(reserve->nDrawnEnd, span.end);
}

Outside OutsideFor(int32_t layer, const Cap *top, const Cap *bottom)
{
    Outside outside;
    outside.top = top;
    outside.bottom = bottom;
    if (layer == SVR_LAYER_LINK) {
        outside.fillAbove = kLinkFillAbove;
        outside.fillBelow = kLinkFillBelow;
    }
    return outside;
}

void Draw(const SvrImageInfo &side, SvrPanoramaInfo *pano, int32_t layer, const Picture &picture,
          const Span &span, double azimuth, const Plan &plan, const BlockRunner *runner)
{
    const SvrImageInfo &colour = *pano->pColor;
    Raster target = LayerOf(colour, layer);
    Rows rows;
    rows.count = target.rows;
    rows.horizon = span.perRadian * std::tan(pano->fUpperFov * kRadiansPerDegree);
    rows.below = span.perRadian * std::tan(pano->fLowerFov * kRadiansPerDegree);

    Cap top;
    Cap bottom;
    bool hasTop = PrepareCap(pano->pTop, *pano, layer, pano->fTopAngle, picture.left,
                             plan.palettised, &top);
    bool hasBottom = PrepareCap(pano->pBottom, *pano, layer, pano->fBottomAngle, picture.left,
                                plan.palettised, &bottom);
    Outside outside = OutsideFor(layer, hasTop ? &top : nullptr, hasBottom ? &bottom : nullptr);

    uint8_t identity[256];
    Identity(identity);
    SpanDrawing drawing{target, LayerOf(side, layer), span, rows, outside, picture,
                        azimuth * kRadiansPerDegree, plan.palettised ? plan.table : identity};
    int32_t blocks = (span.end - span.first + kColumnsPerBlock - 1) / kColumnsPerBlock;
    RunBlocks(runner, blocks, target.bytes == 4 ? DrawSpanBlock<4> : DrawSpanBlock<1>, &drawing);
}

int32_t CheckFormats(const SvrImageInfo &side, const SvrPanoramaInfo &pano, int32_t layer)
{
    if (layer != SVR_LAYER_COLOR)
        return SVR_OK;
    if (side.nBytesPerPixel != 1 && side.nBytesPerPixel != 4)
        return kProjectFormat;
    if (side.nBytesPerPixel == 1 && (side.pPalette == nullptr || side.nColors <= 0))
        return kProjectFormat;
    int32_t status = CheckCapFormat(pano.pTop, side, layer, kProjectTopFormat);
    if (status == SVR_OK)
        status = CheckCapFormat(pano.pBottom, side, layer, kProjectBottomFormat);
    return status;
}

} // namespace

int32_t ProjectSide(const SvrImageInfo *side, SvrPanoramaInfo *pano, float azimuth,
                    float leftAngle, float rightAngle, int32_t horizonOffset, int32_t layer,
                    float resolution)
{
    return ProjectSideOn(side, pano, azimuth, leftAngle, rightAngle, horizonOffset, layer,
                         resolution, nullptr);
}

int32_t ProjectSideOn(const SvrImageInfo *side, SvrPanoramaInfo *pano, float azimuth,
                      float leftAngle, float rightAngle, int32_t horizonOffset, int32_t layer,
                      float resolution, const BlockRunner *runner, LayerReserve *reserve)
{
    int32_t status = Validate(side, pano, layer, azimuth, leftAngle, rightAngle, resolution);
    if (status != SVR_OK)
        return status;
    Raster source = LayerOf(*side, layer);
    Picture split;
    if (!SplitHorizon(source.rows, horizonOffset, &split))
        return kProjectRange;
    Picture picture = PictureOf(source, leftAngle, rightAngle, split);
    status = CheckFormats(*side, *pano, layer);
    if (status != SVR_OK)
        return status;

    Plan plan;
    status =
        PlanLayer(*side, *pano, layer, picture, resolution, azimuth == 0, reserve, &plan);
    if (status == SVR_OK && layer == SVR_LAYER_COLOR && side->nBytesPerPixel == 1)
        status = PlanPalette(*side, *pano, &plan);
    if (status != SVR_OK) {
        DiscardPlan(&plan);
        return status;
    }
    Commit(*side, pano, layer, picture, &plan);

    if (layer == SVR_LAYER_COLOR)
        NotePending(*pano->pColor, plan, reserve);

    Span span;
    if (ColumnSpan(pano, layer, azimuth, static_cast<double>(leftAngle) + rightAngle, &span)) {
        if (layer == SVR_LAYER_COLOR)
            NoteDrawn(span, reserve, runner);
        Draw(*side, pano, layer, picture, span, azimuth, plan, runner);
    }
    return SVR_OK;
}

void FinishReservedLayer(LayerReserve *reserve, const BlockRunner *runner)
{
    if (reserve == nullptr || reserve->pPending == nullptr)
        return;
    const int32_t columns = reserve->nPendingColumns;
    const bool drawn = reserve->nDrawnEnd > 0;
    ZeroColumns(reserve->pPending, reserve->nPendingStride, 0,
                drawn ? reserve->nDrawnFirst : columns, runner);
    if (drawn)
        ZeroColumns(reserve->pPending, reserve->nPendingStride, reserve->nDrawnEnd, columns,
                    runner);
    reserve->pPending = nullptr;
}
