// Faces from a cylindrical colour layer and its caps.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "kernel/control/octa_face_builders.h"
#include "shared/projection/side_projection.h"
#include "tests/kernel_control/octa_face_fixture.h"
#include "tests/support/memory_check.h"

using namespace octa_test;

namespace {

// Builds panoramas from images whose samples encode their own image, row and entry, runs
// BuildOctaFacesFromCylinder on them, and compares the eight triangular faces with a second
// calculation of the geometry. MeasureFromDefinition derives the cylinder's sizes once per
// panorama, and ExpectCylinderEntry then names the sample that a face entry should have taken.
// Four-byte images are checked by their codes, one-byte images by the colour they show through the
// shared palette. The remaining tests cover face size, reuse of faces, refused sources and failing
// allocations. The panorama owns the images, sprites, palettes and faces attached to it, so a test
// ends by destroying it.
constexpr int kColorImage = 1;
constexpr int kTopImage = 2;
constexpr int kBottomImage = 3;

// Zero stands for "not set" in maxAngle and in both fields of view: the raster then covers a full
// turn, and the split at the horizon is worked out from whatever is given.
struct CylinderCase {
    const char *name;
    int32_t width;          // entries: the picture height
    int32_t height;         // raster rows: the panorama's columns
    float maxAngle;
    float firstSideAngle;
    float upperFov;
    float lowerFov;
    float topAngle;
    float bottomAngle;
    bool top;
    bool bottom;
    bool depth;
};

// Passes 1 as the type, which gives the record its pOcta; some tests write to pOcta before any
// build. Returns null on failure, otherwise the caller must destroy the panorama.
SvrPanoramaInfo *NewOctaPanorama()
{
    SvrHandle handle = nullptr;
    if (SvrCreatePanorama(&handle, 1) != SVR_OK)
        return nullptr;
    return static_cast<SvrPanoramaInfo *>(handle);
}

// A type-1 panorama holding the case's coded colour image and caps (the
// caps 15 entries by 23 rows, so that an axis scaled wrongly shows).
SvrPanoramaInfo *NewCylinderPanorama(const CylinderCase &c)
{
    SvrPanoramaInfo *pano = NewOctaPanorama();
    if (pano == nullptr)
        return nullptr;
    pano->fMaxAngle = c.maxAngle;
    pano->fFirstSideAngle = c.firstSideAngle;
    pano->fUpperFov = c.upperFov;
    pano->fLowerFov = c.lowerFov;
    pano->fTopAngle = c.topAngle;
    pano->fBottomAngle = c.bottomAngle;
    pano->pColor = NewCodedImage(kColorImage, c.width, c.height, c.depth);
    if (c.top)
        pano->pTop = NewCodedImage(kTopImage, 15, 23, true);
    if (c.bottom)
        pano->pBottom = NewCodedImage(kBottomImage, 15, 23, true);
    // A cap counts as failed only if the case asked for it. The pieces are already attached, so
    // destroying the panorama releases those that were made.
    if (pano->pColor == nullptr || (c.top && pano->pTop == nullptr) ||
        (c.bottom && pano->pBottom == nullptr)) {
        SvrDestroyPanorama(pano);
        return nullptr;
    }
    return pano;
}

// The cylinder's geometry written out from its definition.
struct Cylinder {
    double w;
    // Radius in raster rows, so an azimuth in radians times r is a distance in rows.
    double r;
    // Entries above the horizon; together with lower it comes to w once the split has been
    // rescaled.
    double upper;
    double lower;
    // Tangents of the field edges. They keep their values when upper and lower are rescaled, and
    // the caps are scaled by them.
    double tanUpper;
    double tanLower;
    // Rows in a full turn, which is more than the raster has when maxAngle is below 360.
    int64_t turn;
    int64_t halfTurn;
    int64_t offset;
};

// Works in doubles and truncates only the three row counts. The fields of view have four cases:
// both set, one set with the other taking the remaining entries, or neither set with an even
// split.
Cylinder MeasureFromDefinition(const SvrPanoramaInfo *pano)
{
    const SvrImageInfo *color = pano->pColor;
    Cylinder c{};
    c.w = color->nWidth;
    // Half a turn in rows. With 100 rows over 180 degrees it is 50 * 360 / 180 = 100, so the full
    // turn is 200 rows and only the first 100 exist.
    double h = color->nHeight / 2.0;
    if (pano->fMaxAngle > 0)
        h *= 360.0 / pano->fMaxAngle;
    // The circumference 2 * pi * r equals the 2 * h rows of a full turn.
    c.r = h / M_PI;
    c.turn = static_cast<int64_t>(2 * h);
    c.halfTurn = static_cast<int64_t>(h);
    // This is half the first side's angle, as a full turn would be 2 * pi * r. With 200 rows and
    // 40 degrees it is 40 * 100 / 360 = 11.1, truncated to 11.
    c.offset = static_cast<int64_t>(pano->fFirstSideAngle * c.r * M_PI / 360.0);
    auto tanDeg = [](float a) { return std::tan(a * M_PI / 180.0); };
    if (pano->fUpperFov > 0) {
        c.tanUpper = tanDeg(pano->fUpperFov);
        c.upper = c.r * c.tanUpper;
        if (pano->fLowerFov > 0) {
            c.tanLower = tanDeg(pano->fLowerFov);
            c.lower = c.r * c.tanLower;
        } else {
            // The lower part gets what the upper leaves, but never less than nothing. For 40
            // entries, 120 rows and 45 degrees, r is 19.1, so upper is 19.1 and lower 20.9.
            c.lower = c.w - c.upper < 0 ? 0 : c.w - c.upper;
            c.tanLower = c.lower / c.r;
        }
    } else if (pano->fLowerFov > 0) {
        c.tanLower = tanDeg(pano->fLowerFov);
        c.lower = c.r * c.tanLower;
        c.upper = c.w - c.lower < 0 ? 0 : c.w - c.lower;
        c.tanUpper = c.upper / c.r;
    } else {
        c.upper = c.lower = c.w / 2;
        c.tanUpper = c.tanLower = c.upper / c.r;
    }
    // Two given fields rarely add up to the image, so the split is stretched in proportion. With
    // 30 and 20 degrees, r = 19.1 and w = 40, the parts 11.03 and 6.95 become 24.53 and 15.47.
    // Taking lower as the remainder keeps the sum at w.
    if (c.upper + c.lower != c.w) {
        c.upper = c.upper * c.w / (c.upper + c.lower);
        c.lower = c.w - c.upper;
    }
    return c;
}

// Decides in a fixed order: a cap if the direction passes the cylinder's edge, then the cylinder's
// row, and an empty result if the raster has no such row. The point p is the same for all eight
// faces, so the face number supplies the mirroring.
Expected ExpectCylinderEntry(const SvrPanoramaInfo *pano, const Cylinder &c, int face,
                             const EntryPoint &p)
{
    const bool upper = face >= 4;
    // Height over or under the horizon, in entries. The pole row takes the whole width instead of
    // a division by the horizontal distance, and so lies beyond the edge whenever the other half
    // is not empty.
    const double d = p.r == 0 ? c.w : c.r * p.z / std::sqrt(p.x * p.x + p.y * p.y);
    if (upper && d > c.upper)
        return ExpectCap(kTopImage, pano->pTop, true, pano->fTopAngle, face, p, c.tanUpper);
    if (!upper && d > c.lower)
        return ExpectCap(kBottomImage, pano->pBottom, false, pano->fBottomAngle, face, p,
                         c.tanLower);
    // Rows from the start of the quarter turn, measured without the face's signs.
    const auto m = static_cast<int64_t>(c.r * std::atan2(p.y, p.x));
    int64_t row = 0;
    // Faces 0 and 2 run with the azimuth, faces 1 and 3 against it. For a turn of 120, no offset
    // and m = 0 the rows are 0, 59, 60 and 119; the - 1 keeps the mirrored faces off rows 60 and
    // 120, which belong to their neighbours.
    switch (face % 4) {
    case 0: row = c.offset + m; break;
    case 1: row = c.offset + c.halfTurn - m - 1; break;
    case 2: row = c.offset + c.turn - c.halfTurn + m; break;
    default:
        row = c.offset + c.turn - m - 1;
        // The offset can push this last quarter past the end of the turn. With a turn of 200,
        // offset 11 and m = 0 the row is 210, which wraps to 10.
        if (row >= c.turn)
            row -= c.turn;
    }
    // A raster that covers less than a turn has no sample here: in the half-turn case the turn is
    // 200 rows but only 0 to 99 exist, and the rest of the faces stays black.
    if (row >= pano->pColor->nHeight)
        return {};
    Expected e;
    e.image = kColorImage;
    e.row = row;
    // Entries count from the picture's top, so upper faces subtract d and lower faces add it. With
    // w = 40 split evenly, d = 5 gives entries 15 and 25. At the lower edge d = 20 gives 40.5,
    // which must be held to the last entry, 39.
    e.entry = TruncInto(upper ? c.upper - d + 0.5 : c.upper + d + 0.5, pano->pColor->nWidth - 1);
    return e;
}

// Compares every entry of every face with the definition; depth: the
// colour image's depth map for cylinder samples, 255 for caps and for
// entries without a sample.
void ExpectFacesFollowDefinition(const SvrPanoramaInfo *pano)
{
    const SvrOctaInfo *octa = pano->pOcta;
    const Cylinder c = MeasureFromDefinition(pano);
    const bool depth = pano->pColor->pDepth != nullptr;
    // A failed ASSERT leaves only this helper; the calling test carries on and still destroys its
    // panorama.
    ASSERT_EQ(octa->bDepthFaces, depth ? 1 : 0);
    long wrong = 0;
    ForEachEntry(octa->nFaceRows, [&](const EntryPoint &p) {
        for (int face = 0; face < 8; ++face) {
            Expected e = ExpectCylinderEntry(pano, c, face, p);
            uint32_t want = e.image == 0 ? 0 : SampleCode(e.image, e.row, e.entry);
            uint8_t wantDepth = e.image == kColorImage ? DepthCode(kColorImage, e.row, e.entry) : 255;
            bool colorOk = FaceCode(octa, face, p.index) == want;
            // Without a depth map there are no depth faces to read, so the first condition must
            // come before the index.
            bool depthOk = !depth || octa->apDepthFace[face][p.index] == wantDepth;
            // Every mismatch is counted but only the first five are printed. The counter stands
            // behind && so that matching entries do not raise it; 256 rows give 8 * 32896 entries,
            // too many to report one by one.
            if ((!colorOk || !depthOk) && ++wrong <= 5)
                ADD_FAILURE() << "face " << face << " entry (" << p.r << ", " << p.q << "): got "
                              << std::hex << FaceCode(octa, face, p.index) << " want " << want
                              << std::dec << " (image " << e.image << " row " << e.row
                              << " entry " << e.entry << ")";
        }
    });
    EXPECT_EQ(wrong, 0);
}

} // namespace

