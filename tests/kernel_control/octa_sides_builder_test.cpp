// Faces from four 90-degree sides and the top and bottom pictures.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "kernel/control/octa_face_builders.h"
#include "tests/kernel_control/octa_face_fixture.h"
#include "tests/support/memory_check.h"

using namespace octa_test;

namespace {

// Checks the eight octahedron faces that BuildOctaFacesFromSides makes from six source images:
// sides 0 to 3, then the top and the bottom. The images carry coded pixels, so a face entry
// reveals which image, raster row and entry it was sampled from. ExpectSidesEntry works out the
// same sample from the geometry, and ExpectFacesFollowDefinition compares the two for the whole
// face set. Other tests cover the face size, the poles, refused input, palette merging and failed
// allocations. A test creates the image set and a panorama, runs the builder, inspects the result
// and destroys the panorama; the image set frees itself.
constexpr int kTop = 4;
constexpr int kBottom = 5;

// Image number i of the face set carries code i + 1.
int CodeOf(int image)
{
    // The shift keeps code 0 free for "no sample". Going back from a code to its record therefore
    // takes code - 1, as in set[e.image - 1].
    return image + 1;
}

// The reader's six face records; an image given as 0 x 0 stays an empty
// record (a missing picture).
struct FaceSet {
    // Owned by this object. A slot stays null if its allocation failed, which DeleteImage accepts.
    SvrImageInfo *images[kFaceSetImages] = {};
    // False once an allocation has failed. A constructor cannot return a status, so tests assert
    // this before they use the records.
    bool complete = true;

    struct Shape {
        int32_t width;
        int32_t height;
        bool depth;
    };

    // The width alone decides: with a width of 0 the slot gets a zeroed record, so pBits and
    // pDepth are null and the depth flag has no effect. The slot itself is still non-null, which
    // separates a missing picture from a missing record.
    explicit FaceSet(const Shape (&shapes)[kFaceSetImages])
    {
        for (int i = 0; i < kFaceSetImages; ++i) {
            const Shape &s = shapes[i];
            images[i] = s.width > 0
                            ? NewCodedImage(CodeOf(i), s.width, s.height, s.depth)
                            : static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
            complete = complete && images[i] != nullptr;
        }
    }
    ~FaceSet()
    {
        for (SvrImageInfo *image : images)
            DeleteImage(image);
    }
    // A copy would hold the same pointers and free the images a second time.
    FaceSet(const FaceSet &) = delete;
    FaceSet &operator=(const FaceSet &) = delete;

