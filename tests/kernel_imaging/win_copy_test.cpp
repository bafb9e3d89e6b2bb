// SvrWinCopy: images drawn into headless windows at every display depth,
// read back from the window; the ordered dither, the 5-5-5 diffusion, the
// copy decision, bad records and allocation failures.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "kernel/imaging/win_copy_decision.h"
#include "kernel/imaging/win_dither.h"
#include "platform/memory.h"
#include "platform/palette.h"
#include "tests/kernel_imaging/win_copy_checks.h"
#include "tests/kernel_imaging/win_fixture.h"
#include "tests/kernel_render/render_fixture.h"
#include "tests/support/memory_check.h"

// Every row of kDepthCases goes through ExpectCopyLands, which puts a 13 x 9 image at (7, 5) of a
// 40 x 24 window. The image should fill columns 7 to 19 and rows 5 to 13, and every other window
// pixel must stay white, so a misplaced or oversized draw fails too.
TEST(WinCopy, LandsAtTheDestinationAtEveryDepth)
{
    for (const DepthCase &c : kDepthCases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each depth is checked for leaks on its own. It is built
        // before the window and the image and therefore destroyed after them.
        LeakGuard leaks;
        ExpectCopyLands(c, PlatHeadlessReadWindow);
    }
}

// Feeds the output of SvrProjectImage straight into SvrWinCopy, so the pixels and the display
// pointer are in the state a real render leaves, not that of a hand-made PixelImage.
TEST(WinCopy, RenderedViewShowsAsRendered)
{
    LeakGuard leaks;
    CylinderShape shape;
    TestPanorama panorama(shape);
    TestOutput view(64, 48, 4);
    SvrViewInfo eye = MakeView(60, 90, 0);
    ASSERT_EQ(SvrProjectImage(panorama.Handle(), &eye, view.Image(), 0), SVR_OK);
    ASSERT_EQ(view.Image()->pDisplay, view.Image()->pBits) << "the fast path draws in place";

    // Both passes share one rendered view. The 8-bit pass comes last because the check after the
    // loop looks for the separate display copy that the dither makes.
    for (int bits : {32, 8}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        OutputWindow window(80, 60, bits);
        PrepareColors(window.Record());
        window.Record()->xDest = 3;
        window.Record()->yDest = 9;
        ASSERT_EQ(SvrWinCopy(window.Record(), view.Image()), SVR_OK);
        std::vector<uint32_t> picture = window.Picture();
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // The fourth byte is no part of the colour and is masked off. In what remains blue
                // is the lowest byte, the order in which DitheredCube takes its channels.
                const uint32_t pixel = view.Pixel(x, y) & 0xFFFFFF;
                // Raster rows run bottom up, so picture row 0 of the 48 is raster row 47. The
                // dither pattern follows the raster row, not the picture row.
                const int r = 47 - y;
                const uint32_t want =
                    bits == 32 ? pixel
                               : CubeColor(DitheredCube(x, r, pixel & 0xFF, pixel >> 8 & 0xFF,
                                                        pixel >> 16 & 0xFF));
                // Adds the destination (3, 9) in a window 80 pixels wide: view pixel (0, 0) is
                // picture element 9 * 80 + 3 = 723.
                ASSERT_EQ(picture[static_cast<size_t>(9 + y) * 80 + 3 + x], want)
                    << "view pixel " << x << ", " << y;
            }
        }
    }
    EXPECT_NE(view.Image()->pDisplay, view.Image()->pBits)
        << "the dither gives the view a display copy of its own";
}

// The two extremes must come out flat. With an 8 x 8 image each position of the 8 x 8 matrix is
// met exactly once, so no threshold may push white below the last of the 64 cube colours or lift
// black above the first.
TEST(WinCopy, WhiteDithersToTheLastCubeColourAndBlackToTheFirst)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    PrepareColors(window.Record());
    for (uint32_t color : {kWhite, PLAT_RGB(0, 0, 0)}) {
        PixelImage image(8, 8, 32, [&](int, int) { return color; });
        ASSERT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
        const uint8_t want = color == kWhite ? 63 : 0;
        // A display row of 8 one-byte pixels is already a multiple of 4 bytes and has no padding,
        // so i runs straight through all rows: i = 50 is raster row 6, column 2.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(image.Record()->pDisplay[i], want) << "matrix position " << i;
    }
}

