// SvrWinPalette and SvrGetPalette: the window's bitmap header, logical
// palette and index map; the panorama's shared palette for the caller.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "platform/memory.h"
#include "platform/palette.h"
#include "tests/kernel_imaging/win_fixture.h"
#include "tests/support/box_capture.h"
#include "tests/support/memory_check.h"

namespace {

// Puts the value together from single bytes, lowest first, so the header needs no particular
// alignment. The last byte is widened to unsigned before the shift, because a set top bit would
// not fit in an int.
uint32_t Get32(const void *header, int at)
{
    const auto *bytes = static_cast<const uint8_t *>(header) + at;
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t Get16(const void *header, int at)
{
    const auto *bytes = static_cast<const uint8_t *>(header) + at;
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Colour table entry i as 0x00RRGGBB, and its fourth byte.
uint32_t TableColor(const void *header, int i)
{
    // The colour table starts right after the 40-byte header, four bytes an entry in the order
    // blue, green, red, fourth byte. Entry 21 is therefore at byte 40 + 84 = 124.
    const auto *entry = static_cast<const uint8_t *>(header) + 40 + 4 * i;
    return PLAT_RGB(entry[2], entry[1], entry[0]);
}
uint8_t TableFourth(const void *header, int i)
{
    return static_cast<const uint8_t *>(header)[40 + 4 * i + 3];
}

// Asks for the size first and makes room for exactly that many entries, so the length of the
// result is itself a check on how many slots the palette has.
std::vector<uint32_t> PaletteColors(void *palette)
{
    int count = 0;
    EXPECT_EQ(PlatGetPaletteSize(static_cast<PlatPalette>(palette), &count), PLAT_OK);
    std::vector<PlatColorQuad> entries(static_cast<size_t>(count));
    EXPECT_EQ(PlatGetPaletteEntries(static_cast<PlatPalette>(palette), 0, count, entries.data()),
              PLAT_OK);
    std::vector<uint32_t> colors;
    for (const PlatColorQuad &q : entries)
        colors.push_back(PLAT_RGB(q.nRed, q.nGreen, q.nBlue));
    return colors;
}

// Five entries with high bytes set (only the low bytes count) and one
// colour twice.
const SvrPaletteEntry kFive[5] = {
    {0x0110, 0x0220, 0x0330}, {0xFF40, 0x0050, 0x0060}, {0x0110, 0x0220, 0x0330},
    {0x0000, 0x00FF, 0x0000}, {0x0107, 0x0108, 0x0109}};

} // namespace

TEST(WinPalette, CubeOnAnEightBitDisplay)
{
    // Declared before the window, so it is destroyed after it, when the record has been closed and
    // its memory given back.
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    SvrWinInfo *record = window.Record();
    // A count of 0 with no entries asks for the built-in colour cube instead of a caller's
    // palette.
    ASSERT_EQ(SvrWinPalette(record, 0, nullptr), SVR_OK);
    ASSERT_NE(record->pBmi, nullptr);

    const void *header = record->pBmi;
    // The header gives its own size, 40, then a width and height still at 0, one plane and 8 bits
    // a pixel. The remaining fields, from byte 16 up to the table, are zero.
    EXPECT_EQ(Get32(header, 0), 40u);
    EXPECT_EQ(Get32(header, 4), 0u);
    EXPECT_EQ(Get32(header, 8), 0u);
    EXPECT_EQ(Get16(header, 12), 1u);
    EXPECT_EQ(Get16(header, 14), 8u);
    for (int at = 16; at < 40; at += 4)
        EXPECT_EQ(Get32(header, at), 0u) << "field at " << at;

    // Checked against a plain constant as well, so that the loop below does not rest on CubeColor
    // alone: 21 = 16 + 4 + 1 is level 1 in all three channels.
    EXPECT_EQ(TableColor(header, 21), PLAT_RGB(85, 85, 85));
    for (int j = 0; j < 64; ++j) {
        EXPECT_EQ(TableColor(header, j), CubeColor(j)) << j;
        EXPECT_EQ(TableFourth(header, j), 0) << j;
    }
    // The cube has 4 * 4 * 4 = 64 colours; the rest of the 256 table entries are black. The index
    // map sends those to slot 0, which is the cube's black.
    for (int j = 64; j < 256; ++j)
        EXPECT_EQ(TableColor(header, j), 0u) << j;

    std::vector<uint32_t> palette = PaletteColors(record->hPalette);
    ASSERT_EQ(palette.size(), 64u);
    for (int j = 0; j < 64; ++j)
        EXPECT_EQ(palette[j], CubeColor(j)) << j;
    ASSERT_NE(record->pIndexMap, nullptr);
    for (int j = 0; j < 256; ++j)
        EXPECT_EQ(record->pIndexMap[j], j < 64 ? j : 0) << j;
}

TEST(WinPalette, EntriesGiveTheTableThePaletteAndTheIndexMap)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    SvrWinInfo *record = window.Record();
    ASSERT_EQ(SvrWinPalette(record, 5, kFive), SVR_OK);
    // The expected colours keep just the low byte of each channel: 0x0110 becomes 0x10 and 0xFF40
    // becomes 0x40, so the high byte neither rounds nor saturates the value.
    const uint32_t colors[5] = {PLAT_RGB(0x10, 0x20, 0x30), PLAT_RGB(0x40, 0x50, 0x60),
                                PLAT_RGB(0x10, 0x20, 0x30), PLAT_RGB(0, 0xFF, 0),
                                PLAT_RGB(7, 8, 9)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TableColor(record->pBmi, i), colors[i]) << i;
    EXPECT_EQ(TableColor(record->pBmi, 5), 0u);
    EXPECT_EQ(PaletteColors(record->hPalette),
              std::vector<uint32_t>(colors, colors + 5)) << "each entry its own slot";
    const int map[5] = {0, 1, 0, 3, 4}; // the repeated colour maps to its first slot
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(record->pIndexMap[i], map[i]) << i;
}

TEST(WinPalette, ATrueColourDisplayGetsTheHeaderOnly)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 32);
    SvrWinInfo *record = window.Record();
    // The entries are passed in, but with 32 display bits and nColors still 0 they are not used:
    // the table stays black and neither a palette nor an index map is made.
    ASSERT_EQ(SvrWinPalette(record, 5, kFive), SVR_OK);
    ASSERT_NE(record->pBmi, nullptr);
    EXPECT_EQ(Get16(record->pBmi, 14), 8u);
    EXPECT_EQ(TableColor(record->pBmi, 0), 0u);
    EXPECT_EQ(record->hPalette, nullptr);
    EXPECT_EQ(record->pIndexMap, nullptr);

    // With palette colours on the display, the palette is built there too.
    record->nColors = 5;
    ASSERT_EQ(SvrWinPalette(record, 5, kFive), SVR_OK);
    EXPECT_EQ(PaletteColors(record->hPalette).size(), 5u);
}

