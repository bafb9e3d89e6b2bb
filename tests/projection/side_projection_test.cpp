// Projecting prepared sides into the panorama's colour, depth and link layers.
#include "shared/projection/side_projection.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "tests/projection/side_fixture.h"
#include "tests/support/memory_check.h"

using namespace projection_test;

namespace {

// What a layer entry holds: four-byte colour decodes to (x, y); one-byte
// layers hold Code(x, y).
int32_t Entry(const SvrPanoramaInfo &pano, int32_t layer, int32_t c, int32_t r)
{
    const SvrImageInfo &colour = *pano.pColor;
    if (layer == SVR_LAYER_COLOR && colour.nBytesPerPixel == 4) {
        const uint8_t *e = colour.pBits + c * colour.nStride + r * 4;
        // Shifts bind tighter than the bitwise or, so the column lands in the low 16 bits and the
        // row in the high 16. Column 300, row 5 is stored as bytes 44, 1, 5, 0 and comes back as
        // 300 + 5 * 65536 = 327980.
        return (e[0] | e[1] << 8) | (e[2] | e[3] << 8) << 16;
    }
    // One-byte colour is returned as the raw palette index, so comparing it with a picture value
    // works only if the test's palette maps each index onto itself.
    if (layer == SVR_LAYER_COLOR)
        return colour.pBits[c * colour.nStride + r];
    // Depth has one byte per entry and no stride of its own. It shares the colour record's nWidth
    // and nHeight even when no colour raster exists.
    if (layer == SVR_LAYER_DEPTH)
        return colour.pDepth[c * colour.nWidth + r];
    // The link map has its own row and column counts, so it can differ in size from the colour
    // raster. A layer value that is neither colour nor depth also ends up here.
    return colour.pLink[c * colour.nLinkWidth + r];
}

// The value Entry must return for picture column x, row y. The two functions have to use the same
// packing, so a change to one needs the same change to the other.
int32_t PictureValue(int32_t layer, int32_t bytes, int32_t x, int32_t y)
{
    if (layer == SVR_LAYER_COLOR && bytes == 4)
        return x | y << 16;
    // Code keeps eight bits, so on layers fed from sides with 16 or more columns or rows several
    // picture positions share a value. Column 3, row 5 gives 53, and so does column 19, row 5.
    return Code(x, y);
}

// Extents of a layer as the panorama lies in memory: columns are stored one after another, so the
// row count comes from a width field and the column count from a height field.
struct LayerShape {
    int32_t rows;
    int32_t columns;
};

// Reads the size from the record on each call. A test must call it again after a side that may
// cut, restore or recreate the layer.
LayerShape ShapeOf(const SvrPanoramaInfo &pano, int32_t layer)
{
    const SvrImageInfo &colour = *pano.pColor;
    if (layer == SVR_LAYER_LINK)
        return {colour.nLinkWidth, colour.nLinkHeight};
    return {colour.nWidth, colour.nHeight};
}

// Compares every entry of the layer with the oracle; fill values where no cap
// is sampled, the cap's own entry where one is.
void ExpectMatchesOracle(const SvrPanoramaInfo &pano, int32_t layer, int32_t bytes,
                         const Oracle &oracle,
                         const std::function<int32_t(const Expected &)> &capValue = nullptr,
                         const std::function<int32_t(int32_t, int32_t)> &untouched = nullptr)
{
    // Link entries off the picture are not zero: 123 marks those above it and 132 those below.
    // Colour and depth use 0 on both sides, so for them an undrawn entry looks the same as a fill.
    int32_t fillAbove = layer == SVR_LAYER_LINK ? 123 : 0;
    int32_t fillBelow = layer == SVR_LAYER_LINK ? 132 : 0;
    // Stops after five differences, since one wrong formula could otherwise report thousands of
    // entries.
    int mismatches = 0;
    // The loops take their limits from the oracle while Entry steps by the layer's own stride, so
    // the oracle must have been evaluated with the layer's row count.
    for (int32_t c = 0; c < oracle.columns && mismatches < 5; ++c)
        for (int32_t r = 0; r < oracle.rows && mismatches < 5; ++r) {
            const Expected &e = oracle.At(c, r);
            int32_t want = 0;
            switch (e.kind) {
            case Expected::kPicture:
                want = PictureValue(layer, bytes, e.x, e.y);
                break;
            case Expected::kAbove:
            case Expected::kBelow:
                // When given, capValue decides for both caps, including an absent one, and must
                // then return the fill itself. Here e.x and e.y are cap coordinates, not picture
                // coordinates.
                want = capValue ? capValue(e) : (e.kind == Expected::kAbove ? fillAbove : fillBelow);
                break;
            case Expected::kUntouched:
                // Without a callback an entry outside the side's columns must be 0, which holds
                // for a layer that was just created. Tests that draw a second side pass what the
                // first one left there.
                want = untouched ? untouched(c, r) : 0;
                break;
            }
            int32_t got = Entry(pano, layer, c, r);
            if (got != want) {
                ++mismatches;
                ADD_FAILURE() << "layer " << layer << " column " << c << " row " << r << ": got "
                              << got << ", want " << want << " (kind " << e.kind << ")";
            }
        }
}

// Shared set-up with a leak check: whatever a test allocates must be released by the test itself,
// or hang on side or pano, by the time TearDown counts the blocks.
class ProjectionTest : public testing::Test {
protected:
    void SetUp() override { pano = MakePanorama(); }
    void TearDown() override
    {
        // FreeImage accepts null, so tests that never set side need no special case. A test that
        // frees side itself must set it back to null, or it would be freed twice here.
        FreeImage(side);
        DestroyPanorama(pano);
        EXPECT_EQ(PlatMemLiveBlocks(), live);
    }

    // Initialised while the fixture is constructed, which is before SetUp makes the panorama, so
    // the panorama's own blocks count as leaks if they are not returned.
    long live = PlatMemLiveBlocks();
    SvrPanoramaInfo *pano = nullptr;
    SvrImageInfo *side = nullptr;
};

} // namespace

// ---- Statuses -------------------------------------------------------------------

