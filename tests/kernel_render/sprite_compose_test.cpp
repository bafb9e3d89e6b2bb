// Sprite compositing against the rules evaluated pixel by pixel: every kind
// of sprite on both kinds of view, scaled, clipped, keyed, behind the view's
// key colour and depth-tested; then the cases the rules single out.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "kernel/render/sprite_random.h"
#include "tests/kernel_render/sprite_fixture.h"
#include "tests/kernel_render/sprite_oracle.h"

namespace {

// A fixed sequence of random bits with runs of both values.
std::vector<uint8_t> TestRandomBits()
{
    // The seed is fixed, so a jittered case that fails does so again with the same bits.
    std::vector<uint8_t> bits(kRandomBits);
    uint32_t state = 12345;
    for (uint8_t &bit : bits) {
        // The product wraps modulo 2^32, as unsigned arithmetic allows. Bit 16 is taken because
        // the lowest bit of such a generator merely alternates; the first state, 3554416254, gives
        // a 0.
        state = state * 1103515245u + 12345u;
        bit = static_cast<uint8_t>((state >> 16) & 1);
    }
    return bits;
}

std::vector<SvrPaletteEntry> FirstColours(int32_t count)
{
    std::vector<SvrPaletteEntry> colours = WindowPalette();
    // Cuts the palette short for counts below 256; a larger count would append zeroed entries.
    // With 3 colours the indices 0 to 2 remain, and index 3 has no colour.
    colours.resize(static_cast<size_t>(count));
    return colours;
}

// The window an 8-bit view is shown in, with a palette of the first
// windowColours colours of WindowPalette(), and what the calls are given.
struct Surroundings {
    // Members are initialised in this order, which matters for windowPalette: platformPalette is
    // built from it and must come after.
    std::vector<int32_t> indexMap = OffsetIndexMap();
    std::vector<SvrPaletteEntry> windowPalette;
    TestPlatformPalette platformPalette;
    std::vector<SvrPaletteEntry> given = GivenPalette();
    std::vector<uint8_t> randomBits = TestRandomBits();
    SvrWinInfo window{};

    explicit Surroundings(int32_t windowColours = 256)
        : windowPalette(FirstColours(windowColours)), platformPalette(windowPalette)
    {
        // The window points into this object's own vectors, so a Surroundings must stay alive, and
        // its vectors unresized, while calls use it. Copying one would leave the copy's window
        // aimed at the original.
        window.pIndexMap = indexMap.data();
        window.hPalette = platformPalette.Handle();
        window.nColors = windowColours;
        // The kernel gets the same bits here that Oracle() hands to the reference, so jittered
        // pixels can be compared exactly.
        SetRandomBits(randomBits.data());
    }

    // Describes the same call as Add() to the reference compositor. The window colours go in as a
    // plain array with its length, where SvrImageAdd gets a palette handle. The pointers lead into
    // this object, so the result must not outlive it.
    OracleCall Oracle(int32_t x, int32_t y, float scale, int32_t depth) const
    {
        OracleCall call;
        call.nX = x;
        call.nY = y;
        call.fScale = scale;
        call.nDepth = depth;
        call.pIndexMap = indexMap.data();
        call.pWindowColours = windowPalette.data();
        call.nWindowColours = static_cast<int32_t>(windowPalette.size());
        call.pGiven = given.data();
        call.pRandomBits = randomBits.data();
        return call;
    }

