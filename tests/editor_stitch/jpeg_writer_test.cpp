// The JPEG writer: baseline at quality 80 as libjpeg reads it back, the
// pixels within JPEG's tolerance, the size limit pointing to TIFF, and
// every failure leaving the earlier file, no temporary file, and the
// process running.
#include "editor/stitch/jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "tests/editor_stitch/output_fixture.h"
#include "tests/support/box_capture.h"
#include "tests/support/memory_check.h"

namespace {

// Writes synthetic panoramas with WriteJpegImage and judges the results from outside, by decoding
// them with libjpeg and by looking at raw bytes. Decode gathers format, tables and RGB pixels into
// one value, which the tests compare with LibraryTables and OutputScanlines. The failure tests
// share a fixture that puts an earlier file at the target path, provokes an error and then checks
// the message box and the folder. The defaults here are values a good file does not give, so a
// file that cannot be opened fails the comparisons.
struct Decoded {
    int width = 0, height = 0, components = 0;
    bool progressive = true, arithmetic = true;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    std::vector<std::vector<uint16_t>> quantTables;
    OutputBytes pixels;
};

Decoded Decode(const std::string &path)
{
    // jpeg_std_error installs libjpeg's default handler, which ends the process on a fatal error,
    // so a broken stream stops the run here and gives no partial result.
    Decoded d;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return d;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // These fields describe the file itself and are known once the header is read. The tables are
    // copied because they belong to the decompressor and go when it is destroyed.
    d.progressive = info.progressive_mode != 0;
    d.arithmetic = info.arith_code != 0;
    d.colorSpace = info.jpeg_color_space;
    for (int t = 0; t < NUM_QUANT_TBLS && info.quant_tbl_ptrs[t] != nullptr; ++t)
        d.quantTables.emplace_back(info.quant_tbl_ptrs[t]->quantval,
                                   info.quant_tbl_ptrs[t]->quantval + DCTSIZE2);
    // Must come after jpeg_read_header, which sets a default, and before jpeg_start_decompress,
    // which fixes the output size and component count. RGB makes three bytes per pixel, as the row
    // arithmetic below assumes.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    d.width = static_cast<int>(info.output_width);
    d.height = static_cast<int>(info.output_height);
    d.components = info.output_components;
    d.pixels.resize(static_cast<size_t>(d.width) * d.height * 3);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the next
    // row's place in the buffer.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = d.pixels.data() + static_cast<size_t>(info.output_scanline) * d.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return d;
}

// The tables libjpeg makes for a quality with baseline forced.
std::vector<std::vector<uint16_t>> LibraryTables(int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // jpeg_set_defaults chooses its settings from the input colour space, so that is set first. No
    // destination is needed, since compression never starts and only the tables are read.
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    std::vector<std::vector<uint16_t>> tables;
    for (int t = 0; t < 2; ++t)
        tables.emplace_back(info.quant_tbl_ptrs[t]->quantval,
                            info.quant_tbl_ptrs[t]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&info);
    return tables;
}

// Looks for the byte pair anywhere and does not walk the segments. Writing the bound as i + 1
// keeps an empty file from wrapping size() - 1 round to a huge number.
bool HasMarker(const OutputBytes &bytes, uint8_t marker)
{
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == marker)
            return true;
    return false;
}