TEST(CylinderFaces, EveryEntryFollowsTheCylinderAndCaps)
{
    // Each case bends one part of the geometry, so a failure points at one rule. In the last one
    // the fields are equal and rescale to 20 and 20, and directions beyond the edge must be black
    // because there is no cap.
    const CylinderCase cases[] = {
        {"full turn, even split, caps unturned", 40, 120, 0, 0, 0, 0, 0, 0, true, true, true},
        {"upper field set, caps turned", 40, 120, 0, 0, 45, 0, 30, -60, true, true, true},
        {"lower field set", 36, 150, 0, 0, 0, 25, 0, 90, true, true, false},
        {"both fields, rescaled split", 40, 120, 0, 0, 30, 20, 10, 20, true, true, true},
        {"first side offset wraps", 40, 120, 0, 90, 0, 0, 0, 0, true, true, true},
        {"half turn leaves the rest black", 40, 100, 180, 0, 0, 0, 0, 0, true, true, true},
        {"no caps", 40, 120, 0, 0, 20, 20, 0, 0, false, false, true},
    };
    for (const CylinderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of the panorama and once per case, so a leak is tied to the case named in
        // the trace.
        LeakGuard guard;
        SvrPanoramaInfo *pano = NewCylinderPanorama(c);
        ASSERT_NE(pano, nullptr);
        ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
        EXPECT_EQ(pano->pOcta->nFaceRows, 256);
        // Row n of a face holds n + 1 entries, which makes 256 * 257 / 2 = 32896 in all.
        EXPECT_EQ(pano->pOcta->nFaceEntries, 256 * 257 / 2);
        EXPECT_EQ(pano->nPanoBytesPerPixel, 4);
        EXPECT_EQ(pano->pSharedPalette, nullptr);
        EXPECT_EQ(pano->nSharedColors, 0);
        ExpectFacesFollowDefinition(pano);
        EXPECT_EQ(SvrDestroyPanorama(pano), SVR_OK);
    }
}