TEST(WinCopy, DitherUsesTheMatrixWithItsRepeated35)
{
    // Blue 37 scales to 28: against 35 it stays at level 0, against the
    // classical matrix's 37 it would reach level 1.
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    PrepareColors(window.Record());
    // A constant colour leaves the matrix position as the only thing that can change the result.
    // With red and green at 0, the index is the blue level itself, 0 or 1.
    PixelImage image(8, 8, 32, [](int, int) { return PLAT_RGB(0, 0, 37); });
    ASSERT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
    const uint8_t *display = image.Record()->pDisplay;
    const int stride = image.Record()->nDisplayStride;
    // The four expectations fit a level that rises once scaled value plus threshold reaches 64: 28
    // + 35 = 63 and 28 + 15 = 43 stay at 0, while 28 + 47 = 75 and 28 + 63 = 91 give 1.
    EXPECT_EQ(display[6 * stride + 7], 0) << "threshold 35 at row 6, column 7";
    EXPECT_EQ(display[6 * stride + 0], 0) << "threshold 15";
    EXPECT_EQ(display[6 * stride + 1], 1) << "threshold 47";
    EXPECT_EQ(display[7 * stride + 0], 1) << "threshold 63";
    // Every value of every channel at every matrix position, and a row of
    // sixteen pixels at a time and single ones after.
    PixelImage ramp(256, 8, 1024, [](int x, int y) {
        // Along each row red climbs and green falls through all 256 values. Since 7 is odd, x * 7
        // + y modulo 256 also gives blue each value once per row, in another order, so the
        // channels do not move in step.
        return PLAT_RGB(x, 255 - x, (x * 7 + y) & 0xFF);
    });
    // Width 45 is two blocks of sixteen and thirteen single pixels, so the change from blocks to
    // singles falls inside the row.
    PixelImage odd(45, 8, 180, Pattern);
    for (PixelImage *wide : {&ramp, &odd}) {
        ASSERT_EQ(SvrWinCopy(window.Record(), wide->Record()), SVR_OK);
        const SvrImageInfo &record = *wide->Record();
        for (int r = 0; r < 8; ++r) {
            for (int x = 0; x < record.nWidth; ++x) {
                const uint8_t *at = wide->At(x, r);
                // Both sides are addressed by raster row, so nothing is flipped here. The record's
                // own display stride is used because 45 one-byte pixels are padded at the end of
                // each row.
                ASSERT_EQ(record.pDisplay[r * record.nDisplayStride + x],
                          DitheredCube(x, r, at[0], at[1], at[2]))
                    << "pixel " << x << ", raster row " << r << " of " << record.nWidth;
            }
        }
    }
}

// Shows that the dither writes what the window's index map holds for a cube colour, not the cube
// number itself.
TEST(WinCopy, DitherMapsCubeColoursThroughTheIndexMap)
{
    LeakGuard leaks;
    OutputWindow window(21, 4, 8);
    PrepareColors(window.Record());
    // The map is reversed, so an ignored map cannot pass. Cube colour 5 gets 0x33A, whose low byte
    // 0x3A is 58, or 63 - 5.
    for (int j = 0; j < 64; ++j)
        window.Record()->pIndexMap[j] = 0x300 + 63 - j; // the low byte counts
    PixelImage image(21, 4, 84, Pattern);
    ASSERT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
    for (int r = 0; r < 4; ++r) {
        for (int x = 0; x < 21; ++x) {
            const uint8_t *at = image.At(x, r);
            // 24 is the display stride: 21 one-byte pixels rounded up to a multiple of 4.
            EXPECT_EQ(image.Record()->pDisplay[r * 24 + x], 63 - DitheredCube(x, r, at[0], at[1], at[2]))
                << x << ", " << r;
        }
    }
}

