// The seam blend against a pixel-by-pixel oracle written from the blend's
// rules, on small rings of level sides and panorama images.
#include "editor/stitch/blend_seams.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/editor_stitch/blend_fixture.h"
#include "tests/support/memory_check.h"

namespace {

// ---- The oracle: one panorama pixel at a time, straight from the rules ----

struct OracleSide {
    // Panorama columns from start up to, not including, end; start >= end means the side runs over
    // the last column and goes on at column 0.
    int start, end;
    // The axis is in radians from the panorama's left edge; f, cx and y0 are in the picture's
    // pixels, (cx, y0) being the point that lies on the horizon at the axis.
    double axis, f, cx, y0;
    // Usable rows are F to C - 1 and usable columns a to b - 1.
    int F, C, a, b;
};

// Weight of a row or column within [from, to): 1 at from, highest in the middle. It is not
// symmetric, since to is exclusive: for 0 to 800 the last column, 799, weighs 1 * 799 + 1 = 800.
// Inside the range it is at least 1, so a pixel that is read counts.
double Tent(long long from, long long to, long long at)
{
    return static_cast<double>((to - at) * (at - from) + 1);
}

// A source byte after gain and gamma, not yet limited to 255: the limit comes after the mean, so
// an overexposed image still pulls its neighbours up.
double OracleTable(const ImageSlot &slot, int v)
{
    // The gain divides, so 0.5 doubles a byte. A gain or gamma that is zero, negative or NaN fails
    // the > 0 test and counts as 1.
    double l = slot.fGain > 0 ? 1.0 / slot.fGain : 1.0;
    double g = slot.fGamma > 0 ? slot.fGamma : 1.0;
    return g == 1.0 ? v * l : std::pow(v * 0.00392156862745098, g) * (l * 255.0);
}

// Lays the sides out from left to right by their clipped edges, each starting where the one before
// ended, and takes the columns each may paint from its cropped edges. Where the crop is smaller
// than the clip, neighbours overlap and get blended.
std::vector<OracleSide> OracleLayout(const EditorContext &ctx, double radius)
{
    // One entry per slot, so the slot index finds it; slots that are not sides keep a zeroed
    // entry.
    std::vector<OracleSide> sides(static_cast<size_t>(ctx.nSlots));
    double z = 0;
    for (int i = 0; i < ctx.nSlots; ++i) {
        const ImageSlot &s = ctx.aSlot[i];
        if (s.nKind != kKindSide)
            continue;
        // The image records hold columns in nHeight and rows in nWidth, so width and height look
        // swapped here and in the rest of the tests.
        double w = s.pImage->nHeight;
        double h = s.pImage->nWidth;
        double cx = s.nCenterX + s.nShiftX;
        // The clipped part left of the centre spans atan((cx - nClipLeft) / fDist), so the axis
        // lies that far right of the running edge z.
        double phi = z + std::atan2(cx - s.nClipLeft, s.fDist);
        // The axis goes through a float in degrees and back to radians below. Keeping it in double
        // would shift some truncated sample positions.
        float azimuth = static_cast<float>(phi * 57.29577951308232);
        double from = phi - std::atan2(cx - s.nCropLeft, s.fDist);
        double to = phi + std::atan2(w - cx - s.nCropRight, s.fDist);
        // Only a closed turn wraps. A first side cropped less than it is clipped begins left of 0,
        // and its start moves to the last columns.
        if (ctx.fMaxAzimuth == 0 && from < 0)
            from += 6.283185307179586;
        if (ctx.fMaxAzimuth == 0 && to > 6.283185307179586)
            to -= 6.283185307179586;
        // The casts cut toward zero, which decides the exact first and last column.
        sides[i] = {static_cast<int>(radius * from), static_cast<int>(radius * to),
                    azimuth * 0.017453292519943295, s.fDist, cx,
                    static_cast<double>(s.nCenterY + s.nShiftY), s.nCropTop,
                    static_cast<int>(h) - s.nCropBottom, s.nCropLeft,
                    static_cast<int>(w) - s.nCropRight};
        // The next side starts at this one's clipped right edge, not at its cropped one.
        z = phi + std::atan2(w - cx - s.nClipRight, s.fDist);
    }
    return sides;
}

// The blended panorama, every pixel computed on its own.
std::vector<uint8_t> OracleBlend(const EditorContext &ctx, int columns, int rows)
{
    // A closed turn uses 2 pi in float precision, while an open scene converts fMaxAzimuth in
    // double; the radius, and with it each truncated position, depends on this.
    double extent = ctx.fMaxAzimuth == 0 ? 6.2831855f : ctx.fMaxAzimuth * 0.017453292519943295;
    double radius = columns / extent;
    // The row of the horizon, counted from the top: the upper field of view projected on a
    // cylinder of this radius.
    double h0 = radius * std::tan(ctx.fUpperFov * 0.017453292519943295);
    std::vector<OracleSide> layout = OracleLayout(ctx, radius);
    std::vector<uint8_t> out(static_cast<size_t>(columns) * rows * 4);
    for (int j = 0; j < columns; ++j) {
        for (int e = 0; e < rows; ++e) {
            double sum[4] = {0, 0, 0, 0};
            double weight = 0;
            for (int i = 0; i < ctx.nSlots; ++i) {
                const ImageSlot &s = ctx.aSlot[i];
                const SvrImageInfo *im = s.pImage;
                if (s.nKind == kKindSide) {
                    const OracleSide &o = layout[static_cast<size_t>(i)];
                    // With start 350 and end 12, say, columns 350 and up and columns 0 to 11 are
                    // in.
                    bool in = o.start < o.end ? (j >= o.start && j < o.end)
                                              : (j >= o.start || j < o.end);
                    if (!in)
                        continue;
                    // For a wrapped side delta can be off by a whole turn. It needs no correction,
                    // because tan and cos repeat after 2 pi.
                    double delta = j / radius - o.axis;
                    // From the cylinder onto the flat picture. The cast cuts toward zero, so a
                    // position between -1 and 0 still reads column 0.
                    int col = static_cast<int>(o.cx + o.f * std::tan(delta));
                    if (col < o.a || col >= o.b)
                        continue;
                    // The distance from the horizon is scaled from the panorama's radius to the
                    // focal distance, and stretched by 1 / cos because the flat picture lies
                    // farther away off its axis.
                    double y = o.y0 + (e - h0) * (1 / std::cos(delta)) * o.f / radius;
                    // fSkew is the drop in rows over the picture's whole width, zero at the
                    // centre: 6.4 over 64 columns is a tenth of a row per column.
                    if (s.fSkew != 0)
                        y += (col - o.cx) * s.fSkew / im->nHeight;
                    int p = static_cast<int>(y);
                    // A missing row adds weight without colour and so darkens the pixel, whereas a
                    // missing column above leaves the side out altogether.
                    if (p < o.F || p >= o.C) {
                        weight += 1;
                        continue;
                    }
                    double w = Tent(o.F, o.C, p) * Tent(o.a, o.b, col);
                    for (int k = 0; k < 4; ++k)
                        sum[k] += OracleTable(s, PixelOf(im, col, p)[k]) * w;
                    weight += w;
                } else if (s.nKind == kKindPanorama) {
                    int width = im->nHeight;
                    int height = im->nWidth;
                    double here = 0;
                    // An image wider than the panorama meets the same panorama column twice, a
                    // whole turn apart, so the column is also tried one panorama width to the
                    // right and to the left. Both readings count when both are inside the crop.
                    for (int n : {j + s.nClipLeft, j + s.nClipLeft + columns, j + s.nClipLeft - columns}) {
                        if (n < s.nCropLeft || n >= width - s.nCropRight)
                            continue;
                        // Rows are taken one to one, without scaling; nClipTop only shifts them.
                        int r = s.nClipTop + e;
                        if (r < s.nCropTop || r >= height - s.nCropBottom)
                            continue;
                        double w = Tent(s.nCropTop, height - s.nCropBottom, r) *
                                   Tent(s.nCropLeft, width - s.nCropRight, n);
                        for (int k = 0; k < 4; ++k)
                            sum[k] += OracleTable(s, PixelOf(im, n, r)[k]) * w;
                        here += w;
                    }
                    // A tent is at least 1, so here is 0 only when nothing was read. The image
                    // then weighs 1 without colour, even in columns it does not reach, which a
                    // side does not do.
                    weight += here > 0 ? here : 1;
                }
            }
            for (int k = 0; k < 4; ++k) {
                // A pixel that no image weighs on becomes 0 in all four bytes. The mean is cut
                // down, not rounded: 127.5 gives 127.
                double v = weight > 0 ? sum[k] / weight : 0;
                out[(static_cast<size_t>(j) * rows + e) * 4 + k] =
                    static_cast<uint8_t>(std::min(255.0, std::floor(v)));
            }
        }
    }
    return out;
}

// Puts a panorama image with neutral gain and gamma and no clip or crop into the slot. nSlots
// grows to include the index but never shrinks.
void PlacePanoramaImage(EditorContext *ctx, int index, int width, int height, const Painter &paint)
{
    ImageSlot &slot = ctx->aSlot[index];
    // Released before the memset, which overwrites the slot's pointers.
    ReleaseSlot(&slot);
    std::memset(&slot, 0, sizeof(slot));
    slot.nKind = kKindPanorama;
    slot.pImage = NewRaster(width, height, paint);
    slot.nCenterX = width / 2;
    slot.fGain = slot.fGamma = 1.0f;
    if (index >= ctx->nSlots)
        ctx->nSlots = index + 1;
}

// Bytes that differ by column, row, channel and seed, so a sample from the wrong place or image is
// likely to show. The sum wraps at 256.
Painter Gradient(int seed)
{
    return [=](int x, int y, int k) -> uint8_t {
        return static_cast<uint8_t>((x * 7 + y * 3 + k * 50 + seed * 31) % 256);
    };
}

// Blends all of the scene's slots. A result of 0 alone does not prove that anything was blended,
// since refused input returns 0 too; the tests therefore look at the bytes.
int32_t Blend(TestScene &scene, const BlendHooks *hooks = nullptr)
{
    return BlendSeams(scene.ctx.get(), scene.pano.get(), scene.ctx->aSlot, scene.ctx->nSlots, hooks);
}

// ---- Scenes against the oracle ----

struct SceneCase {
    // Also the last part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    std::function<void(TestScene &)> make;
};

// Fills slots 0 to sides - 1 with the same setup; only the paint differs, its seed being the slot
// index.
void Ring(TestScene &scene, int sides, SideSetup setup)
{
    for (int i = 0; i < sides; ++i) {
        setup.paint = Gradient(i);
        PlaceSide(scene.ctx.get(), i, setup);
    }
}

const SceneCase kScenes[] = {
    {"OneSide", [](TestScene &s) { Ring(s, 1, SideSetup{}); }},
    {"RingOfFourOverlapping", [](TestScene &s) { Ring(s, 4, SideSetup{}); }},
    {"CroppedRowsAndColumns",
     [](TestScene &s) {
         SideSetup setup;
         setup.cropTop = 9;
         setup.cropBottom = 5;
         setup.crop = 0;
         Ring(s, 3, setup);
     }},
    {"GainAndGamma",
     [](TestScene &s) {
         SideSetup setup;
         setup.gain = 0.7f;
         setup.gamma = 1.6f;
         Ring(s, 2, setup);
         // Set after Ring, which gives every side the same setup: side 0 is brightened by 1 / 0.7
         // and side 1 darkened by 1 / 1.4.
         s.ctx->aSlot[1].fGain = 1.4f;
     }},
    {"SkewedSides",
     [](TestScene &s) {
         SideSetup setup;
         setup.skew = 6.4f;
         Ring(s, 3, setup);
     }},
    {"OpenScene",
     [](TestScene &s) {
         // A nonzero limit makes the scene open: 200 degrees fill all the columns and no side
         // wraps.
         s.ctx->fMaxAzimuth = 200.0f;
         Ring(s, 2, SideSetup{});
     }},
    {"PanoramaImageWithSide",
     [](TestScene &s) {
         // With 300 columns and a left crop of 3, columns 0 to 2 and 300 to 359 of the 360 read
         // nothing from this image, yet it weighs 1 there against the side.
         PlacePanoramaImage(s.ctx.get(), 0, 300, 40, Gradient(5));
         s.ctx->aSlot[0].nCropLeft = 3;
         s.ctx->aSlot[0].nCropTop = 2;
         s.ctx->aSlot[0].nCropBottom = 4;
         SideSetup setup;
         setup.paint = Gradient(9);
         PlaceSide(s.ctx.get(), 1, setup);
     }},
    {"PanoramaImageWiderThanThePanorama",
     [](TestScene &s) {
         PlacePanoramaImage(s.ctx.get(), 0, 400, 44, Gradient(2));
         s.ctx->aSlot[0].nClipLeft = 0;
         s.ctx->aSlot[0].nCropRight = 0;
     }},
};

class BlendScenes : public testing::TestWithParam<SceneCase> {};

TEST_P(BlendScenes, EveryPixelIsTheOraclesWeightedMean)
{
    TestScene scene;
    GetParam().make(scene);
    ASSERT_EQ(Blend(scene), 0);
    const SvrImageInfo *color = Record(scene.pano)->pColor;
    // The oracle works from the slots' input fields and lays the sides out itself; it does not
    // read the fAzimuth that the blend has stored.
    std::vector<uint8_t> expected = OracleBlend(*scene.ctx, color->nHeight, color->nWidth);
    std::vector<uint8_t> got = ColourBytes(scene.pano);
    ASSERT_EQ(got.size(), expected.size());
    // Stops after five wrong bytes, so that a general error does not flood the log.
    int wrong = 0;
    for (size_t i = 0; i < got.size() && wrong < 5; ++i) {
        if (got[i] != expected[i]) {
            ++wrong;
            ADD_FAILURE() << "column " << i / 4 / color->nWidth << " row " << i / 4 % color->nWidth
                          << " byte " << i % 4 << ": " << int(got[i]) << " expected "
                          << int(expected[i]);
        }
    }
    EXPECT_EQ(scene.ctx->bBuilding, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, BlendScenes, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<SceneCase> &param) { return param.param.name; });

// ---- The edge cases, by their numbers ----

TEST(BlendEdges, ALoneFlatSideKeepsItsBytesAndUncoveredColumnsBecomeZero)
{
    TestScene scene;
    SideSetup setup;
    setup.paint = Flat(10, 200, 255);
    PlaceSide(scene.ctx.get(), 0, setup);
    ASSERT_EQ(Blend(scene), 0);
    const SvrImageInfo *color = Record(scene.pano)->pColor;
    int covered = 0;
    int empty = 0;
    for (int j = 0; j < color->nHeight; ++j) {
        for (int e = 0; e < color->nWidth; ++e) {
            const uint8_t *px = PixelOf(color, j, e);
            // Covered pixels hold 10 in the first byte, so four zeros can only mean an empty one.
            if (px[0] == 0 && px[1] == 0 && px[2] == 0 && px[3] == 0) {
                ++empty;
                continue;
            }
            // A lone image's mean is its own byte, not one below.
            EXPECT_EQ(px[0], 10);
            EXPECT_EQ(px[1], 200);
            EXPECT_EQ(px[2], 255);
            EXPECT_EQ(px[3], 0);
            ++covered;
        }
    }
    EXPECT_GT(covered, 1000);
    EXPECT_GT(empty, 1000);   // one 64-column side leaves most of the turn empty
}

TEST(BlendEdges, ARowOutsideOneSidesUsableRowsStillWeighsOne)
{
    // Side 0 is black with its lower half cropped, side 1 white; where both
    // cover a column but only side 1 has the row, the pixel is 255 w / (w + 1).
    TestScene scene;
    SideSetup black;
    black.paint = Flat(0, 0, 0);
    black.cropBottom = 24;
    PlaceSide(scene.ctx.get(), 0, black);
    SideSetup white;
    white.paint = Flat(255, 255, 255);
    PlaceSide(scene.ctx.get(), 1, white);
    ASSERT_EQ(Blend(scene), 0);
    const SvrImageInfo *color = Record(scene.pano)->pColor;
    std::vector<uint8_t> expected = OracleBlend(*scene.ctx, color->nHeight, color->nWidth);
    EXPECT_EQ(ColourBytes(scene.pano), expected);
    // The bottom row in the overlap: side 0 adds weight 1 only, so full white
    // is never reached there, while above the horizon the black side darkens.
    int below = 0;
    for (int j = 0; j < color->nHeight; ++j) {
        uint8_t bottom = PixelOf(color, j, color->nWidth - 1)[0];
        uint8_t top = PixelOf(color, j, 2)[0];
        // Where both sides cover the column, w is at least 1, so the bottom byte lies between 127
        // (w = 1) and 254. Columns that side 1 covers alone give 255 and those without it 0, and
        // neither is counted.
        if (bottom > 0 && bottom < 255 && top < bottom)
            ++below;
    }
    EXPECT_GT(below, 0);
}

TEST(BlendEdges, TentWeighsOneAtTheFirstUsableColumnAndAPeakOf160001)
{
    // The oracle's tent, which the scenes hold the blend to: 800 usable
    // columns from 0.
    EXPECT_EQ(Tent(0, 800, 0), 1.0);
    EXPECT_EQ(Tent(0, 800, 400), 160001.0);
    // The first usable column of a lone white side next to an empty row of
    // weight 1 shows the weight: 255 * 1 / 2.
    TestScene scene;
    SideSetup setup;
    setup.paint = Flat(255, 255, 255);
    setup.width = 800;
    setup.clip = 0;
    setup.crop = 0;
    setup.dist = 600.0f;
    PlaceSide(scene.ctx.get(), 0, setup);
    ASSERT_EQ(Blend(scene), 0);
    const SvrImageInfo *color = Record(scene.pano)->pColor;
    EXPECT_EQ(ColourBytes(scene.pano), OracleBlend(*scene.ctx, color->nHeight, color->nWidth));
}

TEST(BlendEdges, AFirstSideCroppedLeftOfItsClipWrapsToTheLastColumns)
{
    TestScene scene;
    SideSetup setup;
    setup.paint = Flat(90, 90, 90);
    PlaceSide(scene.ctx.get(), 0, setup);
    ASSERT_EQ(Blend(scene), 0);
    const SvrImageInfo *color = Record(scene.pano)->pColor;
    int row = 20;   // the horizon
    // The side's left part has wrapped to the end of the turn while the rest goes on from column
    // 0, so both ends must show it and the middle must not.
    EXPECT_EQ(PixelOf(color, color->nHeight - 1, row)[0], 90) << "last column";
    EXPECT_EQ(PixelOf(color, 0, row)[0], 90) << "first column";
    EXPECT_EQ(PixelOf(color, color->nHeight / 2, row)[0], 0) << "opposite side of the turn";
}

// A levelled image of 60 columns and 50 rows for a 64-column picture, every
// byte of its column k being 2k + 10: a blended pixel tells the column it
// was sampled from.
int32_t LevelFourColumnsNarrower(EditorContext *, ImageSlot *slot, int32_t)
{
    // The slot owns its levelled image, so the old one is released before the pointer is replaced.
    ReleaseImageRecord(&slot->pProjected);
    slot->pProjected =
        NewRaster(60, 50, [](int x, int, int) -> uint8_t { return static_cast<uint8_t>(2 * x + 10); });
    return 0;
}

TEST(BlendEdges, ATiltedSideIsSampledAboutItsLevelledCentre)
{
    TestScene scene;
    PlaceSide(scene.ctx.get(), 0, SideSetup{});
    ImageSlot &side = scene.ctx->aSlot[0];
    side.nShiftX = 1;       // cx = 33
    // A nonzero shift makes the side tilted, which sends it through the prepare hook and has it
    // sampled from pProjected.
    side.nElevShift = 2;
    BlendHooks hooks{};
    hooks.pfnPrepareForAlignment = LevelFourColumnsNarrower;
    ASSERT_EQ(Blend(scene, &hooks), 0);
    // The centre moves by d = trunc(33 * 60 / 64 - 33 + 0.5) = -1 to column
    // 32; the first panorama column right of the axis reads it (x < 1).
    const double radius = 360 / 6.2831855;
    // fAzimuth is the axis in degrees that the blend has just stored, so it can be read only after
    // the call.
    const int column = static_cast<int>(side.fAzimuth * 0.017453292519943295 * radius) + 1;
    // This is 74; sampling about the unmoved centre, column 33, would give 76.
    EXPECT_EQ(PixelOf(Record(scene.pano)->pColor, column, 20)[0], 2 * 32 + 10);
}

TEST(BlendEdges, GainOfOneHalfDoublesAndALoneImageSaturates)
{
    TestScene scene;
    SideSetup setup;
    setup.paint = Flat(200, 100, 0);
    setup.gain = 0.5f;
    PlaceSide(scene.ctx.get(), 0, setup);
    ASSERT_EQ(Blend(scene), 0);
    const uint8_t *px = PixelOf(Record(scene.pano)->pColor, 10, 20);
    EXPECT_EQ(px[0], 255);   // 400, limited
    EXPECT_EQ(px[1], 200);
    EXPECT_EQ(px[2], 0);
}

TEST(BlendEdges, APanoramaImage40ColumnsWiderAddsItsLastColumnsToTheFirst)
{
    TestScene scene;
    // 400 columns for a panorama of 360: columns 360 to 399 are white, the
    // rest black, so the first 40 panorama columns mix both.
    PlacePanoramaImage(scene.ctx.get(), 0, 400, 40,
                       [](int x, int, int k) -> uint8_t { return x >= 360 && k < 3 ? 255 : 0; });
    ASSERT_EQ(Blend(scene), 0);
    const SvrImageInfo *color = Record(scene.pano)->pColor;
    EXPECT_EQ(ColourBytes(scene.pano), OracleBlend(*scene.ctx, color->nHeight, color->nWidth));
    // Column 20 reads column 20 (tent 20 * 380 + 1) and column 380 (tent
    // 380 * 20 + 1): equal weights, half white.
    EXPECT_EQ(PixelOf(color, 20, 20)[0], 127);
    // Column 39 reads column 39 (tent 361 * 39 + 1 = 14080) and white column 399 (tent 1 * 399 + 1
    // = 400): 255 * 400 / 14480 gives 7.
    EXPECT_GT(PixelOf(color, 39, 20)[0], 0);
    // Column 40 would need column 400, one past the image, so only its own black column counts.
    EXPECT_EQ(PixelOf(color, 40, 20)[0], 0);
}

// ---- Bad input: nothing changes ----

struct BadCase {
    const char *name;
    // Spoils one thing: the scene itself, the slot count handed to the blend, or, through the
    // flag, the slot array pointer.
    std::function<void(TestScene &, int32_t *nSlots, bool *nullSlots)> spoil;
};

const BadCase kBadInput[] = {
    {"NoSlots", [](TestScene &, int32_t *n, bool *) { *n = 0; }},
    {"TooManySlots", [](TestScene &, int32_t *n, bool *) { *n = kMaxSlots + 1; }},
    {"NullSlotArray", [](TestScene &, int32_t *, bool *null) { *null = true; }},
    {"NoColourPixels",
     [](TestScene &s, int32_t *, bool *) {
         PlatFree(Record(s.pano)->pColor->pBits);
         // Cleared after the free so that nothing uses the old pointer; the test also takes null
         // as the sign that there are no bytes to compare.
         Record(s.pano)->pColor->pBits = nullptr;
     }},
    {"OneByteColourLayer",
     [](TestScene &s, int32_t *, bool *) { Record(s.pano)->pColor->nBytesPerPixel = 1; }},
    {"StrideShorterThanARow",
     [](TestScene &s, int32_t *, bool *) { Record(s.pano)->pColor->nStride = 4; }},
    {"NoRows", [](TestScene &s, int32_t *, bool *) { Record(s.pano)->pColor->nWidth = 0; }},
    {"UpperFovNotANumber", [](TestScene &s, int32_t *, bool *) { s.ctx->fUpperFov = NAN; }},
    {"InfiniteMaxAzimuth", [](TestScene &s, int32_t *, bool *) { s.ctx->fMaxAzimuth = INFINITY; }},
};

class BlendBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BlendBadInput, ChangesNothing)
{
    TestScene scene;
    Ring(scene, 2, SideSetup{});
    // A copy, so that the slot count cases change only what is passed and not the context.
    int32_t n = scene.ctx->nSlots;
    bool nullSlots = false;
    GetParam().spoil(scene, &n, &nullSlots);
    std::vector<uint8_t> before;
    // Two of the cases leave no pixels to read; for them only the return value, the azimuth and
    // bBuilding are checked.
    if (Record(scene.pano)->pColor->pBits != nullptr && Record(scene.pano)->pColor->nWidth > 0)
        before = ColourBytes(scene.pano);
    float azimuth = scene.ctx->aSlot[1].fAzimuth;
    EXPECT_EQ(BlendSeams(scene.ctx.get(), scene.pano.get(), nullSlots ? nullptr : scene.ctx->aSlot, n,
                         nullptr),
              0);
    if (Record(scene.pano)->pColor->pBits != nullptr && Record(scene.pano)->pColor->nWidth > 0) {
        EXPECT_EQ(ColourBytes(scene.pano), before);
    }
    // The blend stores each side's azimuth, so an unchanged one shows that it gave up before
    // changing the slots.
    EXPECT_EQ(scene.ctx->aSlot[1].fAzimuth, azimuth);
    EXPECT_EQ(scene.ctx->bBuilding, 0);
}

