// JPEG files read through libjpeg: layouts, depths, the wrapped forms and
// the library's errors.
#include <cstdlib>

#include "tests/kernel_imaging/read_fixture.h"

namespace {

// 1587468 is 6201 * 256 + 12, the same status PromoteImageTo32 gives for an image it cannot use.
constexpr int kUnreadable = 1587468;

// A picture whose colour changes slowly, so that JPEG keeps it closely.
Bytes Gradient(int width, int height, int components)
{
    // Red (or the single grey) is 8 * x and green is 8 * y, cut to a byte. Up to 32 pixels a side
    // the values climb steadily to 248; in the 64 x 64 picture they start again from 0 at 32,
    // which is harmless there because that test does not compare colours.
    Bytes samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                samples.push_back(static_cast<uint8_t>(c == 0 ? 8 * x : c == 1 ? 8 * y : 128));
    return samples;
}

// A 32 x 32 ink picture of four flat 16 x 16 patches, with the colour each
// patch shows: inks stored inverted (255 no ink), so red is cyan's sample
// times black's over 255, and so on.
struct InkPatch {
    uint8_t cyan, magenta, yellow, black;
    // The second patch works out as red 200 * 180 / 255 = 141, green 100 * 180 / 255 = 71 and blue
    // 50 * 180 / 255 = 35, rounded to the nearest integer.
    int red, green, blue;
};
constexpr InkPatch kInkPatches[4] = {
    {255, 255, 255, 255, 255, 255, 255}, // no ink: white
    {200, 100, 50, 180, 141, 71, 35},
    {0, 255, 255, 255, 0, 255, 255},     // full cyan
    {255, 255, 255, 40, 40, 40, 40},     // black ink alone
};

const InkPatch &PatchAt(int x, int y)
{
    // Patches are numbered left to right, then down: (20, 5) gives 0 * 2 + 1 = 1 and (5, 20) gives
    // 1 * 2 + 0 = 2. Both coordinates must stay below 32, or the index leaves the table.
    return kInkPatches[(y / 16) * 2 + x / 16];
}

Bytes InkPicture()
{
    Bytes samples;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const InkPatch &patch = PatchAt(x, y);
            samples.insert(samples.end(), {patch.cyan, patch.magenta, patch.yellow, patch.black});
        }
    return samples;
}

class JpegRead : public ImageReadTest {
protected:
    // Writes the bytes to a file under the given name and reads that file into the fixture's
    // image. The name matters, since its extension selects how the stream is found.
    int Read(const std::string &name, const Bytes &bytes, int layer, int displayBits,
             int paletteSize = 80)
    {
        return _SvrImageRead(File(name, bytes).c_str(), 0, &image, layer, displayBits,
                             paletteSize);
    }

    // Colour of the 4-byte pixel at picture column x, row y (blue, green, red, 0).
    const uint8_t *Pixel(int x, int y) const
    {
        // The layer is stored transposed: a picture column becomes a row, and nWidth is the
        // picture's height. In a 24 x 16 picture, (7, 9) is entry 7 * 16 + 9 = 121, at byte 484.
        // Multiplying by nWidth works because 4-byte rows carry no padding.
        return image.pBits + (x * image.nWidth + y) * 4;
    }
};

void ExpectNear(int actual, int expected, const char *what)
{
    // JPEG is lossy, so decoded samples are compared within 12 steps of the encoded ones.
    EXPECT_LE(std::abs(actual - expected), 12) << what << " " << actual << " vs " << expected;
}

} // namespace

TEST_F(JpegRead, ColourAt24BitsIsBlueGreenRedZeroTransposed)
{
    const Bytes samples = Gradient(24, 16, 3);
    ASSERT_EQ(Read("p.jpg", EncodeJpeg(24, 16, 3, samples), SVR_LAYER_COLOR, 24), 0);
    // The 24 x 16 picture arrives as 24 rows of 16 entries, hence a stride of 16 * 4 = 64 bytes.
    EXPECT_EQ(image.nWidth, 16);
    EXPECT_EQ(image.nHeight, 24);
    EXPECT_EQ(image.nBytesPerPixel, 4);
    EXPECT_EQ(image.nStride, 64);
    EXPECT_EQ(image.nSize, 64 * 24);
    EXPECT_EQ(image.pPalette, nullptr);
    // The columns and rows include the first and last of the picture, where a mix-up of width and
    // height would read a wrong pixel.
    for (int x : {0, 7, 23})
        for (int y : {0, 9, 15}) {
            const uint8_t *p = Pixel(x, y);
            ExpectNear(p[2], 8 * x, "red");
            ExpectNear(p[1], 8 * y, "green");
            ExpectNear(p[0], 128, "blue");
            EXPECT_EQ(p[3], 0);
        }
}