    const SvrImageInfo *const *Records() const { return images; }
};

// Returns a panorama the caller must release with SvrDestroyPanorama, or null when creation fails.
// The angles are in degrees and turn the two caps; ExpectSidesEntry reads them back from the
// panorama.
SvrPanoramaInfo *NewOctaPanorama(float topAngle = 0, float bottomAngle = 0)
{
    SvrHandle handle = nullptr;
    if (SvrCreatePanorama(&handle, 1) != SVR_OK)
        return nullptr;
    auto *pano = static_cast<SvrPanoramaInfo *>(handle);
    pano->fTopAngle = topAngle;
    pano->fBottomAngle = bottomAngle;
    return pano;
}

// Per face quadrant (+, +), (-, +), (-, -), (+, -): the side and the sign
// of the ratio in its raster row, nearer the X axis and nearer the Y axis.
struct SideChoice {
    int side;
    int sign;
};
// The sign follows from the side's rightward direction. Side 0 looks along +X with +Y to its
// right, so the ratio counts +1 where y is positive and -1 where it is negative. Side 2 looks
// along -X with -Y to its right, which swaps the signs.
constexpr SideChoice kNearX[4] = {{0, +1}, {2, -1}, {2, +1}, {0, -1}};
// Side 1 looks along +Y with -X to its right, and side 3 along -Y with +X to its right. In
// quadrant (+, +) x is positive, so on side 1 the point lies left of centre: -1.
constexpr SideChoice kNearY[4] = {{1, -1}, {1, +1}, {3, -1}, {3, +1}};

// Works out the sample for one face entry, or image 0 when the picture it falls on is missing.
// Example with 31 x 31 sides and (x, y, z) = (0.5, 0.25, 0.25) on face 4: s = 1, a = 0.5 and g =
// 0.5, so side 0 serves with entry trunc(0.5 * 15) = 7 and row trunc(1.5 * 15) = 22. On face 0 the
// entry is trunc(1.5 * 15) = 22 instead.
Expected ExpectSidesEntry(const SvrPanoramaInfo *pano, const SvrImageInfo *const *set, int face,
                          const EntryPoint &p)
{
    const bool upper = face >= 4;
    const SvrImageInfo *first = set[0];
    // The tangent of the half vertical field of view, since entries run down the picture and
    // raster rows run across it. It comes from the first side even when another side has a
    // different size; that side's own size enters only in ew and rw.
    const double s = ((first->nWidth - 1) / 2.0) / ((first->nHeight - 1) / 2.0);
    // On the diagonal x == y this is false, so the side on the Y axis serves. A builder that broke
    // the tie the other way would read another image there.
    const bool nearX = p.y < p.x;
    const double a = nearX ? p.x : p.y;
    const double b = nearX ? p.y : p.x;
    // Above the side's upper or lower edge the cap takes over; exactly on the edge the side still
    // serves. At the pole a is 0 and z is 1, so the point goes to the cap and the divisions by a
    // below are not reached.
    if (p.z > a * s) {
        int cap = upper ? kTop : kBottom;
        return ExpectCap(CodeOf(cap), set[cap], upper, upper ? pano->fTopAngle : pano->fBottomAngle,
                         face, p, s);
    }
    // The height as a fraction of the side's half picture: 0 at the horizon, 1 at the edge where
    // the cap begins.
    const double g = p.z / (a * s);
    const int quadrant = face % 4;
    const SideChoice choice = nearX ? kNearX[quadrant] : kNearY[quadrant];
    const SvrImageInfo *side = set[choice.side];
    if (side->pBits == nullptr)
        return {};
    const double ew = (side->nWidth - 1) / 2.0;
    const double rw = (side->nHeight - 1) / 2.0;
    Expected e;
    e.image = CodeOf(choice.side);
    // Entry 0 is the top of the picture. Upper faces run from the centre at g = 0 to entry 0 at g
    // = 1, lower faces from the centre to the last entry.
    e.entry = TruncInto((upper ? 1 - g : 1 + g) * ew, side->nWidth - 1);
    // The ratio b / a is at most 1, so the row runs from the centre to one vertical edge of the
    // picture, reached on the diagonal between two sides.
    e.row = TruncInto((1 + choice.sign * b / a) * rw, side->nHeight - 1);
    return e;
}

// Compares colour and, if present, depth for all entries of the eight faces. The records in the
// set must be non-null, though their pixels may be missing.
void ExpectFacesFollowDefinition(const SvrPanoramaInfo *pano, const SvrImageInfo *const *set)
{
    const SvrOctaInfo *octa = pano->pOcta;
    // One source with a depth map is enough for all eight faces to need depth.
    bool depth = false;
    for (int i = 0; i < kFaceSetImages; ++i)
        depth = depth || set[i]->pDepth != nullptr;
    ASSERT_EQ(octa->bDepthFaces, depth ? 1 : 0);
    long wrong = 0;
    ForEachEntry(octa->nFaceRows, [&](const EntryPoint &p) {
        for (int face = 0; face < 8; ++face) {
            Expected e = ExpectSidesEntry(pano, set, face, p);
            uint32_t want = e.image == 0 ? 0 : SampleCode(e.image, e.row, e.entry);
            // Stays 255, "no depth", both for an entry without a sample and for one whose source
            // has no depth map.
            uint8_t wantDepth = 255;
            if (e.image != 0 && set[e.image - 1]->pDepth != nullptr)
                wantDepth = DepthCode(e.image, e.row, e.entry);
            bool colorOk = FaceCode(octa, face, p.index) == want;
            bool depthOk = !depth || octa->apDepthFace[face][p.index] == wantDepth;
            // The count rises only on a mismatch, because && stops early otherwise. Just the first
            // five are reported in detail, so a systematic error does not flood the output; the
            // total is checked at the end.
            if ((!colorOk || !depthOk) && ++wrong <= 5)
                ADD_FAILURE() << "face " << face << " entry (" << p.r << ", " << p.q << "): got "
                              << std::hex << FaceCode(octa, face, p.index) << " want " << want
                              << std::dec << " depth " << int(octa->apDepthFace[face] ? octa->apDepthFace[face][p.index] : 0)
                              << " want " << int(wantDepth);
        }
    });
    EXPECT_EQ(wrong, 0);
}

} // namespace