TEST_F(ProjectionTest, RefusesWithTheTableStatusesAndChangesNothing)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // The cases list their values by position: after arrange come left, right, azimuth,
    // resolution, offset, layer and bytes. A new field in the middle would silently shift the
    // values of existing cases.
    struct Case {
        const char *what;
        int32_t status;
        // Takes the pointers by reference, so a case can replace the argument itself with null as
        // well as alter what it points to.
        std::function<void(SvrImageInfo *&, SvrPanoramaInfo *&)> arrange;
        float left = 30, right = 30, azimuth = 0, resolution = 1;
        int32_t offset = 0, layer = SVR_LAYER_COLOR, bytes = 4;
    };
    auto none = [](SvrImageInfo *&, SvrPanoramaInfo *&) {};
    // Remembers the real side, because a case may set s to null and the image would then be lost
    // to the clean-up.
    SvrImageInfo *keptSide = nullptr;
    // In "layer too large to hold", 12 columns over 0.00002 degrees make about 216 million columns
    // for a full turn. Ten rows of four bytes each then need over 8 billion bytes, far beyond a
    // 32-bit size.
    const Case cases[] = {
        {"no prepared image", 615953, [](SvrImageInfo *&s, SvrPanoramaInfo *&) { s = nullptr; }},
        {"no panorama", 616209, [](SvrImageInfo *&, SvrPanoramaInfo *&p) { p = nullptr; }},
        {"no colour record", 616209,
         [](SvrImageInfo *&, SvrPanoramaInfo *&p) {
             // Static, so that the pointer handed out is still valid after the lambda returns.
             // Being zeroed, it has no colour record.
             static SvrPanoramaInfo empty{};
             p = &empty;
         }},
        {"side lacks depth", 616209,
         [](SvrImageInfo *&s, SvrPanoramaInfo *&) {
             // The pointer is cleared after the free because FreeImage still runs on this side at
             // the end of the case.
             PlatFree(s->pDepth);
             s->pDepth = nullptr;
         },
         30, 30, 0, 1, 0, SVR_LAYER_DEPTH},
        {"side lacks link map", 616209,
         [](SvrImageInfo *&s, SvrPanoramaInfo *&) {
             PlatFree(s->pLink);
             s->pLink = nullptr;
         },
         30, 30, 0, 1, 0, SVR_LAYER_LINK},
        {"layer 3", 616209, none, 30, 30, 0, 1, 0, 3},
        {"layer -1", 616209, none, 30, 30, 0, 1, 0, -1},
        {"left negative", 616464, none, -1, 30},
        {"right negative", 616464, none, 30, -0.5f},
        {"both zero", 616464, none, 0, 0},
        {"left 90", 616464, none, 90, 10},
        {"right 90", 616464, none, 10, 90},
        {"angle NaN", 616464, none, kNaN, 10},
        {"azimuth negative", 616464, none, 30, 30, -1},
        {"azimuth NaN", 616464, none, 30, 30, kNaN},
        {"resolution 0", 616464, none, 30, 30, 0, 0},
        {"horizon far below", 616464, none, 30, 30, 0, 1, 40},
        {"too few rows to split", 616464,
         [](SvrImageInfo *&s, SvrPanoramaInfo *&) { s->nWidth = 3; }},
        {"one byte without palette", 614922,
         [](SvrImageInfo *&s, SvrPanoramaInfo *&) {
             PlatFree(s->pPalette);
             s->pPalette = nullptr;
             s->nColors = 0;
         },
         30, 30, 0, 1, 0, SVR_LAYER_COLOR, 1},
        {"three bytes per pixel", 614922,
         [](SvrImageInfo *&s, SvrPanoramaInfo *&) { s->nBytesPerPixel = 3; }},
        {"top cap of another format", 615434,
         [](SvrImageInfo *&, SvrPanoramaInfo *&p) { p->pTop = MakeSide(8, 8, 1, false, false); }},
        {"bottom cap of another format", 615690,
         [](SvrImageInfo *&, SvrPanoramaInfo *&p) {
             p->pBottom = MakeSide(8, 8, 1, false, false);
         }},
        {"one-byte top cap without palette", 615434,
         [](SvrImageInfo *&, SvrPanoramaInfo *&p) {
             // The side of this case is one-byte as well, so the formats agree and the missing
             // palette is the only reason left to refuse.
             p->pTop = MakeSide(8, 8, 1, false, false);
             PlatFree(p->pTop->pPalette);
             p->pTop->pPalette = nullptr;
             p->pTop->nColors = 0;
         },
         30, 30, 0, 1, 0, SVR_LAYER_COLOR, 1},
        {"layer too large to hold", 614401, none, 1e-5f, 1e-5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new side, since arrange may damage it. The panorama is the fixture's
        // and is reused from case to case.
        SvrImageInfo *s = MakeSide(10, 12, c.bytes);
        SvrPanoramaInfo *p = pano;
        keptSide = s;
        c.arrange(s, p);
        EXPECT_EQ(ProjectSide(s, p, c.azimuth, c.left, c.right, c.offset, c.layer, c.resolution),
                  c.status);
        // The panorama must still be as MakePanorama left it: no layers, no palette, no derived
        // field of view. A change let through here would also alter the starting point of the next
        // case.
        EXPECT_EQ(pano->pColor->pBits, nullptr);
        EXPECT_EQ(pano->pColor->pDepth, nullptr);
        EXPECT_EQ(pano->pColor->pLink, nullptr);
        EXPECT_EQ(pano->pSharedPalette, nullptr);
        EXPECT_EQ(pano->fUpperFov, 0.0f);
        // MakePanorama sets 30000, far above the ten rows of these sides, so taking over a refused
        // side's row count would show.
        EXPECT_EQ(pano->nMinSideRows, 30000);
        FreeImage(keptSide);
        FreeImage(pano->pTop);
        FreeImage(pano->pBottom);
        // The caps were just freed. Clearing the pointers keeps the next case from using them and
        // TearDown from freeing them again.
        pano->pTop = pano->pBottom = nullptr;
    }
}

TEST_F(ProjectionTest, SideOfAnotherFormatThanTheLayerIsRefused)
{
    side = MakeSide(20, 24, 4);
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_COLOR, 1), 0);
    SvrImageInfo *grey = MakeSide(20, 24, 1);
    // Kept to show that the refusal neither frees nor replaces the existing buffer.
    uint8_t *bits = pano->pColor->pBits;
    EXPECT_EQ(ProjectSide(grey, pano, 60, 30, 30, 0, SVR_LAYER_COLOR, 1), 614922);
    EXPECT_EQ(pano->pColor->pBits, bits);
    // A one-byte side would bring a shared palette with it. That there is none shows the format
    // was refused before any colours were merged.
    EXPECT_EQ(pano->pSharedPalette, nullptr);
    FreeImage(grey);
}

// ---- First side: the panorama's size ---------------------------------------------

// A narrow side sits on a wide cylinder: b = c = 0.15 degrees and K = 1000
// give a radius of 190,986 entries, so a full turn of 1,200,001 columns of
// four rows, 19 MB, which the record holds.
TEST_F(ProjectionTest, NarrowSideMakesAWideLayer)
{
    side = MakeSide(4, 1000, 4);
    ASSERT_EQ(ProjectSide(side, pano, 0, 0.15f, 0.15f, 0, SVR_LAYER_COLOR, 1), 0);
    LayerShape shape = ShapeOf(*pano, SVR_LAYER_COLOR);
    // Spreading 1000 columns over 0.3 degrees would give exactly 1,200,000. The radius is K / (2
    // sin b), which is slightly more than K over the angle, and adds about 1.3 columns at this
    // size.
    EXPECT_EQ(shape.columns, 1200001);
    EXPECT_EQ(shape.rows, 4);
}