    int Add(TestImage &sprite, TestImage &view, int32_t x, int32_t y, float scale,
            int32_t depth)
    {
        // Record() runs for both images at each call, so the pointers follow vectors that were
        // replaced or copied since the last one.
        return SvrImageAdd(sprite.Record(), view.Record(), x, y, scale, 0, depth, &window,
                           given.data());
    }
};

// Where two views first differ, for the failure message.
std::string FirstDifference(const TestImage &got, const TestImage &want)
{
    // Both images must have the same buffer sizes, which holds when one began as a copy of the
    // other. Row padding is compared too, so a reported column can lie beyond nWidth.
    for (size_t i = 0; i < got.bits.size(); ++i)
        if (got.bits[i] != want.bits[i]) {
            // With a stride of 160 and four-byte pixels, byte 330 is in row 2 at offset 10, which
            // is column 2.
            size_t row = i / static_cast<size_t>(got.info.nStride);
            size_t column = (i % static_cast<size_t>(got.info.nStride)) /
                            static_cast<size_t>(got.info.nBytesPerPixel);
            return "pixel byte at column " + std::to_string(column) + ", row " +
                   std::to_string(row) + " from the bottom: " + std::to_string(got.bits[i]) +
                   " instead of " + std::to_string(want.bits[i]);
        }
    for (size_t i = 0; i < got.depth.size(); ++i)
        if (got.depth[i] != want.depth[i])
            return "depth at " + std::to_string(i) + ": " + std::to_string(got.depth[i]) +
                   " instead of " + std::to_string(want.depth[i]);
    return "none";
}

// One row of the table: the two shapes, where the sprite's centre goes and what is expected.
// Entries are filled by position, so a field inserted in the middle would shift the values of the
// longer entries.
struct Case {
    std::string name;
    SpriteShape sprite;
    ViewShape view;
    // The centre in view pixels, with y counted from the top: negative values lie off the left or
    // above.
    int32_t x = 20;
    int32_t y = 15;
    float scale = 1;
    int32_t depth = 0;
    // Speaks of pixel bytes alone; a change of depth does not count.
    bool draws = true; // some view pixel changes
    int32_t windowColours = 256;
};

SpriteShape Sprite(int32_t bytes)
{
    SpriteShape shape;
    shape.nBytesPerPixel = bytes;
    return shape;
}

template <typename Change>
SpriteShape Sprite(int32_t bytes, Change change)
{
    // The kind is set before change runs, so a change can adjust or override what the plain
    // overload chose.
    SpriteShape shape = Sprite(bytes);
    change(shape);
    return shape;
}

ViewShape View(int32_t bytes)
{
    ViewShape shape;
    shape.nBytesPerPixel = bytes;
    return shape;
}

template <typename Change>
ViewShape View(int32_t bytes, Change change)
{
    ViewShape shape = View(bytes);
    change(shape);
    return shape;
}

const auto kKeyOff = [](SpriteShape &s) { s.bKey = false; };
// A sprite on a lower level than the view shows only where the view has its key colour, so with
// the view's key off it draws nothing.
const auto kLowLevel = [](SpriteShape &s) { s.nPaintLevel = 2; };
const auto kSpriteDepth = [](SpriteShape &s) { s.bDepth = true; };
const auto kViewDepth = [](ViewShape &v) { v.bDepth = true; };
const auto kViewKeyOff = [](ViewShape &v) { v.bKey = false; };
// A kind-0 raster is stored row by row, but on a four-byte view it is read as a transposed 1-byte
// one. With 11 rows and 11 columns the stride is 11 either way, so the other reading stays inside
// the raster.
const auto kSquare = [](SpriteShape &s) { s.nRows = s.nColumns = 11; };

// Trailing fields left out keep the defaults of Case, and the last number, where given, is the
// count of window colours. The default sprite has 12 rows: at scale 7.3 it is about 87 pixels high
// and covers the 30-row view, at 0.05 it is 0.6 pixels high and leaves nothing to draw.
const Case kCases[] = {
    // Four-byte views.
    {"32-bit sprite, keyed, scale 1", Sprite(kSprite32), View(4)},
    {"32-bit sprite, scale 1.5", Sprite(kSprite32), View(4), 20, 15, 1.5f},
    {"32-bit sprite, scale 0.5", Sprite(kSprite32), View(4), 20, 15, 0.5f},
    {"32-bit sprite, key off, scale 2.25", Sprite(kSprite32, kKeyOff), View(4), 20, 15, 2.25f},
    {"32-bit sprite off the left and top", Sprite(kSprite32), View(4), 2, 1, 1.5f},
    {"32-bit sprite off the right and bottom", Sprite(kSprite32), View(4), 38, 29, 1.5f},
    {"32-bit sprite covering the view", Sprite(kSprite32), View(4), 21, 13, 7.3f},
    {"large sprite scaled down",
     Sprite(kSprite32, [](SpriteShape &s) { s.nRows = 37, s.nColumns = 23; }), View(4), 17, 12,
     0.77f},
    {"wholly off the left", Sprite(kSprite32), View(4), -6, 15, 1, 0, false},
    {"wholly off the right", Sprite(kSprite32), View(4), 46, 15, 1, 0, false},
    {"wholly below", Sprite(kSprite32), View(4), 20, 60, 1.5f, 0, false},
    {"wholly above", Sprite(kSprite32), View(4), 20, -7, 1, 0, false},
    {"a scale too small for a pixel", Sprite(kSprite32), View(4), 20, 15, 0.05f, 0, false},
    {"24-bit sprite, keyed, padded rows",
     Sprite(kSprite24, [](SpriteShape &s) { s.nRowPadding = 2; }), View(4)},
    {"24-bit sprite, scale 1.7, off the top", Sprite(kSprite24), View(4), 25, 3, 1.7f},
    {"24-bit sprite, scale 0.6, key off", Sprite(kSprite24, kKeyOff), View(4), 9, 20, 0.6f},
    {"1-byte sprite at three quarters, scale 1.25", Sprite(kSpriteOwn), View(4), 20, 15, 1.25f},
    {"1-byte sprite with fewer colours than indices",
     Sprite(kSpriteOwn, [](SpriteShape &s) { s.nColors = 100; }), View(4)},
    {"kind-0 sprite on a four-byte view reads as 1-byte", Sprite(kSpriteGiven, kSquare), View(4),
     20, 15, 1.5f},
    {"behind the view's key colour", Sprite(kSprite32, kLowLevel), View(4), 20, 15, 1.5f},
    {"24-bit sprite behind the key colour", Sprite(kSprite24, kLowLevel), View(4)},
    {"lower level with the view's key off", Sprite(kSprite32, kLowLevel), View(4, kViewKeyOff),
     20, 15, 1, 0, false},
    {"equal levels with the view's key off", Sprite(kSprite32), View(4, kViewKeyOff)},
    {"depth test at a constant depth", Sprite(kSprite32), View(4, kViewDepth), 20, 15, 1.5f,
     128},
    {"depth test with the sprite's depth map", Sprite(kSprite32, kSpriteDepth),
     View(4, kViewDepth), 20, 15, 1.3f},
    {"24-bit depth map, scaled", Sprite(kSprite24, kSpriteDepth), View(4, kViewDepth), 18, 16,
     1.6f},
    {"depth test behind the key colour",
     Sprite(kSprite32, [](SpriteShape &s) { s.nPaintLevel = 1, s.bDepth = true; }),
     View(4, kViewDepth), 20, 15, 1.5f},
    {"a depth above a byte counts as 255", Sprite(kSpriteOwn), View(4, kViewDepth), 20, 15, 1,
     300},
    {"a negative depth counts as 0", Sprite(kSprite32), View(4, kViewDepth), 20, 15, 1, -5,
     false},
    // 8-bit views.
    {"1-byte sprite on 8 bits, keyed through the index map", Sprite(kSpriteOwn), View(1), 20, 15,
     1.5f},
    {"1-byte sprite on 8 bits, key off", Sprite(kSpriteOwn, kKeyOff), View(1), 20, 15, 0.8f},
    {"32-bit sprite on 8 bits, nearest cube entry", Sprite(kSprite32), View(1), 20, 15, 1.5f},
    {"kind-0 sprite with jitter", Sprite(kSpriteGiven), View(1)},
    {"kind-0 sprite with jitter, padded rows, scaled, clipped",
     Sprite(kSpriteGiven, [](SpriteShape &s) { s.nRowPadding = 3, s.nColumns = 14; }), View(1),
     5, 26, 1.5f},
    {"kind-0 sprite, key off", Sprite(kSpriteGiven, kKeyOff), View(1), 20, 15, 2.5f},
    {"24-bit sprite on 8 bits draws nothing", Sprite(kSprite24), View(1), 20, 15, 1, 0, false},
    {"behind the key index of an 8-bit view", Sprite(kSpriteOwn, kLowLevel), View(1), 20, 15,
     1.5f},
    {"kind-0 behind the key index", Sprite(kSpriteGiven, kLowLevel), View(1), 20, 15, 1.5f},
    {"kind-0 with depth", Sprite(kSpriteGiven, kSpriteDepth), View(1, kViewDepth), 20, 15, 1.5f},
    {"32-bit on 8 bits with depth", Sprite(kSprite32), View(1, kViewDepth), 20, 15, 1, 90},
    // Window index 3, the view's key colour, is past a palette of 3 colours.
    {"behind an index the window palette lacks", Sprite(kSpriteOwn, kLowLevel), View(1), 20, 15,
     1.5f, 0, false, 3},
    {"kind-0 through a window palette of 40 colours", Sprite(kSpriteGiven), View(1), 20, 15,
     1.5f, 0, true, 40},
};

} // namespace