// The cases vary what changes the choice or position of a sample: the field of view through the
// first side's shape, the cap angles, a side with its own resolution, missing pictures and partial
// depth.
TEST(SidesFaces, EveryEntryFollowsTheSidesAndCaps)
{
    struct Case {
        const char *name;
        FaceSet::Shape shapes[kFaceSetImages];
        float topAngle;
        float bottomAngle;
    } cases[] = {
        {"square sides, depth everywhere",
         {{31, 31, true}, {31, 31, true}, {31, 31, true}, {31, 31, true}, {15, 23, true}, {15, 23, true}},
         0, 0},
        {"tall sides, caps turned, depth on some",
         {{41, 27, true}, {41, 27, false}, {41, 27, false}, {41, 27, true}, {15, 23, false}, {23, 15, true}},
         25, -140},
        {"a side of its own size",
         {{31, 31, false}, {31, 31, false}, {51, 19, false}, {31, 31, false}, {15, 23, false}, {15, 23, false}},
         90, 0},
        {"missing second side and top",
         {{31, 31, true}, {0, 0, false}, {31, 31, true}, {31, 31, true}, {0, 0, false}, {15, 23, true}},
         0, 0},
        {"no depth anywhere",
         {{25, 33, false}, {25, 33, false}, {25, 33, false}, {25, 33, false}, {15, 23, false}, {15, 23, false}},
         45, 45},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the image set, so it is destroyed after the set has released its images.
        LeakGuard guard;
        FaceSet set(c.shapes);
        ASSERT_TRUE(set.complete);
        SvrPanoramaInfo *pano = NewOctaPanorama(c.topAngle, c.bottomAngle);
        ASSERT_NE(pano, nullptr);
        ASSERT_EQ(BuildOctaFacesFromSides(pano, set.Records()), SVR_OK);
        EXPECT_EQ(pano->pOcta->nFaceRows, 256);
        EXPECT_EQ(pano->nPanoBytesPerPixel, 4);
        EXPECT_EQ(pano->pSharedPalette, nullptr);
        ExpectFacesFollowDefinition(pano, set.Records());
        SvrDestroyPanorama(pano);
    }
}

// Each side is a pinhole picture centred on its azimuth: a direction with
// forward component f, rightward component h and downward component Z lands
// on picture column (raster row) rw * (1 + h / f) and picture row (entry)
// ew * (1 + Z / (f * s)), s the tangent of the half vertical field of view.
TEST(SidesFaces, SideSamplesFollowTheirPictureProjection)
{
    LeakGuard guard;
    // Both caps are empty, so any nonzero code must come from a side.
    FaceSet set({{41, 61, false}, {41, 61, false}, {41, 61, false}, {41, 61, false}, {0, 0, false},
                 {0, 0, false}});
    ASSERT_TRUE(set.complete);
    SvrPanoramaInfo *pano = NewOctaPanorama();
    ASSERT_NE(pano, nullptr);
    ASSERT_EQ(BuildOctaFacesFromSides(pano, set.Records()), SVR_OK);
    // Half extents of a 41 x 61 side: (41 - 1) / 2 = 20 and (61 - 1) / 2 = 30, which gives s =
    // 2/3.
    const double ew = 20;
    const double rw = 30;
    const double s = ew / rw;
    long checked = 0;
    ForEachEntry(pano->pOcta->nFaceRows, [&](const EntryPoint &p) {
        for (int face = 0; face < 8; ++face) {
            uint32_t code = FaceCode(pano->pOcta, face, p.index);
            if (code == 0)
                continue;
            // Unpacks SampleCode: the image in the top four bits, then 14 bits of row + 1 and 14
            // bits of entry + 1. The code is one more than the side's index.
            const int side = static_cast<int>(code >> 28) - 1;
            const double x = SignX(face) * p.x;
            const double y = SignY(face) * p.y;
            // Z points down here, so the upper faces, 4 to 7, get the negative sign.
            const double z = (face >= 4 ? -1 : 1) * p.z;
            const double azimuth = side * M_PI / 2;
            const double forward = x * std::cos(azimuth) + y * std::sin(azimuth);
            const double right = -x * std::sin(azimuth) + y * std::cos(azimuth);
            // The nearest side serves.
            ASSERT_GE(forward + 1e-12, std::fabs(right)) << "face " << face << " (" << p.r << ", " << p.q << ")";
            const double row = rw * (1 + right / forward);
            const double entry = ew * (1 + z / (forward * s));
            // Truncation moves a sample by less than one pixel; the extra 0.01 leaves room for
            // rounding.
            EXPECT_LE(std::fabs(static_cast<double>(((code >> 14) & 0x3FFF) - 1) - row), 1.01);
            EXPECT_LE(std::fabs(static_cast<double>((code & 0x3FFF) - 1) - entry), 1.01);
            ++checked;
        }
    });
    // Entries without a sample are skipped above, so faces left blank would otherwise pass
    // unnoticed.
    EXPECT_GT(checked, 100000);
    SvrDestroyPanorama(pano);
}