INSTANTIATE_TEST_SUITE_P(Bad, BlendBadInput, testing::ValuesIn(kBadInput),
                         [](const testing::TestParamInfo<BadCase> &param) { return param.param.name; });

TEST(BlendBadInput, NoColourRecordOrNoPanoramaReturnsZero)
{
    TestScene scene;
    Ring(scene, 1, SideSetup{});
    EXPECT_EQ(BlendSeams(scene.ctx.get(), nullptr, scene.ctx->aSlot, 1, nullptr), 0);
    SvrImageInfo *color = Record(scene.pano)->pColor;
    Record(scene.pano)->pColor = nullptr;
    EXPECT_EQ(Blend(scene), 0);
    // Put back so that the panorama has its colour record again when the scene is torn down.
    Record(scene.pano)->pColor = color;
}

TEST(BlendBadInput, UnusableSlotsTakeNoPartAndTheRestBlends)
{
    // A side without an image, one with a NaN focal distance and one with a
    // one-byte image sit between two good sides: they are skipped.
    TestScene scene;
    Ring(scene, 5, SideSetup{});
    ImageSlot *slots = scene.ctx->aSlot;
    ReleaseSlot(&slots[1]);
    // Makes slot 1 a side that has no image, rather than an unused slot.
    slots[1].nKind = kKindSide;
    slots[2].fDist = NAN;
    slots[3].pImage->nBytesPerPixel = 1;
    ASSERT_EQ(Blend(scene), 0);
    // The oracle of the two good sides alone.
    TestScene two;
    Ring(two, 2, SideSetup{});
    // Ring painted slot 4 with seed 4, and with the slots between skipped it comes second. It must
    // start where side 0 ends, so skipped sides may take up no angle either.
    PlaceSide(two.ctx.get(), 1, [] {
        SideSetup setup;
        setup.paint = Gradient(4);
        return setup;
    }());
    const SvrImageInfo *color = Record(two.pano)->pColor;
    EXPECT_EQ(ColourBytes(scene.pano), OracleBlend(*two.ctx, color->nHeight, color->nWidth));
}