// Compares the 16-bit display buffer itself with the reference Diffused555 rather than the window,
// so images larger than the 8 x 8 window can be checked to their last pixel.
TEST(WinCopy, Diffusion555CarriesAcrossRowsAndStaysWithinLevels)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 16);
    PrepareColors(window.Record());
    // The 8 x 8 white image matches the decided window and size, and the later images differ in
    // size from the window record. In both situations a decision already made is kept, so every
    // copy in this test converts.
    ForcedDecision forced({window.Handle(), 8, 8, kCopyConvert});

    PixelImage white(8, 8, 32, [](int, int) { return kWhite; });
    ASSERT_EQ(SvrWinCopy(window.Record(), white.Record()), SVR_OK);
    for (int i = 0; i < 64; ++i) {
        uint16_t value = 0;
        std::memcpy(&value, white.Record()->pDisplay + 2 * i, 2);
        // 0x7FFF is 31 in all three 5-bit channels. A remainder carried past the top level would
        // spill into a neighbouring channel or wrap round and show here.
        ASSERT_EQ(value, 0x7FFF) << "pixel " << i;
    }

    // Odd widths: every row carries a padding slot; remainders that cross
    // the ends of rows and, at 45, pass from eight pixels taken at once to
    // single ones and back.
    for (int width : {7, 45}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const int height = 11;
        // Colours vary in both directions, so that the remainders differ from pixel to pixel and a
        // wrong carry changes later values.
        PixelImage image(width, height, 4 * width, [](int x, int y) {
            return PLAT_RGB(254 - x, 7 + 9 * y, (x * 29 + y * 13) & 0xFF);
        });
        ASSERT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
        const std::vector<uint16_t> want = Diffused555(*image.Record());
        // Guards the test itself: if both forms of the reference gave the same values for this
        // image, the comparison below could not say which one the copy follows.
        ASSERT_NE(want, Diffused555(*image.Record(), true)) << "the image tells the two apart";
        // Two-byte rows rounded up to 4 bytes: width 7 takes 14 bytes and gets 16, width 45 takes
        // 90 and gets 92. That leaves one unused 16-bit slot at the end of each row.
        const int stride = (2 * width + 3) / 4 * 4;
        for (int r = 0; r < height; ++r) {
            for (int x = 0; x < width; ++x) {
                uint16_t value = 0;
                std::memcpy(&value, image.Record()->pDisplay + r * stride + 2 * x, 2);
                ASSERT_EQ(value, want[static_cast<size_t>(r) * width + x]) << x << ", " << r;
            }
        }
    }
}

// Fixes the contract of bDisplayStale: a copy converts when the flag is set and clears it
// afterwards, so code that changes pBits must set it again or the window goes on showing the old
// picture.
TEST(WinCopy, ConvertsTheDisplayCopyOnlyWhenThePixelsChanged)
{
    for (int bits : {16, 24}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        LeakGuard leaks;
        OutputWindow window(6, 4, bits);
        PrepareColors(window.Record());
        ForcedDecision forced({window.Handle(), 6, 4, kCopyConvert});
        PixelImage image(6, 4, 24, [](int, int) { return PLAT_RGB(200, 100, 50); });
        SvrImageInfo *record = image.Record();
        ASSERT_EQ(SvrWinCopy(window.Record(), record), SVR_OK);
        EXPECT_EQ(record->bDisplayStale, 0);
        ASSERT_NE(record->pDisplay, nullptr) << "a display copy is made for the conversion";
        // Kept as drawn instead of being compared with (200, 100, 50), because at 16 bits the
        // conversion to 5-bit channels changes the colour.
        const uint32_t first = window.Picture()[0];

        // Changes the pixels behind the record's back, leaving bDisplayStale at 0. Black is far
        // from the first colour, so a needless conversion would be seen at once.
        std::memset(record->pBits, 0, static_cast<size_t>(record->nSize));
        ASSERT_EQ(SvrWinCopy(window.Record(), record), SVR_OK);
        EXPECT_EQ(window.Picture()[0], first) << "unchanged pixels: the old conversion is drawn";

        record->bDisplayStale = 1;
        ASSERT_EQ(SvrWinCopy(window.Record(), record), SVR_OK);
        EXPECT_EQ(window.Picture()[0], PLAT_RGB(0, 0, 0));
        EXPECT_EQ(record->bDisplayStale, 0);
    }
}

