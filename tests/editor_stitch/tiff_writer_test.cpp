// The TIFF writer: its fixed layout byte for byte, the file as libtiff reads
// it, sides past 16 bits, palette records, and every failure leaving the
// earlier file and no temporary file behind.
#include "editor/stitch/tiff_writer.h"

#include <tiffio.h>

#include <cstring>

#include "tests/editor_stitch/output_fixture.h"
#include "tests/support/box_capture.h"
#include "tests/support/memory_check.h"

namespace {

// Writes colour layers of known content and checks the resulting files, first at fixed offsets and
// then through libtiff. The expected layout is a header of 8 bytes, a directory of 16 entries from
// 8 to 206, the software text at 206, the bit depths at 251, two resolutions at 257 and 265, and
// the pixels from 273. With more than one strip, a table of strip offsets and one of strip byte
// counts follow the pixels. The failure tests start with an earlier file in place and expect its
// bytes to survive each failed write.
struct TiffCase {
    const char *name;
    int32_t columns, rows;
    uint32_t rowsPerStrip, strips;
    uint32_t stripOffsets;   // the entry's value: the pixels, or the table
    uint32_t stripCounts;    // the entry's value: the count, or the table
    uint32_t lastStripBytes;
    uint32_t fileSize;
};

// Rows of f = 3 * columns bytes; 1 row a strip past 4000 bytes, else 8000 / f.
const TiffCase kTiffCases[] = {
    {"Wide_RowStrips", 6283, 1000, 1, 1000, 18849273, 18853273, 18849, 18857273},
    {"RowPairs", 1000, 100, 2, 50, 300273, 300473, 6000, 300673},
    {"RowPairsLastShort", 1000, 101, 2, 51, 303273, 303477, 3000, 303681},
    {"OneStrip", 100, 10, 10, 1, 273, 3000, 3000, 3273},
};

// SetUp writes the file anew for each test. Its fatal assertion skips the test body if the write
// fails, while TearDown still frees the colour layer.
class TiffLayoutTest : public testing::TestWithParam<TiffCase> {
protected:
    void SetUp() override
    {
        const TiffCase &c = GetParam();
        color = NewOutputColor(c.columns, c.rows, 12);
        path = folder.Path("pano.tif");
        ASSERT_EQ(WriteTiffImage(color, path.c_str(), nullptr), 0);
        bytes = ReadBytes(path);
    }
    void TearDown() override { FreeOutputColor(color); }

    ScratchFolder folder;
    SvrImageInfo *color = nullptr;
    std::string path;
    OutputBytes bytes;
};

// One directory entry of 12 bytes in file order. Type 2 is ASCII, 3 SHORT, 4 LONG and 5 RATIONAL;
// value holds the data itself if it fits in four bytes, otherwise its offset in the file.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

TEST_P(TiffLayoutTest, FixedLayoutByteForByte)
{
    const TiffCase &c = GetParam();
    // Fatal, so that the reads at fixed offsets below stay inside the file.
    ASSERT_EQ(bytes.size(), c.fileSize);
    // The little-endian mark, TIFF's number 42, and the offset of the directory, which begins with
    // its entry count right after the header.
    EXPECT_EQ(Little16(bytes, 0), 0x4949u);
    EXPECT_EQ(Little16(bytes, 2), 42u);
    EXPECT_EQ(Little32(bytes, 4), 8u);
    ASSERT_EQ(Little16(bytes, 8), 16u);
    // The tags ascend, as TIFF requires, and only the sides and the strip entries vary by case.
    // Three SHORT bit depths take six bytes, too many for the entry, so tag 258 holds the offset
    // 251.
    const Entry expected[16] = {
        {254, 3, 1, 0},
        {256, 3, 1, static_cast<uint32_t>(c.columns)},
        {257, 3, 1, static_cast<uint32_t>(c.rows)},
        {258, 3, 3, 251},
        {259, 3, 1, 1},
        {262, 3, 1, 2},
        {273, 4, c.strips, c.stripOffsets},
        {274, 3, 1, 1},
        {277, 3, 1, 3},
        {278, 4, 1, c.rowsPerStrip},
        {279, 4, c.strips, c.stripCounts},
        {282, 5, 1, 257},
        {283, 5, 1, 265},
        {284, 3, 1, 1},
        {296, 3, 1, 2},
        {305, 2, 45, 206},
    };
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i << ", tag " << expected[i].tag);
        // The entries follow the two-byte count at 8: entry 11, tag 282, lies at 10 + 132 = 142.
        const size_t at = 10 + 12 * i;
        EXPECT_EQ(Little16(bytes, at), expected[i].tag);
        EXPECT_EQ(Little16(bytes, at + 2), expected[i].type);
        EXPECT_EQ(Little32(bytes, at + 4), expected[i].count);
        EXPECT_EQ(Little32(bytes, at + 8), expected[i].value); // SHORTs: high half zero
    }
    // The entries end at 10 + 16 * 12 = 202, and a 0 there means that no directory follows.
    EXPECT_EQ(Little32(bytes, 202), 0u) << "next directory";
    EXPECT_EQ(std::string(bytes.begin() + 206, bytes.begin() + 251),
              "Seamwright, Tarnel Lumenarc - Panorama Editor");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Little16(bytes, 251 + 2 * i), 8u);
    // Both resolutions are the fraction 300 / 1, per inch according to tag 296.
    for (size_t at : {257u, 265u}) {
        EXPECT_EQ(Little32(bytes, at), 300u);
        EXPECT_EQ(Little32(bytes, at + 4), 1u);
    }
    const OutputBytes pixels = OutputScanlines(c.columns, c.rows);
    ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), bytes.begin() + 273));
    // A single strip has its offset and byte count in the entries themselves. There is no table to
    // read, and stripOffsets would lead into the pixels.
    if (c.strips == 1)
        return;
    // In RowPairsLastShort a strip takes 2 * 1000 * 3 = 6000 bytes, so strip 50 starts at 273 +
    // 300000 and holds the one remaining row of 3000 bytes.
    const uint32_t stripBytes = c.rowsPerStrip * c.columns * 3;
    for (uint32_t s = 0; s < c.strips; ++s) {
        SCOPED_TRACE(testing::Message() << "strip " << s);
        EXPECT_EQ(Little32(bytes, c.stripOffsets + 4 * s), 273 + s * stripBytes);
        EXPECT_EQ(Little32(bytes, c.stripCounts + 4 * s),
                  s + 1 < c.strips ? stripBytes : c.lastStripBytes);
    }
}

