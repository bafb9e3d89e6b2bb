/*
 * Runs bitmap draws through the platform layer on the headless backend and reads the window back
 * to check the result. The fixture gives each test a 16 by 12 window with the case palette
 * selected; pictures come from Picture and are judged by ExpectCasePicture or StillWhite. Rejected
 * draws are checked twice, by status and by the window staying white. A test that deletes the
 * shared palette must set the member to null, because TearDown deletes whatever is left there.
 */
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/bitmap.h"
#include "platform/headless.h"
#include "platform/palette.h"
#include "tests/platform/bitmap_cases.h"
#include "tests/platform/window_fixture.h"

namespace {

class Bitmaps : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(window.status(), PLAT_OK);
        std::vector<PlatColorQuad> entries = CasePalette();
        ASSERT_EQ(PlatCreatePalette(entries.data(), static_cast<int>(entries.size()), &palette),
                  PLAT_OK);
        ASSERT_EQ(PlatSelectPalette(window.handle(), palette, nullptr), PLAT_OK);
    }

    void TearDown() override
    {
        // The palette is null when SetUp stopped before creating it or when a test has already
        // deleted it. The window is a member, so it still exists here and is destroyed after
        // TearDown.
        if (palette != nullptr)
            PlatDeletePalette(palette);
        Pump();
    }

    static std::vector<uint32_t> Picture(PlatWindow w)
    {
        std::vector<uint32_t> pixels(kCaseWindowWidth * kCaseWindowHeight);
        PlatRect all = {0, 0, kCaseWindowWidth, kCaseWindowHeight};
        // A fatal ASSERT cannot be used in a function that returns a value. If the read fails, the
        // pixels may stay at their initial 0, which is black and so not taken for an untouched
        // white window.
        EXPECT_EQ(PlatHeadlessReadWindow(w, &all, pixels.data()), PLAT_OK);
        return pixels;
    }

    bool StillWhite()
    {
        for (uint32_t pixel : Picture(window.handle())) {
            if (pixel != 0x00FFFFFF)
                return false;
        }
        return true;
    }

    TestWindow window{{0, 0, kCaseWindowWidth, kCaseWindowHeight}};
    PlatPalette palette = nullptr;
};

TEST_F(Bitmaps, EveryCaseDrawsItsPicture)
{
    for (const DrawCase &c : DrawCases()) {
        SCOPED_TRACE(c.name);
        // Each case needs its own window, since the picture check expects white around the bitmap
        // and an earlier draw would still be there.
        TestWindow fresh({0, 0, kCaseWindowWidth, kCaseWindowHeight});
        ASSERT_EQ(PlatSelectPalette(fresh.handle(), palette, nullptr), PLAT_OK);
        CaseBitmap bitmap;
        MakeCaseBitmap(c, &bitmap);
        ASSERT_EQ(PlatDrawBitmap(fresh.handle(), c.x, c.y, &bitmap.header), PLAT_OK);
        ExpectCasePicture(c, Picture(fresh.handle()));
    }
}

TEST_F(Bitmaps, BadHeadersDrawNothing)
{
    // The valid header behind these cases has rows of 5 bytes padded to a stride of 8, and 4 rows
    // in 32 bytes. Each bad value sits next to that: a stride of 4 is too short, 5 and 9 are not
    // multiples of 4, and a size of 31 is one byte short.
    const DrawCase base = {"base", 8, PLAT_COLORS_TABLE, 0, 0, 5, 4, 0};
    struct Case {
        const char *name;
        std::function<void(PlatBitmap &)> spoil;
    } cases[] = {
        {"no pixels", [](PlatBitmap &b) { b.pBits = nullptr; }},
        {"width 0", [](PlatBitmap &b) { b.nWidth = 0; }},
        {"negative width", [](PlatBitmap &b) { b.nWidth = -5; }},
        {"height 0", [](PlatBitmap &b) { b.nHeight = 0; }},
        {"top-down height", [](PlatBitmap &b) { b.nHeight = -4; }},
        {"4 bits", [](PlatBitmap &b) { b.nBitCount = 4; }},
        {"stride short of a row", [](PlatBitmap &b) { b.nStride = 4; }},
        {"stride not a multiple of 4", [](PlatBitmap &b) { b.nStride = 9; }},
        {"rows not padded", [](PlatBitmap &b) { b.nStride = 5; }},
        {"buffer short of the rows", [](PlatBitmap &b) { b.nSize = 31; }},
        {"rows overflowing the buffer size", [](PlatBitmap &b) { b.nHeight = 0x7FFFFFFF; }},
        {"width overflowing a stride", [](PlatBitmap &b) { b.nWidth = 0x7FFFFFFF; }},
        {"no colour table", [](PlatBitmap &b) { b.pColors = nullptr; }},
        {"no colours", [](PlatBitmap &b) { b.nColors = 0; }},
        {"257 colours", [](PlatBitmap &b) { b.nColors = 257; }},
        {"unknown colour use", [](PlatBitmap &b) { b.nColorUse = 2; }},
    };
    for (const Case &c : cases) {
        CaseBitmap bitmap;
        // The bitmap is rebuilt for each case, so a single spoiled field is the sole reason for
        // the refusal.
        MakeCaseBitmap(base, &bitmap);
        c.spoil(bitmap.header);
        EXPECT_EQ(PlatDrawBitmap(window.handle(), 0, 0, &bitmap.header), PLAT_E_ARGUMENT) << c.name;
    }
    EXPECT_EQ(PlatDrawBitmap(window.handle(), 0, 0, nullptr), PLAT_E_ARGUMENT);
    EXPECT_TRUE(StillWhite());
}

