// TIFF files read through libtiff: raw samples of palette and grey images,
// colour images, orientations, and libtiff's messages.
#include <algorithm>
#include <cstdio>

#include <tiffio.h>

#include "tests/kernel_imaging/read_fixture.h"

namespace {

// Builds small TIFF pictures in memory, writes them to the scratch folder and compares what
// _SvrImageRead makes of them with the values they were built from. The raster comes back
// transposed: picture column x is raster row x, so nWidth holds the picture's height and offsets
// are computed as column times width plus row. Loops that read several files into the fixture's
// one record release it after each read, and TearDown releases whatever the record holds at the
// end.
constexpr int kUnreadable = 1587468;
// Expected when libtiff will not open the file at all; kUnreadable is for a file that opens but
// whose pixels are refused.
constexpr int kEnded = 1587724;

// A picture of width x height sample values, (x, y) -> value.
template <typename Value>
std::vector<int> Samples(int width, int height, Value value)
{
    std::vector<int> values;
    // Rows outermost, so sample (x, y) lands at y * width + x, the index the tests use when they
    // look up expected values.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values.push_back(value(x, y));
    return values;
}

// One-sample image whose stored rows are values packed at bits each.
TiffImage Indexed(int width, int height, int bits, int photometric,
                  const std::vector<int> &values)
{
    TiffImage tiff;
    tiff.width = width;
    tiff.height = height;
    tiff.bitsPerSample = bits;
    tiff.photometric = photometric;
    // Rows are packed one at a time so that each starts on a byte of its own: 13 one-bit samples
    // take two bytes, and the next row does not share the second.
    for (int y = 0; y < height; ++y) {
        // Needs width * height values; a shorter vector would be read past its end.
        std::vector<int> row(values.begin() + y * width, values.begin() + (y + 1) * width);
        Bytes packed = PackSamples(row, bits);
        tiff.rows.insert(tiff.rows.end(), packed.begin(), packed.end());
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
        // One entry for each index the depth can hold, 16 at 4 bits, which is also the count the
        // reader must report in nColors.
        for (int i = 0; i < (1 << bits); ++i) {
            // Multiplying by 257 repeats an 8-bit value in both bytes of the 16-bit entry: index
            // 100 gives 300 % 256 = 44, stored as 0x2C2C, and the reader should hand back 44.
            tiff.red.push_back(static_cast<uint16_t>(257 * (i * 3 % 256)));
            tiff.green.push_back(static_cast<uint16_t>(257 * (255 - i)));
            tiff.blue.push_back(static_cast<uint16_t>(257 * 7));
        }
    }
    return tiff;
}

// Adds the write-then-read step to the fixture; the result lands in the inherited image record.
class TiffRead : public ImageReadTest {
protected:
    // Returns the reader's status. The default 8 display bits leave palette and low-depth grey
    // pictures as one-byte indices; a test passes 24 to see them promoted to colours.
    int Read(const TiffImage &tiff, int layer = SVR_LAYER_COLOR, int displayBits = 8,
             const char *name = "p.tif")
    {
        const std::string path = folder.Path(name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns int.
        EXPECT_TRUE(WriteTiff(path, tiff));
        return _SvrImageRead(path.c_str(), 0, &image, layer, displayBits, 80);
    }
};

} // namespace

TEST_F(TiffRead, PaletteImagesKeepTheirIndicesAtEveryDepth)
{
    for (int bits : {8, 4, 2, 1}) {
        SCOPED_TRACE(bits);
        const int levels = 1 << bits;
        // Odd widths make rows end inside a byte.
        const std::vector<int> values =
            Samples(13, 5, [levels](int x, int y) { return (x * 3 + y) % levels; });
        // The picture is 13 wide and 5 high; the sizes checked next are swapped because the raster
        // is transposed.
        ASSERT_EQ(Read(Indexed(13, 5, bits, PHOTOMETRIC_PALETTE, values)), 0);
        EXPECT_EQ(image.nWidth, 5);
        EXPECT_EQ(image.nHeight, 13);
        EXPECT_EQ(image.nBytesPerPixel, 1);
        // One-byte rows are not padded to a multiple of four here: five samples take five bytes.
        EXPECT_EQ(image.nStride, 5);
        for (int x = 0; x < 13; ++x)
            for (int y = 0; y < 5; ++y)
                ASSERT_EQ(At(x, y), values[y * 13 + x]) << x << "," << y;
        ASSERT_EQ(image.nColors, levels);
        // The last index shows that the whole palette was read. At 8 bits it is 255: red 765 % 256
        // = 253, green 0.
        const int last = levels - 1;
        EXPECT_EQ(image.pPalette[last].nRed, last * 3 % 256); // 8-bit values, high byte 0
        EXPECT_EQ(image.pPalette[last].nGreen, 255 - last);
        EXPECT_EQ(image.pPalette[last].nBlue, 7);
        // Gives back this depth's raster and palette before the record takes the next picture.
        SvrImageFree(&image);
    }
}

TEST_F(TiffRead, GreyImagesGetARampPalette)
{
    struct Case {
        int bits;
        int photometric;
        // Palette entry i must be first + i * step. The step is 255 / (levels - 1), so 4 bits give
        // 17 and the ramp ends at 15 * 17 = 255, or at 0 when it runs down from white.
        int first;
        int step;
    } cases[] = {
        {8, PHOTOMETRIC_MINISBLACK, 0, 1},    {4, PHOTOMETRIC_MINISBLACK, 0, 17},
        {2, PHOTOMETRIC_MINISBLACK, 0, 85},   {1, PHOTOMETRIC_MINISBLACK, 0, 255},
        {8, PHOTOMETRIC_MINISWHITE, 255, -1}, {4, PHOTOMETRIC_MINISWHITE, 255, -17},
        {2, PHOTOMETRIC_MINISWHITE, 255, -85}, {1, PHOTOMETRIC_MINISWHITE, 255, -255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, photometric " << c.photometric);
        const int levels = 1 << c.bits;
        const std::vector<int> values = Samples(9, 3, [levels](int x, int y) {
            return (x + 4 * y) % levels;
        });
        ASSERT_EQ(Read(Indexed(9, 3, c.bits, c.photometric, values)), 0);
        // The raw sample is kept for both photometrics: at 4 bits it is (5 + 4) % 16 = 9 either
        // way, and just the palette's direction tells the two apart.
        EXPECT_EQ(At(5, 1), values[1 * 9 + 5]);
        ASSERT_EQ(image.nColors, levels);
        for (int i = 0; i < levels; ++i)
            ASSERT_EQ(image.pPalette[i].nRed, c.first + i * c.step);
        SvrImageFree(&image);
    }
}

TEST_F(TiffRead, PaletteImagesPromoteAt24Bits)
{
    // Each column holds its own number as index, so a raster that was not transposed would show a
    // different colour at the pixel checked.
    const std::vector<int> values = Samples(4, 4, [](int x, int) { return x; });
    ASSERT_EQ(Read(Indexed(4, 4, 4, PHOTOMETRIC_PALETTE, values), SVR_LAYER_COLOR, 24), 0);
    EXPECT_EQ(image.nBytesPerPixel, 4);
    EXPECT_EQ(image.pPalette, nullptr);
    // Raster row 2, second pixel, is picture column 2, row 1. Index 2 has red 6, green 253 and
    // blue 7, stored blue first.
    const uint8_t *p = image.pBits + (2 * image.nWidth + 1) * 4; // column 2: index 2
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[1], 253);
    EXPECT_EQ(p[2], 6);
}

TEST_F(TiffRead, ColourImagesAreBlueGreenRedAlpha)
{
    TiffImage tiff;
    tiff.width = 3;
    tiff.height = 2;
    tiff.samplesPerPixel = 3;
    tiff.photometric = PHOTOMETRIC_RGB;
    // Red varies with the column, green with the row and blue stays fixed, so swapped axes or
    // swapped channels both show.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            tiff.rows.insert(tiff.rows.end(), {uint8_t(10 * x), uint8_t(100 + y), 200});
    ASSERT_EQ(Read(tiff), 0);
    EXPECT_EQ(image.nBytesPerPixel, 4);
    // Two pixels of four bytes: a raster row is one picture column, and the picture is 2 high.
    EXPECT_EQ(image.nStride, 8);
    EXPECT_EQ(image.pPalette, nullptr);
    const uint8_t *p = image.pBits + (2 * 2 + 1) * 4; // column 2, row 1
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 101);
    EXPECT_EQ(p[2], 20);
    // The file stores three samples, so the opaque alpha is supplied by the read.
    EXPECT_EQ(p[3], 255);
}