// Directions on the faces land where a cylinder of radius R puts them: the
// raster row at R times the azimuth (plus the first side's offset), the entry
// at R times the tangent of the elevation from the horizon row U.
TEST(CylinderFaces, CylinderSamplesLieAtTheirAzimuthAndElevation)
{
    LeakGuard guard;
    const CylinderCase c{"", 60, 200, 0, 40, 0, 0, 0, 0, false, false, false};
    SvrPanoramaInfo *pano = NewCylinderPanorama(c);
    ASSERT_NE(pano, nullptr);
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    // The 200 rows are one full turn, so r is 200 / (2 * pi).
    const double r = 100 / M_PI;
    const double offset = std::trunc(40 * r * M_PI / 360);
    long checked = 0;
    ForEachEntry(pano->pOcta->nFaceRows, [&](const EntryPoint &p) {
        for (int face = 0; face < 8; ++face) {
            uint32_t code = FaceCode(pano->pOcta, face, p.index);
            // Code 0 means no sample was taken; with no caps that is the region above and below
            // the cylinder.
            if (code == 0)
                continue;
            // The point lies in one octant, and the face's signs turn it into the real direction.
            // Adding a full turn to negative results gives azimuths from 0 up to 2 * pi.
            double azimuth = std::atan2(SignY(face) * p.y, SignX(face) * p.x);
            if (azimuth < 0)
                azimuth += 2 * M_PI;
            double row = std::fmod(offset + r * azimuth, 200.0);
            // Upper faces get a minus sign because entries grow downwards from the picture's top;
            // the horizon is entry 30 of 60.
            double elevation = p.z / std::sqrt(p.x * p.x + p.y * p.y) * (face >= 4 ? -1 : 1);
            double entry = 30 + r * elevation;
            // The code keeps the row plus 1 in the 14 bits above the low 14 and the entry plus 1
            // in the low 14, so sample (0, 0) differs from the black 0.
            int64_t gotRow = ((code >> 14) & 0x3FFF) - 1;
            int64_t gotEntry = (code & 0x3FFF) - 1;
            double rowGap = std::fabs(gotRow - row);
            // The gap is measured round the turn: rows 199 and 0.4 are 1.4 apart, not 198.6.
            EXPECT_LE(std::min(rowGap, 200 - rowGap), 1.01) << "face " << face << " (" << p.r << ", " << p.q << ")";
            EXPECT_LE(std::fabs(gotEntry - entry), 1.01) << "face " << face << " (" << p.r << ", " << p.q << ")";
            ++checked;
        }
    });
    // Entries with code 0 are skipped above, so faces left black would pass without this count.
    EXPECT_GT(checked, 100000);
    SvrDestroyPanorama(pano);
}