TEST_F(JpegRead, GreyAt24BitsRepeatsTheGrey)
{
    // The upper-case extension must be recognised too. The grey itself may be off by a little, but
    // the three components are copies of one sample and must agree exactly.
    ASSERT_EQ(Read("g.JPG", EncodeJpeg(8, 8, 1, Bytes(64, 90)), SVR_LAYER_COLOR, 24), 0);
    const uint8_t *p = Pixel(3, 5);
    ExpectNear(p[0], 90, "grey");
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_EQ(p[3], 0);
}

TEST_F(JpegRead, EightBitsQuantisesToThePaletteSize)
{
    const Bytes samples = Gradient(32, 32, 3);
    ASSERT_EQ(Read("q.jpe", EncodeJpeg(32, 32, 3, samples), SVR_LAYER_COLOR, 8, 40), 0);
    EXPECT_EQ(image.nBytesPerPixel, 1);
    EXPECT_EQ(image.nStride, 32);
    ASSERT_GT(image.nColors, 0);
    // The palette size is an upper limit; the quantiser may settle for fewer colours.
    EXPECT_LE(image.nColors, 40);
    for (int x : {2, 20})
        for (int y : {5, 30}) {
            const uint8_t index = At(x, y);
            ASSERT_LT(index, image.nColors);
            const SvrPaletteEntry &entry = image.pPalette[index];
            EXPECT_EQ(entry.nRed >> 8, entry.nRed & 0xFF); // both bytes hold the value
            // The tolerance is 40 here, not 12, because a gradient squeezed into at most 40
            // colours moves a pixel further than JPEG loss does.
            EXPECT_LE(std::abs((entry.nRed & 0xFF) - 8 * x), 40);
            EXPECT_LE(std::abs((entry.nGreen & 0xFF) - 8 * y), 40);
        }
}

TEST_F(JpegRead, GreyAtEightBitsUsesTheOneMapRowForAllComponents)
{
    ASSERT_EQ(Read("g.jpg", EncodeJpeg(8, 8, 1, Bytes(64, 200)), SVR_LAYER_COLOR, 8, 16), 0);
    const SvrPaletteEntry &entry = image.pPalette[At(4, 4)];
    ExpectNear(entry.nRed & 0xFF, 200, "grey");
    // For grey output libjpeg fills one colormap row, so green and blue must be taken from row 0
    // as well. Reading rows 1 and 2 would go past what the library provides.
    EXPECT_EQ(entry.nRed, entry.nGreen);
    EXPECT_EQ(entry.nGreen, entry.nBlue);
}

TEST_F(JpegRead, MapsAreColourIndicesBelowThePaletteSize)
{
    const Bytes jpeg = EncodeJpeg(20, 10, 3, Gradient(20, 10, 3));
    // A link layer is quantised even though 24 display bits are asked for: its bytes are colour
    // indices, so the palette size of 12 bounds them. The map is transposed like a colour layer,
    // 10 entries by 20 rows, 200 bytes without padding.
    ASSERT_EQ(Read("l.jpg", jpeg, SVR_LAYER_LINK, 24, 12), 0);
    EXPECT_EQ(image.nLinkWidth, 10);
    EXPECT_EQ(image.nLinkHeight, 20);
    for (int i = 0; i < 200; ++i)
        ASSERT_LT(image.pLink[i], 12);
    ASSERT_EQ(Read("d.jpg", jpeg, SVR_LAYER_DEPTH, 24, 12), 0);
    EXPECT_EQ(image.nWidth, 10);
    EXPECT_EQ(image.nHeight, 20);
    EXPECT_EQ(image.fDepthScale, 1.0f);
    // The palette that the quantiser chose is not kept for a map, and the depth indices do not
    // land in pBits.
    EXPECT_EQ(image.pBits, nullptr);
    EXPECT_EQ(image.pPalette, nullptr);
}