TEST(SidesFaces, FaceSizeFollowsTheLargestSide)
{
    struct Case {
        int32_t side;
        int32_t largerSide;
        int32_t rows;
    } cases[] = {
        {30, 30, 256},      // trunc(sqrt(2 * 900 + 900)) = 51, raised to 256
        {30, 200, 346},     // the largest of the four: trunc(sqrt(3 * 200 * 200))
        {520, 520, 724},    // 900 estimated; four bytes allow 724
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.largerSide);
        LeakGuard guard;
        // The larger side sits in slot 2, so a size taken from the first side alone would fail the
        // second case.
        FaceSet set({{c.side, c.side, false}, {c.side, c.side, false},
                     {c.largerSide, c.largerSide, false}, {c.side, c.side, false},
                     {0, 0, false}, {0, 0, false}});
        ASSERT_TRUE(set.complete);
        SvrPanoramaInfo *pano = NewOctaPanorama();
        ASSERT_NE(pano, nullptr);
        ASSERT_EQ(BuildOctaFacesFromSides(pano, set.Records()), SVR_OK);
        EXPECT_EQ(pano->pOcta->nFaceRows, c.rows);
        EXPECT_EQ(pano->pOcta->nFaceEntries, c.rows * (c.rows + 1) / 2);
        // The horizon at azimuth 0: the centre of side 1.
        size_t last = static_cast<size_t>(c.rows - 1) * c.rows / 2;
        // The last row starts at index (rows - 1) * rows / 2, where x = 1 and y = z = 0, so both
        // ratios are 0. For a side of 30 the centre is 14.5, truncated to 14, which (30 - 1) / 2
        // gives in integers.
        EXPECT_EQ(FaceCode(pano->pOcta, 0, last), SampleCode(1, (c.side - 1) / 2, (c.side - 1) / 2));
        SvrDestroyPanorama(pano);
    }
}

// At entry 0 of a face x and y are 0, so turning the cap cannot move the sample. For a 15 x 23 cap
// the centre is row (23 - 1) / 2 = 11 and entry (15 - 1) / 2 = 7, and all four faces of a half
// must agree on it.
TEST(SidesFaces, PoleSamplesTheCapCentreTurnedOrNot)
{
    for (float angle : {0.0f, 37.0f, 270.0f}) {
        SCOPED_TRACE(angle);
        LeakGuard guard;
        FaceSet set({{31, 31, false}, {31, 31, false}, {31, 31, false}, {31, 31, false},
                     {15, 23, true}, {15, 23, false}});
        ASSERT_TRUE(set.complete);
        SvrPanoramaInfo *pano = NewOctaPanorama(angle, angle);
        ASSERT_NE(pano, nullptr);
        ASSERT_EQ(BuildOctaFacesFromSides(pano, set.Records()), SVR_OK);
        for (int face = 0; face < 8; ++face) {
            const bool upper = face >= 4;
            EXPECT_EQ(FaceCode(pano->pOcta, face, 0), SampleCode(CodeOf(upper ? kTop : kBottom), 11, 7));
            // The top's depth map is sampled; the bottom has none.
            EXPECT_EQ(pano->pOcta->apDepthFace[face][0], upper ? DepthCode(CodeOf(kTop), 11, 7) : 255);
        }
        SvrDestroyPanorama(pano);
    }
}