// ---- The mutex, tilted sides, threads and allocation failure ----

TEST(BlendMutex, HeldWhileAWorkerRunsAndNotOtherwise)
{
    // Only its address is used, as a mutex handle that is not null; the counting hooks stand in
    // for real locking.
    int token = 0;
    for (int stitching : {0, 1}) {
        SCOPED_TRACE(stitching);
        TestScene scene;
        Ring(scene, 2, SideSetup{});
        scene.ctx->aSlot[1].nElevShift = 5;
        scene.ctx->hMutex = &token;
        scene.ctx->bStitching = stitching;
        CountingHooks hooks;
        ASSERT_EQ(Blend(scene, &hooks.hooks), 0);
        // The mutex is set in both rounds, so it is bStitching that decides whether it is taken:
        // no lock in the first round, one lock and one unlock in the second.
        EXPECT_EQ(hooks.log.locks, stitching);
        EXPECT_EQ(hooks.log.unlocks, stitching);
        EXPECT_EQ(hooks.log.prepares, 1);
        EXPECT_EQ(hooks.log.lastHoldsMutex, stitching);
        ASSERT_NE(scene.ctx->aSlot[1].pProjected, nullptr);
        // Cleared before the scene ends, since the handle points to a plain int.
        scene.ctx->hMutex = nullptr;
    }
}