// CMYK and YCCK files come out in their colours, at both depths.
TEST_F(JpegRead, InkPicturesAreConvertedToTheirColours)
{
    struct Case {
        const char *name;
        InkJpeg form;
        int displayBits;
    } cases[] = {
        {"CMYK at 24 bits", InkJpeg::Cmyk, 24},
        {"YCCK at 24 bits", InkJpeg::Ycck, 24},
        {"CMYK at 8 bits", InkJpeg::Cmyk, 8},
        {"YCCK at 8 bits", InkJpeg::Ycck, 8},
    };
    const Bytes samples = InkPicture();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read("ink.jpg", EncodeInkJpeg(32, 32, samples, c.form), SVR_LAYER_COLOR,
                       c.displayBits, 40),
                  0);
        // A successful conversion must not show a message, not even a warning.
        EXPECT_TRUE(Texts().empty());
        EXPECT_EQ(image.nWidth, 32);
        EXPECT_EQ(image.nHeight, 32);
        ASSERT_EQ(image.nBytesPerPixel, c.displayBits == 24 ? 4 : 1);
        if (c.displayBits == 8) {
            ASSERT_GT(image.nColors, 0);
            ASSERT_LE(image.nColors, 40);
        }
        // The sample points stay at least three pixels inside their 16 x 16 patch, clear of the
        // edges where JPEG blurs neighbouring colours.
        for (int x : {3, 8, 12, 19, 24, 28})
            for (int y : {3, 8, 12, 19, 24, 28}) {
                SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
                const InkPatch &patch = PatchAt(x, y);
                int red, green, blue;
                if (c.displayBits == 24) {
                    const uint8_t *p = Pixel(x, y);
                    blue = p[0];
                    green = p[1];
                    red = p[2];
                    EXPECT_EQ(p[3], 0);
                } else {
                    ASSERT_LT(At(x, y), image.nColors);
                    const SvrPaletteEntry &entry = image.pPalette[At(x, y)];
                    EXPECT_EQ(entry.nRed >> 8, entry.nRed & 0xFF);
                    red = entry.nRed & 0xFF;
                    green = entry.nGreen & 0xFF;
                    blue = entry.nBlue & 0xFF;
                }
                // The tight tolerance holds at 8 bits as well, because four flat colours fit
                // easily into 40 entries.
                ExpectNear(red, patch.red, "red");
                ExpectNear(green, patch.green, "green");
                ExpectNear(blue, patch.blue, "blue");
            }
        // Clearing the record between cases keeps sizes or pixels of one form from passing for the
        // result of the next.
        SvrImageFree(&image);
    }
}

TEST_F(JpegRead, InkMapsAreColourIndicesBelowThePaletteSize)
{
    const Bytes jpeg = EncodeInkJpeg(32, 32, InkPicture(), InkJpeg::Ycck);
    ASSERT_EQ(Read("l.jpg", jpeg, SVR_LAYER_LINK, 24, 12), 0);
    EXPECT_EQ(image.nLinkWidth, 32);
    EXPECT_EQ(image.nLinkHeight, 32);
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_LT(image.pLink[i], 12);
    // The flat white and full-cyan patches have colours of their own.
    EXPECT_NE(image.pLink[8 * 32 + 8], image.pLink[8 * 32 + 24]);
    EXPECT_EQ(image.pBits, nullptr);
    EXPECT_EQ(image.pPalette, nullptr);
}

TEST_F(JpegRead, WrappedFormsFindTheirStream)
{
    const Bytes jpeg = EncodeJpeg(4, 4, 3, Gradient(4, 4, 3));
    auto wrapped = [&](Bytes header) {
        header.insert(header.end(), jpeg.begin(), jpeg.end());
        return header;
    };
    // The .svh headers vary in length, from none to 5000 bytes of 0xD8, which is the second byte
    // of the start marker and must not be mistaken for it. The .svj headers are 16 bytes long, and
    // their content, 0xFF or 0x00 throughout, must make no difference.
    struct Case {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"header.svh", wrapped(Bytes(37, 0x11))},
        {"long-header.SVH", wrapped(Bytes(5000, 0xD8))},
        {"no-header.svh", jpeg}, // the marker starts the file
        {"sixteen.svj", wrapped(Bytes(16, 0xFF))},
        {"sixteen.SVJ", wrapped(Bytes(16, 0x00))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.name, c.bytes, SVR_LAYER_COLOR, 24), 0);
        EXPECT_EQ(image.nWidth, 4);
        EXPECT_TRUE(Texts().empty());
    }
}

TEST_F(JpegRead, SvhWithoutMarkerIsDecodedFromItsFirstByte)
{
    // A stream of the start-of-image marker and no E0 segment: the scan
    // rewinds and the library reads the stream from the start.
    Bytes jpeg = EncodeJpeg(4, 4, 1, Bytes(16, 50));
    // Checks that the encoder really put a JFIF segment right after the start marker; otherwise
    // the next line would damage some other part of the stream.
    ASSERT_EQ(jpeg[3], 0xE0);
    jpeg[3] = 0xFE; // the JFIF segment becomes a comment
    EXPECT_EQ(Read("plain.svh", jpeg, SVR_LAYER_COLOR, 24), 0);
    EXPECT_EQ(image.nHeight, 4);
}