// A first side with fewer than two raster rows fails before anything is
// looked at or changed.
TEST(SidesFaces, FirstSideWithoutTwoRowsBuildsNothing)
{
    // With 0 the first record is an empty one; with 1 it has pixels, but its half height is 0 and
    // the field of view would need a division by it.
    for (int32_t rows : {0, 1}) {
        SCOPED_TRACE(rows);
        LeakGuard guard;
        FaceSet set({{rows > 0 ? 31 : 0, rows, false}, {31, 31, false}, {31, 31, false},
                     {31, 31, false}, {15, 23, false}, {15, 23, false}});
        ASSERT_TRUE(set.complete);
        SvrPanoramaInfo *pano = NewOctaPanorama();
        ASSERT_NE(pano, nullptr);
        pano->nPanoBytesPerPixel = 4;
        EXPECT_EQ(BuildOctaFacesFromSides(pano, set.Records()), svr_status_code(3203, 100));
        EXPECT_EQ(pano->pOcta->nFaceRows, 0);
        for (int face = 0; face < 8; ++face)
            EXPECT_EQ(pano->pOcta->apColorFace[face], nullptr);
        SvrDestroyPanorama(pano);
    }
}

TEST(SidesFaces, RefusesSourcesOfAnotherPixelSize)
{
    // Image 0 sets the pixel size the others must match, so the loop starts at 1. The expected
    // site, 3210 + image, tells which source was refused.
    for (int image = 1; image < kFaceSetImages; ++image) {
        SCOPED_TRACE(image);
        LeakGuard guard;
        FaceSet set({{31, 31, false}, {31, 31, false}, {31, 31, false}, {31, 31, false},
                     {15, 23, false}, {15, 23, false}});
        ASSERT_TRUE(set.complete);
        set.images[image]->nBytesPerPixel = 1;
        SvrPanoramaInfo *pano = NewOctaPanorama();
        ASSERT_NE(pano, nullptr);
        EXPECT_EQ(BuildOctaFacesFromSides(pano, set.Records()),
                  svr_status_code(3210 + image, SVR_FORMAT));
        EXPECT_EQ(pano->pOcta->apColorFace[0], nullptr);
        SvrDestroyPanorama(pano);
    }
    LeakGuard guard;
    FaceSet set({{31, 31, false}, {31, 31, false}, {31, 31, false}, {31, 31, false},
                 {15, 23, false}, {15, 23, false}});
    SvrPanoramaInfo *pano = NewOctaPanorama();
    ASSERT_NE(pano, nullptr);
    // Two bytes per pixel is refused for the first image itself, so the site is 3210 with nothing
    // added.
    set.images[0]->nBytesPerPixel = 2;
    EXPECT_EQ(BuildOctaFacesFromSides(pano, set.Records()), svr_status_code(3210, SVR_FORMAT));
    const SvrImageInfo *withNull[kFaceSetImages] = {set.images[0], set.images[1], nullptr,
                                                    set.images[3], set.images[4], set.images[5]};
    // Image 0 still has its refused pixel size here, yet the status reports the null record: that
    // check has to come before the format check.
    EXPECT_EQ(BuildOctaFacesFromSides(pano, withNull), svr_status_code(3203, SVR_MISSING));
    SvrDestroyPanorama(pano);
}

// Fails the allocations one after another and checks which faces exist afterwards. Destroying the
// panorama must succeed with any such partial set.
TEST(SidesFaces, AllocationFailuresKeepTheFacesMadeSoFar)
{
    FaceSet set({{31, 31, true}, {31, 31, false}, {31, 31, false}, {31, 31, false},
                 {15, 23, false}, {15, 23, false}});
    ASSERT_TRUE(set.complete);
    // Creating a panorama allocates too. Subtracting this count turns the failing allocation's
    // number into k, its position within the build.
    const long setup = CountAllocations([] { SvrDestroyPanorama(NewOctaPanorama()); });
    int32_t status = 0;
    int colorFaces = 0;
    int depthFaces = 0;
    ForEachAllocationFailure(
        [&] {
            SvrPanoramaInfo *pano = NewOctaPanorama();
            // The failure hit the setup, so no status was produced; the check below leaves these
            // runs out through k <= 0.
            if (pano == nullptr)
                return;
            status = BuildOctaFacesFromSides(pano, set.Records());
            colorFaces = depthFaces = 0;
            for (int face = 0; face < 8; ++face) {
                colorFaces += pano->pOcta->apColorFace[face] != nullptr;
                depthFaces += pano->pOcta->apDepthFace[face] != nullptr;
            }
            EXPECT_EQ(SvrDestroyPanorama(pano), SVR_OK);
        },
        [&](long failing) {
            const long k = failing - setup;
            if (k <= 0)
                return;
            // Colour and depth faces are allocated in turn, so odd k is a colour face and even k a
            // depth face. At k = 2 face 0 has its colour but no depth: k / 2 = 1 and (k - 1) / 2 =
            // 0. At k = 3 both counts are 1.
            const bool colorFailed = k % 2 == 1;
            EXPECT_EQ(status, svr_status_code(colorFailed ? 3201 : 3202, SVR_OUT_OF_MEMORY));
            EXPECT_EQ(colorFaces, static_cast<int>(k / 2));
            EXPECT_EQ(depthFaces, static_cast<int>((k - 1) / 2));
        });
}

