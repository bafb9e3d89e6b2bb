// What compositing answers for records it cannot draw from, and for what a
// drawing lacks: a status, and the view left as it was.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/sprite_fixture.h"
#include "tests/support/memory_check.h"

namespace {

// One call, with everything a drawing may read present until a case takes
// it away.
struct Call {
    TestImage sprite;
    TestImage view;
    bool bNoSprite = false;
    bool bNoView = false;
    // With the default 12 rows and 10 columns this covers view columns 13 to 26 and rows 6 to 23,
    // well inside the 40 x 30 view, so an unwanted drawing has pixels to change.
    float fScale = 1.5f;
    std::vector<int32_t> indexMap = OffsetIndexMap();
    std::vector<SvrPaletteEntry> given = GivenPalette();
    // Owns the platform palette whose handle window keeps, so the handle is good for as long as
    // the Call lives. Its deleted copy makes Call non-copyable too.
    TestPlatformPalette windowPalette{WindowPalette()};
    SvrWinInfo window{};
    // When false, Run passes a null window; bGiven does the same for the given palette. The data
    // itself stays in place.
    bool bWindow = true;
    bool bGiven = true;

    Call(const SpriteShape &spriteShape, const ViewShape &viewShape)
        : sprite(MakeSprite(spriteShape)), view(MakeView(viewShape))
    {
        window.hPalette = windowPalette.Handle();
    }

