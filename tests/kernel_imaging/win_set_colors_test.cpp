// SvrSetColors: a panorama's one-byte pixels turned into the window
// palette's indices in place, the colour table into indices, the screen's
// palette flushed.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "platform/memory.h"
#include "platform/palette.h"
#include "tests/kernel_imaging/win_fixture.h"
#include "tests/support/memory_check.h"

namespace {

// Window palette: red, green, red again, blue, green again, dark grey. The
// conversion maps each value to the first slot of its colour, and values
// past the palette to the slot nearest black.
const SvrPaletteEntry kWindowPalette[6] = {
    {255, 0, 0}, {0, 255, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {20, 20, 20}};

// Slots 2 and 4 repeat red and green, so they go to 0 and 1; values from 6 up go to slot 5, the
// dark grey. The results 0, 1, 3 and 5 map to themselves, so converting twice gives the same as
// converting once.
uint8_t Converted(uint8_t value)
{
    static const uint8_t kMap[6] = {0, 1, 0, 3, 1, 5};
    return value < 6 ? kMap[value] : 5;
}

// The k term gives each image its own start, so mixed-up images show. Steps of 7 wrap at 256 and,
// as 7 is odd, pass through every byte value in 256 pixels; the 600 pixels of image 0 thus cover
// both palette indices and values past the palette.
uint8_t Original(int k, int64_t i)
{
    return static_cast<uint8_t>(k * 41 + i * 7);
}

// A one-byte raster of width x height, rows stride bytes apart (padding
// 0xEE), byte i of the pixels Original(k, i).
SvrImageInfo *NewIndexImage(int k, int width, int height, int stride)
{
    // The record and its pixels come from the platform allocator because the panorama takes them
    // over and releases them when it is destroyed.
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    image->nWidth = width;
    image->nHeight = height;
    image->nBytesPerPixel = 1;
    image->nStride = stride;
    image->nSize = stride * height;
    image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
    std::memset(image->pBits, 0xEE, static_cast<size_t>(image->nSize));
    for (int r = 0; r < height; ++r)
        for (int e = 0; e < width; ++e)
            image->pBits[r * stride + e] = Original(k, r * width + e);
    return image;
}

// Every pixel of the image is Converted(Original) (or Original when not
// converted); padding stays 0xEE.
void ExpectImage(const SvrImageInfo *image, int k, bool converted)
{
    for (int r = 0; r < image->nHeight; ++r) {
        for (int e = 0; e < image->nStride; ++e) {
            const uint8_t value = image->pBits[r * image->nStride + e];
            if (e >= image->nWidth) {
                ASSERT_EQ(value, 0xEE) << "padding of row " << r;
                continue;
            }
            // Pixels are numbered by width and not by stride, leaving the padding out. In the top
            // cap, 9 wide with a stride of 12, row 1 starts at byte 12 but is pixel 9, with the
            // value 41 + 63 = 104.
            const uint8_t original = Original(k, r * image->nWidth + e);
            ASSERT_EQ(value, converted ? Converted(original) : original)
                << "image " << k << ", row " << r << ", entry " << e;
        }
    }
}

// A panorama with a colour raster, two caps and two sprites of palette
// indices, and a four-byte sprite; octahedral with faces when asked.
class IndexPanorama {
public:
    explicit IndexPanorama(bool octahedral)
    {
        EXPECT_EQ(SvrCreatePanorama(&m_handle, octahedral ? 1 : 0), SVR_OK);
        SvrPanoramaInfo *pano = Record();
        pano->nPanoBytesPerPixel = 1;
        pano->nSharedColors = 6;
        // The same six colours as the window's palette, so a pixel's shared colour is found
        // exactly, at its first slot in the window.
        pano->pSharedPalette =
            static_cast<SvrPaletteEntry *>(PlatMalloc(sizeof kWindowPalette));
        std::memcpy(pano->pSharedPalette, kWindowPalette, sizeof kWindowPalette);
        pano->pColor = NewIndexImage(0, 30, 20, 30);
        pano->pTop = NewIndexImage(1, 9, 7, 12); // padded rows
        pano->pBottom = NewIndexImage(2, 5, 5, 5);
        pano->nSprites = 3;
        for (int s = 0; s < 3; ++s) {
            pano->apSprite[s] = static_cast<SvrSpriteInfo *>(PlatCalloc(1, sizeof(SvrSpriteInfo)));
            pano->apSprite[s]->pSpriteImage = NewIndexImage(3 + s, 6, 4, 6);
        }
        // Relabels the 6 x 4 one-byte raster as one four-byte pixel a row. The stride of 6 and the
        // 24 bytes stay, so the record remains consistent, and its bytes must come through
        // unchanged.
        pano->apSprite[2]->pSpriteImage->nBytesPerPixel = 4; // not palette pixels
        pano->apSprite[2]->pSpriteImage->nWidth = 1;
        if (octahedral) {
            SvrOctaInfo *octa = pano->pOcta;
            // Six rows of a triangular face hold 1 + 2 + 3 + 4 + 5 + 6 = 21 entries. The faces use
            // pattern numbers 10 to 17, apart from the images' 0 to 5.
            octa->nFaceRows = 6;
            octa->nFaceEntries = 21;
            for (int f = 0; f < 8; ++f) {
                octa->apColorFace[f] = static_cast<uint8_t *>(PlatMalloc(21));
                for (int i = 0; i < 21; ++i)
                    octa->apColorFace[f][i] = Original(10 + f, i);
            }
        }
    }
    ~IndexPanorama() { SvrDestroyPanorama(m_handle); }
    IndexPanorama(const IndexPanorama &) = delete;
    IndexPanorama &operator=(const IndexPanorama &) = delete;

    SvrHandle Handle() const { return m_handle; }
    SvrPanoramaInfo *Record() const { return static_cast<SvrPanoramaInfo *>(m_handle); }

    // The ASSERT macros here and in ExpectImage leave only the function they stand in, so the test
    // goes on after a mismatch and may report several images.
    void Expect(bool converted) const
    {
        const SvrPanoramaInfo *pano = Record();
        ExpectImage(pano->pColor, 0, converted);
        ExpectImage(pano->pTop, 1, converted);
        ExpectImage(pano->pBottom, 2, converted);
        ExpectImage(pano->apSprite[0]->pSpriteImage, 3, converted);
        ExpectImage(pano->apSprite[1]->pSpriteImage, 4, converted);
        // This sprite is compared over all nSize bytes whether or not the others were converted.
        // Its raster was made without padding, so byte i is simply Original(5, i).
        const SvrImageInfo *deep = pano->apSprite[2]->pSpriteImage;
        for (int i = 0; i < deep->nSize; ++i)
            ASSERT_EQ(deep->pBits[i], Original(5, i)) << "four-byte sprite byte " << i;
        if (pano->pOcta == nullptr)
            return;
        for (int f = 0; f < 8; ++f)
            for (int i = 0; i < 21; ++i)
                ASSERT_EQ(pano->pOcta->apColorFace[f][i],
                          converted ? Converted(Original(10 + f, i)) : Original(10 + f, i))
                    << "face " << f << ", entry " << i;
    }

private:
    SvrHandle m_handle = nullptr;
};

// The window as the editor prepares it for a panorama of palette indices.
void PrepareWindow(SvrWinInfo *window)
{
    window->nColors = 6;
    ASSERT_EQ(SvrWinPalette(window, 6, kWindowPalette), SVR_OK);
}

// After SvrSetColors the four-byte colours give way to 256 two-byte indices, low byte first, entry
// i holding i. They take the first 512 bytes of the table, so TableColor-style reading no longer
// applies.
void ExpectIndexTable(const void *header)
{
    const auto *table = static_cast<const uint8_t *>(header) + 40;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[2 * i] | table[2 * i + 1] << 8, i) << "index " << i;
}

} // namespace