TEST(CylinderFaces, FaceSizeFollowsTheImageWithinItsLimits)
{
    LeakGuard guard;
    struct Case {
        int32_t width;
        int32_t height;
        int32_t rows;
    } cases[] = {
        {40, 120, 256},     // a small image still gets 256 rows
        {300, 600, 344},    // trunc(sqrt(0.5 * 600 * (300 + 600 / 2pi)))
        {500, 2000, 724},   // 904 estimated; four bytes allow 724
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        SvrPanoramaInfo *pano =
            NewCylinderPanorama({"", c.width, c.height, 0, 0, 0, 0, 0, 0, false, false, false});
        ASSERT_NE(pano, nullptr);
        ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
        EXPECT_EQ(pano->pOcta->nFaceRows, c.rows);
        EXPECT_EQ(pano->pOcta->nFaceEntries, c.rows * (c.rows + 1) / 2);
        // The horizon entry at azimuth 0 of face 0: row 0, the middle entry.
        size_t last = static_cast<size_t>(c.rows - 1) * c.rows / 2;
        // The last row is the horizon. For 256 rows it starts at entry 255 * 256 / 2 = 32640, and
        // a width of 40 gives d = 0 and entry trunc(20 + 0.5) = 20.
        EXPECT_EQ(FaceCode(pano->pOcta, 0, last), SampleCode(kColorImage, 0, c.width / 2));
        SvrDestroyPanorama(pano);
    }
}

TEST(CylinderFaces, PoleSamplesTheCapCentreTurnedOrNot)
{
    for (float angle : {0.0f, 37.0f, 180.0f}) {
        SCOPED_TRACE(angle);
        LeakGuard guard;
        SvrPanoramaInfo *pano =
            NewCylinderPanorama({"", 40, 120, 0, 0, 0, 0, angle, angle, true, true, true});
        ASSERT_NE(pano, nullptr);
        ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
        for (int face = 0; face < 8; ++face) {
            int image = face >= 4 ? kTopImage : kBottomImage;
            // The centre of a 15 by 23 cap is entry 7 of row 11. Turning the cap about its centre
            // leaves that sample in place, so all three angles expect the same code.
            EXPECT_EQ(FaceCode(pano->pOcta, face, 0), SampleCode(image, 11, 7)) << face;
            // The caps were made with depth maps of their own, yet cap samples get 255.
            EXPECT_EQ(pano->pOcta->apDepthFace[face][0], 255) << face;
        }
        SvrDestroyPanorama(pano);
    }
}

TEST(CylinderFaces, MissingTopLeavesBlackWithNoDepth)
{
    LeakGuard guard;
    SvrPanoramaInfo *pano =
        NewCylinderPanorama({"", 40, 120, 0, 0, 0, 0, 0, 0, false, true, true});
    ASSERT_NE(pano, nullptr);
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    // Entry 0 is the pole, which only the top could fill on faces 4 to 7.
    for (int face = 4; face < 8; ++face) {
        EXPECT_EQ(FaceCode(pano->pOcta, face, 0), 0u);
        EXPECT_EQ(pano->pOcta->apDepthFace[face][0], 255);
    }
    // The lower pole still takes the bottom cap, so one missing cap does not blank the other.
    EXPECT_NE(FaceCode(pano->pOcta, 0, 0), 0u);
    SvrDestroyPanorama(pano);
}

TEST(CylinderFaces, SecondBuildReusesTheFacesAtTheirSize)
{
    LeakGuard guard;
    SvrPanoramaInfo *pano =
        NewCylinderPanorama({"", 40, 120, 0, 0, 0, 0, 0, 0, true, true, true});
    ASSERT_NE(pano, nullptr);
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    uint8_t *faces[8];
    // Copies the eight pointers, not the pixels, to show later that the same blocks are in use.
    std::memcpy(faces, pano->pOcta->apColorFace, sizeof faces);

    // A larger colour image, whose estimate would be bigger, and no depth.
    DeleteImage(pano->pColor);
    // On its own this image would give 344 rows, as the size test shows; the faces already made
    // hold the build at 256.
    pano->pColor = NewCodedImage(kColorImage, 300, 600, false);
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    EXPECT_EQ(pano->pOcta->nFaceRows, 256);
    EXPECT_EQ(std::memcmp(faces, pano->pOcta->apColorFace, sizeof faces), 0);
    EXPECT_EQ(pano->pOcta->bDepthFaces, 0);
    // The first build made depth faces, and the second has to release them because its image has
    // no depth.
    for (uint8_t *depthFace : pano->pOcta->apDepthFace)
        EXPECT_EQ(depthFace, nullptr);
    ExpectFacesFollowDefinition(pano);
    SvrDestroyPanorama(pano);
}