// The worker ended while the blend waited (its lock hook clears hMutex, as
// the worker's end does): the mutex is let go at once and the tilted side is
// levelled as when no worker runs.
TEST(BlendMutex, AWorkerThatEndedDuringTheWaitIsNotHeld)
{
    int token = 0;
    TestScene scene;
    Ring(scene, 2, SideSetup{});
    scene.ctx->aSlot[1].nElevShift = 5;
    scene.ctx->hMutex = &token;
    scene.ctx->bStitching = 1;
    CountingHooks hooks;
    hooks.log.endsWorker = scene.ctx.get();
    ASSERT_EQ(Blend(scene, &hooks.hooks), 0);
    EXPECT_EQ(hooks.log.locks, 1);
    EXPECT_EQ(hooks.log.unlocks, 1);
    EXPECT_EQ(hooks.log.lastHoldsMutex, 0);
    ASSERT_NE(scene.ctx->aSlot[1].pProjected, nullptr);
}

TEST(BlendMutex, ATiltedSideThatCannotBeLevelledChangesNothing)
{
    int token = 0;
    TestScene scene;
    Ring(scene, 2, SideSetup{});
    scene.ctx->aSlot[0].nElevShift = -4;
    scene.ctx->hMutex = &token;
    scene.ctx->bStitching = 1;
    CountingHooks hooks;
    hooks.log.prepareFails = true;
    std::vector<uint8_t> before = ColourBytes(scene.pano);
    // The failure is not reported: the blend returns 0 as after a good run, so the bytes and
    // azimuths below are the evidence.
    EXPECT_EQ(Blend(scene, &hooks.hooks), 0);
    EXPECT_EQ(ColourBytes(scene.pano), before);
    // Side 1 is not tilted, yet its azimuth stays at its start value too: none may be stored
    // before every tilted side is levelled.
    EXPECT_EQ(scene.ctx->aSlot[1].fAzimuth, 0.0f);
    EXPECT_EQ(hooks.log.unlocks, 1);
    EXPECT_EQ(scene.ctx->bBuilding, 0);
    scene.ctx->hMutex = nullptr;
}