TEST(SetColors, ConvertsEveryPaletteImageOfThePanoramaInPlace)
{
    for (bool octahedral : {false, true}) {
        SCOPED_TRACE(octahedral ? "octahedral" : "cylindrical");
        // Made anew for each shape, so a leak is reported under the trace of the panorama that
        // caused it.
        LeakGuard leaks;
        OutputWindow window(8, 8, 8);
        PrepareWindow(window.Record());
        IndexPanorama panorama(octahedral);
        ASSERT_EQ(SvrSetColors(panorama.Handle(), window.Record()), SVR_OK);
        panorama.Expect(true);
        ExpectIndexTable(window.Record()->pBmi);

        // Later calls map as the first did: the pixels stay as they are.
        ASSERT_EQ(SvrSetColors(panorama.Handle(), window.Record()), SVR_OK);
        panorama.Expect(true);
    }
}

TEST(SetColors, FourByteFacesAreNotPaletteIndices)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    PrepareWindow(window.Record());
    IndexPanorama panorama(true);
    // The depth in the panorama's record decides for the faces, which are bare byte arrays with no
    // record of their own. Face 3 stands for them here, with pattern number 10 + 3.
    panorama.Record()->nPanoBytesPerPixel = 4;
    ASSERT_EQ(SvrSetColors(panorama.Handle(), window.Record()), SVR_OK);
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ(panorama.Record()->pOcta->apColorFace[3][i], Original(13, i));
}