// When pDisplay and pBits are one buffer, the conversion writes over the pixels it is reading. The
// result must be the same as with separate buffers, and no second buffer may be attached.
TEST(WinCopy, ConvertsInPlaceWhenTheDisplayCopyIsThePixelBuffer)
{
    for (int bits : {16, 24}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        LeakGuard leaks;
        OutputWindow window(9, 5, bits);
        PrepareColors(window.Record());
        ForcedDecision forced({window.Handle(), 9, 5, kCopyConvert});
        PixelImage image(9, 5, 36, Pattern);
        // A twin with the same contents. The copy destroys the source pixels of image, so the
        // expected picture and the diffusion are taken from this one.
        PixelImage original(9, 5, 36, Pattern);
        const std::vector<uint16_t> diffused = Diffused555(*original.Record());
        image.Record()->pDisplay = image.Record()->pBits;
        ASSERT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
        EXPECT_EQ(image.Record()->pDisplay, image.Record()->pBits);
        ExpectPicture(window, 9, original, 0, 0, [&](int x, int y) {
            return Expected(original, bits, true, x, y, diffused);
        });
    }
}

// One-byte pixels are palette indices, and the colour shown must be the same whether the display
// has a palette (8 bits) or the colours have to be looked up (16, 24 and 32).
TEST(WinCopy, OneBytePixelsIndexTheWindowPaletteAtEveryDepth)
{
    // Only the low byte of each 16-bit channel counts: 0x1FF shows as 255, and {0x180, 0x140,
    // 0x120} as (0x80, 0x40, 0x20). The high bytes are filled to catch a reader that takes them
    // instead.
    const SvrPaletteEntry entries[4] = {
        {0x1FF, 0, 0}, {0, 0x2FF, 0}, {0, 0, 0x3FF}, {0x180, 0x140, 0x120}};
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        LeakGuard leaks;
        OutputWindow window(12, 6, bits);
        window.Record()->nColors = 4;
        // PrepareColors would install the cube palette, so its steps are written out here with the
        // four entries in its place.
        ASSERT_EQ(SvrWinPalette(window.Record(), 4, entries), SVR_OK);
        SvrHandle panorama = nullptr;
        ASSERT_EQ(SvrCreatePanorama(&panorama, 0), SVR_OK);
        ASSERT_EQ(SvrSetColors(panorama, window.Record()), SVR_OK);
        SvrDestroyPanorama(panorama);
        window.Record()->xDest = 2;
        window.Record()->yDest = 1;

        // A copy of the window record with only the size changed: the image is created with the
        // window's other settings, while the window's own record keeps 12 x 6.
        SvrWinInfo sizing = *window.Record();
        SvrImageInfo *image = nullptr;
        sizing.nWidth = 5;
        sizing.nHeight = 3;
        ASSERT_EQ(SvrCreateImage(&sizing, &image), 0);
        // The test supplies the pixel buffer, allocated with PlatMalloc because SvrImageFree later
        // releases it along with the record's contents.
        image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
        for (int r = 0; r < 3; ++r)
            for (int x = 0; x < image->nStride; ++x)
                image->pBits[r * image->nStride + x] = static_cast<uint8_t>((x + r) % 4);
        ASSERT_EQ(SvrWinCopy(window.Record(), image), SVR_OK);

        const uint32_t colors[4] = {PLAT_RGB(255, 0, 0), PLAT_RGB(0, 255, 0),
                                    PLAT_RGB(0, 0, 255), PLAT_RGB(0x80, 0x40, 0x20)};
        std::vector<uint32_t> picture = window.Picture();
        // The raster holds (x + r) % 4 and r is 2 - y. Picture pixel (1, 0) therefore comes from
        // raster row 2, has index 3, and lands at window element 1 * 12 + 2 + 1 = 15.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(picture[static_cast<size_t>(1 + y) * 12 + 2 + x],
                          colors[(x + 2 - y) % 4]) << x << ", " << y;
        EXPECT_EQ(picture[0], kWhite);
        // Contents first, then the record: once the record is freed, its buffer pointers can no
        // longer be reached.
        SvrImageFree(image);
        PlatFree(image);
    }
}