TEST(SpriteCompose, MatchesTheRulesPixelByPixel)
{
    // Sprite, view and surroundings are built anew for each case, so no case sees pixels drawn by
    // an earlier one. The reference draws on a copy taken before the kernel runs, and the two
    // results must agree byte for byte.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Surroundings around(c.windowColours);
        TestImage sprite = MakeSprite(c.sprite);
        TestImage view = MakeView(c.view);
        const TestImage before = view;
        TestImage want = view;
        // want.Record() aims the copied record at want's own vectors; without it the reference
        // could draw into the buffers of view.
        CompositeOracle(*sprite.Record(), want.Record(),
                        around.Oracle(c.x, c.y, c.scale, c.depth));

        EXPECT_EQ(around.Add(sprite, view, c.x, c.y, c.scale, c.depth), SVR_OK);
        // The whole buffers are compared, padding included, so a write past the end of a row fails
        // as well.
        EXPECT_TRUE(view.bits == want.bits && view.depth == want.depth)
            << FirstDifference(view, want);
        // Guards the table itself: a sprite that misses the view by mistake would leave both
        // results unchanged and equal, and pass the comparison above.
        EXPECT_EQ(view.bits != before.bits, c.draws);
    }
}

// The transposed sprite's bottom view row samples entry nWidth, one past its
// column; it takes the column's last entry, not the next column's first, and
// the last column reads nothing past the raster.
TEST(SpriteCompose, BottomRowOfATransposedSpriteStaysInItsColumn)
{
    // The key is off because the fill pattern has black pixels, which would otherwise leave gaps
    // in the row under test.
    SpriteShape shape = Sprite(kSprite32, kKeyOff);
    shape.nRows = 4;
    shape.nColumns = 4;
    TestImage sprite = MakeSprite(shape);
    TestImage view = MakeView(View(4));
    // Scale 1 at centre (10, 10) of a 30-row view: columns 8 to 11, rows 18
    // to 21 from the bottom, row 18 sampling entry 4.
    ASSERT_EQ(SvrImageAdd(sprite.Record(), view.Record(), 10, 10, 1, 0, 0, nullptr, nullptr),
              SVR_OK);
    for (int32_t c = 0; c < 4; ++c) {
        // Entry 3 of column c, at byte (c * 4 + 3) * 4. For c = 1 that is 28; entry 4 would be
        // byte 32, the start of column 2, and for c = 3 byte 64, the end of the raster.
        const uint8_t *last = &sprite.bits[static_cast<size_t>(c * 4 + 3) * 4];
        const uint8_t *out = &view.bits[18 * static_cast<size_t>(view.info.nStride) + (8 + c) * 4];
        // Three bytes are compared, as the fourth is not carried over from the sprite. Column 0
        // must show 1, 4, 39.
        EXPECT_EQ(std::memcmp(out, last, 3), 0) << "column " << c;
    }
}