TEST_F(JpegRead, LibraryErrorsShowItsMessageAndLeaveNothingBehind)
{
    Bytes broken = EncodeJpeg(16, 16, 3, Gradient(16, 16, 3));
    broken.resize(broken.size() / 3);
    broken[broken.size() - 1] = 0xFF;
    // The first 20 bytes are the start marker and the 18-byte JFIF segment, so that stream ends
    // before any picture data. Palette sizes 300 and 257 lie above the limit of 256, and 7 lies
    // below the minimum of 8. MedianCut shows QuantisePixels working with 1 or 2 colours, so for
    // ink pictures the lower bound has to be enforced before it is called.
    struct Case {
        const char *name;
        Bytes bytes;
        int paletteSize;
    } cases[] = {
        {"not a JPEG", Bytes(100, 0x41), 80},
        {"header only", Bytes(broken.begin(), broken.begin() + 20), 80},
        {"palette size beyond the library's", EncodeJpeg(4, 4, 3, Gradient(4, 4, 3)), 300},
        {"palette size below the library's", EncodeJpeg(4, 4, 3, Gradient(4, 4, 3)), 7},
        // Ink pictures are quantised by the kernel, within the same bounds.
        {"ink palette size beyond the library's",
         EncodeInkJpeg(4, 4, Bytes(64, 100), InkJpeg::Cmyk), 257},
        {"ink palette size below the library's",
         EncodeInkJpeg(4, 4, Bytes(64, 100), InkJpeg::Ycck), 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of the previous case are dropped, so the text checked below belongs to this
        // one.
        boxes.Clear();
        EXPECT_EQ(Read("bad.jpg", c.bytes, SVR_LAYER_COLOR, 8, c.paletteSize), kUnreadable);
        // This has to stop the test on failure, since front() on an empty list is undefined.
        ASSERT_FALSE(Texts().empty());
        EXPECT_FALSE(Texts().front().empty());
    }
}

TEST_F(JpegRead, TruncatedDataWarnsAndKeepsWhatWasDecoded)
{
    Bytes jpeg = EncodeJpeg(64, 64, 3, Gradient(64, 64, 3));
    jpeg.resize(jpeg.size() / 2);
    // libjpeg treats a premature end of data as a warning, supplies an end marker and goes on, so
    // the read succeeds at full size with the missing part filled in.
    EXPECT_EQ(Read("cut.jpg", jpeg, SVR_LAYER_COLOR, 24), 0);
    EXPECT_EQ(image.nWidth, 64);
    EXPECT_EQ(Texts().size(), 1u); // the library's warning, once
}

TEST_F(JpegRead, TinyPictures)
{
    for (int side : {1, 2, 3}) {
        SCOPED_TRACE(side);
        // Pictures smaller than one 8 x 8 JPEG block and one row high; transposed, they become
        // layers one entry wide and side rows high.
        ASSERT_EQ(Read("t.jpg", EncodeJpeg(side, 1, 3, Bytes(3 * side, 77)), SVR_LAYER_COLOR, 8),
                  0);
        EXPECT_EQ(image.nWidth, 1);
        EXPECT_EQ(image.nHeight, side);
    }
}

TEST_F(JpegRead, AllocationFailuresLeaveNothingBehind)
{
    // The statuses are listed in the order of the allocations: 6002 * 256 + 1 for the row, 6000 *
    // 256 + 1 for the layer and 6100 * 256 + 1 for the palette. Moving an allocation in the reader
    // means reordering this list.
    const std::string path = File("a.jpg", EncodeJpeg(8, 6, 3, Gradient(8, 6, 3)));
    // The allocations in order: row, layer, palette.
    ExpectAllocationFailures(path, {1536513, 1536001, 1561601});
    // An ink picture takes two more allocations between layer and palette, since its converted
    // colours are held for the kernel's own quantiser, which works on the whole picture. Both
    // report 6002 * 256 + 1, the status QuantisePixels gives when its tables cannot be had.
    const std::string ink = File("ink.jpg", EncodeInkJpeg(32, 32, InkPicture(), InkJpeg::Cmyk));
    // Row, layer, the colours of the ink picture, the quantiser's tables, palette.
    ExpectAllocationFailures(ink, {1536513, 1536001, 1536513, 1536513, 1561601});
}