    // Pointers are taken at the moment of the call because a case may have changed the vectors
    // since construction. An emptied index map is passed as null, not as a pointer to no entries.
    int Run()
    {
        window.pIndexMap = indexMap.empty() ? nullptr : indexMap.data();
        return SvrImageAdd(bNoSprite ? nullptr : sprite.Record(),
                           bNoView ? nullptr : view.Record(), 20, 15, fScale, 0, 0,
                           bWindow ? &window : nullptr, bGiven ? given.data() : nullptr);
    }
};

// The two byte counts choose the compositing path, and change then alters a complete Call just
// before it runs.
struct Case {
    std::string name;
    int32_t spriteBytes;
    int32_t viewBytes;
    std::function<void(Call &)> change;
    int status;
};

// Only the kind varies. The defaults leave the sprite keyed and at paint level 5, equal to the
// view's, so it is in front unless a case lowers it.
SpriteShape SpriteOf(int32_t bytes)
{
    SpriteShape shape;
    shape.nBytesPerPixel = bytes;
    return shape;
}

ViewShape ViewOf(int32_t bytes)
{
    ViewShape shape;
    shape.nBytesPerPixel = bytes;
    return shape;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Statuses are plain numbers. In this table 17 answers an absent record, pixels, window data or
// given palette; 10 a view format that cannot be drawn to or a missing sprite or view palette; 16
// sizes or a scale that do not fit; and 0 a call that succeeds, whether or not it paints.
const Case kCases[] = {
    {"no sprite", kSprite32, 4, [](Call &c) { c.bNoSprite = true; }, 17},
    {"no view", kSprite32, 4, [](Call &c) { c.bNoView = true; }, 17},
    {"a sprite without pixels", kSprite32, 4, [](Call &c) { c.sprite.bits.clear(); }, 17},
    {"a view without pixels", kSprite32, 4, [](Call &c) { c.view.bits.clear(); }, 17},
    {"a view of three bytes per pixel", kSprite32, 4,
     [](Call &c) { c.view.info.nBytesPerPixel = 3; }, 10},
    {"a view of two bytes per pixel", kSprite32, 4,
     [](Call &c) { c.view.info.nBytesPerPixel = 2; }, 10},
    {"a view whose stride is shorter than a row", kSprite32, 4,
     [](Call &c) { c.view.info.nStride = c.view.info.nWidth * 4 - 4; }, 16},
    {"a view whose nSize is short of its rows", kSprite32, 4,
     [](Call &c) { c.view.info.nSize -= 1; }, 16},
    {"a view of no columns", kSprite32, 4, [](Call &c) { c.view.info.nWidth = 0; }, 16},
    {"a view of negative height", kSprite32, 4, [](Call &c) { c.view.info.nHeight = -30; }, 16},
    {"a sprite whose nSize is short of its raster", kSprite32, 4,
     [](Call &c) { c.sprite.info.nSize -= 1; }, 16},
    {"a sprite whose stride is shorter than its entries", kSprite32, 4,
     [](Call &c) { c.sprite.info.nStride -= 1; }, 16},
    {"a sprite of no rows", kSprite32, 4, [](Call &c) { c.sprite.info.nWidth = 0; }, 16},
    {"a sprite of negative columns", kSprite32, 4, [](Call &c) { c.sprite.info.nHeight = -3; },
     16},
    {"a sprite with more columns than its buffer", kSprite32, 4,
     [](Call &c) { c.sprite.info.nHeight += 1; }, 16},
    {"a 1-byte sprite whose nSize is short", kSpriteOwn, 4,
     [](Call &c) { c.sprite.info.nSize -= 1; }, 16},
    {"a 24-bit sprite whose rows are shorter than its columns", kSprite24, 4,
     [](Call &c) { c.sprite.info.nStride = 3 * c.sprite.info.nHeight - 1; }, 16},
    {"a 24-bit sprite whose nSize is short of nWidth rows", kSprite24, 4,
     [](Call &c) { c.sprite.info.nSize -= 1; }, 16},
    {"a 24-bit sprite whose rows and columns are swapped", kSprite24, 4,
     [](Call &c) { std::swap(c.sprite.info.nWidth, c.sprite.info.nHeight); }, 16},
    {"a kind-0 sprite whose nSize is short of nWidth rows", kSpriteGiven, 1,
     [](Call &c) { c.sprite.info.nSize -= 1; }, 16},
    {"two bytes per pixel, read as four", kSprite32, 4,
     [](Call &c) {
         // The record is consistent at two bytes: 12 entries give a stride of 24, and 10 columns
         // an nSize of 240. Read as four bytes per pixel the same raster would need 480, so it
         // must be refused.
         c.sprite.info.nBytesPerPixel = 2;
         c.sprite.info.nStride = 2 * c.sprite.info.nWidth;
         c.sprite.info.nSize = c.sprite.info.nStride * c.sprite.info.nHeight;
     },
     16},
    {"scale 0", kSprite32, 4, [](Call &c) { c.fScale = 0; }, 16},
    {"a negative scale", kSprite32, 4, [](Call &c) { c.fScale = -1.5f; }, 16},
    {"a scale that is not a number", kSprite32, 4, [](Call &c) { c.fScale = kNaN; }, 16},
    {"an infinite scale", kSprite32, 4, [](Call &c) { c.fScale = kInfinity; }, 16},
    {"a scale whose half extent passes the int range", kSprite32, 4,
     [](Call &c) { c.fScale = 1e30f; }, 16},
    {"a 1-byte sprite without palette", kSpriteOwn, 4,
     [](Call &c) { c.sprite.palette.clear(); }, 10},
    {"a kind-0 sprite on four bytes without palette", kSpriteGiven, 4,
     [](Call &c) {
         // Read transposed here: 10 rows of 10 entries.
         c.sprite.info.nWidth = 10;
         // With nWidth cut to 10 the entries fit the 10-byte rows, so the missing palette is what
         // gets reported and not the geometry.
         c.sprite.palette.clear();
     },
     10},
    {"a keyed 1-byte sprite on 8 bits without palette", kSpriteOwn, 1,
     [](Call &c) { c.sprite.palette.clear(); }, 10},
    {"a keyed 1-byte sprite on 8 bits without window", kSpriteOwn, 1,
     [](Call &c) { c.bWindow = false; }, 17},
    {"a keyed 1-byte sprite on 8 bits, a window without index map", kSpriteOwn, 1,
     [](Call &c) { c.indexMap.clear(); }, 17},
    {"a 32-bit sprite on 8 bits, a view without palette", kSprite32, 1,
     [](Call &c) { c.view.palette.clear(); }, 10},
    {"a 32-bit sprite on 8 bits without window", kSprite32, 1,
     [](Call &c) { c.bWindow = false; }, 17},
    {"a 32-bit sprite on 8 bits, a window without index map", kSprite32, 1,
     [](Call &c) { c.indexMap.clear(); }, 17},
    {"a kind-0 sprite on 8 bits without the given palette", kSpriteGiven, 1,
     [](Call &c) { c.bGiven = false; }, 17},
    {"a kind-0 sprite on 8 bits without window", kSpriteGiven, 1,
     [](Call &c) { c.bWindow = false; }, 17},
    {"a kind-0 sprite on 8 bits, a window without palette", kSpriteGiven, 1,
     [](Call &c) { c.window.hPalette = nullptr; }, 17},
    {"a kind-0 sprite on 8 bits, a palette the platform does not know", kSpriteGiven, 1,
     [](Call &c) { c.window.hPalette = reinterpret_cast<void *>(uintptr_t{1}); }, 17},
    {"behind an 8-bit view, a window without palette", kSpriteOwn, 1,
     [](Call &c) {
         // Level 1 against the view's 5 puts the sprite behind. The view's bytes must then be
         // turned into colours to find its key, and that is what needs the window's palette.
         c.sprite.info.nPaintLevel = 1;
         c.window.hPalette = nullptr;
     },
     17},
    // What a drawing does not read may be missing.
    {"an unkeyed 1-byte sprite on 8 bits needs neither palette nor window", kSpriteOwn, 1,
     [](Call &c) {
         // Without a key the sprite's bytes go to the view as they are, so no colour is ever
         // looked up.
         c.sprite.info.nChromaKey = 0;
         c.sprite.palette.clear();
         c.bWindow = false;
     },
     0},
    {"a sprite that is not drawn needs no palette", kSpriteOwn, 4,
     [](Call &c) {
         // Behind a view that has no key colour the sprite can show nowhere, so the call succeeds
         // before the palette matters.
         c.sprite.info.nPaintLevel = 1;
         c.view.info.nChromaKey = 0;
         c.sprite.palette.clear();
     },
     0},
    {"a 24-bit sprite on 8 bits needs nothing", kSprite24, 1, [](Call &c) { c.bWindow = false; },
     0},
    {"a scale too small for a pixel", kSprite32, 4,
     [](Call &c) { c.fScale = std::numeric_limits<float>::denorm_min(); }, 0},
};

} // namespace

// Every case builds its own Call, so a change made for one cannot reach the next.
TEST(SpriteRecords, StatusAndOnFailureTheViewLeftAsItWas)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Call call(SpriteOf(c.spriteBytes), ViewOf(c.viewBytes));
        c.change(call);
        call.view.Record();
        // Copied after the change, since a case may have emptied view.bits and the comparison has
        // to start from that state.
        const TestImage before = call.view;
        EXPECT_EQ(call.Run(), c.status);
        // Calls that succeed may have painted, so only failures are held to an unchanged view.
        if (c.status != SVR_OK) {
            EXPECT_EQ(call.view.bits, before.bits);
        }
    }
}