// A row-major sprite's columns end where the sampled entry reaches 0: the
// view row there, the span's top one, keeps what it had.
TEST(SpriteCompose, RowMajorColumnsEndBelowTheSpanTop)
{
    TestImage sprite = MakeSprite(Sprite(kSprite24, kKeyOff)); // 12 rows
    TestImage view = MakeView(View(4));
    const TestImage before = view;
    // Scale 1.5: half height 9, rows 6 to 23 from the bottom; row 23 samples
    // 12 - 17 / 1.5, entry 0.
    ASSERT_EQ(SvrImageAdd(sprite.Record(), view.Record(), 20, 15, 1.5f, 0, 0, nullptr, nullptr),
              SVR_OK);
    const size_t stride = static_cast<size_t>(view.info.nStride);
    // Whole rows are compared, so nothing may be drawn anywhere in row 23.
    EXPECT_EQ(std::memcmp(&view.bits[23 * stride], &before.bits[23 * stride], stride), 0);
    // Row 22 samples 12 - 16 / 1.5, entry 1, and is drawn. This shows that the sprite does reach
    // up to the row below the untouched one.
    EXPECT_NE(std::memcmp(&view.bits[22 * stride], &before.bits[22 * stride], stride), 0);
}

TEST(SpriteCompose, SpriteCentredOffTheLeftDrawsNothing)
{
    TestImage sprite = MakeSprite(Sprite(kSprite32, kKeyOff)); // half width 5
    TestImage view = MakeView(View(4, kViewDepth));
    const TestImage before = view;
    // Depth 200 would win at the left edge, where row 14 of the view has depth 14 * 7 + 3 = 101.
    // The depth test therefore cannot hide a column drawn by mistake.
    EXPECT_EQ(SvrImageAdd(sprite.Record(), view.Record(), -5, 15, 1, 0, 200, nullptr, nullptr),
              SVR_OK);
    EXPECT_EQ(view.bits, before.bits);
    EXPECT_EQ(view.depth, before.depth);
}