TEST(WinPalette, ACallReplacesTheHeaderAndPaletteAndKeepsTheIndexMap)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    SvrWinInfo *record = window.Record();
    ASSERT_EQ(SvrWinPalette(record, 0, nullptr), SVR_OK);
    // The old handle is kept so that it can be queried after the second call; PLAT_E_HANDLE then
    // shows that the palette was deleted and not just dropped from the record.
    void *oldPalette = record->hPalette;
    int32_t *map = record->pIndexMap;
    ASSERT_EQ(SvrWinPalette(record, 5, kFive), SVR_OK);
    int size = 0;
    EXPECT_EQ(PlatGetPaletteSize(static_cast<PlatPalette>(oldPalette), &size), PLAT_E_HANDLE)
        << "the old palette is deleted";
    EXPECT_EQ(record->pIndexMap, map);
    EXPECT_EQ(record->pIndexMap[3], 3);
    // The cube call set map entry 40 to 40. The five-entry call rewrites entries 0 to 4 of the
    // same array and leaves the others alone, so code reading the map past the current palette
    // sees values from an earlier one.
    EXPECT_EQ(record->pIndexMap[40], 40) << "entries past the palette keep their values";
}

TEST(WinPalette, BadArgumentsChangeNothing)
{
    LeakGuard leaks;
    OutputWindow window(8, 8, 8);
    SvrWinInfo *record = window.Record();
    ASSERT_EQ(SvrWinPalette(record, 0, nullptr), SVR_OK);
    // A byte copy of the record: comparing it shows that the header, palette and index map
    // pointers are the same ones, but not that the memory behind them is unchanged.
    const SvrWinInfo before = *record;
    std::vector<SvrPaletteEntry> many(300);
    struct Case {
        int count;
        const SvrPaletteEntry *entries;
        int status;
    } cases[] = {{257, many.data(), 16}, {-1, nullptr, 16}, {5, nullptr, 17}, {1, nullptr, 17}};
    for (const Case &c : cases) {
        EXPECT_EQ(SvrWinPalette(record, c.count, c.entries), c.status) << c.count;
        EXPECT_EQ(std::memcmp(&before, record, sizeof before), 0) << c.count;
    }
    EXPECT_EQ(SvrWinPalette(nullptr, 0, nullptr), 17);
    ASSERT_EQ(SvrWinPalette(record, 256, many.data()), SVR_OK) << "256 entries are the most";
}

