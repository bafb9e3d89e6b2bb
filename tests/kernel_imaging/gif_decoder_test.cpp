// The kernel's GIF decoder, through _SvrSpriteRead, on files assembled byte
// by byte.
#include <random>

#include "kernel/imaging/image_layer.h"
#include "tests/kernel_imaging/read_fixture.h"

namespace {

// Expected when a read stops before a proper end, for example on damaged codes, an unknown block
// or a missing signature. Frames decoded before that point stay counted.
constexpr int kEnded = 1587724;
// Expected when the file yields no pixels at all: no image in it, or an image of zero width.
constexpr int kUnreadable = 1587468;
const char *const kUndecodable = "GIF image block could not be decoded.\n";
// The truncation test expects this text where the bytes have run out, so a block value of 255
// stands for the end of the file here.
const char *const kEndOfFileBlock = "Invalid data block [255] found in GIF file.\n";

// The three channels differ by 10, so a swapped channel or a shifted entry shows up at once. Entry
// 2 is 12, 22, 32. With 256 entries the bytes wrap, red reaching 0 at entry 246, but the channels
// reach 0 at different entries, so no entry becomes pure black by accident.
std::vector<Rgb> Palette(int count)
{
    std::vector<Rgb> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back({uint8_t(10 + i), uint8_t(20 + i), uint8_t(30 + i)});
    return palette;
}

// A width x height frame whose pixel (x, y) is value(x, y).
template <typename Value>
GifFrame Frame(int width, int height, Value value)
{
    // Indices are appended row by row, so pixel (x, y) lies at y * width + x, the position
    // ExpectFrame reads it from.
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.indices.push_back(static_cast<uint8_t>(value(x, y)));
    return frame;
}

GifFrame Flat(int width, int height, int index)
{
    return Frame(width, height, [index](int, int) { return index; });
}

// The width the decoder reads each code at, for hand-written code streams.
std::vector<int> CodeWidths(const std::vector<int> &codes, int minimum)
{
    const int clear = 1 << minimum;
    int width = minimum + 1;
    // The clear code and the end code after it are reserved, so the first free code is clear + 2:
    // with a minimum of 2, clear is 4, end is 5 and the first free code is 6.
    int next = clear + 2;
    bool previous = false;
    std::vector<int> widths;
    for (int code : codes) {
        widths.push_back(width);
        if (code == clear) {
            width = minimum + 1;
            next = clear + 2;
            previous = false;
            continue;
        }
        // The first code after a clear defines no table entry, hence the test of previous. With
        // minimum 2 and codes 4 1 1 1 1 5, next goes from 6 to 7 at the second 1 and to 8 at the
        // third, so the widths are 3 3 3 3 4 4. At 12 bits the width stops growing, and at 4096 so
        // does next.
        if (previous && next < 4096 && ++next == 1 << width && width < 12)
            ++width;
        previous = true;
    }
    return widths;
}

// Palette entries hold 16 bits for each channel, so callers pass the 8-bit value times 257: 11
// becomes 2827.
bool SameColour(const SvrPaletteEntry &entry, int red, int green, int blue)
{
    return entry.nRed == red && entry.nGreen == green && entry.nBlue == blue;
}

// The screen has the frame's own size, so the image covers it exactly. An empty list gives a file
// without a global colour table.
Bytes SingleImage(const std::vector<Rgb> &global, const GifFrame &frame)
{
    Bytes gif;
    AppendGifHeader(gif, frame.width, frame.height, global);
    AppendImage(gif, frame);
    AppendTrailer(gif);
    return gif;
}

// Tests build a file in memory, pass it to Read, and then look at the image, frames and rate
// members that the call filled.
class GifRead : public ImageReadTest {
protected:
    int Read(const Bytes &gif, int layer = SVR_LAYER_COLOR, int displayBits = 8)
    {
        return _SvrSpriteRead(File("picture.gif", gif).c_str(), 0, &image, layer, displayBits,
                              80, &frames, &rate);
    }

    // The frame's pixels are in the layer at frame f, transposed.
    void ExpectFrame(int f, const GifFrame &frame)
    {
        // Picture columns become raster rows, and frames follow one another along the picture's
        // width, so column x of frame f is column f * width + x of the layer. The assertion leaves
        // this helper at the first wrong pixel, which keeps a bad large frame from printing
        // thousands of messages; the calling test goes on.
        for (int x = 0; x < frame.width; ++x)
            for (int y = 0; y < frame.height; ++y)
                ASSERT_EQ(At(f * frame.width + x, y), frame.indices[y * frame.width + x])
                    << "frame " << f << " x " << x << " y " << y;
    }