// A 1 x 2 sprite: the first pixel is pure black, the second 1, 1, 1.
TEST(SpriteCompose, PureBlackIsTheKeyOfAFourByteSprite)
{
    TestImage sprite = MakeSprite(Sprite(kSprite32));
    // The raster is transposed, so nWidth counts the entries of a column: this is two columns of
    // one pixel each.
    sprite.info.nWidth = 1;
    sprite.info.nHeight = 2;
    sprite.info.nStride = 4;
    // The first pixel is keyed in spite of its fourth byte, 9, so that byte has no part in the
    // key. Replacing the vector's contents is fine because Record() below takes its pointer
    // afresh.
    sprite.bits = {0, 0, 0, 9, 1, 1, 1, 9};
    sprite.info.nSize = 8;
    TestImage view = MakeView(View(4, kViewKeyOff));
    const TestImage before = view;
    // Columns 19 and 20, row 29 - 15 = 14 from the bottom.
    ASSERT_EQ(SvrImageAdd(sprite.Record(), view.Record(), 20, 15, 2, 0, 0, nullptr, nullptr),
              SVR_OK);
    const size_t row = 14 * static_cast<size_t>(view.info.nStride);
    EXPECT_EQ(std::memcmp(&view.bits[row + 19 * 4], &before.bits[row + 19 * 4], 4), 0);
    // The fourth byte of a drawn pixel becomes 0: neither the sprite's 9 nor the 0xA5 the view
    // had.
    const uint8_t drawn[4] = {1, 1, 1, 0};
    EXPECT_EQ(std::memcmp(&view.bits[row + 20 * 4], drawn, 4), 0);
}

TEST(SpriteCompose, OneByteSpriteOnFourBytesAtThreeQuarters)
{
    TestImage sprite = MakeSprite(Sprite(kSpriteOwn, kKeyOff));
    // With one byte per pixel, a single pixel makes width, height, stride and size all 1.
    sprite.info.nWidth = sprite.info.nHeight = sprite.info.nStride = sprite.info.nSize = 1;
    sprite.bits = {7};
    sprite.palette[7] = SvrPaletteEntry{200, 101, 40};
    TestImage view = MakeView(View(4, kViewKeyOff));
    ASSERT_EQ(SvrImageAdd(sprite.Record(), view.Record(), 20, 15, 2, 0, 0, nullptr, nullptr),
              SVR_OK);
    // One view pixel: column 19, row 14; the fourth byte keeps its 0xA5.
    const uint8_t *out = &view.bits[14 * static_cast<size_t>(view.info.nStride) + 19 * 4];
    // In blue, green, red order, each component less its quarter: 40 - 10, 101 - 25 and 200 - 50.
    // The 101 pins the rounding, since 101 * 3 / 4 in integers would give 75 and not 76.
    const uint8_t want[4] = {30, 76, 150, 0xA5};
    EXPECT_EQ(std::memcmp(out, want, 4), 0);
}