// A colour record without pixels (only its depth layer was read) leaves the
// colour the faces hold and still fills the depth faces.
TEST(CylinderFaces, ColourWithoutPixelsKeepsTheFacesColour)
{
    LeakGuard guard;
    SvrPanoramaInfo *pano =
        NewCylinderPanorama({"", 40, 120, 0, 0, 0, 0, 0, 0, false, false, true});
    ASSERT_NE(pano, nullptr);
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    const size_t bytes = static_cast<size_t>(pano->pOcta->nFaceEntries) * 4;
    std::string before(reinterpret_cast<char *>(pano->pOcta->apColorFace[3]), bytes);
    // Cleared so that the right depth further down can only come from the second build.
    std::memset(pano->pOcta->apDepthFace[3], 0, pano->pOcta->nFaceEntries);
    // Only the pixels go; the record and its depth map stay in place.
    PlatFree(pano->pColor->pBits);
    pano->pColor->pBits = nullptr;

    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(pano->pOcta->apColorFace[3]), bytes), before);
    // First entry of row 255, the horizon, where d is 0 and the sample is the middle entry, 20.
    size_t horizonStart = static_cast<size_t>(255) * 256 / 2;
    EXPECT_EQ(pano->pOcta->apDepthFace[3][horizonStart],
              DepthCode(kColorImage, 120 - 1, 20)); // azimuth 0 seen from face 3: the last row
    SvrDestroyPanorama(pano);
}

TEST(CylinderFaces, FourByteSpritesAreLeftAlone)
{
    LeakGuard guard;
    SvrPanoramaInfo *pano =
        NewCylinderPanorama({"", 40, 120, 0, 0, 0, 0, 0, 0, false, false, false});
    ASSERT_NE(pano, nullptr);
    auto *sprite = static_cast<SvrSpriteInfo *>(PlatCalloc(1, sizeof(SvrSpriteInfo)));
    sprite->pSpriteImage = NewCodedImage(9, 5, 6, false);
    // Once attached, the sprite and its image are released with the panorama.
    pano->apSprite[0] = sprite;
    pano->nSprites = 1;
    // The length is passed along because the pixels may contain zero bytes.
    std::string pixels(reinterpret_cast<char *>(sprite->pSpriteImage->pBits),
                       sprite->pSpriteImage->nSize);
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sprite->pSpriteImage->pBits),
                          sprite->pSpriteImage->nSize),
              pixels);
    // Four-byte panoramas have no shared palette, so the sprite must not be given one either.
    EXPECT_EQ(sprite->pSpriteImage->pPalette, nullptr);
    EXPECT_EQ(sprite->pSpriteImage->nColors, 0);
    SvrDestroyPanorama(pano);
}

