// Faces from the cylinder: the panorama's cylindrical colour layer, with its
// depth map, and the two caps resampled onto the eight faces.

#include <algorithm>
#include <cmath>

#include "kernel/control/octa_face_builders.h"
#include "kernel/control/octa_face_common.h"
#include "kernel/control/octa_face_palette.h"

namespace {

constexpr int32_t kSiteSharedPalette = 3300;
constexpr int32_t kSiteColor = 3301;
constexpr int32_t kSiteTop = 3302;
constexpr int32_t kSiteTopMerge = 3303;
constexpr int32_t kSiteBottom = 3304;
constexpr int32_t kSiteBottomMerge = 3305;
constexpr int32_t kSiteColorFace = 3306;
constexpr int32_t kSiteDepthFace = 3307;

// Where the cylinder lies around the octahedron, in the colour image's
// pixels. The image is transposed: an entry runs down a panorama column, a
// raster row is a panorama column.
struct CylinderGeometry {
    double entries;         // W: entries per raster row, the picture height
    int32_t lastEntry;
    double radius;          // R
    double upper;           // U: entries above the horizon
    double lower;           // L: entries below it
    double tanUpper;        // tU, the top cap's scale
    double tanLower;        // tL, the bottom cap's scale
    int64_t turn;           // C: raster rows of a full turn
    int64_t halfTurn;       // trunc(C / 2)
    int64_t offset;         // raster rows from the first row to azimuth 0
};

int64_t EstimateFaceRows(const SvrImageInfo *color)
{
    const double w = color->nWidth;
    const double h = color->nHeight;
    return TruncWide(std::sqrt(0.5 * h * (w + h / (2.0 * M_PI))));
}

double TanDegrees(float degrees)
{
    return std::tan(degrees * M_PI / 180.0);
}

// The split of the picture height at the horizon, from the fields of view
// when they are set.
void SplitAtHorizon(const SvrPanoramaInfo *pano, CylinderGeometry *g)
{
    const double w = g->entries;
    const double r = g->radius;
    if (pano->fUpperFov > 0.0f) {
        g->tanUpper = TanDegrees(pano->fUpperFov);
        g->upper = r * g->tanUpper;
        if (pano->fLowerFov > 0.0f) {
            g->tanLower = TanDegrees(pano->fLowerFov);
            g->lower = r * g->tanLower;
        } else {
            g->lower = std::max(0.0, w - g->upper);
            g->tanLower = g->lower / r;
        }
    } else if (pano->fLowerFov > 0.0f) {
        g->tanLower = TanDegrees(pano->fLowerFov);
        g->lower = r * g->tanLower;
        g->upper = std::max(0.0, w - g->lower);
        g->tanUpper = g->upper / r;
    } else {
        g->upper = g->lower = w / 2.0;
        g->tanUpper = g->tanLower = g->upper / r;
    }
    // The extents share the picture height; the caps keep their scales.
    if (g->upper + g->lower != w) {
        g->upper = g->upper * w / (g->upper + g->lower);
        g->lower = w - g->upper;
    }
}

CylinderGeometry MeasureCylinder(const SvrPanoramaInfo *pano)
{
    const SvrImageInfo *color = pano->pColor;
    CylinderGeometry g{};
    g.entries = color->nWidth;
    g.lastEntry = color->nWidth - 1;
    double half = color->nHeight / 2.0;
    if (pano->fMaxAngle > 0.0f)
        half *= 360.0 / pano->fMaxAngle;
    g.radius = half / M_PI;
    g.turn = TruncWide(2.0 * half);
    g.halfTurn = TruncWide(half);
    g.offset = TruncWide(pano->fFirstSideAngle * g.radius * M_PI / 360.0);
    SplitAtHorizon(pano, &g);
    return g;
}

// The raster row of a cylinder sample on face f, m rows of arc from the
// face's first axis.
int64_t CylinderRow(const CylinderGeometry &g, int face, int64_t m)
{
    switch (face % kFacesPerHalf) {
    case 0:
        return g.offset + m;
    case 1:
        return g.offset + g.halfTurn - m - 1;
    case 2:
        return g.offset + g.turn - g.halfTurn + m;
    default: {
        const int64_t row = g.offset + g.turn - m - 1;
        return row >= g.turn ? row - g.turn : row;
    }
    }
}

struct CylinderWalk {
    FaceTarget target;
    FaceSource cylinder;
    CapSampler top;
    CapSampler bottom;
    CylinderGeometry geometry;
};

void SampleCylinderEntry(const CylinderWalk &walk, const WalkPoint &point)
{
    const CylinderGeometry &g = walk.geometry;
    // Height above or below the horizon on the cylinder; the pole lies
    // beyond every picture.
    const double d = point.row == 0
                         ? g.entries
                         : g.radius * point.z / std::sqrt(point.x * point.x + point.y * point.y);
    const bool upperOnCylinder = d <= g.upper;
    const bool lowerOnCylinder = d <= g.lower;
    int64_t arc = 0;
    if (upperOnCylinder || lowerOnCylinder)
        arc = TruncWide(g.radius * std::atan2(point.y, point.x));
    const int32_t upperEntry = TruncIndex(g.upper - d + 0.5, g.lastEntry);
    const int32_t lowerEntry = TruncIndex(g.upper + d + 0.5, g.lastEntry);
    for (int face = 0; face < kOctaFaces; ++face) {
        const bool upper = IsUpperFace(face);
        if (upper ? upperOnCylinder : lowerOnCylinder)
            WriteSample(walk.target, face, point.index, walk.cylinder, CylinderRow(g, face, arc),
                        upper ? upperEntry : lowerEntry);
        else if (upper)
            WriteCapSample(walk.target, face, point, walk.top, g.tanUpper);
        else
            WriteCapSample(walk.target, face, point, walk.bottom, g.tanLower);
    }
}

// Refuses, before anything changes, a colour image the walk cannot read and
// caps of another pixel size than the colour's.
int CheckCylinderSources(const SvrPanoramaInfo *pano)
{
    const SvrImageInfo *color = pano->pColor;
    const int32_t b = color->nBytesPerPixel;
    const bool palette = color->nColors > 0;
    // A one-byte face without a shared palette could not be shown.
    if (!IsFacePixelSize(b) || color->nWidth < 1 || color->nHeight < 1 ||
        (HasPixels(color) && !RasterFits(color, b)) ||
        palette != (b == 1) || (palette && color->pPalette == nullptr))
        return svr_status_code(kSiteColor, SVR_FORMAT);
    if (HasPixels(pano->pTop) && !RasterFits(pano->pTop, b))
        return svr_status_code(kSiteTop, SVR_FORMAT);
    if (HasPixels(pano->pBottom) && !RasterFits(pano->pBottom, b))
        return svr_status_code(kSiteBottom, SVR_FORMAT);
    if (!ExistingFacesFit(pano, b))
        return svr_status_code(kSiteColorFace, SVR_FORMAT);
    return SVR_OK;
}

// The palette tables of the colour image and the caps.
struct CylinderTables {
    PaletteTable color;
    PaletteTable top;
    PaletteTable bottom;
};

// The shared palette from the colour image, the caps and the sprites.
int BuildSharedPalette(SvrPanoramaInfo *pano, CylinderTables *tables)
{
    int status = StartSharedPalette(pano, kSiteSharedPalette);
    if (status == SVR_OK && HasPixels(pano->pColor))
        status = MergeIntoSharedPalette(pano, pano->pColor, &tables->color, {kSiteColor, kSiteColor});
    if (status == SVR_OK && HasPixels(pano->pTop))
        status = MergeIntoSharedPalette(pano, pano->pTop, &tables->top, {kSiteTop, kSiteTopMerge});
    if (status == SVR_OK && HasPixels(pano->pBottom))
        status = MergeIntoSharedPalette(pano, pano->pBottom, &tables->bottom,
                                        {kSiteBottom, kSiteBottomMerge});
    if (status == SVR_OK)
        status = MoveSpritesOntoSharedPalette(pano, {kSiteBottom, kSiteBottomMerge}, false);
    return status;
}

} // namespace