TEST_F(ProjectionTest, FirstSideSizesTheLayer)
{
    struct Case {
        const char *what;
        int32_t layer;
        float resolution, maxAngle, upperFov, lowerFov;
        int32_t offset;
        // Expected count, 2 pi R times the resolution and the share of a full turn, rounded to
        // nearest. 6283.19 gives 6283, half of it 3141.59 gives 3142, and twice it 12566.37 gives
        // 12566.
        int32_t columns;
    };
    // b = c = 30 and K = 1000 give f = 866.03 and R = 1000.
    const Case cases[] = {
        {"colour, full turn", SVR_LAYER_COLOR, 1, 0, 0, 0, 0, 6283},
        {"resolution -50 percent", SVR_LAYER_COLOR, 0.5f, 0, 0, 0, 0, 3142},
        {"half turn", SVR_LAYER_COLOR, 1, 180, 0, 0, 0, 3142},
        {"fixed fields of view", SVR_LAYER_COLOR, 1, 0, 20, 10, 0, 6283},
        {"horizon offset", SVR_LAYER_COLOR, 1, 0, 0, 0, 30, 6283},
        {"depth", SVR_LAYER_DEPTH, 1, 0, 0, 0, 0, 6283},
        {"link", SVR_LAYER_LINK, 2, 0, 0, 0, 0, 12566},
    };
    side = MakeSide(40, 1000, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new panorama for each case, because the first side fixes the layer's size and fills in
        // the fields of view.
        SvrPanoramaInfo *p = MakePanorama();
        p->fMaxAngle = c.maxAngle;
        p->fUpperFov = c.upperFov;
        p->fLowerFov = c.lowerFov;
        ASSERT_EQ(ProjectSide(side, p, 0, 30, 30, c.offset, c.layer, c.resolution), 0);

        double s = c.resolution;
        double f = 1000 / (2 * std::tan(30 * kDegree));
        EXPECT_NEAR(f, 866.03, 0.01);
        // The cylinder passes through the side's vertical edges, which are farther from the centre
        // than its middle: 866.03 / cos 30 = 1000.
        double radius = f / std::cos(30 * kDegree);
        // The horizon splits the 40 rows into h above and l below. Offset 0 gives 20 and 20,
        // offset 30 gives 35 and 5.
        int32_t h = (40 + c.offset) / 2;
        int32_t l = 40 - h;
        // A preset field of view fixes the height by angle: 1000 * tan 20 = 363.97 rows above and
        // 1000 * tan 10 = 176.33 below, 540 together. Without one the picture's rows are scaled by
        // 1 / cos b: 20 / 0.866 = 23.09 on each side of the horizon, 46 together.
        double above = c.upperFov > 0 ? s * radius * std::tan(c.upperFov * kDegree)
                                      : s * h / std::cos(30 * kDegree);
        double below = c.lowerFov > 0 ? s * radius * std::tan(c.lowerFov * kDegree)
                                      : s * l / std::cos(30 * kDegree);
        LayerShape shape = ShapeOf(*p, c.layer);
        EXPECT_EQ(shape.columns, c.columns);
        // The two parts are added before rounding. Rounding each part first would give a different
        // row count in some cases.
        EXPECT_EQ(shape.rows, static_cast<int32_t>(above + below + 0.5));
        // A preset value must survive. Otherwise the field of view follows from the picture,
        // atan(20 / 866.03) = 1.32 degrees at offset 0, and later sides are mapped with it.
        float upper = c.upperFov > 0 ? c.upperFov : static_cast<float>(std::atan(h / f) / kDegree);
        EXPECT_NEAR(p->fUpperFov, upper, 1e-4);
        const SvrImageInfo &colour = *p->pColor;
        if (c.layer == SVR_LAYER_COLOR) {
            // The first side's whole opening, left plus right. It is recorded for the colour layer
            // only, and the angle at which caps are sampled depends on it.
            EXPECT_EQ(p->fFirstSideAngle, 60.0f);
            EXPECT_EQ(colour.nBytesPerPixel, 4);
            EXPECT_EQ(p->nPanoBytesPerPixel, 4);
            EXPECT_EQ(colour.nStride, 4 * colour.nWidth);
            EXPECT_EQ(colour.nSize, colour.nStride * colour.nHeight);
            EXPECT_EQ(colour.nDisplayStride, colour.nWidth);
            EXPECT_EQ(colour.pDisplay, nullptr);
            EXPECT_EQ(p->pSharedPalette, nullptr);
            // The smallest side height so far drops from 30000 to this side's 40 rows. Depth and
            // link sides leave it alone, as the other branch checks.
            EXPECT_EQ(p->nMinSideRows, 40);
        } else {
            EXPECT_EQ(p->fFirstSideAngle, 0.0f);
            EXPECT_EQ(p->nMinSideRows, 30000);
        }
        if (c.layer == SVR_LAYER_DEPTH) {
            // These are the values MakeSide gives every side with depth. Without them the
            // panorama's depth bytes could not be turned back into distances.
            EXPECT_EQ(colour.fDepthOffset, 2.5f);
            EXPECT_EQ(colour.fDepthScale, 0.75f);
        }
        DestroyPanorama(p);
    }
}

TEST_F(ProjectionTest, DepthLayerTakesTheColourRastersSize)
{
    side = MakeSide(30, 200, 4);
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_COLOR, 1), 0);
    int32_t rows = pano->pColor->nWidth;
    int32_t columns = pano->pColor->nHeight;
    // Its own columns and angles would call for a depth map of another size. The colour raster's
    // size has to win, because both layers are indexed with the same nWidth.
    SvrImageInfo *narrow = MakeSide(30, 150, 4);
    // A later side of another geometry fills the existing depth map.
    ASSERT_EQ(ProjectSide(narrow, pano, 0, 20, 25, 0, SVR_LAYER_DEPTH, 1), 0);
    // The depth layer must not resize the raster that is already there, or its pixels would no
    // longer match the record.
    EXPECT_EQ(pano->pColor->nWidth, rows);
    EXPECT_EQ(pano->pColor->nHeight, columns);
    ASSERT_NE(pano->pColor->pDepth, nullptr);
    FreeImage(narrow);
}

// ---- Column range and row mapping against the oracle -----------------------------

struct MappingCase {
    const char *what;
    int32_t layer;
    int32_t bytes;
    int32_t rows, columns; // the side's N and K
    float maxAngle;
    float upperFov, lowerFov;
    // Brace values are left, right, horizon offset, azimuth, in that order. The first side starts
    // at azimuth 0 in each case.
    SideGeometry first;    // creates the layer
    SideGeometry second;   // drawn into it
};

class MappingTest : public ProjectionTest, public testing::WithParamInterface<MappingCase> {};