TEST_F(TiffRead, SixteenBitGreyIsReadAsColour)
{
    TiffImage tiff;
    tiff.width = 2;
    tiff.height = 2;
    tiff.bitsPerSample = 16;
    tiff.rows = {0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0xC0}; // 0x4000 * i, little-endian
    ASSERT_EQ(Read(tiff), 0);
    EXPECT_EQ(image.nBytesPerPixel, 4); // the raster holds colours, not indices
    EXPECT_EQ(image.pPalette, nullptr);
    const uint8_t *p = image.pBits + (1 * 2 + 1) * 4; // column 1, row 1: sample 3
    // Sample 3 is 0xC000, which comes down to its high byte; blue and red agree because the pixel
    // is grey.
    EXPECT_EQ(p[0], 0xC0);
    EXPECT_EQ(p[2], 0xC0);
}

// The same picture stored under each orientation reads the same.
TEST_F(TiffRead, EveryOrientationGivesThePicture)
{
    // Width and height differ so that a forgotten swap shows in the sizes as well as in the
    // samples.
    const int width = 5;
    const int height = 3;
    // A distinct value for each position, as x stays below 16; the largest, 16 * 2 + 4 = 36, fits
    // in 8 bits.
    auto picture = [](int x, int y) { return 16 * y + x; };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        // Orientations 5 to 8 store picture columns as rows, so the file's width is the picture's
        // height.
        const bool swapped = orientation >= 5;
        const int storedWidth = swapped ? height : width;
        const int storedHeight = swapped ? width : height;
        std::vector<int> stored;
        for (int r = 0; r < storedHeight; ++r)
            for (int c = 0; c < storedWidth; ++c) {
                // Where stored row r, column c lies in the picture.
                int x = c, y = r;
                // Under orientation 6 the first stored sample (r = 0, c = 0) gives x = 4, y = 0,
                // the picture's top right corner, and the stored row runs down from there.
                switch (orientation) {
                case 2: x = width - 1 - c; break;
                case 3: x = width - 1 - c; y = height - 1 - r; break;
                case 4: y = height - 1 - r; break;
                case 5: x = r; y = c; break;
                case 6: x = width - 1 - r; y = c; break;
                case 7: x = width - 1 - r; y = height - 1 - c; break;
                case 8: x = r; y = height - 1 - c; break;
                default: break;
                }
                stored.push_back(picture(x, y));
            }
        TiffImage tiff = Indexed(storedWidth, storedHeight, 8, PHOTOMETRIC_MINISBLACK, stored);
        tiff.orientation = orientation;
        ASSERT_EQ(Read(tiff), 0);
        // The same sizes for all eight orientations, whether or not the file's own were swapped.
        ASSERT_EQ(image.nWidth, height);
        ASSERT_EQ(image.nHeight, width);
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                ASSERT_EQ(At(x, y), picture(x, y)) << x << "," << y;
        SvrImageFree(&image);
    }
}