namespace {

// Differs from the codes 1 to 6 of the face set, so the sprite's colours match none of theirs.
constexpr int kSpriteImage = 9;
// Unequal counts make a wrong offset into the merged palette show up as a wrong colour.
constexpr int kColors[kFaceSetImages] = {6, 5, 4, 6, 3, 2};

// Six one-byte images of kColors colours, with depth on side 3.
struct IndexedFaceSet {
    SvrImageInfo *images[kFaceSetImages] = {};
    bool complete = true;

    IndexedFaceSet()
    {
        for (int i = 0; i < kFaceSetImages; ++i) {
            const bool cap = i >= kTop;
            // The depth map belongs to index 2, whose code is 3; the caps are 15 x 23 as in the
            // four-byte tests.
            images[i] = NewIndexedImage(CodeOf(i), cap ? 15 : 31, cap ? 23 : 31, kColors[i], i == 2);
            complete = complete && images[i] != nullptr;
        }
    }
    ~IndexedFaceSet()
    {
        for (SvrImageInfo *image : images)
            DeleteImage(image);
    }
    IndexedFaceSet(const IndexedFaceSet &) = delete;
    IndexedFaceSet &operator=(const IndexedFaceSet &) = delete;
};

// A panorama with a one-byte sprite of 3 colours in slot 1 (slot 0 empty).
SvrPanoramaInfo *NewPanoramaWithSprite()
{
    SvrPanoramaInfo *pano = NewOctaPanorama(20, 200);
    if (pano == nullptr)
        return nullptr;
    auto *sprite = static_cast<SvrSpriteInfo *>(PlatCalloc(1, sizeof(SvrSpriteInfo)));
    // Attached before the null checks, so that destroying the panorama on failure also releases a
    // sprite whose image could not be made.
    pano->apSprite[1] = sprite;
    // Counts slots, not sprites: slot 1 is in range only when this is 2.
    pano->nSprites = 2;
    if (sprite != nullptr)
        sprite->pSpriteImage = NewIndexedImage(kSpriteImage, 4, 7, 3, false);
    if (sprite == nullptr || sprite->pSpriteImage == nullptr) {
        SvrDestroyPanorama(pano);
        return nullptr;
    }
    return pano;
}

} // namespace

// Merging may renumber the indices, so faces and sprite are compared by the colour they show, not
// by index.
TEST(SidesFaces, PaletteImagesShareOnePalette)
{
    LeakGuard guard;
    IndexedFaceSet set;
    ASSERT_TRUE(set.complete);
    SvrPanoramaInfo *pano = NewPanoramaWithSprite();
    ASSERT_NE(pano, nullptr);
    ASSERT_EQ(BuildOctaFacesFromSides(pano, set.images), SVR_OK);
    EXPECT_EQ(pano->nPanoBytesPerPixel, 1);
    // One black entry comes first, then 26 colours from the six images and 3 from the sprite, 30
    // in total.
    ASSERT_EQ(pano->nSharedColors, 1 + 6 + 5 + 4 + 6 + 3 + 2 + 3);
    EXPECT_TRUE(SameColour(pano->pSharedPalette[0], SvrPaletteEntry{0, 0, 0}));
    // The sources belong to the caller, and their colour counts must be the same after the build.
    for (int i = 0; i < kFaceSetImages; ++i)
        EXPECT_EQ(set.images[i]->nColors, kColors[i]);

    long wrong = 0;
    ForEachEntry(pano->pOcta->nFaceRows, [&](const EntryPoint &p) {
        for (int face = 0; face < 8; ++face) {
            Expected e = ExpectSidesEntry(pano, set.images, face, p);
            SvrPaletteEntry want{0, 0, 0};
            if (e.image != 0)
                want = IndexedColour(e.image, IndexAt(e.row, e.entry, kColors[e.image - 1]));
            uint8_t wantDepth = e.image == CodeOf(2) ? DepthCode(e.image, e.row, e.entry) : 255;
            if ((!SameColour(SharedColourAt(pano, face, p.index), want) ||
                 pano->pOcta->apDepthFace[face][p.index] != wantDepth) &&
                ++wrong <= 5)
                ADD_FAILURE() << "face " << face << " entry (" << p.r << ", " << p.q << ")";
        }
    });
    EXPECT_EQ(wrong, 0);

    const SvrImageInfo *sprite = pano->apSprite[1]->pSpriteImage;
    // The sprite now points at the panorama's palette instead of one of its own, and its pixels
    // must have been rewritten to match, as the loop below checks.
    EXPECT_EQ(sprite->pPalette, pano->pSharedPalette);
    for (int32_t row = 0; row < sprite->nHeight; ++row) {
        for (int32_t entry = 0; entry < sprite->nWidth; ++entry)
            EXPECT_TRUE(SameColour(pano->pSharedPalette[sprite->pBits[row * sprite->nStride + entry]],
                                   IndexedColour(kSpriteImage, IndexAt(row, entry, 3))));
    }
    SvrDestroyPanorama(pano);
}