TEST_F(Bitmaps, PaletteIndicesNeedASelectedPalette)
{
    const DrawCase c = DrawCases()[1];
    ASSERT_EQ(c.colorUse, PLAT_COLORS_PALETTE);
    CaseBitmap bitmap;
    MakeCaseBitmap(c, &bitmap);
    PlatPalette previous = nullptr;
    // Selecting null deselects the palette and hands back the one that was selected, which stays
    // alive and is selected again below.
    ASSERT_EQ(PlatSelectPalette(window.handle(), nullptr, &previous), PLAT_OK);
    EXPECT_EQ(previous, palette);
    EXPECT_EQ(PlatDrawBitmap(window.handle(), c.x, c.y, &bitmap.header), PLAT_E_ARGUMENT);
    ASSERT_EQ(PlatSelectPalette(window.handle(), palette, nullptr), PLAT_OK);
    ASSERT_EQ(PlatDeletePalette(palette), PLAT_OK); // deleting also deselects it
    // Without this, TearDown would delete the same palette a second time.
    palette = nullptr;
    EXPECT_EQ(PlatDrawBitmap(window.handle(), c.x, c.y, &bitmap.header), PLAT_E_ARGUMENT);
    EXPECT_TRUE(StillWhite());
}

TEST_F(Bitmaps, StrideOfDeviceIndependentRows)
{
    // A stride is the row's bits in whole bytes, rounded up to a multiple of 4: 3 pixels of 24
    // bits are 9 bytes, so 12. The result is 0 for a width below 1, an unsupported bit count such
    // as 12, or a row too long for 32 bits.
    struct Case {
        int32_t width, bits, stride;
    } cases[] = {
        {1, 8, 4}, {4, 8, 4}, {5, 8, 8}, {3, 16, 8}, {2, 16, 4}, {3, 24, 12},
        {4, 24, 12}, {1, 32, 4}, {0, 8, 0}, {-1, 32, 0}, {4, 12, 0}, {0x7FFFFFFF, 32, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlatBitmapStride(c.width, c.bits), c.stride) << c.width << " x " << c.bits;
}

TEST_F(Bitmaps, WindowsKeepTheBackendThatMadeThem)
{
    // The altered copy is declared before the window made with it, so it outlives that window. The
    // default backend is restored before the draw; the unsupported status then shows that the call
    // still went to the window's own backend, whose DrawBitmap is null.
    PlatBackend bare = *PlatHeadlessBackend();
    bare.pszName = "bare";
    bare.DrawBitmap = nullptr;
    PlatSetBackend(&bare);
    TestWindow other;
    PlatSetBackend(nullptr);
    CaseBitmap bitmap;
    // A 32-bit case needs no palette, which this window does not have, so the draw cannot be
    // refused for that reason.
    MakeCaseBitmap(DrawCases()[4], &bitmap);
    EXPECT_EQ(PlatDrawBitmap(other.handle(), 0, 0, &bitmap.header), PLAT_E_UNSUPPORTED);
    uint32_t pixel = 0;
    PlatRect corner = {0, 0, 1, 1};
    EXPECT_EQ(PlatHeadlessReadWindow(other.handle(), &corner, &pixel), PLAT_E_HANDLE)
        << "not a headless window";
}

TEST_F(Bitmaps, ReadingBackChecksTheArea)
{
    uint32_t pixels[4] = {};
    // Rectangles are x, y, width, height. This one starts in the last column and reaches one past
    // it, while corner covers just the bottom-right pixel and is the largest valid position.
    PlatRect outside = {15, 0, 2, 1};
    PlatRect negative = {-1, 0, 1, 1};
    PlatRect corner = {15, 11, 1, 1};
    EXPECT_EQ(PlatHeadlessReadWindow(window.handle(), &outside, pixels), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatHeadlessReadWindow(window.handle(), &negative, pixels), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatHeadlessReadWindow(window.handle(), &corner, nullptr), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatHeadlessReadWindow(window.handle(), &corner, pixels), PLAT_OK);
    EXPECT_EQ(pixels[0], 0x00FFFFFFu);
    EXPECT_EQ(PlatHeadlessReadWindow(nullptr, &corner, pixels), PLAT_E_HANDLE);
}

} // namespace
