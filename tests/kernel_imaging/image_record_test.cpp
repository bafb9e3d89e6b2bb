// The image record: creating, resizing, releasing and promoting.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "kernel/imaging/image_record.h"
#include "platform/memory.h"
#include "tests/support/memory_check.h"

namespace {

// Fields not set here stay zero, so a test's window carries nothing but the three values it names.
SvrWinInfo Window(int width, int height, int colors)
{
    SvrWinInfo window = {};
    window.nWidth = width;
    window.nHeight = height;
    window.nColors = colors;
    return window;
}

// The bytes come from PlatMalloc because the tests hand them to records whose buffers the kernel
// releases, and LeakGuard watches the balance.
uint8_t *NewBytes(size_t count, uint8_t fill = 0)
{
    auto *bytes = static_cast<uint8_t *>(PlatMalloc(count));
    std::memset(bytes, fill, count);
    return bytes;
}

// A palette image of width x height entries with rows padded to stride,
// entry e of row r holding (r * width + e) % colors.
SvrImageInfo PaletteImage(int width, int height, int stride, int colors)
{
    SvrImageInfo image = {};
    image.nWidth = width;
    image.nHeight = height;
    image.nBytesPerPixel = 1;
    image.nStride = stride;
    image.nSize = stride * height;
    // The 0xEE fill stays behind in the row padding. Read as a pixel it would be index 238, far
    // beyond the small palettes used here, so code that walks into the padding produces a wrong
    // colour and not a plausible one.
    image.pBits = NewBytes(static_cast<size_t>(image.nSize), 0xEE);
    for (int r = 0; r < height; ++r)
        for (int e = 0; e < width; ++e)
            image.pBits[r * stride + e] = static_cast<uint8_t>((r * width + e) % colors);
    image.nColors = colors;
    image.pPalette =
        static_cast<SvrPaletteEntry *>(PlatCalloc(static_cast<size_t>(colors), sizeof(SvrPaletteEntry)));
    // Entry 0 is red 778, green 276, blue 30, whose low bytes are 10, 20 and 30. Reading a high
    // byte or swapping two components therefore changes the result.
    for (int i = 0; i < colors; ++i)
        // high bytes set: only the low byte of each component counts
        image.pPalette[i] = {uint16_t(0x100 * 3 + 10 + i), uint16_t(0x100 + 20 + i), uint16_t(30 + i)};
    return image;
}

} // namespace