// libtiff itself refuses orientations beyond 8 (with its message in the
// kernel's box) and reads such a file as orientation 1.
TEST_F(TiffRead, OrientationOutsideOneToEightIsLibtiffsToRefuse)
{
    // Written and read by hand rather than through Read, because the file has to be patched in
    // between.
    const std::string path = folder.Path("o.tif");
    const std::vector<int> values = Samples(3, 2, [](int x, int y) { return x + 3 * y; });
    ASSERT_TRUE(WriteTiff(path, Indexed(3, 2, 8, PHOTOMETRIC_MINISBLACK, values)));
    std::FILE *file = std::fopen(path.c_str(), "rb");
    Bytes bytes;
    // An int holds the result so that a 0xFF byte is not taken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    const Bytes entry = {0x12, 0x01, 3, 0, 1, 0, 0, 0}; // tag 274, SHORT, count 1
    auto at = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
    ASSERT_NE(at, bytes.end());
    // The value follows the eight bytes of tag, type and count; in a little-endian file its low
    // byte comes first, so this turns the orientation into 9.
    at[8] = 9;
    ASSERT_TRUE(WriteBytes(path, bytes));
    EXPECT_EQ(_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 8, 80), 0);
    // 2 + 3 * 1 = 5, the sample's place under orientation 1.
    EXPECT_EQ(At(2, 1), 5);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("Orientation"), std::string::npos);
}