TEST(SetColors, WithoutASharedPaletteOnlyTheTableChanges)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    PrepareWindow(window.Record());
    IndexPanorama panorama(false);
    // Only the count is cleared and the palette pointer stays set, so it is the count that turns
    // the conversion off. The table is still rewritten as indices.
    panorama.Record()->nSharedColors = 0;
    ASSERT_EQ(SvrSetColors(panorama.Handle(), window.Record()), SVR_OK);
    panorama.Expect(false);
    ExpectIndexTable(window.Record()->pBmi);
}

TEST(SetColors, AWindowWithoutPaletteConvertsNothing)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 32); // true colour: SvrWinPalette makes no palette
    ASSERT_EQ(SvrWinPalette(window.Record(), 6, kWindowPalette), SVR_OK);
    ASSERT_EQ(window.Record()->hPalette, nullptr);
    IndexPanorama panorama(false);
    ASSERT_EQ(SvrSetColors(panorama.Handle(), window.Record()), SVR_OK);
    panorama.Expect(false);
    // The header exists even without a palette, so its table is turned into indices although no
    // pixel is converted.
    ExpectIndexTable(window.Record()->pBmi);

    SvrWinInfo bare{};
    EXPECT_EQ(SvrSetColors(panorama.Handle(), &bare), SVR_OK) << "no header, no palette";
    panorama.Expect(false);
}

TEST(SetColors, FlushesTheScreensPaletteThroughBlack)
{
    // Declared first, so the 8-bit screen setting holds until the window and the palettes are
    // gone.
    ScreenBitsSetting screen("8");
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    PrepareWindow(window.Record());
    const PlatColorQuad grey = {50, 50, 50, 0};
    PlatPalette screenPalette = nullptr;
    // The screen gets a palette of its own, selected and realised through the null window, so the
    // test can tell whether SvrSetColors puts back what was there before.
    ASSERT_EQ(PlatCreatePalette(&grey, 1, &screenPalette), PLAT_OK);
    ASSERT_EQ(PlatSelectPalette(nullptr, screenPalette, nullptr), PLAT_OK);
    ASSERT_EQ(PlatRealizePalette(nullptr, nullptr), PLAT_OK);
    // Emptied after the screen palette is realised, so that the one message counted below can come
    // only from SvrSetColors.
    window.Log().messages.clear();

    IndexPanorama panorama(false);
    ASSERT_EQ(SvrSetColors(panorama.Handle(), window.Record()), SVR_OK);
    std::vector<PlatMessage> changes = window.Log().Of(PLAT_MSG_PALETTE_CHANGED);
    ASSERT_EQ(changes.size(), 1u) << "the black palette was realised for the screen";
    EXPECT_EQ(changes[0].wParam, 0u);
    PlatPalette selected = nullptr;
    // Selecting null hands back the previous selection but also removes it, so the screen's
    // palette has to be selected again before it can be realised below.
    ASSERT_EQ(PlatSelectPalette(nullptr, nullptr, &selected), PLAT_OK);
    EXPECT_EQ(selected, screenPalette) << "the screen's own selection is back";
    // Realising the screen's palette again changes the one black entry back.
    int changed = 0;
    ASSERT_EQ(PlatSelectPalette(nullptr, screenPalette, nullptr), PLAT_OK);
    ASSERT_EQ(PlatRealizePalette(nullptr, &changed), PLAT_OK);
    EXPECT_EQ(changed, 256);
    // Taken out of the screen before it is deleted, so no deleted palette stays selected.
    PlatSelectPalette(nullptr, nullptr, nullptr);
    PlatDeletePalette(screenPalette);
}