TEST_P(MappingTest, EveryEntryFollowsTheFormulas)
{
    const MappingCase &c = GetParam();
    // The extent and the fields of view must be set before the first side, which sizes the layer
    // from them. Zero means a full turn and fields of view taken from the picture.
    pano->fMaxAngle = c.maxAngle;
    pano->fUpperFov = c.upperFov;
    pano->fLowerFov = c.lowerFov;
    side = MakeSide(c.rows, c.columns, c.bytes);
    // The one-byte case uses 8 columns of 16 rows, so its largest index is 7 * 16 + 15 = 127 and
    // each pixel has one of these colours. Index 77, for example, becomes red 160, green 32, blue
    // 64, which no other index shares.
    if (c.bytes == 1) {
        // Colours apart in their upper five bits, 0 black: indices below 128
        // map onto themselves in the shared palette.
        for (int32_t i = 0; i < 128; ++i)
            side->pPalette[i] = {static_cast<uint16_t>((i & 7) << 5),
                                 static_cast<uint16_t>(((i >> 3) & 7) << 5),
                                 static_cast<uint16_t>((i >> 6) << 6)};
    }
    ASSERT_EQ(ProjectSide(side, pano, c.first.azimuth, c.first.left, c.first.right,
                          c.first.offset, c.layer, 1),
              0);
    LayerShape shape = ShapeOf(*pano, c.layer);
    // Reads the fields of view after the call, because the first side fills them in where the case
    // left them at zero.
    Oracle first = Evaluate(c.rows, c.columns, c.first, shape.rows, shape.columns, c.maxAngle,
                            pano->fUpperFov, pano->fLowerFov);
    // An empty column range would let the comparison pass without looking at a single picture
    // entry.
    ASSERT_LT(first.first, first.end);
    ExpectMatchesOracle(*pano, c.layer, c.bytes, first);

    ASSERT_EQ(ProjectSide(side, pano, c.second.azimuth, c.second.left, c.second.right,
                          c.second.offset, c.layer, 1),
              0);
    Oracle second = Evaluate(c.rows, c.columns, c.second, shape.rows, shape.columns, c.maxAngle,
                             pano->fUpperFov, pano->fLowerFov);
    ASSERT_LT(second.first, second.end);
    // Columns outside the second side must still hold what the first one drew. The callback
    // therefore looks the same entry up in the first oracle.
    ExpectMatchesOracle(*pano, c.layer, c.bytes, second, nullptr, [&](int32_t col, int32_t r) {
        const Expected &e = first.At(col, r);
        if (e.kind == Expected::kPicture)
            return PictureValue(c.layer, c.bytes, e.x, e.y);
        // Outside both sides the layer is still as it was created.
        if (e.kind == Expected::kUntouched)
            return 0;
        // No caps are set in these cases, so the first side's rows off the picture hold the plain
        // fills.
        return c.layer != SVR_LAYER_LINK ? 0 : e.kind == Expected::kAbove ? 123 : 132;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Layers, MappingTest,
    testing::Values(
        MappingCase{"colour", SVR_LAYER_COLOR, 4, 90, 120, 0, 0, 0, {20, 25, 4, 0}, {30, 15, -6, 45}},
        MappingCase{"colour, fixed fields of view", SVR_LAYER_COLOR, 4, 60, 80, 0, 35, 20,
                    {25, 25, 0, 0}, {10, 40, 8, 100}},
        MappingCase{"colour, 200 degrees", SVR_LAYER_COLOR, 4, 64, 96, 200, 0, 0, {30, 30, 0, 0},
                    {40, 20, 0, 60}},
        // Tall enough for single precision to tell in the row accumulation.
        MappingCase{"tall colour", SVR_LAYER_COLOR, 4, 1500, 100, 0, 0, 0, {20, 20, 0, 0},
                    {25, 15, 30, 40}},
        MappingCase{"depth", SVR_LAYER_DEPTH, 4, 16, 16, 0, 0, 0, {30, 30, 2, 0}, {15, 45, 0, 60}},
        MappingCase{"link", SVR_LAYER_LINK, 4, 16, 16, 0, 0, 0, {30, 30, -2, 0}, {40, 20, 0, 60}},
        MappingCase{"one-byte colour", SVR_LAYER_COLOR, 1, 16, 8, 0, 0, 0, {30, 30, 0, 0},
                    {20, 20, 0, 60}}),
    [](const testing::TestParamInfo<MappingCase> &param) {
        // The test framework accepts only letters, digits and underscores in a parameter name, so
        // "colour, 200 degrees" becomes "colour__200_degrees". Labels must still differ after this
        // replacement.
        std::string name = param.param.what;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Angles close to 90 degrees on tiny sides and caps: every read and write
// must stay inside the buffers (the sanitizer build checks that).
TEST_F(ProjectionTest, ExtremeAnglesStayInsideTheBuffers)
{
    // Near 90 degrees the tangent grows without bound and the cosine nears zero, so positions can
    // fall far outside the picture or a cap before they are clamped. Offsets of 36 on 40 rows put
    // the horizon close to an edge as well.
    struct Case {
        int32_t rows, columns;
        float left, right;
        int32_t offset;
    } cases[] = {
        {4, 1, 0.01f, 89.99f, 0}, {4, 2, 89.99f, 0.01f, 0}, {5, 3, 89.9f, 89.9f, 1},
        {6, 1, 45, 89.999f, -2},  {40, 7, 0, 89.5f, 36},  {40, 7, 89.5f, 0, -36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " + " << c.right << " over " << c.columns);
        for (int32_t layer : {SVR_LAYER_COLOR, SVR_LAYER_DEPTH, SVR_LAYER_LINK}) {
            SvrImageInfo *s = MakeSide(c.rows, c.columns, 4);
            SvrPanoramaInfo *p = MakePanorama();
            // Caps of two by three entries leave hardly any room for an index that is off by one.
            // They carry depth and link bytes too, so each of the three layers can sample them.
            p->pTop = MakeSide(3, 2, 4);
            p->pBottom = MakeSide(2, 3, 4);
            int32_t status = ProjectSide(s, p, 0, c.left, c.right, c.offset, layer, 1);
            // Some of these angles may ask for more than a layer can hold. A refusal with that one
            // status is fine here, any other failure is not.
            EXPECT_TRUE(status == 0 || status == 614401) << status;
            if (status == 0) {
                // The second side is drawn into the existing layer, at a resolution unlike the one
                // that sized it.
                EXPECT_EQ(ProjectSide(s, p, 100, c.left, c.right, c.offset, layer, 0.25f), 0);
            }
            // The caps belong to the panorama and go with it. TearDown's block count would show
            // them if they did not.
            DestroyPanorama(p);
            FreeImage(s);
        }
    }
}

// ---- The seam ----------------------------------------------------------------------

TEST_F(ProjectionTest, SideNearTheSeamStopsAtTheLastColumn)
{
    side = MakeSide(40, 60, 4);
    ASSERT_EQ(ProjectSide(side, pano, 0, 10, 10, 0, SVR_LAYER_COLOR, 1), 0);
    // A reference to the record, not a copy, so later checks see the current sizes and buffer.
    const SvrImageInfo &colour = *pano->pColor;
    int32_t columns = colour.nHeight;
    Oracle first = Evaluate(40, 60, {10, 10, 0, 0}, colour.nWidth, columns, 0, pano->fUpperFov,
                            pano->fLowerFov);
    ASSERT_EQ(ProjectSide(side, pano, 355, 5, 5, 0, SVR_LAYER_COLOR, 1), 0);
    EXPECT_EQ(colour.nHeight, columns);
    Oracle seam = Evaluate(40, 60, {5, 5, 0, 355}, colour.nWidth, columns, 0, pano->fUpperFov,
                           pano->fLowerFov);
    // The side would reach 365 degrees. The oracle ends it at the column count, so about half of
    // its ten degrees is drawn.
    EXPECT_EQ(seam.end, columns);
    // The seam side runs to the last column and does not wrap onto the
    // first side's columns.
    ExpectMatchesOracle(*pano, SVR_LAYER_COLOR, 4, seam, nullptr, [&](int32_t c, int32_t r) {
        // Fills and undrawn entries are both 0 in a colour layer without caps, so only the first
        // side's picture entries need a lookup.
        const Expected &e = first.At(c, r);
        return e.kind == Expected::kPicture ? PictureValue(SVR_LAYER_COLOR, 4, e.x, e.y) : 0;
    });
}

TEST_F(ProjectionTest, NothingIsDrawnAtOrBeyondTheExtent)
{
    side = MakeSide(40, 60, 4);
    pano->fMaxAngle = 90;
    ASSERT_EQ(ProjectSide(side, pano, 0, 10, 10, 0, SVR_LAYER_COLOR, 1), 0);
    // Copies the bytes, since comparing the pointer would not reveal a change made in place.
    std::vector<uint8_t> before(pano->pColor->pBits, pano->pColor->pBits + pano->pColor->nSize);
    // A start exactly at the extent already counts as outside. The call still succeeds, so a
    // caller cannot tell from the status that nothing was drawn.
    EXPECT_EQ(ProjectSide(side, pano, 90, 10, 10, 0, SVR_LAYER_COLOR, 1), 0);
    EXPECT_EQ(ProjectSide(side, pano, 400, 10, 10, 0, SVR_LAYER_COLOR, 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(pano->pColor->pBits, pano->pColor->pBits + pano->pColor->nSize),
              before);
}

TEST_F(ProjectionTest, ClosingSideCutsTheLayerAndTheNextStartRestoresIt)
{
    struct Case {
        int32_t layer;
        float maxAngle;
        // Each of these sides ends a degree or less before the extent. The layer is then shortened
        // to the side's end, which avoids a narrow undrawn strip at the seam.
        float closingAzimuth; // the closing side spans 20 degrees from here
    };
    const Case cases[] = {
        {SVR_LAYER_COLOR, 0, 339.5f},  // reaches 359.5
        {SVR_LAYER_COLOR, 0, 339.0f},  // reaches 359 exactly: still cut
        {SVR_LAYER_DEPTH, 0, 339.5f},
        {SVR_LAYER_LINK, 0, 339.5f},
        {SVR_LAYER_LINK, 180, 159.5f}, // reaches 179.5 of 180
    };
    side = MakeSide(40, 400, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " extent " << c.maxAngle
                                        << " closing at " << c.closingAzimuth);
        SvrPanoramaInfo *p = MakePanorama();
        p->fMaxAngle = c.maxAngle;
        ASSERT_EQ(ProjectSide(side, p, 0, 10, 10, 0, c.layer, 1), 0);
        // The full count has to be taken before the closing side. It is needed for the expected
        // end, for the oracle and for the check that a new start restores it.
        int32_t full = ShapeOf(*p, c.layer).columns;
        const uint8_t *buffer = c.layer == SVR_LAYER_LINK ? p->pColor->pLink
                                : c.layer == SVR_LAYER_DEPTH ? p->pColor->pDepth
                                                             : p->pColor->pBits;
        ASSERT_EQ(ProjectSide(side, p, c.closingAzimuth, 10, 10, 0, c.layer, 1), 0);
        double extent = c.maxAngle > 0 ? c.maxAngle : 360;
        // For the full turn the layer has 7237 columns, and a side reaching 359.5 degrees ends at
        // 7237 * 359.5 / 360 + 0.5, cut to 7227.
        int32_t end = static_cast<int32_t>(full * (c.closingAzimuth + 20.0) / extent + 0.5);
        ASSERT_LT(end, full);
        EXPECT_EQ(ShapeOf(*p, c.layer).columns, end);
        // The closing side is drawn at the full count's geometry.
        LayerShape shape = ShapeOf(*p, c.layer);
        // Takes the full count, not the one in the record, which is already cut. The angle per
        // column follows from the count, so the cut one would shift every expected position.
        Oracle closing = Evaluate(40, 400, {10, 10, 0, c.closingAzimuth}, shape.rows, full,
                                  c.maxAngle, p->fUpperFov, p->fLowerFov);
        ASSERT_EQ(closing.end, end);
        // Looks at the closing side's picture entries only. What lies off the picture and before
        // its first column is left to other tests.
        for (int32_t col = closing.first; col < end; ++col)
            for (int32_t r = 0; r < shape.rows; ++r) {
                const Expected &e = closing.At(col, r);
                if (e.kind == Expected::kPicture) {
                    ASSERT_EQ(Entry(*p, c.layer, col, r), PictureValue(c.layer, 4, e.x, e.y))
                        << "column " << col << " row " << r;
                }
            }
        // The cut layer keeps its buffer.
        const uint8_t *after = c.layer == SVR_LAYER_LINK ? p->pColor->pLink
                               : c.layer == SVR_LAYER_DEPTH ? p->pColor->pDepth
                                                            : p->pColor->pBits;
        EXPECT_EQ(after, buffer);
        // A side in the middle keeps the count; the next start restores it.
        ASSERT_EQ(ProjectSide(side, p, 100, 10, 10, 0, c.layer, 1), 0);
        // The extent is still covered only up to the cut, so drawing in the middle must not bring
        // back the strip behind it.
        EXPECT_EQ(ShapeOf(*p, c.layer).columns, end);
        // Azimuth 0 marks the start of a new build. The full count has to return then, or the next
        // round would be laid out on the shortened one.
        ASSERT_EQ(ProjectSide(side, p, 0, 10, 10, 0, c.layer, 1), 0);
        EXPECT_EQ(ShapeOf(*p, c.layer).columns, full);
        DestroyPanorama(p);
    }
}

TEST_F(ProjectionTest, SideShortOfTheSeamDoesNotCut)
{
    side = MakeSide(40, 400, 4);
    ASSERT_EQ(ProjectSide(side, pano, 0, 10, 10, 0, SVR_LAYER_COLOR, 1), 0);
    int32_t full = pano->pColor->nHeight;
    ASSERT_EQ(ProjectSide(side, pano, 338, 10, 10, 0, SVR_LAYER_COLOR, 1), 0); // reaches 358
    // Two degrees are missing here against one degree in the widest cut above, so the threshold
    // lies between the two.
    EXPECT_EQ(pano->pColor->nHeight, full);
}

TEST_F(ProjectionTest, StartingSideRecreatesALayerOfAnotherSize)
{
    // b = c = 30 and K = 16 give R = 16: 2 pi R = 100.5 columns.
    side = MakeSide(16, 16, 4);
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_LINK, 1), 0);
    EXPECT_EQ(pano->pColor->nLinkHeight, 101);
    // The same side at twice the resolution starts a new build: the old link
    // map would be too small, so it is made anew.
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_LINK, 2), 0);
    // The count is rounded anew from 2 pi * 32 = 201.06, not doubled from the old 101, which would
    // give 202.
    EXPECT_EQ(pano->pColor->nLinkHeight, 201);
    Oracle o = Evaluate(16, 16, {30, 30, 0, 0}, pano->pColor->nLinkWidth,
                        pano->pColor->nLinkHeight, 0, pano->fUpperFov, pano->fLowerFov);
    // Covers the whole new map, so bytes carried over from the smaller one would show up outside
    // the side's columns.
    ExpectMatchesOracle(*pano, SVR_LAYER_LINK, 4, o);
}