// Inputs the walk could not read safely are refused before anything changes.
TEST(CylinderFaces, RefusesSourcesItCannotRead)
{
    // The site in the status tells which input was refused: 3301 the colour image, 3302 the top,
    // 3304 the bottom, 3306 the faces. A four-byte row of 40 entries needs 160 bytes, which is why
    // a stride of 8 is too short.
    struct Case {
        const char *name;
        void (*spoil)(SvrPanoramaInfo *);
        int32_t status;
    } cases[] = {
        {"no colour record", [](SvrPanoramaInfo *p) { DeleteImage(p->pColor); p->pColor = nullptr; },
         svr_status_code(3301, SVR_MISSING)},
        {"three bytes per pixel", [](SvrPanoramaInfo *p) { p->pColor->nBytesPerPixel = 3; },
         svr_status_code(3301, SVR_FORMAT)},
        {"stride shorter than a row", [](SvrPanoramaInfo *p) { p->pColor->nStride = 8; },
         svr_status_code(3301, SVR_FORMAT)},
        {"size shorter than the rows", [](SvrPanoramaInfo *p) { p->pColor->nSize -= 200; },
         svr_status_code(3301, SVR_FORMAT)},
        {"one byte without a palette",
         [](SvrPanoramaInfo *p) { p->pColor->nBytesPerPixel = 1; p->pColor->nStride = 40; },
         svr_status_code(3301, SVR_FORMAT)},
        {"four bytes with a palette", [](SvrPanoramaInfo *p) { p->pColor->nColors = 4; },
         svr_status_code(3301, SVR_FORMAT)},
        {"one-byte top beside four-byte colour", [](SvrPanoramaInfo *p) { p->pTop->nBytesPerPixel = 1; },
         svr_status_code(3302, SVR_FORMAT)},
        {"one-byte bottom beside four-byte colour",
         [](SvrPanoramaInfo *p) { p->pBottom->nBytesPerPixel = 1; },
         svr_status_code(3304, SVR_FORMAT)},
        {"faces made for one byte",
         [](SvrPanoramaInfo *p) {
             // Imitates faces kept from a one-byte panorama: 300 rows need 300 * 301 / 2 = 45150
             // bytes at one byte per entry, a quarter of what the four-byte colour image would
             // write.
             p->pOcta->nFaceRows = 300;
             p->pOcta->apColorFace[0] = static_cast<uint8_t *>(PlatCalloc(300 * 301 / 2, 1));
             p->nPanoBytesPerPixel = 1;
         },
         svr_status_code(3306, SVR_FORMAT)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LeakGuard guard;
        SvrPanoramaInfo *pano =
            NewCylinderPanorama({"", 40, 120, 0, 0, 0, 0, 0, 0, true, true, true});
        ASSERT_NE(pano, nullptr);
        c.spoil(pano);
        // Read after the spoiling, since the last case sets 300 rows itself.
        const int32_t rows = pano->pOcta->nFaceRows;
        EXPECT_EQ(BuildOctaFacesFromCylinder(pano), c.status);
        EXPECT_EQ(pano->pOcta->nFaceRows, rows);
        // Face 1 is looked at because the last case fills face 0; a null here shows that no faces
        // were being made.
        EXPECT_EQ(pano->pOcta->apColorFace[1], nullptr);
        SvrDestroyPanorama(pano);
    }
    EXPECT_EQ(BuildOctaFacesFromCylinder(nullptr), svr_status_code(3301, SVR_MISSING));
}

// A shared palette left from an earlier reading that no image holds is
// released when the build starts the format afresh.
TEST(CylinderFaces, StaleSharedPaletteIsReleased)
{
    LeakGuard guard;
    SvrPanoramaInfo *pano =
        NewCylinderPanorama({"", 40, 120, 0, 0, 0, 0, 0, 0, true, false, false});
    ASSERT_NE(pano, nullptr);
    pano->pSharedPalette = static_cast<SvrPaletteEntry *>(PlatCalloc(3, sizeof(SvrPaletteEntry)));
    pano->nSharedColors = 3;
    // Counted with the stale palette already allocated, so its release shows as one block fewer.
    const long live = PlatMemLiveBlocks();
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    EXPECT_EQ(pano->pSharedPalette, nullptr);
    EXPECT_EQ(pano->nSharedColors, 0);
    // One palette goes and eight colour faces come. There are no depth faces because the colour
    // image has no depth.
    EXPECT_EQ(PlatMemLiveBlocks(), live - 1 + 8);

    // Held by the top image: the image keeps it.
    pano->pTop->pPalette = static_cast<SvrPaletteEntry *>(PlatCalloc(3, sizeof(SvrPaletteEntry)));
    // Both pointers now name one block. The build may clear the shared pointer but not free the
    // block, or the top image would be left with a dangling palette.
    pano->pSharedPalette = pano->pTop->pPalette;
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    EXPECT_EQ(pano->pSharedPalette, nullptr);
    EXPECT_NE(pano->pTop->pPalette, nullptr);
    SvrDestroyPanorama(pano);
}

// Every face allocation may fail: the build reports status 1 at the colour
// or depth face's site, keeps the faces made so far in the panorama, and
// destroying the panorama releases them.
TEST(CylinderFaces, AllocationFailuresKeepTheFacesMadeSoFar)
{
    const CylinderCase c{"", 40, 120, 0, 0, 0, 0, 0, 0, true, true, true};
    // Allocations needed just to set up the panorama; subtracting them numbers the build's own
    // from 1.
    const long setup = CountAllocations([&] { SvrDestroyPanorama(NewCylinderPanorama(c)); });
    int32_t status = 0;
    int colorFaces = 0;
    int depthFaces = 0;
    bool built = false;
    ForEachAllocationFailure(
        [&] {
            built = false;
            SvrPanoramaInfo *pano = NewCylinderPanorama(c);
            // The failing allocation fell in the setup, so there is no build to judge.
            if (pano == nullptr)
                return;
            built = true;
            status = BuildOctaFacesFromCylinder(pano);
            // The counts are taken before the panorama is destroyed, because the check below runs
            // when it is gone.
            colorFaces = depthFaces = 0;
            for (int face = 0; face < 8; ++face) {
                colorFaces += pano->pOcta->apColorFace[face] != nullptr;
                depthFaces += pano->pOcta->apDepthFace[face] != nullptr;
            }
            EXPECT_EQ(SvrDestroyPanorama(pano), SVR_OK);
        },
        [&](long failing) {
            const long k = failing - setup; // the build's own allocation that failed
            if (k <= 0)
                return;
            ASSERT_TRUE(built);
            // Faces are made colour then depth, face by face.
            const bool colorFailed = k % 2 == 1;
            EXPECT_EQ(status, svr_status_code(colorFailed ? 3306 : 3307, SVR_OUT_OF_MEMORY));
            // For k = 5 the third colour face fails, leaving 5 / 2 = 2 colour and 4 / 2 = 2 depth
            // faces. For k = 6 the third depth face fails, leaving 3 and 2.
            EXPECT_EQ(colorFaces, static_cast<int>(k / 2));
            EXPECT_EQ(depthFaces, static_cast<int>((k - 1) / 2));
        });
}

namespace {

constexpr int kSpriteImage = 9;

// A palettised panorama: a one-byte colour image of 6 colours with depth,
// caps of 5 and 4 colours, and a sprite of 3 colours in slot 0.
SvrPanoramaInfo *NewIndexedPanorama(int32_t width, int32_t height)
{
    SvrPanoramaInfo *pano = NewOctaPanorama();
    if (pano == nullptr)
        return nullptr;
    pano->fTopAngle = 30;
    pano->fBottomAngle = -15;
    pano->pColor = NewIndexedImage(kColorImage, width, height, 6, true);
    pano->pTop = NewIndexedImage(kTopImage, 15, 23, 5, false);
    pano->pBottom = NewIndexedImage(kBottomImage, 15, 23, 4, false);
    auto *sprite = static_cast<SvrSpriteInfo *>(PlatCalloc(1, sizeof(SvrSpriteInfo)));
    // Attached before it is checked. All pieces are tested together below, so one destroy releases
    // whatever was made.
    pano->apSprite[0] = sprite;
    pano->nSprites = 1;
    if (sprite != nullptr)
        sprite->pSpriteImage = NewIndexedImage(kSpriteImage, 5, 6, 3, false);
    if (pano->pColor == nullptr || pano->pTop == nullptr || pano->pBottom == nullptr ||
        sprite == nullptr || sprite->pSpriteImage == nullptr) {
        SvrDestroyPanorama(pano);
        return nullptr;
    }
    return pano;
}

// Copies the whole buffer by its size in bytes, row padding included, so a later comparison sees
// any changed byte.
std::string Pixels(const SvrImageInfo *image)
{
    return std::string(reinterpret_cast<const char *>(image->pBits), image->nSize);
}

} // namespace

// Palette sources keep their pixels and palettes; every face entry shows,
// through the one shared palette, the colour of the source sample it took;
// the sprite is remapped onto the shared palette and holds it.
TEST(CylinderFaces, PaletteImagesShareOnePalette)
{
    LeakGuard guard;
    SvrPanoramaInfo *pano = NewIndexedPanorama(40, 120);
    ASSERT_NE(pano, nullptr);
    const std::string colorPixels = Pixels(pano->pColor);
    const std::string topPixels = Pixels(pano->pTop);
    // Only the pointer is kept, to show that the image still holds the same palette afterwards.
    const SvrPaletteEntry *colorPalette = pano->pColor->pPalette;
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);

    EXPECT_EQ(pano->nPanoBytesPerPixel, 1);
    // Black in index 0 for entries without a sample, then the colours of the colour image, top,
    // bottom and sprite: 19 in all.
    ASSERT_EQ(pano->nSharedColors, 1 + 6 + 5 + 4 + 3);
    EXPECT_TRUE(SameColour(pano->pSharedPalette[0], SvrPaletteEntry{0, 0, 0}));
    EXPECT_EQ(Pixels(pano->pColor), colorPixels);
    EXPECT_EQ(Pixels(pano->pTop), topPixels);
    EXPECT_EQ(pano->pColor->pPalette, colorPalette);
    EXPECT_TRUE(SameColour(pano->pColor->pPalette[5], IndexedColour(kColorImage, 5)));

    const Cylinder c = MeasureFromDefinition(pano);
    // Palette sizes indexed by image number: 1 is the colour image, 2 the top and 3 the bottom.
    // Image 0 means no sample and is never looked up.
    const int colors[] = {0, 6, 5, 4};
    long wrong = 0;
    ForEachEntry(pano->pOcta->nFaceRows, [&](const EntryPoint &p) {
        for (int face = 0; face < 8; ++face) {
            Expected e = ExpectCylinderEntry(pano, c, face, p);
            SvrPaletteEntry want{0, 0, 0};
            if (e.image != 0)
                want = IndexedColour(e.image, IndexAt(e.row, e.entry, colors[e.image]));
            // The colour image has depth here, so depth faces exist; caps and empty entries expect
            // 255.
            uint8_t wantDepth = e.image == kColorImage ? DepthCode(kColorImage, e.row, e.entry) : 255;
            if ((!SameColour(SharedColourAt(pano, face, p.index), want) ||
                 pano->pOcta->apDepthFace[face][p.index] != wantDepth) &&
                ++wrong <= 5)
                ADD_FAILURE() << "face " << face << " entry (" << p.r << ", " << p.q << ")";
        }
    });
    EXPECT_EQ(wrong, 0);

    const SvrImageInfo *sprite = pano->apSprite[0]->pSpriteImage;
    // The pointers must be equal, not just the colours: the sprite refers to the shared block
    // itself.
    EXPECT_EQ(sprite->pPalette, pano->pSharedPalette);
    EXPECT_EQ(sprite->nColors, pano->nSharedColors);
    for (int32_t row = 0; row < sprite->nHeight; ++row) {
        for (int32_t entry = 0; entry < sprite->nWidth; ++entry) {
            // Rows are stepped by the stride, which need not equal the width of 5.
            uint8_t index = sprite->pBits[row * sprite->nStride + entry];
            EXPECT_TRUE(SameColour(pano->pSharedPalette[index],
                                   IndexedColour(kSpriteImage, IndexAt(row, entry, 3))));
        }
    }
    SvrDestroyPanorama(pano);
}