// An 8-bit draw has to select the kernel's palette into the window. Whatever palette was selected
// before must be selected again when the copy returns.
TEST(WinCopy, PaletteDrawsRestoreTheWindowsPalette)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    PrepareColors(window.Record());
    const PlatColorQuad grey = {9, 9, 9, 0};
    PlatPalette own = nullptr;
    ASSERT_EQ(PlatCreatePalette(&grey, 1, &own), PLAT_OK);
    ASSERT_EQ(PlatSelectPalette(window.Handle(), own, nullptr), PLAT_OK);
    PixelImage image(8, 8, 32, Pattern);
    ASSERT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
    PlatPalette selected = nullptr;
    // Does two jobs: it hands back the palette the copy left selected, and it takes that palette
    // out of the window so that it can be deleted below.
    ASSERT_EQ(PlatSelectPalette(window.Handle(), nullptr, &selected), PLAT_OK);
    EXPECT_EQ(selected, own);
    PlatDeletePalette(own);
}

// A palette that cannot be realised is not an error to the caller: the copy returns SVR_OK, leaves
// the window as it was, and still makes the dithered display copy.
TEST(WinCopy, AnUnrealisablePaletteDrawsNothing)
{
    // Comes before the leak guard, so it is set up before the guard starts and undone after the
    // guard has ended.
    ScreenBitsSetting screen("8");
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    PrepareColors(window.Record());
    PixelImage image(8, 8, 32, Pattern);
    PlatTestFailRealization(1);
    EXPECT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
    // The forced failure has to be switched off before the second copy, which is expected to draw.
    PlatTestFailRealization(0);
    for (uint32_t pixel : window.Picture())
        ASSERT_EQ(pixel, kWhite);
    EXPECT_NE(image.Record()->pDisplay, nullptr) << "the dither ran all the same";

    // Realised on the 8-bit screen, the same copy shows.
    ASSERT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
    // The first copy left the window white, so a black pixel proves that the second one drew.
    EXPECT_EQ(window.Picture()[1], PLAT_RGB(0, 0, 0));
}

// hDC takes precedence over hWnd as the target. The record still belongs to the first window and
// carries its colours, yet only the second window may change.
TEST(WinCopy, ANonZeroContextNamesTheWindowDrawnInto)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 32);
    OutputWindow other(8, 8, 32);
    PrepareColors(window.Record());
    window.Record()->hDC = other.Handle();
    PixelImage image(8, 8, 32, [](int, int) { return PLAT_RGB(1, 2, 3); });
    ASSERT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
    EXPECT_EQ(window.Picture()[0], kWhite);
    EXPECT_EQ(other.Picture()[0], PLAT_RGB(1, 2, 3));
}