TEST(BlendThreads, EveryThreadCountGivesTheSameBytes)
{
    TestScene scene;
    Ring(scene, 4, SideSetup{});
    ASSERT_EQ(Blend(scene), 0);
    std::vector<uint8_t> one = ColourBytes(scene.pano);
    // 1000 is more threads than the panorama has columns, so some would have nothing to do.
    for (int threads : {2, 3, 7, 1000}) {
        // Overwrites the last result, so that a column no thread fills cannot pass with old bytes.
        std::memset(Record(scene.pano)->pColor->pBits, 1, one.size());
        BlendHooks hooks{};
        hooks.nThreads = threads;
        ASSERT_EQ(Blend(scene, &hooks), 0);
        EXPECT_EQ(ColourBytes(scene.pano), one) << threads << " threads";
    }
}

TEST(BlendProgress, ReportsTheBlendStageFromZeroTo100)
{
    std::vector<int> seen;
    // The sink takes a plain function, so the lambda captures nothing and reaches the list through
    // user.
    ProgressSink sink{[](StitchStage stage, int percent, void *user) {
                          EXPECT_EQ(stage, STAGE_BLEND);
                          static_cast<std::vector<int> *>(user)->push_back(percent);
                      },
                      &seen};
    TestScene scene;
    Ring(scene, 1, SideSetup{});
    BlendHooks hooks{};
    hooks.pSink = &sink;
    ASSERT_EQ(Blend(scene, &hooks), 0);
    // At least one report between the first and the last; repeated values are allowed by the order
    // check below.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(BlendMemory, EveryAllocationFailureLeavesThePanoramaAndAnglesUnchanged)
{
    // Declared first and so destroyed last, after the scene has released its memory.
    LeakGuard guard;
    TestScene scene;
    Ring(scene, 3, SideSetup{});
    scene.ctx->aSlot[2].nElevShift = 3;
    CountingHooks hooks;
    // A levelled image from an earlier run, as a build leaves the record.
    ASSERT_EQ(CopyForAlignment(scene.ctx.get(), &scene.ctx->aSlot[2], 0), 0);
    BlendHooks withThreads = hooks.hooks;
    withThreads.nThreads = 2;
    std::vector<uint8_t> before = ColourBytes(scene.pano);
    ForEachAllocationFailure(
        [&] {
            // Bytes and azimuths are put back before each run, because a run that gets through
            // changes both. Azimuths count up from 0, so -1 shows at once whether one was stored.
            std::memcpy(Record(scene.pano)->pColor->pBits, before.data(), before.size());
            for (int i = 0; i < 3; ++i)
                scene.ctx->aSlot[i].fAzimuth = -1.0f;
            EXPECT_EQ(Blend(scene, &withThreads), 0);
        },
        [&](long) {
            EXPECT_EQ(ColourBytes(scene.pano), before);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(scene.ctx->aSlot[i].fAzimuth, -1.0f);
            EXPECT_EQ(scene.ctx->bBuilding, 0);
        });
}

}  // namespace