TEST(SidesFaces, PaletteSourcesThatCannotBeMergedFail)
{
    // The value one past the last image stands for the sprite, so a single loop covers the six
    // sources and slot 1.
    for (int image = 0; image <= kFaceSetImages; ++image) {
        const bool sprite = image == kFaceSetImages;
        SCOPED_TRACE(sprite ? std::string("sprite in slot 1") : std::to_string(image));
        LeakGuard guard;
        IndexedFaceSet set;
        ASSERT_TRUE(set.complete);
        SvrPanoramaInfo *pano = NewPanoramaWithSprite();
        ASSERT_NE(pano, nullptr);
        (sprite ? pano->apSprite[1]->pSpriteImage : set.images[image])->nColors = 0;
        // A sprite adds its slot number to the site, so the sprite in slot 1 gives 3211, the same
        // status as image 1.
        EXPECT_EQ(BuildOctaFacesFromSides(pano, set.images),
                  svr_status_code(3210 + (sprite ? 1 : image), SVR_FORMAT));
        // The shared palette is already attached when merging fails, and destroying the panorama
        // has to release it.
        EXPECT_NE(pano->pSharedPalette, nullptr);
        SvrDestroyPanorama(pano);
    }
    LeakGuard guard;
    IndexedFaceSet set;
    SvrPanoramaInfo *pano = NewPanoramaWithSprite();
    ASSERT_NE(pano, nullptr);
    DeleteImage(pano->apSprite[1]->pSpriteImage);
    // A four-byte sprite cannot go with one-byte faces, and this mismatch is reported under a site
    // of its own.
    pano->apSprite[1]->pSpriteImage = NewCodedImage(kSpriteImage, 4, 7, false);
    EXPECT_EQ(BuildOctaFacesFromSides(pano, set.images), svr_status_code(2600, SVR_FORMAT));
    SvrDestroyPanorama(pano);
}

TEST(SidesFaces, PaletteAllocationFailuresLeaveNothingBehind)
{
    IndexedFaceSet set;
    ASSERT_TRUE(set.complete);
    const long setup = CountAllocations([] { SvrDestroyPanorama(NewPanoramaWithSprite()); });
    int32_t status = 0;
    ForEachAllocationFailure(
        [&] {
            SvrPanoramaInfo *pano = NewPanoramaWithSprite();
            if (pano == nullptr)
                return;
            status = BuildOctaFacesFromSides(pano, set.images);
            EXPECT_EQ(SvrDestroyPanorama(pano), SVR_OK);
        },
        [&](long failing) {
            const long k = failing - setup;
            if (k <= 0)
                return;
            // The first allocation of the build is the shared palette.
            if (k == 1) {
                EXPECT_EQ(status, svr_status_code(3200, SVR_OUT_OF_MEMORY));
            }
            // The status keeps the site above its low byte. Later failures must come from palette
            // matching, sites 3220 to 3225, or be plain memory failures at 3200 to 3202; the exact
            // order is left open.
            const int32_t site = status >> 8;
            const int32_t byte = svr_status_byte(status);
            EXPECT_TRUE((byte == SVR_PALETTE_MATCH && site >= 3220 && site <= 3225) ||
                        (byte == SVR_OUT_OF_MEMORY && (site == 3200 || site == 3201 || site == 3202)))
                << status;
        });
}
