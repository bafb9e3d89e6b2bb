// Merging one-byte images' palettes into a shared palette, and the nearest
// colour search.
#include "shared/projection/palette_merge.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "tests/support/memory_check.h"

namespace {

// Takes int so that a case can pass channels above 255, such as 0x301, and the casts keep 16 bits;
// without them the braces would refuse the narrowing.
SvrPaletteEntry Rgb(int red, int green, int blue)
{
    return {static_cast<uint16_t>(red), static_cast<uint16_t>(green),
            static_cast<uint16_t>(blue)};
}

// Compares all 16 bits of a channel, which is stricter than the low-byte matching under test:
// copied entries must keep their high bytes too.
bool Same(const SvrPaletteEntry &a, const SvrPaletteEntry &b)
{
    return a.nRed == b.nRed && a.nGreen == b.nGreen && a.nBlue == b.nBlue;
}

// A one-byte image whose pixels are `pixels` and whose palette is `colours`.
struct Image {
    std::vector<uint8_t> pixels;
    std::vector<SvrPaletteEntry> colours;
    // Points into the two vectors, so neither may be resized after construction, and a copied
    // Image would still point at the buffers of its source.
    SvrImageInfo record{};

    Image(std::vector<uint8_t> p, std::vector<SvrPaletteEntry> c)
        : pixels(std::move(p)), colours(std::move(c))
    {
        record.nWidth = static_cast<int32_t>(pixels.size());
        record.nHeight = 1;
        record.nBytesPerPixel = 1;
        record.nStride = record.nWidth;
        record.nSize = record.nWidth;
        record.pBits = pixels.data();
        record.nColors = static_cast<int32_t>(colours.size());
        // An empty vector's data() need not be null, so null is set explicitly for an image
        // without colours.
        record.pPalette = colours.empty() ? nullptr : colours.data();
    }
};

// A shared palette block as the panorama holds one.
SvrPaletteEntry *Shared(const std::vector<SvrPaletteEntry> &entries)
{
    auto *block = static_cast<SvrPaletteEntry *>(
        PlatMallocArray(entries.size(), sizeof(SvrPaletteEntry)));
    for (size_t i = 0; i < entries.size(); ++i)
        block[i] = entries[i];
    return block;
}

std::vector<SvrPaletteEntry> Greys(int count, int first = 0)
{
    std::vector<SvrPaletteEntry> greys;
    for (int i = 0; i < count; ++i)
        greys.push_back(Rgb(first + i, first + i, first + i));
    return greys;
}

} // namespace

TEST(NearestColor, LeastSquaredDistanceFirstOfEqualsWins)
{
    // Distances are sums of squared channel differences: (0, 60, 0) is 3600 from entry 0, 1600
    // from entry 2 and 2500 + 100 + 2500 = 5100 from entry 4, so 2 wins. Entry 3 repeats entry 1
    // to make a tie. For 0x301 the low byte is 1, which puts it next to black.
    const std::vector<SvrPaletteEntry> palette = {Rgb(0, 0, 0), Rgb(100, 0, 0), Rgb(0, 100, 0),
                                                  Rgb(100, 0, 0), Rgb(50, 50, 50)};
    struct Case {
        SvrPaletteEntry colour;
        int32_t index;
    } cases[] = {
        {Rgb(0, 0, 0), 0},
        {Rgb(90, 0, 0), 1},       // 1 and 3 are equal: the first wins
        {Rgb(50, 50, 0), 4},      // 2500 * 2 against 50^2 * 3 ... 4 wins with 2500
        {Rgb(0, 60, 0), 2},
        {Rgb(1 + 0x300, 0, 0), 0}, // only the low byte counts
        {Rgb(50, 0, 0), 0},       // 0 (2500) ties 1 (2500): entry 0 stays best
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour.nRed << "," << c.colour.nGreen << ","
                                        << c.colour.nBlue);
        EXPECT_EQ(NearestColor(c.colour, palette.data(), static_cast<int32_t>(palette.size())),
                  c.index);
    }
    // Without entries the answer is still 0, so the result alone does not say that entry 0 exists;
    // callers must look at the count.
    EXPECT_EQ(NearestColor(Rgb(9, 9, 9), nullptr, 0), 0);
    EXPECT_EQ(NearestColor(Rgb(9, 9, 9), palette.data(), 0), 0);
}

