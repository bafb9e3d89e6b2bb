// Faces from four sides: four flat pictures of 90 degrees centred on the
// azimuths 0, 90, 180 and 270, and the top and bottom pictures, resampled
// onto the eight faces.

#include <algorithm>
#include <cmath>
#include <span>

#include "kernel/control/octa_face_builders.h"
#include "kernel/control/octa_face_common.h"
#include "kernel/control/octa_face_palette.h"

namespace {

constexpr int32_t kSiteSharedPalette = 3200;
constexpr int32_t kSiteColorFace = 3201;
constexpr int32_t kSiteDepthFace = 3202;
constexpr int32_t kSiteSideShape = 3203;
constexpr int32_t kSiteSourceFormat = 3210; // + the image's index (sprites: the slot)
constexpr int32_t kSiteSourceMerge = 3220;  // + the image's index (sprites: the slot)

constexpr int kSides = 4;
constexpr int kTopImage = 4;
constexpr int kBottomImage = 5;

// Per face quadrant ((+, +), (-, +), (-, -), (+, -)): the side that serves
// entries nearer the X axis, and the sign of the ratio in its raster row;
// then the same for entries nearer the Y axis. A side's first raster row
// lies 45 degrees left of its centre.
constexpr int kNearXSide[kFacesPerHalf] = {0, 2, 2, 0};
constexpr int kNearXSign[kFacesPerHalf] = {1, -1, 1, -1};
constexpr int kNearYSide[kFacesPerHalf] = {1, 1, 3, 3};
constexpr int kNearYSign[kFacesPerHalf] = {-1, 1, -1, 1};

struct SideSampler {
    FaceSource source;
    double halfWidth;       // (nWidth - 1) / 2
    double halfHeight;      // (nHeight - 1) / 2
};

struct SidesWalk {
    FaceTarget target;
    SideSampler sides[kSides];
    CapSampler top;
    CapSampler bottom;
    // One slope serves the four sides and both caps, so the border between side and cap pictures
    // lies at the same height all the way round.
    double slope;           // tangent of the sides' half vertical field of view
};

SideSampler MakeSideSampler(const SvrImageInfo *side, const uint8_t *table)
{
    SideSampler sampler{};
    sampler.source = MakeFaceSource(side, table, true);
    sampler.halfWidth = (sampler.source.width - 1) / 2.0;
    sampler.halfHeight = (sampler.source.height - 1) / 2.0;
    return sampler;
}

// Takes the largest estimate among the four sides; the top and bottom pictures have no say. A side
// of 1000 by 1000 gives the root of 3,000,000, about 1732 rows.
int64_t EstimateFaceRows(const SvrImageInfo *const faceSet[kFaceSetImages])
{
    int64_t rows = 0;
    for (int i = 0; i < kSides; ++i) {
        // Negative sizes count as 0, which keeps the root real, and the products are formed in
        // double so that large sizes cannot overflow an int.
        const double w = std::max(0, faceSet[i]->nWidth);
        const double h = std::max(0, faceSet[i]->nHeight);
        rows = std::max(rows, TruncWide(std::sqrt(2.0 * w * h + w * w)));
    }
    return rows;
}

double SideSlope(const SvrImageInfo *first)
{
    // A raster row holds one picture column, so nWidth measures the vertical and nHeight the
    // horizontal. Half of the 90 degrees across has tangent 1, so the quotient is already the
    // vertical tangent: nWidth 101 and nHeight 201 give 50 / 100 = 0.5.
    return ((first->nWidth - 1) / 2.0) / ((first->nHeight - 1) / 2.0);
}

// Handles one point for all eight faces: the choice between side and cap and the two ratios are
// worked out once, and each face then varies only the picture and the signs.
void SampleSidesEntry(const SidesWalk &walk, const WalkPoint &point)
{
    // On the diagonal, where x equals y, the Y side serves the entry.
    const bool nearX = point.y < point.x;
    const double along = nearX ? point.x : point.y;
    const double across = nearX ? point.y : point.x;
    // The steepest a side picture reaches is along * slope. Where x and y are both 0 a positive z
    // passes this test, so the divisions by along below are not reached.
    const bool onCap = point.z > along * walk.slope;
    double height = 0.0;
    double ratio = 0.0;
    if (!onCap) {
        height = point.z / (along * walk.slope);
        ratio = across / along;
    }
    for (int face = 0; face < kOctaFaces; ++face) {
        const bool upper = IsUpperFace(face);
        if (onCap) {
            WriteCapSample(walk.target, face, point, upper ? walk.top : walk.bottom, walk.slope);
            continue;
        }
        // Upper and lower faces follow the same quadrant order, so faces 1 and 1 + kFacesPerHalf
        // read the same side.
        const int quadrant = face % kFacesPerHalf;
        const SideSampler &side = walk.sides[nearX ? kNearXSide[quadrant] : kNearYSide[quadrant]];
        const int sign = nearX ? kNearXSign[quadrant] : kNearYSign[quadrant];
        // Height runs from 0 at the horizon to 1 at the picture's edge. With nWidth 101, height 1
        // gives entry 0 on an upper face and entry 100 on a lower one, and height 0 gives the
        // middle entry 50 on both.
        const double down = upper ? 1.0 - height : 1.0 + height;
        const int32_t entry = TruncIndex(down * side.halfWidth, side.source.width - 1);
        // Ratio 0 is the side's centre and ratio 1 its edge. With nHeight 101 and ratio 0.5, sign
        // 1 gives row 75 and sign -1 row 25. In the first quadrant side 0 thus ends in its last
        // row where side 1 begins with its row 0.
        const int32_t row = TruncIndex((1.0 + sign * ratio) * side.halfHeight, side.source.height - 1);
        WriteSample(walk.target, face, point.index, side.source, row, entry);
    }
}

// Refuses, before anything changes, sources whose pixels the walk cannot
// read at side 1's pixel size, and faces made for another size.
int CheckSideSources(const SvrPanoramaInfo *pano, const SvrImageInfo *const faceSet[kFaceSetImages])
{
    const int32_t b = faceSet[0]->nBytesPerPixel;
    if (!IsFacePixelSize(b))
        return svr_status_code(kSiteSourceFormat, SVR_FORMAT);
    for (int i = 0; i < kFaceSetImages; ++i) {
        // An image without pixels passes whatever its format; the status of a refused one carries
        // its index, so the bottom image reports site 3215.
        if (HasPixels(faceSet[i]) && !RasterFits(faceSet[i], b))
            return svr_status_code(kSiteSourceFormat + i, SVR_FORMAT);
    }
    if (!ExistingFacesFit(pano, b))
        return svr_status_code(kSiteColorFace, SVR_FORMAT);
    return SVR_OK;
}

bool AnyDepthMap(const SvrImageInfo *const faceSet[kFaceSetImages])
{
    return std::any_of(faceSet, faceSet + kFaceSetImages,
                       [](const SvrImageInfo *image) { return image->pDepth != nullptr; });
}

// The shared palette from the six images and the sprites.
int BuildSharedPalette(SvrPanoramaInfo *pano, const SvrImageInfo *const faceSet[kFaceSetImages],
                       PaletteTable tables[kFaceSetImages])
{
    int status = StartSharedPalette(pano, kSiteSharedPalette);
    // The first failure ends the loop and also skips the sprites, so its status is the one
    // returned. Tables of images without pixels keep their initial zeros.
    for (int i = 0; status == SVR_OK && i < kFaceSetImages; ++i) {
        if (HasPixels(faceSet[i]))
            status = MergeIntoSharedPalette(pano, faceSet[i], &tables[i],
                                            {kSiteSourceFormat + i, kSiteSourceMerge + i});
    }
    if (status == SVR_OK)
        status = MoveSpritesOntoSharedPalette(pano, {kSiteSourceFormat, kSiteSourceMerge}, true);
    return status;
}

} // namespace

