// The two image-file exports: the choice of reader by name, the stubs,
// failed opens, promotion to 32 bits and the sprite read's frame counts.
#include "tests/kernel_imaging/read_fixture.h"

namespace {

// Expected when no reader matches the name, when most missing files are opened, and when a colour
// layer cannot be promoted.
constexpr int kUnreadable = 1587468;

// All pixels use entry 1 of the two colours, which is 40, 50, 60. The three channels differ, so a
// test can tell from a single pixel which one was stored where.
Bytes SmallGif(int frames, int delay)
{
    Bytes gif;
    AppendGifHeader(gif, 2, 2, {{10, 20, 30}, {40, 50, 60}});
    for (int f = 0; f < frames; ++f) {
        AppendGraphicControl(gif, 0, delay, -1);
        GifFrame frame;
        frame.width = frame.height = 2;
        frame.indices = {1, 1, 1, 1};
        AppendImage(gif, frame);
    }
    AppendTrailer(gif);
    return gif;
}

Bytes SmallJpeg()
{
    // Two columns, three rows and three components make the 18 bytes, all of the same value.
    return EncodeJpeg(2, 3, 3, Bytes(18, 100));
}

using ImageRead = ImageReadTest;

} // namespace

TEST_F(ImageRead, ReaderIsChosenBySubstringAndCase)
{
    enum Kind { Gif, Jpeg, None };
    // The content is given apart from the name, so a status of 0 tells which reader ran:
    // "a.gif.jpg" holds GIF bytes and succeeds only if the GIF reader gets it. Endings in all
    // lower or all upper case match; mixed ones such as "a.Jpg" do not.
    struct Case {
        const char *name;
        Kind content;
        int status;
    } cases[] = {
        {"a.jpg", Jpeg, 0},
        {"a.JPG", Jpeg, 0},
        {"a.jpeg", Jpeg, 0},
        {"a.JPE", Jpeg, 0},
        {"a.Jpg", Jpeg, kUnreadable},
        {"a.gif.jpg", Gif, 0},  // the GIF test comes first
        {"a.GIF", Gif, 0},
        {"a.Gif", Gif, kUnreadable},
        {"a.png", Jpeg, kUnreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File(c.name, c.content == Gif ? SmallGif(1, 0) : SmallJpeg());
        EXPECT_EQ(_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 8, 80), c.status);
        SvrImageFree(&image);
    }
    EXPECT_TRUE(Texts("Halotrope Warning").empty()); // unknown names are not even opened
}

TEST_F(ImageRead, StubsShowTheirMessageAndLeaveAnEmptyLayer)
{
    struct Case {
        const char *name;
        const char *message;
    } cases[] = {
        {"clip.avi", "AVI file reader not yet implemented"},
        {"pic.BMP", "BMP Image Reader not yet implemented"},
        {"pic.pcx", "PCX Image Reader not yet implemented"},
        {"pic.TGA", "TGA Image Reader not yet implemented"},
        {"pic.tiff.bmp", nullptr}, // TIFF comes first: libtiff refuses the bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        // The file has to exist, because a failed open takes another path, but a stub does not
        // depend on what is in it.
        const std::string path = File(c.name, Bytes(10, 1));
        for (int layer : {SVR_LAYER_COLOR, SVR_LAYER_DEPTH, SVR_LAYER_LINK}) {
            image = {};
            // Non-zero sizes go in first, so the zeros found later must have been written by the
            // stub. Clearing the whole record just before loses no buffer, since the stubs
            // allocate none.
            image.nWidth = image.nHeight = image.nLinkWidth = image.nLinkHeight = 9;
            image.nBytesPerPixel = 4;
            image.fDepthScale = 3.0f;
            int status = _SvrImageRead(path.c_str(), 0, &image, layer, 8, 80);
            // A null message marks the TIFF case, where the reader really runs. All that is
            // required of it is a status other than 0.
            if (c.message == nullptr) {
                EXPECT_NE(status, 0);
                continue;
            }
            EXPECT_EQ(status, 0);
            // The link map keeps its size in fields of its own; the colour and depth layers share
            // nWidth and nHeight.
            if (layer == SVR_LAYER_LINK) {
                EXPECT_EQ(image.nLinkWidth, 0);
                EXPECT_EQ(image.nLinkHeight, 0);
            } else {
                EXPECT_EQ(image.nWidth, 0);
                EXPECT_EQ(image.nHeight, 0);
            }
            if (layer == SVR_LAYER_COLOR) {
                EXPECT_EQ(image.nBytesPerPixel, 1);
                EXPECT_EQ(image.nStride, 0);
                EXPECT_EQ(image.nSize, 0);
            }
            if (layer == SVR_LAYER_DEPTH) {
                EXPECT_EQ(image.fDepthScale, 1.0f);
            }
        }
        if (c.message != nullptr) {
            // The boxes were cleared once for the file, and the file was read for three layers, so
            // the message must appear three times.
            EXPECT_EQ(Texts(), std::vector<std::string>(3, c.message));
        }
    }
}