TEST_P(TiffLayoutTest, LibtiffReadsThePixelsBack)
{
    const TiffCase &c = GetParam();
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // TIFFGetField stores through untyped arguments, so each variable must have the width libtiff
    // uses for its tag: 32 bits for the sides and rows per strip, 16 for the others.
    uint32_t width = 0, length = 0, rowsPerStrip = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, compression = 0;
    char *software = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_SOFTWARE, &software);
    EXPECT_EQ(width, static_cast<uint32_t>(c.columns));
    EXPECT_EQ(length, static_cast<uint32_t>(c.rows));
    EXPECT_EQ(rowsPerStrip, c.rowsPerStrip);
    EXPECT_EQ(TIFFNumberOfStrips(tif), c.strips);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    // The text belongs to the TIFF handle, so it is compared before TIFFClose.
    ASSERT_NE(software, nullptr);
    EXPECT_STREQ(software, kTiffSoftware);
    const OutputBytes pixels = OutputScanlines(c.columns, c.rows);
    OutputBytes row(static_cast<size_t>(c.columns) * 3);
    for (int32_t r = 0; r < c.rows; ++r) {
        // libtiff finds each row through the strip entries, so this checks offsets and byte counts
        // together with the pixels.
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), static_cast<uint32_t>(r)), 1);
        ASSERT_TRUE(std::equal(row.begin(), row.end(), pixels.begin() + r * row.size()))
            << "row " << r;
    }
    TIFFClose(tif);
}

INSTANTIATE_TEST_SUITE_P(Strips, TiffLayoutTest, testing::ValuesIn(kTiffCases),
                         [](const auto &named) { return std::string(named.param.name); });

// The types are those expected in the directory: 3 is SHORT, which holds up to 65535, and 4 is
// LONG.
struct SideCase {
    const char *name;
    int32_t columns, rows;
    uint16_t widthType, lengthType;
};

// Sides that fit 16 bits stay SHORT, so that every other file is as before.
const SideCase kSideCases[] = {
    {"WidthAtShortLimit", 65535, 2, 3, 3},
    {"WidthPastShort", 70000, 2, 4, 3},
    {"HeightPastShort", 2, 70000, 3, 4},
};

class TiffSideTest : public testing::TestWithParam<SideCase> {};