    // Impossible start values, so that a read which forgets to report its frames or rate is
    // noticed.
    int frames = -1;
    float rate = -1.0f;
};

} // namespace

TEST_F(GifRead, SingleImageIsStoredTransposedWithItsPalette)
{
    GifFrame frame = Frame(4, 3, [](int x, int y) { return (x + 2 * y) % 4; });
    ASSERT_EQ(Read(SingleImage(Palette(4), frame)), 0);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(rate, 1.0f); // no delay: the rate of a still image
    // The picture is 4 wide and 3 high, but a raster row holds one picture column, so the layer is
    // 3 wide and 4 high.
    EXPECT_EQ(image.nWidth, 3);
    EXPECT_EQ(image.nHeight, 4);
    EXPECT_EQ(image.nBytesPerPixel, 1);
    EXPECT_EQ(image.nStride, 3);
    EXPECT_EQ(image.nSize, 12);
    ExpectFrame(0, frame);
    ASSERT_EQ(image.nColors, 4);
    // Multiplying by 257 repeats the byte in both halves of the 16-bit value: 12, or 0x0C, becomes
    // 0x0C0C.
    EXPECT_EQ(image.pPalette[2].nRed, 12 * 257);
    EXPECT_EQ(image.pPalette[2].nGreen, 22 * 257);
    EXPECT_EQ(image.pPalette[2].nBlue, 32 * 257);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(GifRead, AnimatedFramesLieSideBySide)
{
    Bytes gif;
    AppendGifHeader(gif, 40, 30, Palette(4));
    std::vector<GifFrame> shown;
    for (int f = 0; f < 3; ++f) {
        // The delay is in hundredths of a second, so 25 gives the 100 / 25 = 4 frames a second
        // checked below.
        AppendGraphicControl(gif, 1, 25, -1);
        // Adding f shifts the indices from frame to frame, so frames stored in the wrong order or
        // twice would not match.
        shown.push_back(Frame(40, 30, [f](int x, int y) { return (x * y + f) % 4; }));
        AppendImage(gif, shown.back());
    }
    AppendTrailer(gif);
    ASSERT_EQ(Read(gif), 0);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(rate, 4.0f);
    EXPECT_EQ(image.nWidth, 30);
    // Three frames of 40 picture columns each make 120 raster rows.
    EXPECT_EQ(image.nHeight, 120);
    for (int f = 0; f < 3; ++f)
        ExpectFrame(f, shown[f]); // frame 2 begins at raster row 80
}

TEST_F(GifRead, ScreenGrowsToTheLargestImage)
{
    Bytes gif;
    // The header claims 2 x 2, smaller than the second image. The layer must then give both frames
    // the larger 5 x 3 size: 3 across, and 2 * 5 = 10 down.
    AppendGifHeader(gif, 2, 2, Palette(4));
    AppendImage(gif, Flat(2, 2, 1));
    AppendImage(gif, Flat(5, 3, 2));
    AppendTrailer(gif);
    ASSERT_EQ(Read(gif), 0);
    EXPECT_EQ(image.nWidth, 3);
    EXPECT_EQ(image.nHeight, 10);
}

// A second frame that covers only its first pixel; the rest of it is the
// transparent index (or 255, the fill byte when no transparency is given).
TEST_F(GifRead, FramesStartFromThePreviousFrameOrTheFillByte)
{
    struct Case {
        int disposal;
        int transparent;
        int restShows;
    } cases[] = {
        {1, 3, 1}, // the previous frame shows through
        {0, 3, 1},
        {2, 3, 3}, // starts from the fill byte: the transparent index
        {1, -1, 1},
        {2, -1, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "disposal " << c.disposal << " transparent "
                                        << c.transparent);
        // When no transparency is given the second frame is filled with 255, and the cases expect
        // that index to let the starting content show just as a transparent index does.
        const int rest = c.transparent >= 0 ? c.transparent : 255;
        Bytes gif;
        // A full table of 256 colours makes index 255 a valid entry as well.
        AppendGifHeader(gif, 3, 2, Palette(256));
        // The first image has no control block, so the disposal under test belongs to the second
        // frame and decides what that same frame starts from.
        AppendImage(gif, Flat(3, 2, 1));
        AppendGraphicControl(gif, c.disposal, 10, c.transparent);
        AppendImage(gif, Frame(3, 2, [rest](int x, int y) { return x + y == 0 ? 2 : rest; }));
        AppendTrailer(gif);
        ASSERT_EQ(Read(gif), 0);
        // The second frame starts at layer column 3. These three reads are its pixels (0, 0), (1,
        // 1) and (2, 0): the one it sets itself, then two it leaves to the starting content.
        EXPECT_EQ(At(3, 0), 2);
        EXPECT_EQ(At(4, 1), c.restShows);
        EXPECT_EQ(At(5, 0), c.restShows);
        SvrImageFree(&image);
    }
}

TEST_F(GifRead, TransparentColourBecomesBlackAndOtherBlacksOneOneOne)
{
    std::vector<Rgb> global = Palette(8);
    // Three blacks, of which 5 is the transparent index. After the read it must be the one entry
    // among them still equal to pure black, so a key on black cannot catch pixels of entries 0 or
    // 3.
    global[0] = global[3] = global[5] = {0, 0, 0};
    global[6] = {0, 0, 9};
    Bytes gif;
    AppendGifHeader(gif, 2, 2, global);
    AppendGraphicControl(gif, 0, 0, 5);
    AppendImage(gif, Flat(2, 2, 1));
    AppendTrailer(gif);
    ASSERT_EQ(Read(gif), 0);
    const SvrPaletteEntry black = {0, 0, 0};
    // An 8-bit value of 1 widened by 257, the smallest step away from black in all three channels.
    const SvrPaletteEntry nearBlack = {0x0101, 0x0101, 0x0101};
    auto same = [](const SvrPaletteEntry &a, const SvrPaletteEntry &b) {
        return a.nRed == b.nRed && a.nGreen == b.nGreen && a.nBlue == b.nBlue;
    };
    EXPECT_TRUE(same(image.pPalette[5], black));
    EXPECT_TRUE(same(image.pPalette[0], nearBlack));
    EXPECT_TRUE(same(image.pPalette[3], nearBlack));
    EXPECT_EQ(image.pPalette[6].nBlue, 9 * 257); // not pure black
    EXPECT_EQ(image.pPalette[1].nRed, 11 * 257);
}

TEST_F(GifRead, BlacksStayAfterTheFirstImage)
{
    std::vector<Rgb> global = Palette(4);
    global[0] = global[3] = {0, 0, 0};
    Bytes gif;
    AppendGifHeader(gif, 2, 2, global);
    AppendImage(gif, Flat(2, 2, 1));
    // Transparency arrives only with the second image. The blacks of the global table were left
    // alone for the first image, which had no transparent index, and must not be changed now.
    AppendGraphicControl(gif, 0, 0, 3);
    AppendImage(gif, Flat(2, 2, 1));
    AppendTrailer(gif);
    ASSERT_EQ(Read(gif), 0);
    EXPECT_EQ(image.pPalette[0].nRed, 0);
    EXPECT_EQ(image.pPalette[0].nBlue, 0);
    EXPECT_EQ(image.pPalette[3].nBlue, 0);
}

TEST_F(GifRead, TransparentIndexBeyondThePaletteChangesNothing)
{
    Bytes gif;
    AppendGifHeader(gif, 2, 2, Palette(4));
    // Index 200 lies far past a palette of 4 entries, so blackening it would write outside the
    // block. The count and the last entry must come out as they were.
    AppendGraphicControl(gif, 0, 0, 200);
    AppendImage(gif, Flat(2, 2, 1));
    AppendTrailer(gif);
    ASSERT_EQ(Read(gif), 0);
    ASSERT_EQ(image.nColors, 4);
    EXPECT_EQ(image.pPalette[3].nRed, 13 * 257);
}

TEST_F(GifRead, InterlacedImagesDecodeLikePlainOnes)
{
    // Interlacing stores rows 0, 8, 16 and so on first, then those from 4, from 2, and finally the
    // odd ones. The small heights leave some of these passes empty: height 2 uses the first and
    // last alone, while 5 is the first here to use all four.
    for (int height : {1, 2, 3, 5, 9, 17}) {
        SCOPED_TRACE(height);
        // Neighbouring rows differ by 3 modulo 7, so a row put in its neighbour's place is
        // noticed. The values stay within 1 to 7.
        GifFrame frame = Frame(5, height, [](int x, int y) { return (x + 3 * y) % 7 + 1; });
        // The indices stay in picture order, and the check after the read compares against that
        // same order.
        frame.interlaced = true;
        ASSERT_EQ(Read(SingleImage(Palette(8), frame)), 0);
        ExpectFrame(0, frame);
        SvrImageFree(&image);
    }
}

// A local table's colours replace the palette's first entries; the palette
// grows to the local table's size and keeps the entries past it.
TEST_F(GifRead, LocalTablesFillReplaceOrGrowThePalette)
{
    struct Case {
        const char *name;
        int global;
        int local;
        int colors;
    } cases[] = {
        {"no global table", 0, 8, 8},
        {"smaller global table", 4, 8, 8},
        {"much smaller global table", 4, 64, 64},
        {"larger global table", 16, 8, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 64 pixels count through the indices, so even the table of 64 colours is used to its
        // last entry.
        GifFrame frame = Frame(8, 8, [&c](int x, int y) { return (x + 8 * y) % c.local; });
        for (int i = 0; i < c.local; ++i)
            frame.local.push_back({uint8_t(200 - i), uint8_t(i), 202});
        ASSERT_EQ(Read(SingleImage(Palette(c.global), frame)), 0);
        ASSERT_EQ(image.nColors, c.colors);
        // With 16 global and 8 local colours, entries 0 to 7 come from the local table and 8 to 15
        // keep the global values, so entry 8 still has red 18 * 257.
        for (int i = 0; i < c.colors; ++i) {
            const bool local = i < c.local;
            EXPECT_TRUE(SameColour(image.pPalette[i], 257 * (local ? 200 - i : 10 + i),
                                   257 * (local ? i : 20 + i), 257 * (local ? 202 : 30 + i)))
                << "entry " << i;
        }
        // Every index the image uses has its colour at 24 bits.
        ASSERT_EQ(Read(SingleImage(Palette(c.global), frame), SVR_LAYER_COLOR, 24), 0);
        const int last = c.local - 1; // at picture column last % 8, row last / 8
        // Each pixel takes 4 bytes here, blue first. With 64 local colours the last index is 63,
        // at column 7 and row 7, so its offset is (7 * 8 + 7) * 4 = 252; with 8 colours it is 7 *
        // 8 * 4 = 224.
        const uint8_t *pixel = image.pBits + ((last % 8) * image.nWidth + last / 8) * 4;
        EXPECT_EQ(pixel[0], 202);
        EXPECT_EQ(pixel[1], last);
        EXPECT_EQ(pixel[2], 200 - last);
        SvrImageFree(&image);
    }
}

// The colours of the first frame are prepared for chroma keying also when
// they come from its local table: the transparent index pure black, other
// pure blacks 1, 1, 1.
TEST_F(GifRead, FirstFramesLocalTableIsPreparedForChromaKeying)
{
    std::vector<Rgb> local = Palette(8);
    local[0] = local[3] = {0, 0, 0};
    // The transparent entry starts as a visible colour, so a black result shows that it was
    // changed and not just copied.
    local[5] = {50, 60, 70}; // the transparent index
    local[6] = {0, 0, 9};
    // The three cases reach the local table by different routes: creating the palette, replacing
    // one of equal size, and growing a smaller one. The equal-sized global table is all black, so
    // an entry left over from it could not pass for entry 1.
    struct Case {
        const char *name;
        std::vector<Rgb> global;
    } cases[] = {
        {"no global table", {}},
        {"global table of the same size", std::vector<Rgb>(8, Rgb{0, 0, 0})},
        {"smaller global table", Palette(4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GifFrame frame = Flat(2, 2, 1);
        frame.local = local;
        Bytes gif;
        AppendGifHeader(gif, 2, 2, c.global);
        AppendGraphicControl(gif, 0, 0, 5);
        AppendImage(gif, frame);
        AppendTrailer(gif);
        ASSERT_EQ(Read(gif), 0);
        ASSERT_EQ(image.nColors, 8);
        EXPECT_TRUE(SameColour(image.pPalette[5], 0, 0, 0));
        EXPECT_TRUE(SameColour(image.pPalette[0], 0x0101, 0x0101, 0x0101));
        EXPECT_TRUE(SameColour(image.pPalette[3], 0x0101, 0x0101, 0x0101));
        EXPECT_TRUE(SameColour(image.pPalette[6], 0, 0, 9 * 257)); // not pure black
        EXPECT_TRUE(SameColour(image.pPalette[1], 11 * 257, 21 * 257, 31 * 257));
        SvrImageFree(&image);
    }
}

// A later frame's local table keeps its blacks, but its transparent index
// is pure black like the first frame's.
TEST_F(GifRead, LaterLocalTablesKeepTheirBlacksButNotTheTransparentColour)
{
    std::vector<Rgb> local = Palette(4);
    local[0] = {0, 0, 0};
    local[2] = {50, 60, 70};
    GifFrame second = Flat(2, 2, 1);
    second.local = local;
    Bytes gif;
    AppendGifHeader(gif, 2, 2, Palette(4));
    // The first frame names no transparent index, so a change to entry 2 can come only from the
    // control block before the second frame.
    AppendGraphicControl(gif, 0, 10, -1);
    AppendImage(gif, Flat(2, 2, 1));
    AppendGraphicControl(gif, 0, 10, 2);
    AppendImage(gif, second);
    AppendTrailer(gif);
    ASSERT_EQ(Read(gif), 0);
    ASSERT_EQ(image.nColors, 4);
    // Zero here, where a first frame with transparency would have given 0x0101: the shift of other
    // blacks does not apply to a later table.
    EXPECT_TRUE(SameColour(image.pPalette[0], 0, 0, 0));
    EXPECT_TRUE(SameColour(image.pPalette[2], 0, 0, 0));
    EXPECT_TRUE(SameColour(image.pPalette[1], 11 * 257, 21 * 257, 31 * 257));
}

TEST_F(GifRead, DepthAndLinkMapsTakeTheRedOfEachIndex)
{
    std::vector<Rgb> global;
    // Reds are 5, 55, 105 and 155, while green and blue stay the same, so a map built from another
    // channel or from the bare index would not match.
    for (int i = 0; i < 4; ++i)
        global.push_back({uint8_t(50 * i + 5), 7, 8});
    GifFrame frame = Frame(3, 2, [](int x, int y) { return (x + y) % 4; });
    const Bytes gif = SingleImage(global, frame);
    ASSERT_EQ(Read(gif, SVR_LAYER_DEPTH), 0);
    EXPECT_EQ(image.nWidth, 2);
    EXPECT_EQ(image.nHeight, 3);
    EXPECT_EQ(image.fDepthOffset, 0.0f);
    EXPECT_EQ(image.fDepthScale, 1.0f);
    // The link map is read into the same record, and the loop below still finds the depth map
    // there: reading one layer must leave the other in place.
    ASSERT_EQ(Read(gif, SVR_LAYER_LINK), 0);
    EXPECT_EQ(image.nLinkWidth, 2);
    EXPECT_EQ(image.nLinkHeight, 3);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) {
            // The map is transposed like the pixels and has 2 values to a raster row. Picture
            // pixel (2, 1) has index 3 and lies at 2 * 2 + 1 = 5, with the value 155.
            EXPECT_EQ(image.pDepth[x * 2 + y], 50 * ((x + y) % 4) + 5);
            EXPECT_EQ(image.pLink[x * 2 + y], 50 * ((x + y) % 4) + 5);
        }
    // The maps leave the colour layer and its palette alone.
    EXPECT_EQ(image.pBits, nullptr);
    EXPECT_EQ(image.pPalette, nullptr);
}

TEST_F(GifRead, WithoutColourTableMapsStoreTheIndices)
{
    // There is no colour to take a red value from, so the map holds the index 3 itself.
    ASSERT_EQ(Read(SingleImage({}, Flat(2, 2, 3)), SVR_LAYER_LINK), 0);
    EXPECT_EQ(image.pLink[0], 3);
}

TEST_F(GifRead, LargeImagesRoundTripThroughFullTables)
{
    // The seed is fixed so that a failure can be repeated. Random bytes compress badly, so the
    // 60000 pixels need many more codes than the 4096 a table can hold.
    std::mt19937 random(7);
    GifFrame frame = Frame(300, 200, [&](int, int) { return random() % 256; });
    // The encoder either sends a clear code once the table is full or goes on with the full table.
    // In the second case the decoder must keep reading 12-bit codes without adding entries.
    for (bool clearWhenFull : {true, false}) {
        SCOPED_TRACE(clearWhenFull);
        Bytes gif;
        AppendGifHeader(gif, 300, 200, Palette(256));
        GifFrame raw = frame;
        raw.useRawCodes = true;
        raw.minCodeSize = 8;
        raw.rawCodes = LzwEncode(frame.indices, 8, clearWhenFull);
        AppendImage(gif, raw);
        AppendTrailer(gif);
        ASSERT_EQ(Read(gif), 0);
        ExpectFrame(0, frame);
        SvrImageFree(&image);
    }
}

// Code streams of one 3-pixel row at minimum code size 2 (clear 4, end 5,
// first free code 6).
TEST_F(GifRead, LzwDecoderFailureRules)
{
    // After the clear and a first literal, the next free code is still 6. Receiving 6 then means
    // the previous string plus its own first pixel, so 4 1 6 gives 1 followed by 1 1. Code 7 has
    // no such meaning, and 6 directly after the clear has no previous string to build on.
    struct Case {
        const char *name;
        std::vector<int> codes;
        bool decodes;
        std::vector<int> pixels;
    } cases[] = {
        {"literals", {4, 1, 2, 3, 5}, true, {1, 2, 3}},
        {"code equal to the next free code", {4, 1, 6, 5}, true, {1, 1, 1}},
        {"clear inside the stream", {4, 1, 4, 2, 3, 5}, true, {1, 2, 3}},
        {"code beyond the next free code", {4, 1, 7, 5}, false, {}},
        {"next free code without a previous code", {4, 6, 5}, false, {}},
        {"data ends before the end code", {4, 1, 2}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GifFrame frame = Flat(3, 1, 0);
        frame.useRawCodes = true;
        frame.minCodeSize = 2;
        // Widths are computed because they change even in these short streams: in 4 1 2 3 5 the
        // literal 3 brings next to 8, so the end code is packed in 4 bits.
        frame.rawCodes = PackCodes(c.codes, CodeWidths(c.codes, 2));
        int status = Read(SingleImage(Palette(4), frame));
        if (c.decodes) {
            ASSERT_EQ(status, 0);
            EXPECT_EQ(frames, 1);
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(At(x, 0), c.pixels[x]);
        } else {
            // A failed image is not counted, and its last message is the general one. Earlier
            // messages may differ from case to case, so they are not compared.
            EXPECT_EQ(status, kEnded);
            EXPECT_EQ(frames, 0);
            EXPECT_EQ(Texts().back(), kUndecodable);
        }
        SvrImageFree(&image);
    }
}

TEST_F(GifRead, InitialCodeSizeOutsideTwoToEightIsRefused)
{
    // The two values just outside the accepted range.
    for (int size : {1, 9}) {
        SCOPED_TRACE(size);
        // Messages add up across rounds, so they are cleared before the exact list is compared.
        boxes.Clear();
        GifFrame frame = Flat(2, 2, 1);
        frame.useRawCodes = true;
        frame.minCodeSize = size;
        frame.rawCodes = {0x00, 0x00};
        EXPECT_EQ(Read(SingleImage(Palette(4), frame)), kEnded);
        EXPECT_EQ(frames, 0);
        const std::vector<std::string> expected = {
            "  Warning: Invalid GIF initial code size.\n", // the pre-scan only warns
            "  Invalid GIF initial code size=" + std::to_string(size) + ".  Good-bye.\n",
            kUndecodable};
        EXPECT_EQ(Texts(), expected);
        SvrImageFree(&image);
    }
}

TEST_F(GifRead, TruncatedFilesKeepTheFramesDecoded)
{
    Bytes gif;
    AppendGifHeader(gif, 6, 4, Palette(4));
    GifFrame first = Frame(6, 4, [](int x, int y) { return (x + y) % 3 + 1; });
    AppendImage(gif, first);
    // The length right after the first image, where a cut leaves that image whole and the next
    // block missing.
    const size_t betweenBlocks = gif.size();
    AppendImage(gif, Flat(6, 4, 2));
    // Four bytes short of the second image's end: its header survives, but its data stops early.
    const size_t insideData = gif.size() - 4;
    AppendTrailer(gif);

    struct Case {
        const char *name;
        size_t length;
        std::vector<std::string> texts;
        int layerFrames;
    } cases[] = {
        {"cut inside the image data", insideData, {kEndOfFileBlock, kUndecodable}, 2},
        {"cut between blocks", betweenBlocks, {kEndOfFileBlock, kEndOfFileBlock}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        EXPECT_EQ(Read(Bytes(gif.begin(), gif.begin() + static_cast<long>(c.length))), kEnded);
        EXPECT_EQ(frames, 1);
        // The layer is sized by the images the pre-scan met, not by those decoded. A cut inside
        // the data leaves 2 frames of 6 columns, so 12 raster rows, although only one frame is
        // reported.
        EXPECT_EQ(image.nHeight, 6 * c.layerFrames);
        ExpectFrame(0, first);
        EXPECT_EQ(Texts(), c.texts);
        SvrImageFree(&image);
    }
}

TEST_F(GifRead, InvalidBlocksEndTheRead)
{
    Bytes head;
    AppendGifHeader(head, 2, 2, Palette(4));
    AppendImage(head, Flat(2, 2, 1));
    // The tails follow a whole image, and a trailer comes after them, so it is the bad block and
    // not the end of the file that stops the read. Byte 0x42 is the 66 in the expected text.
    struct Case {
        const char *name;
        Bytes tail;
        std::string text;
    } cases[] = {
        {"unknown extension", {0x21, 0x99, 0x00}, "Invalid GIF extension block code.  Good-bye...\n"},
        {"unknown block", {0x42}, "Invalid data block [66] found in GIF file.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        Bytes gif = head;
        gif.insert(gif.end(), c.tail.begin(), c.tail.end());
        AppendTrailer(gif);
        EXPECT_EQ(Read(gif), kEnded);
        EXPECT_EQ(frames, 1);
        // Once from the pre-scan, once from the decoding pass.
        EXPECT_EQ(Texts(), std::vector<std::string>(2, c.text));
        SvrImageFree(&image);
    }
}

TEST_F(GifRead, FilesWithoutSignatureOrPixelsAreRefused)
{
    Bytes notGif = SingleImage(Palette(4), Flat(2, 2, 1));
    notGif[0] = 'X';
    notGif[1] = 'Y';
    EXPECT_EQ(Read(notGif), kEnded);
    Bytes shifted = SingleImage(Palette(4), Flat(2, 2, 1));
    // The signature sits one byte late, and the last character is pushed out of the six bytes. The
    // read must still succeed.
    const uint8_t head[6] = {0, 'G', 'I', 'F', '8', '9'}; // "GIF" anywhere in the six bytes
    std::copy(head, head + 6, shifted.begin());
    EXPECT_EQ(Read(shifted), 0);
    SvrImageFree(&image);
    Bytes noImage;
    AppendGifHeader(noImage, 2, 2, Palette(4));
    AppendTrailer(noImage);
    EXPECT_EQ(Read(noImage), kUnreadable);
    // A width of zero gives a layer without pixels, which is treated like a file with no image in
    // it.
    EXPECT_EQ(Read(SingleImage(Palette(4), Flat(0, 3, 1))), kUnreadable);
    EXPECT_EQ(image.pBits, nullptr);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(GifRead, ReadEndsAfterTheBlockLimit)
{
    // With 999 comments the image is block 1000 and the read ends normally. With 1000 it is block
    // 1001: the frame is still decoded and counted, but the read then ends early, without a
    // message.
    for (int comments : {999, 1000}) {
        SCOPED_TRACE(comments);
        Bytes gif;
        AppendGifHeader(gif, 2, 2, Palette(4));
        for (int i = 0; i < comments; ++i)
            AppendComment(gif, "c");
        AppendImage(gif, Flat(2, 2, 1));
        AppendTrailer(gif);
        EXPECT_EQ(Read(gif), comments == 999 ? 0 : kEnded);
        EXPECT_EQ(frames, 1);
        EXPECT_TRUE(Texts().empty());
        SvrImageFree(&image);
    }
}

TEST_F(GifRead, ImagesBeyondTheScreenAreClipped)
{
    Bytes gif;
    AppendGifHeader(gif, 4, 4, Palette(4));
    AppendImage(gif, Flat(4, 4, 1));
    GifFrame outside = Flat(4, 4, 2);
    // The image covers columns 2 to 5 and rows 3 to 6 of a 4 x 4 screen, so only pixels (2, 3) and
    // (3, 3) are visible.
    outside.left = 2;
    outside.top = 3;
    AppendImage(gif, outside);
    GifFrame far = Flat(4, 4, 3);
    far.left = 900;
    AppendImage(gif, far);
    AppendTrailer(gif);
    ASSERT_EQ(Read(gif), 0);
    // Three frames of 4 columns: offsets, even one of 900, do not enlarge the screen the way a
    // larger image size does.
    ASSERT_EQ(image.nHeight, 12);
    EXPECT_EQ(At(4 + 2, 3), 2);
    EXPECT_EQ(At(4 + 3, 3), 2);
    // Pixels just left of and just above the clipped image keep the previous frame's 1, so the
    // clipping has not moved it.
    EXPECT_EQ(At(4 + 1, 3), 1);
    EXPECT_EQ(At(4 + 2, 2), 1);
    EXPECT_EQ(At(8 + 3, 3), 2); // wholly outside: a copy of the previous frame
    EXPECT_EQ(At(8 + 0, 0), 1);
}

// Data after an image's end code that the pre-scan skipped as sub-blocks can
// read as one more image in the decoding pass; the layer has no room for it.
TEST_F(GifRead, ImagesThePreScanDidNotCountAreRefused)
{
    Bytes gif;
    AppendGifHeader(gif, 2, 2, Palette(4));
    GifFrame frame = Flat(2, 2, 1);
    frame.useRawCodes = true;
    frame.minCodeSize = 2;
    // The widths are written out by hand. The third 1 brings the next free code to 8, so the last
    // literal and the end code take 4 bits.
    frame.rawCodes = PackCodes({4, 1, 1, 1, 1, 5}, {3, 3, 3, 3, 4, 4});
    AppendImage(gif, frame);
    gif.pop_back(); // no terminator: a hidden image follows as a sub-block
    Bytes hidden;
    AppendImage(hidden, Flat(2, 2, 2));
    // This byte is the sub-block length, which makes the hidden image look like more data of the
    // first one. It must fit in a byte, which the tiny 2 x 2 image does.
    gif.push_back(static_cast<uint8_t>(hidden.size()));
    gif.insert(gif.end(), hidden.begin(), hidden.end());
    // A zero length ends the chain of sub-blocks, so the pre-scan finds the trailer next and
    // counts a single image.
    gif.push_back(0);
    AppendTrailer(gif);
    EXPECT_EQ(Read(gif), kEnded);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(image.nHeight, 2);
    EXPECT_EQ(Texts().back(), kUndecodable);
}

TEST_F(GifRead, LayersTooLargeAreRefusedBeforeAllocating)
{
    Bytes huge;
    // The image is 1 x 1, so the size comes from the screen in the header: 65535 * 65535 is
    // 4294836225 pixels, more than a signed 32-bit number can hold.
    AppendGifHeader(huge, 65535, 65535, Palette(4));
    AppendImage(huge, Flat(1, 1, 1));
    AppendTrailer(huge);
    EXPECT_EQ(Read(huge), 1536001);
    EXPECT_EQ(image.pBits, nullptr);
    EXPECT_EQ(image.nWidth, 0);

    const int64_t limit = LayerPixelLimit();
    // A 20 x 20 picture has 400 pixels, so it is refused at a limit of 399 and accepted at exactly
    // 400.
    SetLayerPixelLimit(399);
    EXPECT_EQ(Read(SingleImage(Palette(4), Flat(20, 20, 1))), 1536001);
    SetLayerPixelLimit(400);
    EXPECT_EQ(Read(SingleImage(Palette(4), Flat(20, 20, 1))), 0);
    // The limit outlasts this test, so it is put back. The checks above use EXPECT, which does not
    // leave the function, so this line is reached even when one fails.
    SetLayerPixelLimit(limit);
}

TEST_F(GifRead, AllocationFailuresLeaveNothingBehind)
{
    Bytes gif;
    AppendGifHeader(gif, 3, 3, {});
    // Without a global table the palette is first allocated for the frame's local one, which gives
    // the shorter order of allocations.
    GifFrame frame = Flat(3, 3, 1);
    frame.local = Palette(4);
    AppendImage(gif, frame);
    AppendTrailer(gif);
    const std::string path = File("failing.gif", gif);
    // The allocations in order: layer, palette, line buffer.
    ExpectAllocationFailures(path, {1536001, 1561601, 1536513});

    Bytes growing;
    AppendGifHeader(growing, 3, 3, Palette(4));
    // The same frame now brings 64 colours to a global table of 4, so the palette is allocated a
    // second time. That adds a step with the same status as the first palette allocation.
    frame.local = Palette(64);
    AppendImage(growing, frame);
    AppendTrailer(growing);
    // The allocations in order: layer, palette, grown palette, line buffer.
    ExpectAllocationFailures(File("growing.gif", growing),
                             {1536001, 1561601, 1561601, 1536513});
}