TEST(SpriteCompose, EqualDepthIsNotDrawnAndKeepsTheDepth)
{
    TestImage sprite = MakeSprite(Sprite(kSprite32, kKeyOff));
    TestImage view = MakeView(View(4, kViewDepth));
    // One depth everywhere makes the outcome the same at each pixel: 100 against 100 must lose,
    // and 101 must win.
    std::fill(view.depth.begin(), view.depth.end(), 100);
    const TestImage before = view;
    ASSERT_EQ(SvrImageAdd(sprite.Record(), view.Record(), 20, 15, 1, 0, 100, nullptr, nullptr),
              SVR_OK);
    EXPECT_EQ(view.bits, before.bits);
    EXPECT_EQ(view.depth, before.depth);
    // The same view serves again, as the first call is required to leave it unchanged.
    ASSERT_EQ(SvrImageAdd(sprite.Record(), view.Record(), 20, 15, 1, 0, 101, nullptr, nullptr),
              SVR_OK);
    EXPECT_NE(view.bits, before.bits);
}

// On an 8-bit view a 1-byte sprite's bytes are window indices: its key looks
// up entry byte - pIndexMap[0] of its palette; bytes below pIndexMap[0] have
// no entry and count as black.
TEST(SpriteCompose, OneByteKeyOnEightBitsThroughTheIndexMap)
{
    Surroundings around;
    TestImage sprite = MakeSprite(Sprite(kSpriteOwn));
    // Three columns of one pixel, each two view pixels wide at scale 2.
    sprite.info.nWidth = 1;
    sprite.info.nHeight = 3;
    sprite.info.nStride = 1;
    sprite.info.nSize = 3;
    // 14 - 10 = entry 4, black; 15 - 10 = entry 5, a colour; 6 - 10 none.
    sprite.bits = {14, 15, 6};
    TestImage view = MakeView(View(1, kViewKeyOff));
    const TestImage before = view;
    ASSERT_EQ(SvrImageAdd(sprite.Record(), view.Record(), 20, 15, 2, 0, 0, &around.window,
                          nullptr),
              SVR_OK);
    // Columns 17 to 22 in pairs, row 14 from the bottom.
    const size_t row = 14 * static_cast<size_t>(view.info.nStride);
    // The view has (17 * 11 + 14 * 7 + 20) & 0xFF = 49 here, so a 14 drawn in spite of the key
    // would show.
    EXPECT_EQ(view.bits[row + 17], before.bits[row + 17]);
    // The byte goes into the view as it is: 15 is already a window index, and the map serves only
    // to look up its colour for the key.
    EXPECT_EQ(view.bits[row + 19], 15);
    EXPECT_EQ(view.bits[row + 20], 15);
    EXPECT_EQ(view.bits[row + 21], before.bits[row + 21]);
}

// Colours 0, 0, 255 and 15, 240, 0 share a slot of the per-call colour memory;
// each still gets its own nearest cube entry (3 and 12), through the index map.
TEST(SpriteCompose, FourByteColoursOnEightBitsEachGetTheirNearestEntry)
{
    Surroundings around;
    TestImage sprite = MakeSprite(Sprite(kSprite32, kKeyOff));
    sprite.info.nWidth = 1;
    sprite.info.nHeight = 3;
    sprite.info.nStride = 4;
    sprite.info.nSize = 12;
    // Pixels are stored blue, green, red. The third repeats the first, so the shared slot has to
    // change hands twice: a stale colour would show in the second pixel or in the third.
    sprite.bits = {255, 0, 0, 0, 0, 240, 15, 0, 255, 0, 0, 0};
    TestImage view = MakeView(View(1));
    ASSERT_EQ(SvrImageAdd(sprite.Record(), view.Record(), 20, 15, 2, 0, 0, &around.window,
                          nullptr),
              SVR_OK);
    const uint8_t *row = &view.bits[14 * static_cast<size_t>(view.info.nStride)];
    // Cube entries count blue in steps of 1 and green in steps of 4, with levels 85 apart. Blue
    // 255 is level 3, entry 3; green 240 is nearest to level 3, entry 12. The index map then adds
    // 10 to each.
    EXPECT_EQ(row[17], 3 + 10);
    EXPECT_EQ(row[19], 12 + 10);
    EXPECT_EQ(row[21], 3 + 10);
}