TEST_F(TiffRead, MapsTakeTheRedOfPaletteIndicesOrTheRawGrey)
{
    const std::vector<int> values = Samples(6, 4, [](int x, int y) { return (x + y) % 16; });
    ASSERT_EQ(Read(Indexed(6, 4, 4, PHOTOMETRIC_PALETTE, values), SVR_LAYER_LINK), 0);
    EXPECT_EQ(image.nLinkWidth, 4);
    EXPECT_EQ(image.nLinkHeight, 6);
    // Picture column 3, row 2 has index 5, whose palette red is 15; the map takes that colour
    // value, not the index.
    EXPECT_EQ(image.pLink[3 * 4 + 2], (5 * 3) % 256);
    ASSERT_EQ(Read(Indexed(6, 4, 4, PHOTOMETRIC_MINISBLACK, values), SVR_LAYER_DEPTH), 0);
    EXPECT_EQ(image.nWidth, 4);
    EXPECT_EQ(image.nHeight, 6);
    EXPECT_EQ(image.fDepthOffset, 0.0f);
    // The raw sample 5, not the 5 * 17 = 85 that a grey ramp would make of it.
    EXPECT_EQ(image.pDepth[3 * 4 + 2], 5);
    EXPECT_EQ(image.pPalette, nullptr); // maps leave the colour palette alone
}

TEST_F(TiffRead, TiledImagesAdvanceBySkews)
{
    const std::vector<int> values = Samples(40, 20, [](int x, int y) { return (x + 2 * y) % 16; });
    TiffImage tiff = Indexed(40, 20, 4, PHOTOMETRIC_PALETTE, values);
    // 16 divides neither 40 nor 20: 8 columns and 4 rows are left over, so the tiles at the right
    // and bottom edges are only partly picture.
    tiff.tileSize = 16;
    ASSERT_EQ(Read(tiff), 0) << testing::PrintToString(Texts());
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(At(x, y), values[y * 40 + x]) << x << "," << y;
}

TEST_F(TiffRead, FilesLibtiffRefusesShowItsMessageThenTheOpenFailure)
{
    // Sixty-four bytes of 0x41 do not start with either TIFF byte-order mark, so the open itself
    // fails.
    const std::string path = File("junk.tif", Bytes(64, 0x41));
    EXPECT_EQ(_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 8, 80), kEnded);
    ASSERT_FALSE(Texts().empty());
    // Exactly one warning, naming the path, beside the error box that carries libtiff's own
    // message.
    EXPECT_EQ(Texts("Halotrope Warning"),
              std::vector<std::string>{"Failed to open file[" + path + "]"});
}

TEST_F(TiffRead, RgbaReaderRefusalIsReported)
{
    TiffImage tiff = Indexed(4, 4, 8, PHOTOMETRIC_MINISBLACK, std::vector<int>(16, 1));
    // Changed after Indexed has built the file data, so the picture still has one sample per
    // pixel.
    tiff.photometric = PHOTOMETRIC_SEPARATED; // CMYK needs 4 samples
    EXPECT_EQ(Read(tiff), kUnreadable);
    EXPECT_FALSE(Texts().empty());
    // A refused read leaves no raster in the record.
    EXPECT_EQ(image.pBits, nullptr);
}

TEST_F(TiffRead, LibtiffMessagesStayWithTheKernel)
{
    // libtiff returns the current handler only when another is set, so it is swapped out and put
    // straight back.
    TIFFErrorHandler before = TIFFSetErrorHandler(nullptr);
    TIFFSetErrorHandler(before);
    testing::internal::CaptureStderr();
    const std::string path = File("junk.tif", Bytes(64, 0x41));
    _SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 8, 80);
    // libtiff's default handler prints to stderr, so text here would mean that a message went past
    // the kernel's box.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(TIFFSetErrorHandler(before), before); // the process-wide handler is untouched
}

// The n-th status in the list belongs to the n-th allocation failing. A read that made a fourth
// allocation would fail the helper's bound, so the list has to follow the order in the reader.
TEST_F(TiffRead, AllocationFailuresLeaveNothingBehind)
{
    const std::string path = folder.Path("a.tif");
    ASSERT_TRUE(WriteTiff(path, Indexed(5, 4, 8, PHOTOMETRIC_PALETTE, std::vector<int>(20, 3))));
    // The allocations in order: raster, palette, layer.
    ExpectAllocationFailures(path, {1536513, 1561601, 1536001});
}