int BuildOctaFacesFromSides(SvrPanoramaInfo *pano,
                            const SvrImageInfo *const faceSet[kFaceSetImages])
{
    // The tests run left to right, so the array is searched only once it is known to exist. All
    // six records must be present, even those without pixels, because the steps below dereference
    // each of them.
    if (pano == nullptr || pano->pOcta == nullptr || faceSet == nullptr ||
        std::find(faceSet, faceSet + kFaceSetImages, nullptr) != faceSet + kFaceSetImages)
        return svr_status_code(kSiteSideShape, SVR_MISSING);
    // SideSlope divides by (nHeight - 1) / 2 of this image, which would be 0 for a height of 1.
    if (faceSet[0]->nHeight < 2)
        return svr_status_code(kSiteSideShape, SVR_PALETTE_MATCH);
    int status = CheckSideSources(pano, faceSet);
    if (status != SVR_OK)
        return status;
    const int32_t b = faceSet[0]->nBytesPerPixel;
    SvrOctaInfo *octa = pano->pOcta;
    // The panorama is changed from here on, so the checks that can refuse the sources have to stay
    // above.
    SetFaceSize(octa, ChooseFaceRows(octa, EstimateFaceRows(faceSet), b));
    ResetPanoramaFormat(pano, b, std::span(faceSet, kFaceSetImages));
    const bool palettised = b == 1;
    PaletteTable tables[kFaceSetImages]{};
    // One-byte pixels are palette indices, and the images may number their colours differently;
    // each gets a table onto the shared palette, which must be complete before the samplers are
    // made.
    if (palettised) {
        status = BuildSharedPalette(pano, faceSet, tables);
        if (status != SVR_OK)
            return status;
    }
    auto tableOf = [&](int image) { return palettised ? tables[image].data() : nullptr; };

    // One depth map among the six images is enough to give the faces depth.
    const bool depth = AnyDepthMap(faceSet);
    octa->bDepthFaces = depth ? 1 : 0;
    status = AllocateFaces(octa, b, depth, kSiteColorFace, kSiteDepthFace);
    if (status != SVR_OK)
        return status;

    SidesWalk walk{};
    walk.target = {octa, b, depth};
    for (int i = 0; i < kSides; ++i)
        walk.sides[i] = MakeSideSampler(faceSet[i], tableOf(i));
    walk.top = MakeCapSampler(faceSet[kTopImage], true, pano->fTopAngle, tableOf(kTopImage), true);
    walk.bottom = MakeCapSampler(faceSet[kBottomImage], false, pano->fBottomAngle,
                                 tableOf(kBottomImage), true);
    walk.slope = SideSlope(faceSet[0]);
    WalkFaceEntries(octa->nFaceRows, [&walk](const WalkPoint &point) {
        SampleSidesEntry(walk, point);
    });
    return SVR_OK;
}