// The kernel keeps one decision for all windows. An undecided state is always decided; a decided
// one is taken again only when the same window's size equals the image's but not the remembered
// size. Otherwise it is kept, whichever window it was made for. In these cases a fresh decision
// comes out as kCopyDraw32, so kCopyConvert afterwards means that the old one survived.
TEST(WinCopyDecision, EachBranchOfTheTable)
{
    // A made-up handle that serves only as a value different from the real window's.
    PlatWindow elsewhere = reinterpret_cast<PlatWindow>(uintptr_t{0x1234});
    struct Case {
        const char *name;
        CopyDecision before;
        int windowWidth, windowHeight; // the image is 10 x 6
        CopyDecision after;
        bool converted;
    };
    OutputWindow window(12, 8, 16);
    PrepareColors(window.Record());
    PlatWindow here = window.Handle();
    const Case cases[] = {
        {"same window and size as decided: kept", {here, 10, 6, kCopyConvert}, 10, 6,
         {here, 10, 6, kCopyConvert}, true},
        {"same window, a new size: decided again", {here, 20, 6, kCopyConvert}, 10, 6,
         {here, 10, 6, kCopyDraw32}, false},
        {"another window than remembered: kept", {elsewhere, 20, 6, kCopyConvert}, 10, 6,
         {elsewhere, 20, 6, kCopyConvert}, true},
        {"window and image sizes differ: kept", {here, 20, 6, kCopyConvert}, 12, 8,
         {here, 20, 6, kCopyConvert}, true},
        {"first copy ever: remembers, decides", {nullptr, 0, 0, kCopyUndecided}, 10, 6,
         {here, 10, 6, kCopyDraw32}, false},
        {"first copy, sizes differ: remembers the window", {nullptr, 0, 0, kCopyConvert}, 12, 8,
         {here, 0, 0, kCopyConvert}, true},
        {"undecided with sizes that differ: decides", {here, 20, 6, kCopyUndecided}, 12, 8,
         {here, 20, 6, kCopyDraw32}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LeakGuard leaks;
        ForcedDecision forced(c.before);
        // Only the record's size is changed; the real window stays 12 x 8. The decision compares
        // the record with the 10 x 6 image.
        window.Record()->nWidth = c.windowWidth;
        window.Record()->nHeight = c.windowHeight;
        PixelImage image(10, 6, 40, [](int, int) { return PLAT_RGB(3, 130, 250); });
        ASSERT_EQ(SvrWinCopy(window.Record(), image.Record()), SVR_OK);
        const CopyDecision &after = KernelCopyDecision();
        EXPECT_EQ(after.hWnd, c.after.hWnd);
        EXPECT_EQ(after.nWidth, c.after.nWidth);
        EXPECT_EQ(after.nHeight, c.after.nHeight);
        EXPECT_EQ(after.nDecision, c.after.nDecision);
        // The flag tells which path ran: converting clears it, while drawing the 32-bit pixels
        // directly leaves it at 1.
        EXPECT_EQ(image.Record()->bDisplayStale, c.converted ? 0 : 1);
        // The top left picture pixel lies in the last raster row: row 5 of 6, at 10 pixels a row,
        // gives element 50. The position matters even in a one-colour image, because diffusion
        // carries remainders from pixel to pixel.
        EXPECT_EQ(window.Picture()[0],
                  c.converted ? Drawn555(Diffused555(*image.Record())[50]) : PLAT_RGB(3, 130, 250));
    }
}

// The second window's size equals its image's, which would call for a new decision if the window
// were the remembered one. Being another window, it uses the existing decision and leaves it
// unchanged.
TEST(WinCopyDecision, ASecondWindowOfAnotherSizeLeavesTheFirstWindowsDecision)
{
    LeakGuard leaks;
    OutputWindow first(10, 6, 24);
    OutputWindow second(4, 4, 24);
    PrepareColors(first.Record());
    PrepareColors(second.Record());
    ForcedDecision forced({first.Handle(), 10, 6, kCopyConvert});
    PixelImage small(4, 4, 16, Pattern);
    ASSERT_EQ(SvrWinCopy(second.Record(), small.Record()), SVR_OK);
    EXPECT_EQ(KernelCopyDecision().hWnd, first.Handle());
    EXPECT_EQ(KernelCopyDecision().nDecision, kCopyConvert);
    EXPECT_EQ(small.Record()->bDisplayStale, 0) << "converted by the first window's decision";
}

// Each case starts from a valid 8 x 8 image with 32-byte rows (256 bytes in all) and spoils one
// property. The copy must refuse or do nothing before it touches either the window or the image
// record.
TEST(WinCopy, BadRecordsGetAStatusAndNothingIsDrawn)
{
    struct Case {
        const char *name;
        int bits;
        std::function<void(SvrWinInfo *, SvrImageInfo *)> spoil;
        int status;
    };
    const Case cases[] = {
        {"three bytes per pixel", 32, [](SvrWinInfo *, SvrImageInfo *i) { i->nBytesPerPixel = 3; }, 16},
        {"stride below a row", 32, [](SvrWinInfo *, SvrImageInfo *i) { i->nStride = 28; }, 16},
        {"stride off a 4-byte boundary", 32,
         [](SvrWinInfo *, SvrImageInfo *i) {
             // 34 bytes hold a full 32-byte row, and seven such rows take 238 of the 256 bytes, so
             // alignment is the only thing left to object to.
             i->nStride = 34;
             i->nHeight = 7;
         },
         16},
        {"rows past nSize", 32, [](SvrWinInfo *, SvrImageInfo *i) { i->nSize -= 1; }, 16},
        {"no width", 32, [](SvrWinInfo *, SvrImageInfo *i) { i->nWidth = 0; }, 16},
        {"negative height", 24, [](SvrWinInfo *, SvrImageInfo *i) { i->nHeight = -2; }, 16},
        {"display rows shorter than the pixels", 8,
         [](SvrWinInfo *, SvrImageInfo *i) { i->nDisplayStride = 4; }, 16},
        {"display rows past nSize", 8,
         [](SvrWinInfo *, SvrImageInfo *i) { i->nDisplayStride = 1 << 20; }, 16},
        {"negative display stride", 8,
         [](SvrWinInfo *, SvrImageInfo *i) { i->nDisplayStride = -8; }, 16},
        {"a display stride that overflows when rounded", 8,
         [](SvrWinInfo *, SvrImageInfo *i) { i->nDisplayStride = INT32_MAX; }, 16},
        {"no window handle", 32, [](SvrWinInfo *w, SvrImageInfo *) { w->hWnd = nullptr; }, 17},
        {"a handle that names no window", 32,
         [](SvrWinInfo *w, SvrImageInfo *) { w->hWnd = reinterpret_cast<void *>(uintptr_t{0x99}); }, 7},
        {"no pixels: nothing to draw", 32,
         [](SvrWinInfo *, SvrImageInfo *i) { i->pBits = nullptr; }, 0},
        {"no header: nothing to draw", 32,
         [](SvrWinInfo *w, SvrImageInfo *) { w->pBmi = nullptr; }, 0},
        {"a depth no display has", 15, [](SvrWinInfo *, SvrImageInfo *) {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LeakGuard leaks;
        OutputWindow window(10, 8, c.bits);
        PrepareColors(window.Record());
        PixelImage image(8, 8, 32, Pattern);
        // The records are spoilt in copies. The originals keep their true pointers and sizes,
        // which the window and image objects need for their own clean-up.
        SvrWinInfo spoiltWindow = *window.Record();
        SvrImageInfo spoilt = *image.Record();
        c.spoil(&spoiltWindow, &spoilt);
        // Taken after the spoiling, so the comparison below shows only what the copy changed.
        const SvrImageInfo before = spoilt;
        EXPECT_EQ(SvrWinCopy(&spoiltWindow, &spoilt), c.status);
        EXPECT_EQ(std::memcmp(&before, &spoilt, sizeof before), 0) << "the record is unchanged";
        for (uint32_t pixel : window.Picture())
            ASSERT_EQ(pixel, kWhite);
    }
    OutputWindow window(4, 4, 32);
    PixelImage image(4, 4, 16, Pattern);
    EXPECT_EQ(SvrWinCopy(nullptr, image.Record()), 17);
    EXPECT_EQ(SvrWinCopy(window.Record(), nullptr), 17);
}

// One-byte pixels get no conversion that could re-pad their rows, so rows of 5 bytes, not a
// multiple of 4, are refused.
TEST(WinCopy, OneByteRowsThatAreNotDeviceRowsGetAStatus)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    PrepareColors(window.Record());
    uint8_t pixels[15] = {};
    // The record and its pixels both live on the stack, so it must not be passed to SvrImageFree.
    SvrImageInfo image{};
    image.nWidth = 5;
    image.nHeight = 3;
    image.nBytesPerPixel = 1;
    image.nStride = 5; // as read from a file: not padded
    image.nSize = 15;
    image.pBits = pixels;
    EXPECT_EQ(SvrWinCopy(window.Record(), &image), 16);
    image.pDisplay = pixels;
    image.nDisplayStride = 8; // three rows of 8 do not fit 15 bytes
    EXPECT_EQ(SvrWinCopy(window.Record(), &image), 16);
}

// Calls the dither directly because its statuses are finer than the copy's. Each is a number times
// 256 plus a low byte: 512017 is 2000 * 256 + 17, and 2001, 2002 and 2003 follow for the other
// three cases. SvrWinCopy passes on only the 17.
TEST(WinCopy, DitherStatuses)
{
    OutputWindow window(4, 4, 8);
    PrepareColors(window.Record());
    PixelImage image(4, 4, 16, Pattern);
    EXPECT_EQ(DitherToIndices(window.Record(), nullptr), 512017);
    EXPECT_EQ(DitherToIndices(nullptr, image.Record()), 512273);
    // A shallow copy: clearing its pBits leaves the real image with its pixels.
    SvrImageInfo bare = *image.Record();
    bare.pBits = nullptr;
    EXPECT_EQ(DitherToIndices(window.Record(), &bare), 512529);
    SvrWinInfo noMap = *window.Record();
    noMap.pIndexMap = nullptr;
    EXPECT_EQ(DitherToIndices(&noMap, image.Record()), 512785);
    // None of the refused calls may have attached a display buffer before finding the fault.
    EXPECT_EQ(image.Record()->pDisplay, nullptr);
    // Through the copy: the window without an index map draws what there
    // is and reports it.
    EXPECT_EQ(SvrWinCopy(&noMap, image.Record()), 17);
}

// A failed allocation must leave pDisplay as it was before the call, whether it pointed at the
// pixels or was null, so that the caller can simply try again.
TEST(WinCopy, AllocationFailuresLeaveTheDisplayCopyAsItWas)
{
    // The dither detaches a display copy that is the pixel buffer itself.
    OutputWindow window(8, 8, 8);
    PrepareColors(window.Record());
    PixelImage image(8, 8, 32, Pattern);
    SvrImageInfo *record = image.Record();
    int status = 0;
    bool kept = false;
    ForEachAllocationFailure(
        [&] {
            // The closure runs once per failing allocation, so it builds its own starting state
            // each time.
            record->pDisplay = record->pBits;
            status = SvrWinCopy(window.Record(), record);
            kept = record->pDisplay == record->pBits;
            // A run that did detach made a new buffer. It is released here, because the next run
            // overwrites the pointer.
            if (!kept)
                PlatFree(record->pDisplay);
            record->pDisplay = nullptr;
        },
        [&](long) {
            EXPECT_EQ(status, SVR_OUT_OF_MEMORY);
            EXPECT_TRUE(kept);
        });
    // With pDisplay null after the runs above, the dither has to allocate, and its first
    // allocation fails. The status is 2004 * 256 + 1.
    PlatMemFailAt(1);
    EXPECT_EQ(DitherToIndices(window.Record(), record), 513025);
    PlatMemFailAt(0);
    EXPECT_EQ(record->pDisplay, nullptr);

    // A conversion for 16 or 24 bits needs a display copy.
    for (int bits : {16, 24}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        OutputWindow deep(8, 8, bits);
        PrepareColors(deep.Record());
        ForcedDecision forced({deep.Handle(), 8, 8, kCopyConvert});
        PixelImage fresh(8, 8, 32, Pattern);
        SvrImageInfo *copy = fresh.Record();
        bool untouched = false;
        ForEachAllocationFailure(
            [&] {
                status = SvrWinCopy(deep.Record(), copy);
                // Recorded before the clean-up below, which would otherwise make a changed record
                // look untouched.
                untouched = copy->pDisplay == nullptr && copy->bDisplayStale == 1;
                PlatFree(copy->pDisplay);
                copy->pDisplay = nullptr;
                // A successful conversion clears the flag, so it is set again to make the next run
                // convert as well.
                copy->bDisplayStale = 1;
            },
            [&](long) {
                EXPECT_EQ(status, SVR_OUT_OF_MEMORY);
                EXPECT_TRUE(untouched);
                // The window is not wiped between runs, so white here means that no failing run up
                // to now has drawn.
                EXPECT_EQ(deep.Picture()[0], kWhite);
            });
    }
}