TEST(CylinderFaces, PaletteImageOf500By2000Gets904Rows)
{
    LeakGuard guard;
    SvrPanoramaInfo *pano = NewIndexedPanorama(500, 2000);
    ASSERT_NE(pano, nullptr);
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    // The estimate is sqrt(0.5 * 2000 * (500 + 2000 / (2 * pi))) = 904.6. At one byte per entry it
    // is kept, while the same size in four bytes was held to 724.
    EXPECT_EQ(pano->pOcta->nFaceRows, 904);
    EXPECT_EQ(pano->pOcta->nFaceEntries, 409060);
    // The horizon at azimuth 0 of face 0: raster row 0, the middle entry.
    EXPECT_TRUE(SameColour(SharedColourAt(pano, 0, 409060 - 904),
                           IndexedColour(kColorImage, IndexAt(0, 250, 6))));
    SvrDestroyPanorama(pano);
}

TEST(CylinderFaces, PaletteSourcesThatCannotBeMergedFail)
{
    // Palettes are merged before any face is made, so each case must end with a partly filled
    // shared palette and no faces. A sprite without a palette and a bottom without one give the
    // same status.
    struct Case {
        const char *name;
        void (*spoil)(SvrPanoramaInfo *);
        int32_t status;
    } cases[] = {
        {"four-byte sprite",
         [](SvrPanoramaInfo *p) {
             DeleteImage(p->apSprite[0]->pSpriteImage);
             p->apSprite[0]->pSpriteImage = NewCodedImage(kSpriteImage, 5, 6, false);
         },
         svr_status_code(2600, SVR_FORMAT)},
        {"sprite without palette", [](SvrPanoramaInfo *p) { p->apSprite[0]->pSpriteImage->nColors = 0; },
         svr_status_code(3304, SVR_FORMAT)},
        {"top without palette", [](SvrPanoramaInfo *p) { p->pTop->nColors = 0; },
         svr_status_code(3302, SVR_FORMAT)},
        {"bottom without palette", [](SvrPanoramaInfo *p) { p->pBottom->nColors = 0; },
         svr_status_code(3304, SVR_FORMAT)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LeakGuard guard;
        SvrPanoramaInfo *pano = NewIndexedPanorama(40, 120);
        ASSERT_NE(pano, nullptr);
        c.spoil(pano);
        EXPECT_EQ(BuildOctaFacesFromCylinder(pano), c.status);
        // The shared palette as merged so far stays with the panorama.
        EXPECT_NE(pano->pSharedPalette, nullptr);
        EXPECT_EQ(pano->pOcta->apColorFace[0], nullptr);
        SvrDestroyPanorama(pano);
    }
}

TEST(CylinderFaces, PaletteAllocationFailuresLeaveNothingBehind)
{
    // One panorama made and destroyed without a build, as the number to subtract from the failing
    // allocation.
    const long setup = CountAllocations([] { SvrDestroyPanorama(NewIndexedPanorama(40, 120)); });
    int32_t status = 0;
    ForEachAllocationFailure(
        [&] {
            SvrPanoramaInfo *pano = NewIndexedPanorama(40, 120);
            if (pano == nullptr)
                return;
            status = BuildOctaFacesFromCylinder(pano);
            EXPECT_EQ(SvrDestroyPanorama(pano), SVR_OK);
        },
        [&](long failing) {
            const long k = failing - setup;
            if (k <= 0)
                return;
            // The build's first allocation belongs to site 3300, ahead of all merging and all
            // faces.
            if (k == 1) {
                EXPECT_EQ(status, svr_status_code(3300, SVR_OUT_OF_MEMORY));
            }
            // The low eight bits hold the status byte and the rest the site, so the shift recovers
            // the number given to svr_status_code.
            const int32_t site = status >> 8;
            const int32_t byte = svr_status_byte(status);
            // An allocation that fails during merging may surface as SVR_PALETTE_MATCH at 3301,
            // 3303 or 3305. The others report out of memory, at 3300 or at the face sites 3306 and
            // 3307.
            EXPECT_TRUE((byte == SVR_PALETTE_MATCH && (site == 3301 || site == 3303 || site == 3305)) ||
                        (byte == SVR_OUT_OF_MEMORY && (site == 3300 || site == 3306 || site == 3307)))
                << status;
        });
}

// A second reading into a type-1 panorama projects its sides into a fresh
// colour record while the faces of the first reading stay. Faces made for one
// byte per pixel must keep the panorama's pixel size at one byte, so that the
// build refuses a four-byte cylinder instead of writing four bytes into each
// one-byte entry (and the renderer never reads them at four bytes).
TEST(CylinderFaces, ProjectedCylinderOfAnotherPixelSizeIsRefused)
{
    LeakGuard guard;
    SvrPanoramaInfo *pano = NewOctaPanorama();
    ASSERT_NE(pano, nullptr);
    pano->pColor = NewIndexedImage(kColorImage, 40, 120, 4, false);
    ASSERT_NE(pano->pColor, nullptr);
    ASSERT_EQ(BuildOctaFacesFromCylinder(pano), SVR_OK);
    ASSERT_EQ(pano->nPanoBytesPerPixel, 1);
    ASSERT_EQ(pano->pOcta->nFaceRows, 256);
    uint8_t *face = pano->pOcta->apColorFace[0];

    DeleteImage(pano->pColor);
    // A zeroed record stands in for the deleted image, and ProjectSide fills it, taking the pixel
    // size from the four-byte side.
    pano->pColor = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    SvrImageInfo *side = NewCodedImage(kColorImage, 40, 100, false);
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_COLOR, 1), SVR_OK);
    // Confirms that the sizes now differ, 4 in the image against 1 in the panorama; without that
    // the refusal below would prove nothing.
    ASSERT_EQ(pano->pColor->nBytesPerPixel, 4);
    EXPECT_EQ(pano->nPanoBytesPerPixel, 1);

    EXPECT_EQ(BuildOctaFacesFromCylinder(pano), svr_status_code(3306, SVR_FORMAT));
    EXPECT_EQ(pano->nPanoBytesPerPixel, 1);
    // The first reading's face is neither freed nor replaced by the refused build.
    EXPECT_EQ(pano->pOcta->apColorFace[0], face);
    // The side was never attached to the panorama, so the test has to delete it itself.
    DeleteImage(side);
    SvrDestroyPanorama(pano);
}