// A stub's empty colour layer cannot be promoted, so a colour read wanted at
// 24 bits fails after the stub's message: the caller learns that the picture
// cannot be read. Palette reads and maps keep the empty layer.
TEST_F(ImageRead, StubStatusesFollowTheLayerAndDepth)
{
    // Of the six combinations only colour at 24 bits fails, as it is the only one that asks for
    // promotion.
    struct Case {
        const char *name;
        int layer;
        int displayBits;
        int status;
    } cases[] = {
        {"colour at 24 bits", SVR_LAYER_COLOR, 24, kUnreadable},
        {"colour at 8 bits", SVR_LAYER_COLOR, 8, 0},
        {"depth at 24 bits", SVR_LAYER_DEPTH, 24, 0},
        {"depth at 8 bits", SVR_LAYER_DEPTH, 8, 0},
        {"link at 24 bits", SVR_LAYER_LINK, 24, 0},
        {"link at 8 bits", SVR_LAYER_LINK, 8, 0},
    };
    const std::pair<const char *, const char *> stubs[] = {
        {"clip.AVI", "AVI file reader not yet implemented"},
        {"pic.bmp", "BMP Image Reader not yet implemented"},
        {"pic.PCX", "PCX Image Reader not yet implemented"},
        {"pic.tga", "TGA Image Reader not yet implemented"},
    };
    for (const auto &[name, message] : stubs) {
        const std::string path = File(name, Bytes(10, 1));
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << name << ", " << c.name);
            boxes.Clear();
            EXPECT_EQ(_SvrImageRead(path.c_str(), 0, &image, c.layer, c.displayBits, 80),
                      c.status);
            // The sprite read refuses null addresses for these two, so they are passed although
            // their values are not checked here.
            int frames = 0;
            float rate = 0.0f;
            EXPECT_EQ(_SvrSpriteRead(path.c_str(), 0, &image, c.layer, c.displayBits, 80,
                                     &frames, &rate),
                      c.status);
            // Both exports show the stub's message once, also in the case that then returns an
            // error.
            EXPECT_EQ(Texts(), std::vector<std::string>(2, message));
            EXPECT_EQ(image.pBits, nullptr);
            SvrImageFree(&image);
        }
    }
}

TEST_F(ImageRead, FailedOpensAlwaysReachTheKernelsHook)
{
    struct Case {
        const char *name;
        int status;
    } cases[] = {
        {"missing.gif", kUnreadable}, {"missing.jpg", kUnreadable}, {"missing.svh", kUnreadable},
        {"missing.tif", 1587724},     {"missing.bmp", kUnreadable}, {"missing.avi", kUnreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        // The path is only put together here and no file is written, so the open must fail.
        const std::string path = folder.Path(c.name);
        EXPECT_EQ(_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 8, 80), c.status);
        EXPECT_EQ(Texts("Halotrope Warning"),
                  std::vector<std::string>{"Failed to open file[" + path + "]"});
        // Nothing may appear beside the one warning: the reader chosen by name must not add a
        // message of its own after the failed open.
        EXPECT_TRUE(Texts().empty());
    }
}

TEST_F(ImageRead, GifColourAt24BitsIsPromoted)
{
    const std::string path = File("p.gif", SmallGif(1, 0));
    ASSERT_EQ(_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 8, 80), 0);
    EXPECT_EQ(image.nBytesPerPixel, 1);
    EXPECT_EQ(image.nColors, 2);
    // This read goes into the record that already holds the 8-bit version, so it must also clear
    // the palette pointer and the colour count left there.
    ASSERT_EQ(_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 24, 80), 0);
    EXPECT_EQ(image.nBytesPerPixel, 4);
    // Two pixels of 4 bytes each to a raster row.
    EXPECT_EQ(image.nStride, 8);
    EXPECT_EQ(image.pPalette, nullptr);
    EXPECT_EQ(image.nColors, 0);
    EXPECT_EQ(image.pBits[0], 60); // blue, green, red, 0 of entry 1
    EXPECT_EQ(image.pBits[1], 50);
    EXPECT_EQ(image.pBits[2], 40);
    EXPECT_EQ(image.pBits[3], 0);
    // Maps are never promoted.
    ASSERT_EQ(_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_LINK, 24, 80), 0);
    // The red of entry 1, one byte for each pixel, although 24 bits were asked for.
    EXPECT_EQ(image.pLink[0], 40);
}