TEST_F(ProjectionTest, NewColourRasterDropsADepthMapOfTheOldSize)
{
    side = MakeSide(16, 16, 4);
    // With no colour raster yet, the depth layer sets the size of the shared record itself.
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_DEPTH, 1), 0);
    ASSERT_NE(pano->pColor->pDepth, nullptr);
    // A colour raster of twice the size would outgrow the depth map.
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_COLOR, 2), 0);
    EXPECT_EQ(pano->pColor->pDepth, nullptr);
    // With the old map gone, this call creates a depth map at the new raster's size, which the
    // comparison below then checks throughout.
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_DEPTH, 2), 0);
    Oracle o = Evaluate(16, 16, {30, 30, 0, 0}, pano->pColor->nWidth, pano->pColor->nHeight, 0,
                        pano->fUpperFov, pano->fLowerFov);
    ExpectMatchesOracle(*pano, SVR_LAYER_DEPTH, 4, o);
}

// ---- Caps -----------------------------------------------------------------------------

struct CapCase {
    const char *what;
    int32_t layer;
    // Degrees by which each cap is turned. They enter the sampling angle directly, so a wrong sign
    // shows as soon as one is not zero.
    float topAngle, bottomAngle;
    bool top, bottom;
};

class CapTest : public ProjectionTest, public testing::WithParamInterface<CapCase> {};

TEST_P(CapTest, RowsOffThePictureSampleTheCaps)
{
    const CapCase &c = GetParam();
    // A short side so that many rows fall on the caps.
    side = MakeSide(16, 16, 4);
    // With R = 16 these angles give 16 * tan 50 + 16 * tan 45 = 35 rows for a picture of 16. About
    // 9 rows on each side of the horizon show the picture in mid-side and the rest falls on the
    // caps.
    pano->fUpperFov = 50;
    pano->fLowerFov = 45;
    pano->fTopAngle = c.topAngle;
    pano->fBottomAngle = c.bottomAngle;
    // Caps of their own sizes; colour caps encode (column, row), one-byte caps Code.
    if (c.top)
        pano->pTop = MakeSide(14, 12, 4);
    if (c.bottom)
        pano->pBottom = MakeSide(10, 15, 4);
    // Starts at 40 degrees with an opening of 60, so it overlaps the creating side. The second
    // side has to overwrite the cap samples in the shared columns too.
    SideGeometry g{30, 30, 0, 40};
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, c.layer, 1), 0); // creates
    ASSERT_EQ(ProjectSide(side, pano, g.azimuth, g.left, g.right, g.offset, c.layer, 1), 0);
    LayerShape shape = ShapeOf(*pano, c.layer);
    // The sizes are swapped against the MakeSide calls: MakeSide takes rows first, CapGeometry
    // takes columns first. The unequal sizes let a mix-up of the two show.
    CapGeometry top{c.top, 12, 14, c.topAngle};
    CapGeometry bottom{c.bottom, 15, 10, c.bottomAngle};
    // The first side's angle is read from the panorama, not assumed: it is 60 after a colour side
    // but 0 when only depth or link was drawn, which turns the caps by 30 degrees.
    Oracle o = Evaluate(16, 16, g, shape.rows, shape.columns, 0, pano->fUpperFov, pano->fLowerFov,
                        pano->fFirstSideAngle, top, bottom);
    int32_t capped = 0;
    auto capValue = [&](const Expected &e) {
        bool above = e.kind == Expected::kAbove;
        // An absent cap falls back to the layer's fill and is not counted, so capped reflects real
        // samples only.
        if (!(above ? c.top : c.bottom))
            return c.layer != SVR_LAYER_LINK ? 0 : above ? 123 : 132;
        ++capped;
        // Caps come from MakeSide as well, so their entries are coded like picture entries, with
        // cap coordinates in e.
        return PictureValue(c.layer, 4, e.x, e.y);
    };
    // Only the second side's columns are compared; the first side's are
    // covered by the mapping tests.
    for (int32_t col = o.first; col < o.end; ++col)
        for (int32_t r = 0; r < o.rows; ++r) {
            const Expected &e = o.At(col, r);
            int32_t want = e.kind == Expected::kPicture ? PictureValue(c.layer, 4, e.x, e.y)
                                                         : capValue(e);
            ASSERT_EQ(Entry(*pano, c.layer, col, r), want) << "column " << col << " row " << r;
        }
    // Guards against geometry in which no row leaves the picture. The test would then pass without
    // sampling a cap.
    if (c.top || c.bottom) {
        EXPECT_GT(capped, 0);
    }
}