TEST(JpegWriter, BaselineAtQuality80WithThePixelsBack)
{
    ScratchFolder folder;
    constexpr int kColumns = 320, kRows = 72; // 72: the last block of rows is short
    // The 8 spare bytes make the stride 72 * 4 + 8 = 296, so a writer that took rows * 4 as the
    // stride would drift and fail the pixel check.
    SvrImageInfo *color = NewOutputColor(kColumns, kRows, 8);
    const std::string path = folder.Path("pano.jpg");
    ASSERT_EQ(WriteJpegImage(color, path.c_str(), kJpegSaveQuality, nullptr), 0);
    FreeOutputColor(color);
    const Decoded d = Decode(path);
    EXPECT_EQ(d.width, kColumns);
    EXPECT_EQ(d.height, kRows);
    EXPECT_EQ(d.components, 3);
    EXPECT_EQ(d.colorSpace, JCS_YCbCr);
    EXPECT_FALSE(d.progressive);
    EXPECT_FALSE(d.arithmetic);
    const OutputBytes bytes = ReadBytes(path);
    EXPECT_TRUE(HasMarker(bytes, 0xC0)) << "baseline frame";
    EXPECT_FALSE(HasMarker(bytes, 0xC1));
    EXPECT_FALSE(HasMarker(bytes, 0xC2));
    ASSERT_EQ(d.quantTables.size(), 2u);
    EXPECT_EQ(d.quantTables, LibraryTables(80));
    // The standard tables' first entries, 16 and 17, scaled by 200 - 2 * 80.
    EXPECT_EQ(d.quantTables[0][0], 6);
    // libjpeg rounds as (entry * 40 + 50) / 100: 16 gives 690 / 100 = 6, and 17 gives 730 / 100 =
    // 7.
    EXPECT_EQ(d.quantTables[1][0], 7);
    // At this size no ramp wraps: red peaks at 159 + 71 = 230, green at 39 + 142 = 181, and blue
    // falls from 255 to 176. A wrap would be a sharp edge, which JPEG blurs well beyond the bounds
    // below.
    const OutputBytes expected = OutputScanlines(kColumns, kRows);
    ASSERT_EQ(d.pixels.size(), expected.size());
    long total = 0;
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Both bytes are promoted to int before the subtraction, so the difference can be negative
        // and does not wrap.
        const int error = std::abs(d.pixels[i] - expected[i]);
        total += error;
        worst = std::max(worst, error);
    }
    EXPECT_LT(static_cast<double>(total) / expected.size(), 2.0);
    EXPECT_LE(worst, 16);
}