TEST_F(ImageRead, GifWithoutPaletteCannotBePromoted)
{
    Bytes gif;
    // No global table, and the frame has no local one either, so the indices have no colours to be
    // turned into.
    AppendGifHeader(gif, 2, 2, {});
    GifFrame frame;
    frame.width = frame.height = 2;
    frame.indices = {1, 1, 1, 1};
    AppendImage(gif, frame);
    AppendTrailer(gif);
    EXPECT_EQ(_SvrImageRead(File("p.gif", gif).c_str(), 0, &image, SVR_LAYER_COLOR, 24, 80),
              kUnreadable);
}

TEST_F(ImageRead, SpriteReadReportsFramesAndRate)
{
    int frames = 0;
    float rate = 0.0f;
    // Four frames with a delay of 20 hundredths of a second, so the expected rate is 100 / 20 = 5.
    const std::string gif = File("s.gif", SmallGif(4, 20));
    ASSERT_EQ(_SvrSpriteRead(gif.c_str(), 0, &image, SVR_LAYER_COLOR, 24, 80, &frames, &rate), 0);
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(rate, 5.0f);
    EXPECT_EQ(image.nBytesPerPixel, 4); // promoted like an image read
    // Promotion must cover the whole strip and not just the first frame: 4 frames of 2 columns
    // make 8 raster rows.
    EXPECT_EQ(image.nHeight, 8);

    const std::string jpeg = File("s.jpg", SmallJpeg());
    ASSERT_EQ(_SvrSpriteRead(jpeg.c_str(), 0, &image, SVR_LAYER_COLOR, 24, 80, &frames, &rate),
              0);
    // The variables still hold 4 and 5 from the GIF, so a still picture must write its own count
    // and rate.
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(rate, 1.0f);

    const std::string missing = folder.Path("none.gif");
    EXPECT_EQ(_SvrSpriteRead(missing.c_str(), 0, &image, 0, 8, 80, &frames, &rate), kUnreadable);
    // A failed open also reports: the frame count drops to 0 and the rate is that of a still
    // image, so a caller does not go on with values from an earlier read.
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(rate, 1.0f);
}

TEST_F(ImageRead, MissingOrOutOfRangeArgumentsAreRefused)
{
    const std::string path = File("p.gif", SmallGif(1, 0));
    int frames = 0;
    float rate = 0.0f;
    // The products come to 1587473 and, below, 1587472. Both differ from kUnreadable, so a refused
    // argument cannot be mistaken for a file that failed to read.
    const int missing = 6201 * 256 + 17;
    const int range = 6201 * 256 + 16;
    EXPECT_EQ(_SvrImageRead(nullptr, 0, &image, 0, 8, 80), missing);
    EXPECT_EQ(_SvrImageRead(path.c_str(), 0, nullptr, 0, 8, 80), missing);
    // The path and the record are valid here, so only the layer can cause the refusal. The values
    // 3 and -1 lie just outside the accepted layers.
    EXPECT_EQ(_SvrImageRead(path.c_str(), 0, &image, 3, 8, 80), range);
    EXPECT_EQ(_SvrImageRead(path.c_str(), 0, &image, -1, 8, 80), range);
    EXPECT_EQ(_SvrSpriteRead(path.c_str(), 0, &image, 0, 8, 80, nullptr, &rate), missing);
    EXPECT_EQ(_SvrSpriteRead(path.c_str(), 0, &image, 0, 8, 80, &frames, nullptr), missing);
    // None of the refused calls may have started to read, although the path names a good picture.
    EXPECT_EQ(image.pBits, nullptr);
}

TEST_F(ImageRead, ReadingALayerReplacesItsBuffer)
{
    const std::string path = File("p.gif", SmallGif(1, 0));
    ASSERT_EQ(_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 8, 80), 0);
    image.pDisplay = image.pBits; // a display copy sharing the pixels
    ASSERT_EQ(_SvrImageRead(path.c_str(), 0, &image, SVR_LAYER_COLOR, 8, 80), 0);
    // The second read replaces the pixel buffer, so a display pointer left as it was would point
    // at the old one. It has to be null until a new display copy is made.
    EXPECT_EQ(image.pDisplay, nullptr);
}