// Runs the blocks backwards, shared between this thread and two others, so
// that no block is drawn in the order a single thread draws it.
void RunBackwardsOnThreads(void *, int32_t count, void (*job)(void *, int32_t), void *context)
{
    // Each fetch_sub hands out one index and lowers the counter, so no block runs twice. With
    // three blocks the threads receive 2, 1, 0 and then negative values, which end their loops. A
    // count of 0 starts at -1 and runs nothing.
    std::atomic<int32_t> next{count - 1};
    auto take = [&] {
        for (int32_t i = next.fetch_sub(1); i >= 0; i = next.fetch_sub(1))
            job(context, i);
    };
    std::thread a(take), b(take);
    // The calling thread works too, and it returns only when the counter is used up.
    take();
    // Both joins are needed before returning: next and take live on this stack, and the caller may
    // count on all blocks being finished.
    a.join();
    b.join();
}

TEST_P(CapTest, ColumnsDrawnOnThreadsMatchOneThread)
{
    const CapCase &c = GetParam();
    const BlockRunner runner{RunBackwardsOnThreads, nullptr};
    std::vector<int32_t> drawn[2];
    // Run 0 passes no runner and uses the fixture's panorama, which TearDown frees. Run 1 uses the
    // runner and a panorama of its own, which is destroyed at the end of the loop.
    for (int run = 0; run < 2; ++run) {
        SvrPanoramaInfo *p = run == 0 ? pano : MakePanorama();
        SvrImageInfo *wide = MakeSide(40, 240, 4);
        p->fUpperFov = 50;
        p->fLowerFov = 45;
        p->fTopAngle = c.topAngle;
        p->fBottomAngle = c.bottomAngle;
        if (c.top)
            p->pTop = MakeSide(14, 12, 4);
        if (c.bottom)
            p->pBottom = MakeSide(10, 15, 4);
        const BlockRunner *on = run == 0 ? nullptr : &runner;
        // The first side creates the layer, the second overlaps it.
        ASSERT_EQ(ProjectSideOn(wide, p, 0, 30, 30, 0, c.layer, 1, on), 0);
        // Covers 50 to 110 degrees, so it shares ten degrees with the first side. Blocks may run
        // in any order within one call, but the second side's must all come after the first
        // side's.
        ASSERT_EQ(ProjectSideOn(wide, p, 50, 25, 35, 6, c.layer, 1, on), 0);
        LayerShape shape = ShapeOf(*p, c.layer);
        // Collects the whole layer, including columns no side touched, so a block writing outside
        // its own columns would be noticed.
        for (int32_t col = 0; col < shape.columns; ++col)
            for (int32_t r = 0; r < shape.rows; ++r)
                drawn[run].push_back(Entry(*p, c.layer, col, r));
        FreeImage(wide);
        if (run == 1)
            DestroyPanorama(p);
    }
    // Two empty lists would compare equal.
    EXPECT_GT(drawn[0].size(), 0u);
    EXPECT_EQ(drawn[1], drawn[0]);
}

// These labels become test names without any replacement of characters, so they may contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layers, CapTest,
    testing::Values(CapCase{"colour", SVR_LAYER_COLOR, 0, 0, true, true},
                    CapCase{"colour_rotated", SVR_LAYER_COLOR, 90, -35, true, true},
                    CapCase{"colour_top_only", SVR_LAYER_COLOR, 0, 0, true, false},
                    CapCase{"depth", SVR_LAYER_DEPTH, 20, 0, true, true},
                    CapCase{"link", SVR_LAYER_LINK, 0, 60, true, true},
                    CapCase{"link_bottom_only", SVR_LAYER_LINK, 0, 0, false, true}),
    [](const testing::TestParamInfo<CapCase> &param) { return std::string(param.param.what); });

// ---- A reserve for the colour layer ------------------------------------------------

// The layer a side makes from a reserve is, field for field and byte for
// byte, the one it makes in a fresh block, whatever the reserve held: a
// block that suits is taken (its stale bytes outside the drawn columns
// zeroed), any other released first; the reserve is left empty.
TEST_F(ProjectionTest, ColourLayerFromAReserveIsTheLayerOfAFreshBlock)
{
    struct Case {
        const char *what;
        double blockPerLayer; // the reserve's bytes per layer byte; 0: empty
        float azimuth;
        bool taken;
    };
    // The sizes lie on both sides of the accepted range: from the layer's size to a quarter more
    // is taken, 0.99 and 1.3 times are not. Azimuth 400 draws no column, so the entire stale block
    // has to be zeroed.
    const Case cases[] = {
        {"exactly the layer", 1, 100, true},
        {"a quarter spare", 1.25, 100, true},
        {"drawn from column 0", 1.1, 0, true},
        {"drawn nowhere", 1, 400, true},
        {"too small", 0.99, 100, false},
        {"too large", 1.3, 100, false},
        {"empty", 0, 100, false},
    };
    const int32_t bytes[] = {4, 1};
    for (int32_t b : bytes) {
        side = MakeSide(40, 60, b);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << b << "-byte");
            SvrPanoramaInfo *fresh = MakePanorama();
            // The baseline. A later change to how many blocks a colour layer needs moves both
            // counts together and leaves the comparison valid.
            const long freshAllocations = CountAllocations([&] {
                ASSERT_EQ(ProjectSide(side, fresh, c.azimuth, 10, 10, 0, SVR_LAYER_COLOR, 1), 0);
            });
            const SvrImageInfo &want = *fresh->pColor;
            LayerReserve reserve;
            // The cast rounds down, so a factor of 0.99 stays below the layer's size.
            reserve.nBytes = static_cast<size_t>(want.nSize * c.blockPerLayer);
            reserve.pBits = static_cast<uint8_t *>(PlatMalloc(reserve.nBytes));
            // A byte pattern that is not zero, so each stale byte left in an undrawn column
            // differs from the fresh layer.
            if (reserve.nBytes > 0)
                std::memset(reserve.pBits, 0xAB, reserve.nBytes);
            // Saved now, because the reserve gives the pointer away or releases it.
            uint8_t *block = reserve.pBits;
            SvrPanoramaInfo *p = MakePanorama();
            const long allocations = CountAllocations([&] {
                ASSERT_EQ(ProjectSideOn(side, p, c.azimuth, 10, 10, 0, SVR_LAYER_COLOR, 1,
                                        nullptr, &reserve),
                          0);
            });
            // A block that was taken may still hold stale bytes, and pPending marks that. The
            // bytes are compared only after FinishReservedLayer has cleared it.
            EXPECT_EQ(reserve.pPending != nullptr, c.taken);
            FinishReservedLayer(&reserve, nullptr);
            EXPECT_EQ(reserve.pPending, nullptr);
            const SvrImageInfo &got = *p->pColor;
            EXPECT_EQ(reserve.pBits, nullptr);
            // A block taken is the layer's; one released may come back as
            // the fresh one, at the same address.
            EXPECT_EQ(allocations, freshAllocations - (c.taken ? 1 : 0));
            if (c.taken) {
                EXPECT_EQ(got.pBits, block);
            }
            EXPECT_EQ(std::vector<int32_t>({got.nWidth, got.nHeight, got.nStride, got.nSize,
                                            got.nBytesPerPixel, got.nDisplayStride}),
                      std::vector<int32_t>({want.nWidth, want.nHeight, want.nStride, want.nSize,
                                            want.nBytesPerPixel, want.nDisplayStride}));
            EXPECT_EQ(std::vector<uint8_t>(got.pBits, got.pBits + got.nSize),
                      std::vector<uint8_t>(want.pBits, want.pBits + want.nSize));
            // A block made afresh has room for a slightly larger layer.
            if (!c.taken) {
                // One sixteenth more than needed: a layer of 160,000 bytes must sit in a block of
                // at least 170,000. The cast comes first, so the product is formed in size_t.
                EXPECT_GE(PlatBlockBytes(got.pBits), static_cast<size_t>(got.nSize) * 17 / 16);
            }
            // The block that came from the reserve is now freed as the layer's own. A second owner
            // would show as a double free or a wrong block count.
            DestroyPanorama(p);
            DestroyPanorama(fresh);
        }
        FreeImage(side);
        // TearDown frees side again, so the pointer must not survive the loop.
        side = nullptr;
    }
}