TEST(JpegWriter, SidesAtTheLibraryLimit)
{
    struct Case {
        const char *name;
        int32_t columns, rows;
        int32_t status;
    };
    // 65500 is libjpeg's own JPEG_MAX_DIMENSION. The other side stays at 8 so that the records are
    // small: the widest takes 65500 * 32 bytes, about 2 MB.
    const Case cases[] = {
        {"widest", 65500, 8, 0},
        {"too wide", 65501, 8, svr_status_code(5501, SVR_RANGE)},
        {"too tall", 8, 65501, svr_status_code(5501, SVR_RANGE)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        BoxCapture boxes;
        SvrImageInfo *color = NewOutputColor(c.columns, c.rows);
        const std::string path = folder.Path("pano.jpg");
        EXPECT_EQ(WriteJpegImage(color, path.c_str(), kJpegSaveQuality, nullptr), c.status);
        FreeOutputColor(color);
        if (c.status == 0) {
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_EQ(Decode(path).width, c.columns);
            continue;
        }
        // An empty folder shows that neither the picture nor a temporary file was left behind.
        EXPECT_TRUE(folder.Names().empty());
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Lumenarc Panorama Warning");
        EXPECT_NE(boxes.Boxes()[0].text.find("65500"), std::string::npos);
        EXPECT_NE(boxes.Boxes()[0].text.find("TIFF"), std::string::npos);
    }
}

class JpegFailureTest : public testing::Test {
protected:
    void SetUp() override
    {
        color = NewOutputColor(400, 64);
        path = folder.Path("pano.jpg");
        WriteBytes(path, "the earlier file");
    }
    void TearDown() override { FreeOutputColor(color); }

    int32_t Write(const std::string &to)
    {
        // Cleared for each call, so that a test expecting one box counts those of the latest write
        // only.
        boxes.Clear();
        return WriteJpegImage(color, to.c_str(), kJpegSaveQuality, nullptr);
    }

    void ExpectEarlierFileOnly()
    {
        // Comparing the whole list also catches a temporary file left beside pano.jpg under
        // whatever name.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"pano.jpg"});
        const OutputBytes bytes = ReadBytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the earlier file");
    }

    ScratchFolder folder;
    SvrImageInfo *color = nullptr;
    std::string path;
    BoxCapture boxes;
};

TEST_F(JpegFailureTest, AFileThatCannotBeOpenedIsReportedAndTheEditorGoesOn)
{
    // The folder "missing" is never created, so opening fails with ENOENT, whose system text ends
    // the expected message.
    const std::string missing = folder.Path("missing/pano.jpg");
    EXPECT_EQ(Write(missing), svr_status_code(5501, SVR_FILE));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Lumenarc Panorama Fatal Error");
    EXPECT_EQ(boxes.Boxes()[0].text, "AArrgghh!  Can't open output image file " + missing +
                                         "\nNo such file or directory");
    ExpectEarlierFileOnly();
}

TEST_F(JpegFailureTest, FullDiskIsALibraryErrorThatJumpsBack)
{
    // A first write without a limit gives the full length, from which the limits are taken: a file
    // of 5000 bytes would be tried at 200, 2500 and 4999. It is removed again because the later
    // checks allow pano.jpg alone in the folder.
    ASSERT_EQ(Write(folder.Path("whole.jpg")), 0);
    const rlim_t whole = ReadBytes(folder.Path("whole.jpg")).size();
    std::filesystem::remove(folder.Path("whole.jpg"));
    // In the headers, in the scanlines, and in the end of the stream.
    for (rlim_t limit : {rlim_t{200}, whole / 2, whole - 1}) {
        SCOPED_TRACE(testing::Message() << "files limited to " << limit << " bytes");
        int32_t status;
        {
            // The limit holds for the whole process, including a test log sent to a file, so the
            // block ends it before anything is checked or reported.
            FileSizeLimit full(limit);
            status = Write(path);
        }
        EXPECT_EQ(status, svr_status_code(5501, SVR_FILE));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        // rfind with position 0 matches at the start only, so this tests a prefix and leaves the
        // text after the line break free.
        EXPECT_EQ(boxes.Boxes()[0].text.rfind("Failed to write output image [" + path + "]\n", 0),
                  0u)
            << boxes.Boxes()[0].text;
        ExpectEarlierFileOnly();
    }
    // With the limit gone the same path is written again, which shows that the failed runs left
    // nothing that blocks a later one.
    ASSERT_EQ(Write(path), 0);
    EXPECT_EQ(Decode(path).width, 400) << "the writer works again afterwards";
}

TEST_F(JpegFailureTest, NoPixelsOrNoPath)
{
    EXPECT_EQ(WriteJpegImage(color, nullptr, 80, nullptr), svr_status_code(5501, SVR_MISSING));
    // A zeroed record has a null pixel pointer and no size.
    SvrImageInfo empty{};
    EXPECT_EQ(WriteJpegImage(&empty, path.c_str(), 80, nullptr),
              svr_status_code(5501, SVR_MISSING));
    ExpectEarlierFileOnly();
}

TEST_F(JpegFailureTest, AllocationFailureKeepsTheEarlierFile)
{
    ForEachAllocationFailure([&] {
                                 // A run that succeeds replaces pano.jpg, so the earlier text is
                                 // put back at the start of each run.
                                 WriteBytes(path, "the earlier file");
                                 (void)Write(path);
                             },
                             [&](long) {
                                 ASSERT_EQ(boxes.Boxes().size(), 1u);
                                 EXPECT_NE(boxes.Boxes()[0].text.find("Cannot allocate memory"),
                                           std::string::npos)
                                     << boxes.Boxes()[0].text;
                                 ExpectEarlierFileOnly();
                             });
    ASSERT_EQ(Write(path), 0);
    EXPECT_EQ(Decode(path).height, 64);
}

} // namespace