TEST(SetColors, BadArgumentsAndRecords)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    PrepareWindow(window.Record());
    IndexPanorama panorama(false);
    EXPECT_EQ(SvrSetColors(nullptr, window.Record()), 7);
    EXPECT_EQ(SvrSetColors(panorama.Handle(), nullptr), 17);

    // A raster whose rows do not fit its bytes: nothing is converted, the
    // table is not rewritten.
    const std::vector<uint8_t> table(static_cast<uint8_t *>(window.Record()->pBmi),
                                     static_cast<uint8_t *>(window.Record()->pBmi) + 1064);
    struct Spoil {
        const char *name;
        void (*apply)(SvrImageInfo *);
    } spoils[] = {
        {"stride below the width", [](SvrImageInfo *i) { i->nStride = 8; }},
        {"rows past nSize", [](SvrImageInfo *i) { i->nSize = 11; }},
        {"negative height", [](SvrImageInfo *i) { i->nHeight = -1; }},
    };
    for (const Spoil &s : spoils) {
        SCOPED_TRACE(s.name);
        // The top cap is 9 wide with 7 rows of 12 bytes, 84 in all, so a stride of 8 or a size of
        // 11 cannot hold it. The good record is put back before Expect, which walks the image by
        // these same fields.
        SvrImageInfo saved = *panorama.Record()->pTop;
        s.apply(panorama.Record()->pTop);
        EXPECT_EQ(SvrSetColors(panorama.Handle(), window.Record()), 16);
        *panorama.Record()->pTop = saved;
        // The other images are checked too: one bad raster must stop the call before any pixel is
        // converted, or the panorama would be left partly in old and partly in new indices.
        panorama.Expect(false);
        EXPECT_EQ(std::memcmp(table.data(), window.Record()->pBmi, table.size()), 0);
    }
}

TEST(SetColors, AllocationFailureChangesNothing)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    PrepareWindow(window.Record());
    IndexPanorama panorama(true);
    const std::vector<uint8_t> table(static_cast<uint8_t *>(window.Record()->pBmi),
                                     static_cast<uint8_t *>(window.Record()->pBmi) + 1064);
    // Makes the next allocation fail. The call must get its memory before it touches pixels or
    // table, since an in-place conversion has no way back: slots 0 and 2 both end up as 0.
    PlatMemFailAt(1);
    EXPECT_EQ(SvrSetColors(panorama.Handle(), window.Record()), SVR_OUT_OF_MEMORY);
    PlatMemFailAt(0);
    panorama.Expect(false);
    EXPECT_EQ(std::memcmp(table.data(), window.Record()->pBmi, table.size()), 0);

    EXPECT_EQ(SvrSetColors(panorama.Handle(), window.Record()), SVR_OK);
    // With a single allocation in the whole call, failing the first one above covers every
    // allocation failure there is.
    EXPECT_EQ(PlatMemAttempts(), 1) << "the flush's palette is the one allocation";
    panorama.Expect(true);
}