// Sides drawn in any order into a layer made in a reserve's block, with
// gaps between them, a layer made anew by a side that starts the panorama,
// and sides on threads: once finished, the layer is the one the same sides
// draw into fresh blocks.
TEST_F(ProjectionTest, SidesDrawnIntoAReservedLayerGiveTheFreshLayer)
{
    struct Placed {
        float azimuth;
        float half; // degrees either side of the optical axis
    };
    struct Case {
        const char *what;
        std::vector<Placed> sides;
        float maxAngle;
    };
    // In "made anew by a start" the third side has 15 degrees each way. The formula gives 405
    // columns for it against 603 for 10 degrees, so the layer changes size half-way. In the last
    // case the final side runs from 80 to 100, past the extent of 95.
    const Case cases[] = {
        {"adjacent", {{0, 10}, {20, 10}, {40, 10}, {60, 10}, {80, 10}, {100, 10}}, 0},
        {"gaps between", {{0, 10}, {50, 10}, {120, 10}, {300, 10}}, 0},
        {"backwards", {{200, 10}, {150, 10}, {100, 10}, {20, 10}}, 0},
        {"either side of the first", {{100, 10}, {160, 10}, {40, 10}, {250, 10}, {0, 10}}, 0},
        {"made anew by a start", {{30, 10}, {60, 10}, {0, 15}, {90, 10}}, 200},
        {"closing a narrow scene", {{0, 10}, {20, 10}, {40, 10}, {60, 10}, {80, 10}}, 95},
    };
    const BlockRunner runner{RunBackwardsOnThreads, nullptr};
    side = MakeSide(40, 60, 4);
    for (const Case &c : cases)
        for (const BlockRunner *on : {static_cast<const BlockRunner *>(nullptr), &runner}) {
            SCOPED_TRACE(testing::Message() << c.what << (on != nullptr ? ", threads" : ""));
            SvrPanoramaInfo *fresh = MakePanorama();
            SvrPanoramaInfo *p = MakePanorama();
            fresh->fMaxAngle = p->fMaxAngle = c.maxAngle;
            // A block holding an earlier layer's bytes.
            LayerReserve reserve;
            // A trial run that only serves to find the layer's size, so that the reserve can be
            // given a block that suits.
            ASSERT_EQ(ProjectSide(side, fresh, c.sides[0].azimuth, c.sides[0].half,
                                  c.sides[0].half, 0, SVR_LAYER_COLOR, 1),
                      0);
            reserve.nBytes = static_cast<size_t>(fresh->pColor->nSize);
            reserve.pBits = static_cast<uint8_t *>(PlatMalloc(reserve.nBytes));
            std::memset(reserve.pBits, 0x5C, reserve.nBytes);
            // Frees the trial layer but keeps the colour record, so that the loop below draws into
            // an empty one.
            SvrImageFree(fresh->pColor);
            // Both panoramas get the same sides in the same order, on the same runner. The reserve
            // is then the only difference between them.
            for (const Placed &s : c.sides) {
                ASSERT_EQ(ProjectSideOn(side, fresh, s.azimuth, s.half, s.half, 0,
                                        SVR_LAYER_COLOR, 1, on),
                          0);
                ASSERT_EQ(ProjectSideOn(side, p, s.azimuth, s.half, s.half, 0, SVR_LAYER_COLOR, 1,
                                        on, &reserve),
                          0);
            }
            // Called once, after the last side. Gaps between the sides may hold stale bytes until
            // then, so the comparison must not come earlier.
            FinishReservedLayer(&reserve, on);
            // Releases a block the reserve may still hold, which the panorama does not free.
            PlatFree(reserve.pBits);
            const SvrImageInfo &got = *p->pColor;
            const SvrImageInfo &want = *fresh->pColor;
            EXPECT_EQ(std::vector<int32_t>({got.nWidth, got.nHeight, got.nStride, got.nSize}),
                      std::vector<int32_t>({want.nWidth, want.nHeight, want.nStride, want.nSize}));
            EXPECT_EQ(std::vector<uint8_t>(got.pBits, got.pBits + got.nSize),
                      std::vector<uint8_t>(want.pBits, want.pBits + want.nSize));
            DestroyPanorama(p);
            DestroyPanorama(fresh);
        }
}

TEST_F(ProjectionTest, RotatingACapChangesWhatIsSampled)
{
    side = MakeSide(16, 16, 4);
    pano->fUpperFov = 50;
    pano->pTop = MakeSide(14, 12, 4);
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_COLOR, 1), 0);
    // A copy of the bytes, because the second call draws into the layer again.
    std::vector<uint8_t> plain(pano->pColor->pBits, pano->pColor->pBits + pano->pColor->nSize);
    pano->fTopAngle = 90;
    // Same side at the same place, so the picture rows come out equal and any difference must come
    // from the turned cap.
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_COLOR, 1), 0);
    EXPECT_NE(std::vector<uint8_t>(pano->pColor->pBits, pano->pColor->pBits + pano->pColor->nSize),
              plain);
}

// ---- One-byte colour ------------------------------------------------------------------

TEST_F(ProjectionTest, OneByteSidesShareOnePalette)
{
    // Two sides of four colours each, two colours in common.
    auto makeSide = [](std::initializer_list<uint8_t> greys) {
        SvrImageInfo *s = MakeSide(16, 16, 1, false, false);
        // Replaces the codes with indices 0 to 3, so each of the four colours is used in every
        // picture column.
        for (int32_t i = 0; i < s->nSize; ++i)
            s->pBits[i] = static_cast<uint8_t>(i % 4);
        int32_t k = 0;
        for (uint8_t g : greys) {
            // Overwrites four of the 256 greys that MakeSide set. The rest stay in the palette but
            // are not used by any pixel.
            s->pPalette[k] = {static_cast<uint16_t>(g), static_cast<uint16_t>(g),
                              static_cast<uint16_t>(g)};
            ++k;
        }
        return s;
    };
    side = makeSide({40, 80, 120, 160});
    // Its index 0 is 160, which is entry 4 in the shared palette. Copying indices without
    // translating them would therefore show at once.
    SvrImageInfo *other = makeSide({160, 200, 40, 240});
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_COLOR, 1), 0);
    const SvrImageInfo &colour = *pano->pColor;
    EXPECT_EQ(colour.nBytesPerPixel, 1);
    EXPECT_EQ(pano->nPanoBytesPerPixel, 1);
    ASSERT_NE(pano->pSharedPalette, nullptr);
    EXPECT_EQ(colour.pPalette, pano->pSharedPalette);
    // Entry 0 is the all-zero entry the panorama starts with.
    ASSERT_EQ(pano->nSharedColors, 5);
    // The zero entry plus the four colours in use. The side's palette has 256 entries, so unused
    // colours must be left out.
    EXPECT_EQ(colour.nColors, 5);
    EXPECT_EQ(pano->pSharedPalette[0].nRed, 0);
    EXPECT_EQ(pano->pSharedPalette[1].nRed, 40);
    EXPECT_EQ(pano->pSharedPalette[4].nRed, 160);

    ASSERT_EQ(ProjectSide(other, pano, 60, 30, 30, 0, SVR_LAYER_COLOR, 1), 0);
    // 160 and 40 are there already, so only 200 and 240 are added: 5 + 2 = 7. The first side's
    // pixels stay valid because existing entries keep their places.
    ASSERT_EQ(pano->nSharedColors, 7);
    // Checked again because the merge may have moved the palette, and the colour record must
    // follow.
    EXPECT_EQ(colour.pPalette, pano->pSharedPalette);
    EXPECT_EQ(pano->pSharedPalette[5].nRed, 200);
    EXPECT_EQ(pano->pSharedPalette[6].nRed, 240);
    // Every drawn entry of the second side names its own colour in the
    // shared palette.
    Oracle o = Evaluate(16, 16, {30, 30, 0, 60}, colour.nWidth, colour.nHeight, 0,
                        pano->fUpperFov, pano->fLowerFov);
    const uint8_t greys[] = {160, 200, 40, 240};
    int32_t checked = 0;
    for (int32_t c = o.first; c < o.end; ++c)
        for (int32_t r = 0; r < o.rows; ++r) {
            const Expected &e = o.At(c, r);
            uint8_t index = colour.pBits[c * colour.nStride + r];
            if (e.kind != Expected::kPicture) {
                EXPECT_EQ(index, 0);
                continue;
            }
            // Goes back to the source pixel through the oracle. The check then compares colours,
            // not indices, since the two palettes number them differently.
            uint8_t sourceIndex = other->pBits[e.x * other->nStride + e.y];
            ASSERT_LT(index, pano->nSharedColors);
            EXPECT_EQ(pano->pSharedPalette[index].nRed, greys[sourceIndex]);
            ++checked;
        }
    EXPECT_GT(checked, 0);
    FreeImage(other);
}