// With nColors 0 a pixel takes 4 bytes, otherwise 1, and rows are padded to a multiple of 4 bytes.
// A 5 x 3 palette window gives a stride of 8 and a size of 8 * 3 = 24. The display stride is the
// width rounded up in the same way whatever the pixel size: 6 x 2 without a palette has a stride
// of 24 but a display stride of 8.
TEST(CreateImage, LayoutFollowsTheWindow)
{
    struct Case {
        int width, height, colors;
        int bytesPerPixel, stride, displayStride, size;
    } cases[] = {
        {1, 1, 0, 4, 4, 4, 4},
        {5, 3, 256, 1, 8, 8, 24},
        {6, 2, 0, 4, 24, 8, 48},
        {4, 4, 16, 1, 4, 4, 16},
        {0, 0, 0, 4, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colours " << c.colors);
        LeakGuard guard;
        SvrWinInfo window = Window(c.width, c.height, c.colors);
        SvrImageInfo *image = nullptr;
        ASSERT_EQ(SvrCreateImage(&window, &image), 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->nWidth, c.width);
        EXPECT_EQ(image->nHeight, c.height);
        EXPECT_EQ(image->nBytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(image->nStride, c.stride);
        EXPECT_EQ(image->nDisplayStride, c.displayStride);
        EXPECT_EQ(image->nSize, c.size);
        // Creation works out the layout but leaves the pixels to the caller, so a plain PlatFree
        // of the record is enough here.
        EXPECT_EQ(image->pBits, nullptr);
        PlatFree(image);
    }
}

TEST(CreateImage, OverwritesAGivenRecordWithoutAllocating)
{
    LeakGuard guard;
    SvrImageInfo record;
    // The 0x77 fill stands in for an uninitialised record: a field that creation forgot to write
    // would keep that pattern instead of reading as null or 0.
    std::memset(&record, 0x77, sizeof record);
    SvrImageInfo *image = &record;
    SvrWinInfo window = Window(3, 2, 0);
    ASSERT_EQ(SvrCreateImage(&window, &image), 0);
    EXPECT_EQ(image, &record);
    EXPECT_EQ(record.pBits, nullptr);
    EXPECT_EQ(record.nPaintLevel, 0);
    EXPECT_EQ(record.nStride, 12);
}

TEST(CreateImage, Failures)
{
    SvrImageInfo *image = nullptr;
    // 972817 is 3800 * 256 + 17. The literal pins the number callers see, and the next line ties
    // it to the macro form, so a change to either one shows up.
    EXPECT_EQ(SvrCreateImage(nullptr, &image), 972817);
    EXPECT_EQ(972817, svr_status_code(3800, SVR_MISSING));
    EXPECT_EQ(image, nullptr);

    SvrWinInfo window = Window(8, 8, 0);
    int status = 0;
    ForEachAllocationFailure(
        [&] {
            // The pointer has to be null before a run, because a non-null one is taken as a record
            // to fill in place and the allocation under test would not happen.
            image = nullptr;
            status = SvrCreateImage(&window, &image);
            PlatFree(image);
        },
        [&](long) {
            EXPECT_EQ(status, 973057);
            EXPECT_EQ(image, nullptr);
        });

    // A window whose raster does not fit the record's 32-bit fields.
    SvrWinInfo huge = Window(1 << 20, 1 << 20, 0);
    // The stride of 2^20 * 4 = 2^22 bytes would still fit, but 2^20 such rows make 2^42 bytes, so
    // the range check has to cover the product and not just the sides.
    EXPECT_EQ(SvrCreateImage(&huge, &image), svr_status_code(3800, SVR_RANGE));
    EXPECT_EQ(image, nullptr);
}

TEST(ImageSize, RangeAndNoChange)
{
    LeakGuard guard;
    SvrWinInfo window = Window(10, 10, 0);
    SvrImageInfo *image = nullptr;
    ASSERT_EQ(SvrCreateImage(&window, &image), 0);
    image->pBits = NewBytes(static_cast<size_t>(image->nSize));
    uint8_t *bits = image->pBits;

    // The accepted sides run from 2 to 16384. These cases lie just outside, plus a negative width;
    // 16384 and 2 themselves are accepted in DropsPixelsAndKeepsTheRest. A rejected size must
    // leave the record as it was, pixels included.
    struct Case {
        int width, height, status;
    } rejected[] = {{1, 10, 16}, {10, 1, 16}, {16385, 10, 16}, {10, 16385, 16}, {-5, 10, 16}};
    for (const Case &c : rejected) {
        EXPECT_EQ(SvrImageSize(image, c.width, c.height), c.status);
        EXPECT_EQ(image->pBits, bits);
        EXPECT_EQ(image->nWidth, 10);
    }
    EXPECT_EQ(SvrImageSize(image, 10, 10), 0);
    EXPECT_EQ(image->pBits, bits) << "the current size keeps the pixels";
    EXPECT_EQ(SvrImageSize(nullptr, 10, 10), 17);

    // SvrImageFree releases the buffers a record holds but not the record itself, which came from
    // SvrCreateImage and needs its own PlatFree afterwards.
    EXPECT_EQ(SvrImageFree(image), 0);
    PlatFree(image);
}

TEST(ImageSize, DropsPixelsAndKeepsTheRest)
{
    LeakGuard guard;
    SvrWinInfo window = Window(4, 4, 256);
    SvrImageInfo *image = nullptr;
    ASSERT_EQ(SvrCreateImage(&window, &image), 0);
    image->pBits = NewBytes(16);
    // The display pointer shares the pixel buffer, so a resize has to clear both pointers while
    // releasing the memory once.
    image->pDisplay = image->pBits;
    image->pDepth = NewBytes(16);
    image->pLink = NewBytes(4);
    image->nLinkWidth = 2;
    image->nChromaKey = 1;
    image->nBlueHigh = 200;

    // Pixels and depth depend on the size and are dropped; the link map, its dimensions and the
    // colour key settings survive. The new layout is computed at once, though no new pixels are
    // allocated: 16384 one-byte entries need no padding, so three rows take 49152 bytes.
    ASSERT_EQ(SvrImageSize(image, 16384, 3), 0);
    EXPECT_EQ(image->pBits, nullptr);
    EXPECT_EQ(image->pDisplay, nullptr);
    EXPECT_EQ(image->pDepth, nullptr);
    EXPECT_NE(image->pLink, nullptr);
    EXPECT_EQ(image->nLinkWidth, 2);
    EXPECT_EQ(image->nChromaKey, 1);
    EXPECT_EQ(image->nBlueHigh, 200);
    EXPECT_EQ(image->nWidth, 16384);
    EXPECT_EQ(image->nHeight, 3);
    EXPECT_EQ(image->nStride, 16384);
    EXPECT_EQ(image->nSize, 16384 * 3);
    EXPECT_EQ(image->nDisplayStride, 16384);

    // Width 7 brings the padding back: the stride becomes 8 and the size 8 * 2 = 16.
    ASSERT_EQ(SvrImageSize(image, 7, 2), 0);
    EXPECT_EQ(image->nStride, 8);
    EXPECT_EQ(image->nSize, 16);
    EXPECT_EQ(SvrImageFree(image), 0);
    PlatFree(image);
}

TEST(ImageFree, ReleasesEveryBufferOnceAndClears)
{
    LeakGuard guard;
    SvrImageInfo image = {};
    image.nWidth = 2;
    image.pBits = NewBytes(8);
    image.pDisplay = image.pBits; // one buffer, released once
    image.pDepth = NewBytes(8);
    image.pLink = NewBytes(8);
    image.pPalette = static_cast<SvrPaletteEntry *>(PlatCalloc(2, sizeof(SvrPaletteEntry)));
    image.nPaintLevel = 3;
    EXPECT_EQ(SvrImageFree(&image), 0);

    SvrImageInfo zero = {};
    // Comparing the whole record with a zeroed one also covers plain fields such as nWidth and
    // nPaintLevel, and shows that no released pointer is left to be freed a second time.
    EXPECT_EQ(std::memcmp(&image, &zero, sizeof image), 0);
    EXPECT_EQ(SvrImageFree(&image), 0) << "a cleared record can be released again";
    EXPECT_EQ(SvrImageFree(nullptr), 588817);
}

// The opposite of the shared buffer above: when pDisplay differs from pBits it is a buffer of its
// own, and skipping it would leave 8 bytes for LeakGuard to report.
TEST(ImageFree, SeparateDisplayCopy)
{
    LeakGuard guard;
    SvrImageInfo image = {};
    image.pBits = NewBytes(8);
    image.pDisplay = NewBytes(8);
    EXPECT_EQ(SvrImageFree(&image), 0);
}

// The handle is a pointer to the panorama record, so the test casts it to see the stored flag. A
// null handle gives SVR_NULL_HANDLE and not a composed status code.
TEST(Promote24, SetsTheFlag)
{
    LeakGuard guard;
    SvrHandle handle = nullptr;
    ASSERT_EQ(SvrCreatePanorama(&handle, 0), 0);
    EXPECT_EQ(SvrPromote24(handle, 1), 0);
    EXPECT_EQ(static_cast<SvrPanoramaInfo *>(handle)->bPromote24, 1);
    EXPECT_EQ(SvrPromote24(handle, 0), 0);
    EXPECT_EQ(static_cast<SvrPanoramaInfo *>(handle)->bPromote24, 0);
    EXPECT_EQ(SvrPromote24(nullptr, 1), SVR_NULL_HANDLE);
    SvrDestroyPanorama(handle);
}

TEST(PromoteTo32, PaddedPaletteRowsBecomeUnpaddedColour)
{
    LeakGuard guard;
    // Row 0 holds indices 0, 1, 2 and a padding byte, row 1 holds 3, 4, 0 and a padding byte.
    // Treating the buffer as six consecutive entries would take the padding as a pixel and shift
    // the second row.
    SvrImageInfo image = PaletteImage(3, 2, 4, 5);
    SvrPaletteEntry palette[5];
    // Promotion releases the palette and nulls the pointer, so the expected colours have to be
    // copied out beforehand.
    std::memcpy(palette, image.pPalette, sizeof palette);

    ASSERT_EQ(PromoteImageTo32(&image), 0);
    EXPECT_EQ(image.nBytesPerPixel, 4);
    EXPECT_EQ(image.nStride, 12);
    EXPECT_EQ(image.nSize, 24);
    EXPECT_EQ(image.pPalette, nullptr);
    EXPECT_EQ(image.nColors, 0);
    for (int r = 0; r < 2; ++r)
        for (int e = 0; e < 3; ++e) {
            const SvrPaletteEntry &entry = palette[(r * 3 + e) % 5];
            const uint8_t *px = image.pBits + r * 12 + e * 4;
            EXPECT_EQ(px[0], entry.nBlue & 0xFF);
            EXPECT_EQ(px[1], entry.nGreen & 0xFF);
            EXPECT_EQ(px[2], entry.nRed & 0xFF);
            EXPECT_EQ(px[3], 0);
        }
    SvrImageFree(&image);
}

TEST(PromoteTo32, IndexBeyondThePaletteIsBlack)
{
    LeakGuard guard;
    SvrImageInfo image = PaletteImage(2, 1, 2, 2);
    // Index 200 lies beyond the one colour nColors now admits. It must become black without a
    // palette lookup, while index 0 gives blue 30, green 20, red 10.
    image.pBits[1] = 200;
    image.nColors = 1;
    ASSERT_EQ(PromoteImageTo32(&image), 0);
    const uint8_t expected[8] = {30, 20, 10, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image.pBits, expected, 8), 0);
    SvrImageFree(&image);
}

// An image already at 4 bytes per pixel succeeds untouched, even with no pixels or palette, so
// callers may promote without checking the depth first.
TEST(PromoteTo32, LeavesOtherImagesAlone)
{
    LeakGuard guard;
    SvrImageInfo image = {};
    image.nBytesPerPixel = 4;
    image.nWidth = 2;
    image.nStride = 8;
    EXPECT_EQ(PromoteImageTo32(&image), 0);
    EXPECT_EQ(image.nStride, 8);
    EXPECT_EQ(image.pBits, nullptr);
}

TEST(PromoteTo32, Failures)
{
    LeakGuard guard;
    EXPECT_EQ(PromoteImageTo32(nullptr), 1587468);

    SvrImageInfo noPalette = PaletteImage(2, 2, 2, 2);
    PlatFree(noPalette.pPalette);
    noPalette.pPalette = nullptr;
    // The failed call leaves the one-byte layout and the pixel buffer with the record, so the
    // caller still has to release them.
    EXPECT_EQ(PromoteImageTo32(&noPalette), 1587468);
    EXPECT_EQ(noPalette.nBytesPerPixel, 1);
    SvrImageFree(&noPalette);

    SvrImageInfo noPixels = {};
    noPixels.nBytesPerPixel = 1;
    EXPECT_EQ(PromoteImageTo32(&noPixels), 1587468);

    SvrImageInfo image = PaletteImage(3, 3, 4, 4);
    // This copy shares its pointers with image and must not be released. It proves the fields
    // unchanged, whereas the separate vector proves the pixel bytes unchanged.
    SvrImageInfo before = image;
    std::vector<uint8_t> bits(image.pBits, image.pBits + image.nSize);
    // The first allocation after this call fails, and 0 switches the failure off again. Promotion
    // must obtain its new buffer before it gives up the old pixels or palette.
    PlatMemFailAt(1);
    EXPECT_EQ(PromoteImageTo32(&image), svr_status_code(6201, SVR_OUT_OF_MEMORY));
    PlatMemFailAt(0);
    EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0) << "the record is unchanged";
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), image.pBits));
    SvrImageFree(&image);
}

TEST(OctaRelease, ReleasesFacesAndClears)
{
    LeakGuard guard;
    SvrOctaInfo octa = {};
    octa.nFaceRows = 3;
    octa.nFaceEntries = 6;
    for (int face = 0; face < 8; ++face)
        octa.apColorFace[face] = NewBytes(24);
    octa.bDepthFaces = 1;
    // One depth face out of eight is set, so the release has to pass over null entries and still
    // reach the later ones.
    octa.apDepthFace[2] = NewBytes(6);
    EXPECT_EQ(ReleaseOctaFaces(&octa), 0);
    SvrOctaInfo zero = {};
    EXPECT_EQ(std::memcmp(&octa, &zero, sizeof octa), 0);
    EXPECT_EQ(ReleaseOctaFaces(nullptr), 793617);
}