// At scale 3e8 the half extents are 1.5e9 across and 1.8e9 up, which fit in an int, but adding
// them to a centre at the limit does not. Computed in full, the sprite misses the view: for the
// highest x its left edge is 647483647. A wrapped sum could bring it back over the view.
TEST(SpriteRecords, CentresAtTheIntLimits)
{
    const int32_t lowest = std::numeric_limits<int32_t>::min();
    const int32_t highest = std::numeric_limits<int32_t>::max();
    for (auto [x, y] : {std::pair{highest, lowest}, std::pair{lowest, highest}}) {
        TestImage sprite = MakeSprite(SpriteOf(kSprite32));
        TestImage view = MakeView(ViewOf(4));
        const TestImage before = view;
        // A 32-bit sprite on a 4-byte view reads neither window nor given palette, so both may be
        // null.
        EXPECT_EQ(SvrImageAdd(sprite.Record(), view.Record(), x, y, 3e8f, 0, 0, nullptr, nullptr),
                  SVR_OK);
        EXPECT_EQ(view.bits, before.bits);
    }
}

// Makes the drawing's allocations fail in turn; each failure must be reported and must come before
// the first pixel is written.
TEST(SpriteRecords, OutOfMemoryDrawsNothing)
{
    TestImage sprite = MakeSprite(SpriteOf(kSprite32));
    const TestImage fresh = MakeView(ViewOf(4));
    TestImage view = fresh;
    // Declared outside both lambdas so that the second can check what the first one's call
    // returned.
    int status = SVR_OK;
    ForEachAllocationFailure(
        [&] {
            // Restores the view for every round, so pixels painted in one cannot hide or cause a
            // difference in the next. Record() in the call then points the copied record at view's
            // own buffers.
            view = fresh;
            status = SvrImageAdd(sprite.Record(), view.Record(), 20, 15, 1.5f, 0, 0, nullptr,
                                 nullptr);
        },
        [&](long) {
            EXPECT_EQ(status, SVR_OUT_OF_MEMORY);
            EXPECT_EQ(view.bits, fresh.bits);
        });
}