int BuildOctaFacesFromCylinder(SvrPanoramaInfo *pano)
{
    if (pano == nullptr || pano->pOcta == nullptr || pano->pColor == nullptr)
        return svr_status_code(kSiteColor, SVR_MISSING);
    int status = CheckCylinderSources(pano);
    if (status != SVR_OK)
        return status;
    const SvrImageInfo *color = pano->pColor;
    const int32_t b = color->nBytesPerPixel;
    SvrOctaInfo *octa = pano->pOcta;
    SetFaceSize(octa, ChooseFaceRows(octa, EstimateFaceRows(color), b));
    ResetPanoramaFormat(pano, b, {});
    const bool palettised = color->nColors > 0;
    CylinderTables tables{};
    if (palettised) {
        status = BuildSharedPalette(pano, &tables);
        if (status != SVR_OK)
            return status;
    }

    const bool depth = color->pDepth != nullptr;
    octa->bDepthFaces = depth ? 1 : 0;
    status = AllocateFaces(octa, b, depth, kSiteColorFace, kSiteDepthFace);
    if (status != SVR_OK)
        return status;

    CylinderWalk walk{};
    walk.target = {octa, b, depth};
    walk.cylinder = MakeFaceSource(color, palettised ? tables.color.data() : nullptr, true);
    // Without pixels (only a depth or link layer was read) the colour the
    // faces already hold stays.
    walk.cylinder.keepColor = !HasPixels(color);
    walk.top = MakeCapSampler(pano->pTop, true, pano->fTopAngle,
                              palettised ? tables.top.data() : nullptr, false);
    walk.bottom = MakeCapSampler(pano->pBottom, false, pano->fBottomAngle,
                                 palettised ? tables.bottom.data() : nullptr, false);
    walk.geometry = MeasureCylinder(pano);
    WalkFaceEntries(octa->nFaceRows, [&walk](const WalkPoint &point) {
        SampleCylinderEntry(walk, point);
    });
    return SVR_OK;
}