TEST(WinPalette, AllocationFailuresLeaveTheWindowAsItWas)
{
    for (bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "a window without palette" : "a window with a palette");
        OutputWindow window(8, 8, 8);
        SvrWinInfo *record = window.Record();
        if (!fresh) {
            ASSERT_EQ(SvrWinPalette(record, 0, nullptr), SVR_OK);
        }
        // A record with no window, used only to count the allocations of a successful call. It
        // must start out like the record under test: with an index map already there the call
        // makes two allocations, without one it makes three.
        SvrWinInfo other{};
        other.nDisplayBits = 8;
        if (!fresh)
            other.pIndexMap = static_cast<int32_t *>(PlatCalloc(256, sizeof(int32_t)));
        const long allocations = CountAllocations([&] { SvrWinPalette(&other, 5, kFive); });
        SvrWinClose(&other);
        ASSERT_EQ(allocations, fresh ? 3 : 2) << "header, palette, and a first index map";

        const SvrWinInfo before = *record;
        std::vector<uint8_t> header;
        if (!fresh) {
            // 1064 bytes are the whole block: the 40-byte header and 256 table entries of four
            // bytes.
            header.assign(static_cast<uint8_t *>(record->pBmi),
                          static_cast<uint8_t *>(record->pBmi) + 1064);
        }
        BoxCapture boxes;
        // Fails the allocations one at a time, so each point where the call can stop halfway is
        // reached once. The record must come out the same after each, since the next round starts
        // from it.
        for (long failing = 1; failing <= allocations; ++failing) {
            SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
            boxes.Clear();
            const long live = PlatMemLiveBlocks();
            PlatMemFailAt(failing);
            const int status = SvrWinPalette(record, 5, kFive);
            PlatMemFailAt(0);
            // An equal number of live blocks means that whatever was allocated before the failing
            // step was released again.
            EXPECT_EQ(PlatMemLiveBlocks(), live);
            std::vector<BoxSeen> seen = boxes.Boxes();
            // The first allocation is the header, whose failure gives status 17 and a message box.
            // A later failure gives status 1 and no box.
            if (failing == 1) {
                EXPECT_EQ(status, 17);
                ASSERT_EQ(seen.size(), 1u);
                EXPECT_EQ(seen[0].caption, "WndProc");
                EXPECT_EQ(seen[0].text, "Could allocate not memory for bmi(1)");
            } else {
                EXPECT_EQ(status, 1);
                EXPECT_TRUE(seen.empty());
            }
            EXPECT_EQ(std::memcmp(&before, record, sizeof before), 0);
            // The record comparison covers only the pointer, so the header's own bytes are
            // compared separately to show that the old table was not overwritten in place.
            if (!fresh) {
                EXPECT_EQ(std::memcmp(header.data(), record->pBmi, header.size()), 0);
            }
        }
    }
}

TEST(GetPalette, CopiesTheSharedPalette)
{
    LeakGuard leaks;
    SvrHandle panorama = nullptr;
    ASSERT_EQ(SvrCreatePanorama(&panorama, 0), SVR_OK);
    auto *pano = static_cast<SvrPanoramaInfo *>(panorama);
    // Filled with sevens so that a write shows up: after copying three entries, room[3] must still
    // hold 7. The count starts at -1 for the same reason, as 0 is a valid answer.
    std::vector<SvrPaletteEntry> room(256, SvrPaletteEntry{7, 7, 7});
    int count = -1;
    ASSERT_EQ(SvrGetPalette(panorama, &count, room.data()), SVR_OK);
    EXPECT_EQ(count, 0) << "a new panorama has no shared palette";
    EXPECT_EQ(room[0].nRed, 7);

    // Allocated with PlatMalloc because the panorama owns it from here on; the test does not free
    // it and leaves that to SvrDestroyPanorama.
    pano->pSharedPalette =
        static_cast<SvrPaletteEntry *>(PlatMalloc(3 * sizeof(SvrPaletteEntry)));
    std::memcpy(pano->pSharedPalette, kFive, 3 * sizeof(SvrPaletteEntry));
    pano->nSharedColors = 3;
    ASSERT_EQ(SvrGetPalette(panorama, &count, room.data()), SVR_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::memcmp(room.data(), kFive, 3 * sizeof(SvrPaletteEntry)), 0);
    EXPECT_EQ(room[3].nRed, 7) << "nothing past the palette is written";

    EXPECT_EQ(SvrGetPalette(nullptr, &count, room.data()), 7);
    EXPECT_EQ(SvrGetPalette(panorama, nullptr, room.data()), 17);
    EXPECT_EQ(SvrGetPalette(panorama, &count, nullptr), 17);
    // The caller's room is taken to be 256 entries, so a larger count is refused before the output
    // count is written.
    pano->nSharedColors = 257; // more than the caller's room
    count = -1;
    EXPECT_EQ(SvrGetPalette(panorama, &count, room.data()), 16);
    EXPECT_EQ(count, -1);
    // Set back to the three entries really allocated before the panorama is destroyed.
    pano->nSharedColors = 3;
    SvrDestroyPanorama(panorama);
}