TEST_F(ProjectionTest, OneByteCapTakesTheNearestSharedColour)
{
    side = MakeSide(16, 16, 1, false, false); // grey i at index i
    // Only greys 100 and 200 are used, so with the zero entry the shared palette has three
    // colours.
    for (int32_t i = 0; i < side->nSize; ++i)
        side->pBits[i] = static_cast<uint8_t>(i % 2 == 0 ? 100 : 200);
    pano->fUpperFov = 50;
    pano->pTop = MakeSide(8, 8, 1, false, false);
    // The cap's colour 7 is pure red: nearest to the zero entry or to grey
    // 100 (distance 3 * 100^2 against 155^2 + 2 * 100^2: grey 100 wins).
    for (int32_t i = 0; i < pano->pTop->nSize; ++i)
        pano->pTop->pBits[i] = 7;
    // In squared distance pure red is 44,025 from grey 100, 65,025 from the zero entry and 83,025
    // from grey 200.
    pano->pTop->pPalette[7] = {255, 0, 0};
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_COLOR, 1), 0);
    // Still three: the cap's red is mapped to an existing colour, not added.
    ASSERT_EQ(pano->nSharedColors, 3);
    const SvrImageInfo &colour = *pano->pColor;
    // The side covers 60 of 360 degrees, one sixth of the columns. One twenty-fourth is therefore
    // a quarter of the way in, and with 50 degrees upwards row 0 of that column lies on the cap.
    int32_t middle = colour.nHeight / 24; // a column of the side
    // MakeSide stores grey i as i * 257, so 100 is held as 25,700, and its low byte is 100 again.
    EXPECT_EQ(pano->pSharedPalette[colour.pBits[middle * colour.nStride]].nRed & 0xFF, 100);
}

// ---- Allocation failures -----------------------------------------------------------------

TEST_F(ProjectionTest, AllocationFailuresLeaveThePanoramaAsItWas)
{
    struct Case {
        const char *what;
        int32_t layer;
        int32_t bytes;
        // Entry n - 1 is the status when the nth allocation fails, so the list also fixes how many
        // there are and in which order. One-byte colour needs two more than the others.
        std::vector<int32_t> statuses; // per failing allocation
    };
    const Case cases[] = {
        {"four-byte colour", SVR_LAYER_COLOR, 4, {614401}},
        {"one-byte colour", SVR_LAYER_COLOR, 1, {614401, 614657, 615268}},
        {"depth", SVR_LAYER_DEPTH, 4, {614401}},
        {"link", SVR_LAYER_LINK, 4, {614401}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SvrImageInfo *s = MakeSide(16, 16, c.bytes);
        SvrPanoramaInfo *p = MakePanorama();
        int32_t status = 0;
        // Runs once per failing allocation and must start from the same empty panorama each time,
        // hence the clean-up after a success.
        auto op = [&] {
            status = ProjectSide(s, p, 0, 30, 30, 0, c.layer, 1);
            if (status == 0) {
                // Back to the empty panorama for the next run.
                SvrImageInfo *colour = p->pColor;
                // The colour record and the panorama share one palette. The record's pointer is
                // cleared first so that SvrImageFree does not free the palette as well.
                if (colour->pPalette == p->pSharedPalette)
                    colour->pPalette = nullptr;
                PlatFree(p->pSharedPalette);
                p->pSharedPalette = nullptr;
                p->nSharedColors = 0;
                SvrImageFree(colour);
                // Left in place, the fields of view would count as preset on the next run and
                // break the check for 0 below.
                p->fUpperFov = p->fLowerFov = 0;
            }
        };
        EXPECT_EQ(CountAllocations(op), static_cast<long>(c.statuses.size()));
        ForEachAllocationFailure(op, [&](long n) {
            // n counts from 1. The checks that follow hold for each failure, including late ones
            // where earlier allocations had succeeded and must be undone.
            EXPECT_EQ(status, c.statuses[static_cast<size_t>(n - 1)]);
            EXPECT_EQ(p->pColor->pBits, nullptr);
            EXPECT_EQ(p->pColor->pDepth, nullptr);
            EXPECT_EQ(p->pColor->pLink, nullptr);
            EXPECT_EQ(p->pSharedPalette, nullptr);
            EXPECT_EQ(p->fUpperFov, 0.0f);
        });
        DestroyPanorama(p);
        FreeImage(s);
    }
}

TEST_F(ProjectionTest, FailedMergeKeepsTheSharedPalette)
{
    side = MakeSide(16, 16, 1, false, false);
    for (int32_t i = 0; i < side->nSize; ++i)
        side->pBits[i] = static_cast<uint8_t>(i % 3);
    ASSERT_EQ(ProjectSide(side, pano, 0, 30, 30, 0, SVR_LAYER_COLOR, 1), 0);
    SvrPaletteEntry *palette = pano->pSharedPalette;
    int32_t colours = pano->nSharedColors;
    std::vector<uint8_t> before(pano->pColor->pBits, pano->pColor->pBits + pano->pColor->nSize);
    SvrImageInfo *other = MakeSide(16, 16, 1, false, false);
    // MakeSide(16, 16) uses each index from 0 to 255 once, so the merge has to deal with 256
    // different colours, nearly all of them new.
    for (int32_t i = 0; i < 256; ++i)
        other->pPalette[i] = {static_cast<uint16_t>(255 - i), 0, static_cast<uint16_t>(i)};
    // The layer exists already, so the first allocation is one for the merge, and its status
    // equals the last one of the one-byte case above.
    PlatMemFailAt(1);
    EXPECT_EQ(ProjectSide(other, pano, 60, 30, 30, 0, SVR_LAYER_COLOR, 1), 615268);
    // Switches the failure off again before the vector below allocates and before later tests run.
    PlatMemFailAt(0);
    EXPECT_EQ(pano->pSharedPalette, palette);
    // Both owners must still point to the old palette. If just one had moved, the layer's indices
    // would be read with the wrong colours.
    EXPECT_EQ(pano->pColor->pPalette, palette);
    EXPECT_EQ(pano->nSharedColors, colours);
    EXPECT_EQ(std::vector<uint8_t>(pano->pColor->pBits, pano->pColor->pBits + pano->pColor->nSize),
              before);
    FreeImage(other);
}