TEST_P(TiffSideTest, SidesPastSixteenBitsAreLongEntries)
{
    const SideCase &c = GetParam();
    ScratchFolder folder;
    SvrImageInfo *color = NewOutputColor(c.columns, c.rows);
    const std::string path = folder.Path("wide.tif");
    ASSERT_EQ(WriteTiffImage(color, path.c_str(), nullptr), 0);
    FreeOutputColor(color);
    const OutputBytes bytes = ReadBytes(path);
    // Width and height are entries 1 and 2, at 10 + 12 and 10 + 24, with the type two bytes in and
    // the value eight bytes in.
    EXPECT_EQ(Little16(bytes, 10 + 12 + 2), c.widthType);
    EXPECT_EQ(Little32(bytes, 10 + 12 + 8), static_cast<uint32_t>(c.columns));
    EXPECT_EQ(Little16(bytes, 10 + 24 + 2), c.lengthType);
    EXPECT_EQ(Little32(bytes, 10 + 24 + 8), static_cast<uint32_t>(c.rows));
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t width = 0, length = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    EXPECT_EQ(width, static_cast<uint32_t>(c.columns));
    EXPECT_EQ(length, static_cast<uint32_t>(c.rows));
    OutputBytes row(static_cast<size_t>(c.columns) * 3);
    // The last row depends on the last strip's offset. For HeightPastShort a strip takes 8000 / 6
    // = 1333 rows, so the row lies in the last of 53 strips, which is only partly filled.
    const uint32_t last = static_cast<uint32_t>(c.rows - 1);
    ASSERT_EQ(TIFFReadScanline(tif, row.data(), last), 1);
    const OutputBytes pixels = OutputScanlines(c.columns, c.rows);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), pixels.end() - row.size()));
    TIFFClose(tif);
}

INSTANTIATE_TEST_SUITE_P(Sides, TiffSideTest, testing::ValuesIn(kSideCases),
                         [](const auto &named) { return std::string(named.param.name); });

TEST(TiffWriter, PaletteRecordWritesTheLowBytesOfItsEntries)
{
    ScratchFolder folder;
    SvrImageInfo *color = NewOutputColor(3, 2);
    // Frees the buffers but keeps the record, which is then rebuilt by hand with one-byte indices.
    // FreeOutputColor later releases the new buffers with it.
    SvrImageFree(color);
    const uint8_t indices[3][2] = {{0, 1}, {2, 0}, {1, 3}}; // by column, then row
    // Transposed like other colour layers: three stored rows, one per picture column, each with
    // two indices padded to a stride of 4. The padding must not reach the file.
    color->nWidth = 2;
    color->nHeight = 3;
    color->nBytesPerPixel = 1;
    color->nStride = 4;
    color->nSize = 12;
    color->pBits = static_cast<uint8_t *>(PlatCalloc(12, 1));
    for (int c = 0; c < 3; ++c)
        std::memcpy(color->pBits + 4 * c, indices[c], 2);
    color->nColors = 3; // index 3 is past the palette
    color->pPalette = static_cast<SvrPaletteEntry *>(PlatCalloc(3, sizeof(SvrPaletteEntry)));
    // High and low bytes differ, so that the wrong half would show: 0x3420 must give 0x20, and
    // 0xFF00 must give 0x00.
    color->pPalette[0] = {0x1210, 0x3420, 0x5630};
    color->pPalette[1] = {0x00FF, 0xFF00, 0x0080};
    color->pPalette[2] = {1, 2, 3};
    const std::string path = folder.Path("palette.tif");
    ASSERT_EQ(WriteTiffImage(color, path.c_str(), nullptr), 0);
    FreeOutputColor(color);
    const OutputBytes bytes = ReadBytes(path);
    // Picture row 0 takes indices 0, 2, 1 across the columns and row 1 takes 1, 0, 3. Index 3 has
    // no palette entry and comes out as three zero bytes.
    const OutputBytes expected = {0x10, 0x20, 0x30, 0x01, 0x02, 0x03, 0xFF, 0x00, 0x80,
                                  0xFF, 0x00, 0x80, 0x10, 0x20, 0x30, 0x00, 0x00, 0x00};
    ASSERT_EQ(bytes.size(), 273 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 273));
}

TEST(TiffWriter, ReportsProgressOfTheSaveStage)
{
    ScratchFolder folder;
    SvrImageInfo *color = NewOutputColor(50, 100);
    struct Seen {
        std::vector<int> percents;
        bool otherStage = false;
    } seen;
    ProgressSink sink{[](StitchStage stage, int percent, void *user) {
                          auto *s = static_cast<Seen *>(user);
                          // Accumulates, so that one report from another stage stays noted after
                          // later ones from STAGE_SAVE.
                          s->otherStage |= stage != STAGE_SAVE;
                          s->percents.push_back(percent);
                      },
                      &seen};
    ASSERT_EQ(WriteTiffImage(color, folder.Path("p.tif").c_str(), &sink), 0);
    FreeOutputColor(color);
    EXPECT_FALSE(seen.otherStage);
    // Asks for a report besides the first and the last, and keeps front and back from being called
    // on an empty list.
    ASSERT_GE(seen.percents.size(), 3u);
    EXPECT_EQ(seen.percents.front(), 0);
    EXPECT_EQ(seen.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.percents.begin(), seen.percents.end()));
}