TEST(MergePalette, MapsEachUsedColour)
{
    struct Case {
        const char *what;
        std::vector<SvrPaletteEntry> shared;
        std::vector<uint8_t> pixels;
        std::vector<SvrPaletteEntry> colours;
        std::vector<int> table;                // expected entries for indices 0..
        std::vector<SvrPaletteEntry> appended; // entries after the shared ones
    };
    // The cases follow the order of matching: equal low bytes, then equal upper five bits, then a
    // new entry. 0x17, 0x27, 0x37 shifted right by 3 give 2, 4, 6, the same as 0x10, 0x20, 0x30,
    // while 0x18 gives 3 and is appended. New entries follow the index, not the pixel order:
    // pixels 3, 1, 2, 1 append colours 1, 2, 3.
    const Case cases[] = {
        {"exact match", {Rgb(0, 0, 0), Rgb(10, 20, 30)}, {0, 1}, {Rgb(10, 20, 30), Rgb(0, 0, 0)},
         {1, 0}, {}},
        {"exact match on the low bytes", {Rgb(0x10A, 0x214, 0x31E)}, {0}, {Rgb(10, 20, 30)}, {0},
         {}},
        {"five-bit match", {Rgb(0, 0, 0), Rgb(0x10, 0x20, 0x30)}, {0}, {Rgb(0x17, 0x27, 0x37)},
         {1}, {}},
        {"exact wins over an earlier five-bit match",
         {Rgb(0x11, 0x20, 0x30), Rgb(0x10, 0x20, 0x30)}, {0}, {Rgb(0x10, 0x20, 0x30)}, {1}, {}},
        {"upper five bits differ: appended", {Rgb(0x10, 0x20, 0x30)}, {0},
         {Rgb(0x18, 0x20, 0x30)}, {1}, {Rgb(0x18, 0x20, 0x30)}},
        {"appended in index order", {Rgb(0, 0, 0)}, {3, 1, 2, 1},
         {Rgb(9, 9, 9), Rgb(200, 0, 0), Rgb(0, 200, 0), Rgb(0, 0, 200)}, {0, 1, 2, 3},
         {Rgb(200, 0, 0), Rgb(0, 200, 0), Rgb(0, 0, 200)}},
        {"unused indices are neither mapped nor appended", {Rgb(0, 0, 0)}, {2},
         {Rgb(100, 0, 0), Rgb(0, 100, 0), Rgb(0, 0, 100)}, {0, 0, 1}, {Rgb(0, 0, 100)}},
        {"indices without a colour map to 0", {Rgb(0, 0, 0)}, {0, 7}, {Rgb(100, 0, 0)}, {1, 0, 0,
         0, 0, 0, 0, 0}, {Rgb(100, 0, 0)}},
        {"empty shared palette grows", {}, {0, 1}, {Rgb(1, 2, 3), Rgb(40, 50, 60)}, {0, 1},
         {Rgb(1, 2, 3), Rgb(40, 50, 60)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LeakGuard guard;
        Image image(c.pixels, c.colours);
        int32_t count = static_cast<int32_t>(c.shared.size());
        SvrPaletteEntry *shared = c.shared.empty() ? nullptr : Shared(c.shared);
        SvrPaletteEntry *merged = nullptr;
        int32_t mergedCount = -1;
        uint8_t table[256];
        ASSERT_EQ(MergePalette(&image.record, shared, count, &merged, &mergedCount, table),
                  SVR_OK);
        for (size_t i = 0; i < c.table.size(); ++i)
            EXPECT_EQ(table[i], c.table[i]) << "index " << i;
        ASSERT_EQ(mergedCount, count + static_cast<int32_t>(c.appended.size()));
        // With nothing to add the shared block itself comes back; otherwise a new block does, and
        // the old one stays valid and still belongs to the caller.
        if (c.appended.empty())
            EXPECT_EQ(merged, shared);
        else
            EXPECT_NE(merged, shared);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_TRUE(Same(merged[i], c.shared[static_cast<size_t>(i)])) << "old entry " << i;
        for (size_t i = 0; i < c.appended.size(); ++i)
            EXPECT_TRUE(Same(merged[count + static_cast<int32_t>(i)], c.appended[i]))
                << "new entry " << i;
        if (merged != shared)
            PlatFree(merged);
        PlatFree(shared);
    }
}

TEST(MergePalette, GrowsTo128ThenTakesTheNearest)
{
    LeakGuard guard;
    // 126 dark greys shared; the image uses five bright colours.
    std::vector<SvrPaletteEntry> sharedEntries = Greys(126);
    // Reds come out as even values from 0 to 30: 125 / 8 * 8 is 120, and a quarter of that is 30.
    // With green and blue at 0, none shares its upper five bits with the bright image colours.
    for (auto &e : sharedEntries)
        e = Rgb(e.nRed / 8 * 8 / 4, 0, 0); // many duplicates, all dark red
    SvrPaletteEntry *shared = Shared(sharedEntries);
    // 126 + 2 = 128, so indices 0 and 1 use up the room. (250, 250, 250) and (0, 250, 10) then
    // land beside the entries just added, at squared distances 75 and 125.
    Image image({0, 1, 2, 3, 4},
                {Rgb(255, 255, 255), Rgb(0, 255, 0), Rgb(250, 250, 250), Rgb(0, 250, 10),
                 Rgb(0, 0, 255)});
    SvrPaletteEntry *merged = nullptr;
    int32_t count = 0;
    uint8_t table[256];
    ASSERT_EQ(MergePalette(&image.record, shared, 126, &merged, &count, table), SVR_OK);
    ASSERT_EQ(count, kMergeMaxColors);
    // The first two unmatched colours fill entries 126 and 127.
    EXPECT_EQ(table[0], 126);
    EXPECT_EQ(table[1], 127);
    EXPECT_TRUE(Same(merged[126], Rgb(255, 255, 255)));
    EXPECT_TRUE(Same(merged[127], Rgb(0, 255, 0)));
    // The rest take their nearest entry of the grown palette.
    EXPECT_EQ(table[2], 126);
    EXPECT_EQ(table[3], 127);
    // Blue is 255^2 = 65025 from the black entry 0 and twice that from entries 126 and 127, so
    // this comes to 0.
    EXPECT_EQ(table[4], NearestColor(Rgb(0, 0, 255), merged, 128));
    PlatFree(merged);
    PlatFree(shared);
}

TEST(MergePalette, FullPaletteMapsToNearestWithoutGrowing)
{
    LeakGuard guard;
    // Greys 100 to 227 fill the 128 places, so black and white, which match none of them, go to
    // the two ends.
    SvrPaletteEntry *shared = Shared(Greys(128, 100));
    Image image({0, 1}, {Rgb(0, 0, 0), Rgb(255, 255, 255)});
    SvrPaletteEntry *merged = nullptr;
    int32_t count = 0;
    uint8_t table[256];
    ASSERT_EQ(MergePalette(&image.record, shared, 128, &merged, &count, table), SVR_OK);
    EXPECT_EQ(merged, shared);
    EXPECT_EQ(count, 128);
    EXPECT_EQ(table[0], 0);   // grey 100
    EXPECT_EQ(table[1], 127); // grey 227
    PlatFree(shared);
}

TEST(MergePalette, RefusalsLeaveTheOutputsAlone)
{
    LeakGuard guard;
    SvrPaletteEntry *shared = Shared({Rgb(0, 0, 0)});
    SvrPaletteEntry *untouched = reinterpret_cast<SvrPaletteEntry *>(0x10);
    SvrPaletteEntry *merged = untouched;
    int32_t count = -7;
    uint8_t table[256];

    // (1, 2, 3) matches black on its upper five bits, but (200, 100, 50) does not and needs a new
    // entry, so the merge reaches the allocation that is made to fail.
    Image image({0, 1}, {Rgb(1, 2, 3), Rgb(200, 100, 50)});
    PlatMemFailAt(1);
    EXPECT_EQ(MergePalette(&image.record, shared, 1, &merged, &count, table), SVR_PALETTE_MATCH);
    PlatMemFailAt(0);
    EXPECT_EQ(merged, untouched);
    EXPECT_EQ(count, -7);

    Image noPalette({0}, {});
    EXPECT_EQ(MergePalette(&noPalette.record, shared, 1, &merged, &count, table), SVR_FORMAT);
    Image fourBytes({0, 0, 0, 0}, {Rgb(1, 1, 1)});
    fourBytes.record.nBytesPerPixel = 4;
    EXPECT_EQ(MergePalette(&fourBytes.record, shared, 1, &merged, &count, table), SVR_FORMAT);
    EXPECT_EQ(MergePalette(nullptr, shared, 1, &merged, &count, table), SVR_MISSING);
    EXPECT_EQ(MergePalette(&image.record, shared, 1, nullptr, &count, table), SVR_MISSING);
    // The outputs were not reset between the calls, so one check here covers the refusals since
    // the marker values were set.
    EXPECT_EQ(merged, untouched);
    EXPECT_EQ(count, -7);
    PlatFree(shared);
}