// A folder holding an earlier file of the target's name.
class TiffFailureTest : public testing::Test {
protected:
    void SetUp() override
    {
        color = NewOutputColor(300, 40);
        path = folder.Path("pano.tif");
        // Plain text instead of a TIFF, so that any partial write over it shows.
        WriteBytes(path, "the earlier file");
    }
    void TearDown() override { FreeOutputColor(color); }

    // Comparing the complete list of names also shows a temporary file left in the folder.
    void ExpectEarlierFileOnly()
    {
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"pano.tif"});
        const OutputBytes bytes = ReadBytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the earlier file");
    }

    ScratchFolder folder;
    SvrImageInfo *color = nullptr;
    std::string path;
    BoxCapture boxes;
};

TEST_F(TiffFailureTest, NoFileName)
{
    // A missing name is reported under the fatal error caption, while a path that can't be opened
    // gives a warning and another status.
    EXPECT_EQ(WriteTiffImage(color, nullptr, nullptr), svr_status_code(5502, SVR_MISSING));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Lumenarc Panorama Fatal Error");
    EXPECT_EQ(boxes.Boxes()[0].text, "Null pointer for Tiff file name!");
    ExpectEarlierFileOnly();
}

TEST_F(TiffFailureTest, FolderThatCannotHoldFiles)
{
    struct Case {
        const char *name;
        std::string path;
        const char *reason;
    };
    const Case cases[] = {
        {"missing folder", folder.Path("missing/pano.tif"), "No such file or directory"},
        {"a file as folder", path + "/pano.tif", "Not a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the count below shows exactly one box per write.
        boxes.Clear();
        EXPECT_EQ(WriteTiffImage(color, c.path.c_str(), nullptr),
                  svr_status_code(5502, SVR_FILE));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Lumenarc Panorama Warning");
        EXPECT_EQ(boxes.Boxes()[0].text,
                  "Failed to open output image [" + c.path + "]\n" + c.reason);
    }
    ExpectEarlierFileOnly();
}

TEST_F(TiffFailureTest, FullDiskKeepsTheEarlierFile)
{
    // Fails in the header, the pixels, the strip tables and the final flush.
    for (rlim_t limit : {rlim_t{100}, rlim_t{5000}, rlim_t{36273}, rlim_t{36300}}) {
        // The whole file would take 273 + 36000 + 40 = 36313 bytes. A limit of 36273 leaves no
        // room after the pixels, and 36300 ends inside the table of byte counts.
        SCOPED_TRACE(testing::Message() << "files limited to " << limit << " bytes");
        boxes.Clear();
        int32_t status;
        {
            // Limits file sizes for this block only, so that the checks below run without it.
            FileSizeLimit full(limit);
            status = WriteTiffImage(color, path.c_str(), nullptr);
        }
        EXPECT_EQ(status, svr_status_code(5502, SVR_FILE));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text,
                  "Failed to write output image [" + path + "]\nFile too large");
        ExpectEarlierFileOnly();
    }
}

TEST_F(TiffFailureTest, AllocationFailureKeepsTheEarlierFile)
{
    ForEachAllocationFailure(
        [&] {
            // A run that gets through replaces the file, so the earlier one is written again
            // before each run.
            WriteBytes(path, "the earlier file");
            boxes.Clear();
            (void)WriteTiffImage(color, path.c_str(), nullptr);
        },
        [&](long) {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_NE(boxes.Boxes()[0].text.find("Cannot allocate memory"), std::string::npos)
                << boxes.Boxes()[0].text;
            ExpectEarlierFileOnly();
        });
    ASSERT_EQ(WriteTiffImage(color, path.c_str(), nullptr), 0);
    // A row takes 900 bytes, so a strip holds 8000 / 900 = 8 rows and 40 rows make 5 strips, each
    // with a four-byte offset and a four-byte count.
    EXPECT_EQ(ReadBytes(path).size(), 273u + 300 * 40 * 3 + 2 * 4 * 5);
}

TEST_F(TiffFailureTest, AnEarlierFileIsReplacedWhole)
{
    ASSERT_EQ(WriteTiffImage(color, path.c_str(), nullptr), 0);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"pano.tif"});
    // The little-endian mark now stands where the earlier file had its first two letters.
    EXPECT_EQ(Little16(ReadBytes(path), 0), 0x4949u);
}

} // namespace
