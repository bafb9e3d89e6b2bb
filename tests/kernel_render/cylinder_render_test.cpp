// The cylindrical renderer against the geometry evaluated pixel by pixel:
// every output pixel of the fast, general, anti-aliased, 8-bit and depth
// paths must be the very source sample the formulas name.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "kernel/render/column_walk.h"
#include "tests/kernel_render/cylinder_oracle.h"
#include "tests/kernel_render/render_fixture.h"
#include "tests/kernel_render/render_threads.h"
#include "tests/support/memory_check.h"

namespace {

// Turns a sample named by the oracle into the 32-bit pixel a four-byte output must hold. Raster
// and caps choose their format separately, so an indexed raster can go through its palette while a
// four-byte cap in the same picture is taken as it stands. A black sample is 0 in either format.
uint32_t ExpectedColour(const CylinderShape &shape, const Sample &sample)
{
    bool indexed = shape.nBytesPerPixel == 1;
    bool capIndexed = shape.nCapBytesPerPixel == 1;
    switch (sample.kind) {
    case SampleKind::kRaster:
        return indexed ? PalettePixel(RasterIndex(sample.a, sample.b))
                       : RasterCode(sample.a, sample.b);
    case SampleKind::kTop:
    case SampleKind::kBottom: {
        bool top = sample.kind == SampleKind::kTop;
        return capIndexed ? PalettePixel(CapIndexCode(top, sample.a, sample.b))
                          : CapCode(top, sample.a, sample.b);
    }
    case SampleKind::kBlack:
        break;
    }
    return 0;
}

// The byte a one-byte output must hold: the source index itself, with no palette lookup. It takes
// no shape because it assumes that both raster and caps hold one byte per pixel, and the caller
// has to set the shape up that way.
uint8_t ExpectedIndex(const Sample &sample)
{
    bool top = sample.kind == SampleKind::kTop;
    switch (sample.kind) {
    case SampleKind::kRaster:
        return RasterIndex(sample.a, sample.b);
    case SampleKind::kTop:
    case SampleKind::kBottom:
        return CapIndexCode(top, sample.a, sample.b);
    case SampleKind::kBlack:
        break;
    }
    return 0;
}

// The depth byte that goes with a sample, looked up by the same two coordinates as its colour. A
// black sample has depth 0.
uint8_t ExpectedDepth(const Sample &sample)
{
    bool top = sample.kind == SampleKind::kTop;
    switch (sample.kind) {
    case SampleKind::kRaster:
        return RasterDepth(sample.a, sample.b);
    case SampleKind::kTop:
    case SampleKind::kBottom:
        return CapDepth(top, sample.a, sample.b);
    case SampleKind::kBlack:
        break;
    }
    return 0;
}

// Averages four pixels one byte at a time, the top byte included, so nothing carries from one
// channel into the next. A sum is at most 4 * 255 = 1020 and the shift rounds down: bytes 1, 1, 1
// and 0 give 3 >> 2 = 0. The renderer has to round the same way for the exact comparison to hold.
uint32_t MeanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) +
                       ((d >> shift) & 0xFF);
        out |= (sum >> 2) << shift;
    }
    return out;
}

// Halves the sum of two pixels channel by channel, rounding down: bytes 5 and 8 give 13 >> 1 = 6.
// Two equal bytes come back unchanged, which is why blending a view with itself leaves the picture
// as it was.
uint32_t Average(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) >> 1) << shift;
    return out;
}

// Names a sample in failure messages. The strings are indexed by the enum's value, so their order
// has to follow SampleKind: black, raster, top, bottom.
std::string Describe(const Sample &s)
{
    const char *kinds[] = {"black", "raster", "top", "bottom"};
    return std::string(kinds[static_cast<int>(s.kind)]) + "(" + std::to_string(s.a) + "," +
           std::to_string(s.b) + ")";
}

// Counts mismatching pixels and reports the first few.
template <typename Expected, typename Actual>
void ComparePixels(const CylinderExpectation &expect, Expected expected, Actual actual)
{
    int mismatches = 0;
    for (int32_t r = 0; r < expect.nHeight; ++r) {
        for (int32_t i = 0; i < expect.nWidth; ++i) {
            auto want = expected(i, r);
            auto got = actual(i, r);
            // The counter goes up at each difference, while the text is printed for the first
            // three, so a wholly wrong picture does not flood the log. The unary plus below
            // promotes a byte to int, since a uint8_t would be streamed as a character.
            if (want != got && ++mismatches <= 3)
                ADD_FAILURE() << "pixel (" << i << ", " << r << "): expected " << std::hex
                              << +want << " from " << Describe(expect.At(i, r)) << ", got "
                              << +got;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Checks the angles that SvrProjectImage writes back into the caller's view against those the
// oracle worked out in its own copy. Elevation gets an absolute tolerance because it can be at or
// near 0, where a comparison relative to the value leaves almost no room.
void ExpectCorrectedView(const CylinderExpectation &expect, const SvrViewInfo &view)
{
    EXPECT_FLOAT_EQ(view.fFov, expect.fFov);
    EXPECT_FLOAT_EQ(view.fAzimuth, expect.fAzimuth);
    EXPECT_NEAR(view.fElevation, expect.fElevation, 1e-5);
    EXPECT_EQ(view.bOctahedral, 0);
}

// The angles asked for, in degrees, before the renderer corrects them. The name becomes part of a
// test name, so it may hold letters, digits and underscores and must differ from the others in its
// table.
struct ViewCase {
    const char *name;
    float fov, azimuth, elevation;
};

// A panorama together with the size of the output it is rendered into. The name follows the same
// rules as a view's.
struct PanoramaCase {
    const char *name;
    CylinderShape shape;
    int32_t width, height;
};

// Each view is combined with each panorama, so one line here adds five cases to each parameterised
// test. Several views sit on or near azimuth 0, where the source column wraps, and others ask for
// more than the raster can show, so that the corrections take part as well.
const ViewCase kViews[] = {
    {"ahead", 60, 0, 0},
    {"across_the_wrap", 75, 359.5f, 10},
    {"just_past_zero", 50, 0.2f, -12},
    {"across_zero", 30, 4, 2},
    {"behind", 90, 180, 5},
    {"top_clamp", 60, 90, -89},
    {"bottom_clamp", 60, 270, 89},
    {"wide_narrowed", 170, 30, 0},
    {"nearly_180", 179.9f, 300, 20},
    {"narrow", 3, 123.4f, 4},
};

// A panorama of columns x entries, the rest as a shape leaves it.
CylinderShape Sized(int32_t columns, int32_t entries)
{
    CylinderShape shape;
    shape.nColumns = columns;
    shape.nEntries = entries;
    return shape;
}

// 200 columns spread over 180 degrees instead of a full turn. The two ends of such a raster do not
// meet, so the azimuth is held inside it rather than wrapped.
CylinderShape Partial()
{
    CylinderShape shape = Sized(200, 90);
    shape.fMaxAngle = 180;
    return shape;
}

// Upper and lower fields of view that differ, 30 and 20 degrees, so the horizon does not lie at
// the middle entry as it does when neither is given.
CylinderShape Fovs()
{
    CylinderShape shape = Sized(300, 140);
    shape.fUpperFov = 30;
    shape.fLowerFov = 20;
    shape.nMinSideRows = 100;
    return shape;
}

// Gives the upper field of view alone and leaves the lower one at the shape's default.
CylinderShape UpperOnly()
{
    CylinderShape shape = Sized(360, 101);
    shape.fUpperFov = 25;
    return shape;
}

const PanoramaCase kPanoramas[] = {
    {"full_even", Sized(360, 120), 40, 30},
    {"full_odd", Sized(361, 121), 33, 21},
    {"partial", Partial(), 36, 24},
    {"given_fovs", Fovs(), 31, 27},
    {"upper_only", UpperOnly(), 25, 40},
};

// What one call gave back: its status and the view as the renderer corrected it.
struct RenderRun {
    SvrViewInfo view;
    int status;
};

// Builds a new view from the case on each call. The renderer writes its corrections into the view
// it is handed, so a view used twice would start the second run from angles already corrected. The
// output is passed in because the caller reads its pixels afterwards.
RenderRun Render(TestPanorama &pano, const ViewCase &v, TestOutput &out, int flags)
{
    RenderRun run{MakeView(v.fov, v.azimuth, v.elevation), 0};
    run.status = SvrProjectImage(pano.Handle(), &run.view, out.Image(), flags);
    return run;
}

} // namespace

// ---- The geometry: every path against the oracle, at every thread count ----

class CylinderGeometry : public testing::TestWithParam<std::tuple<PanoramaCase, ViewCase>> {};

// No caps, a four-byte raster and no flags lead to the fast path. The oracle runs once, outside
// the loop, since the thread count must not change a single pixel.
TEST_P(CylinderGeometry, FastPathTakesTheNamedSamples)
{
    const auto &[pc, vc] = GetParam();
    TestPanorama pano(pc.shape);
    SvrViewInfo original = MakeView(vc.fov, vc.azimuth, vc.elevation);
    CylinderExpectation expect = ExpectCylinder(*pano.Record(), original, pc.width, pc.height, false);
    for (int32_t threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        RenderThreadsScope scope(threads);
        // A new output for each thread count starts without pixels, so a run that draws nothing
        // cannot pass on what the run before it left behind.
        TestOutput out(pc.width, pc.height, 4);
        RenderRun run = Render(pano, vc, out, 0);
        ASSERT_EQ(run.status, 0);
        ExpectCorrectedView(expect, run.view);
        ComparePixels(
            expect, [&](int i, int r) { return ExpectedColour(pc.shape, expect.At(i, r)); },
            [&](int i, int r) { return out.Pixel(i, r); });
        EXPECT_EQ(out.Image()->bDisplayStale, 1);
        // Without the blend bit the display pointer is the pixel buffer itself; the blend tests
        // expect two separate buffers.
        EXPECT_EQ(out.Image()->pDisplay, out.Image()->pBits);
        // These fields reach the output record as part of a successful render. After a failed
        // allocation the allocation test expects nPaintLevel to be still 0.
        EXPECT_EQ(out.Image()->nPaintLevel, 3);
        EXPECT_EQ(out.Image()->nBlueHigh, 250);
    }
}

TEST_P(CylinderGeometry, GeneralPathWithRotatedCapsAndPalette)
{
    // The parameters are copied here, not bound by reference as in the test above, because the
    // shape is changed before use.
    auto [pc, vc] = GetParam();
    // Only the raster becomes indexed. The caps keep the shape's four-byte default, so one picture
    // mixes pixels read through the palette with pixels copied directly. The two cap angles differ
    // in size and sign, so swapping them or dropping a sign shows up.
    pc.shape.nBytesPerPixel = 1;
    pc.shape.bTop = true;
    pc.shape.bBottom = true;
    pc.shape.fTopAngle = 35;
    pc.shape.fBottomAngle = -120;
    TestPanorama pano(pc.shape);
    SvrViewInfo original = MakeView(vc.fov, vc.azimuth, vc.elevation);
    CylinderExpectation expect = ExpectCylinder(*pano.Record(), original, pc.width, pc.height, false);
    for (int32_t threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        RenderThreadsScope scope(threads);
        TestOutput out(pc.width, pc.height, 4);
        RenderRun run = Render(pano, vc, out, 0);
        ASSERT_EQ(run.status, 0);
        ExpectCorrectedView(expect, run.view);
        ComparePixels(
            expect, [&](int i, int r) { return ExpectedColour(pc.shape, expect.At(i, r)); },
            [&](int i, int r) { return out.Pixel(i, r); });
    }
}

TEST_P(CylinderGeometry, AntialiasedPathMeansItsFourSamples)
{
    auto [pc, vc] = GetParam();
    pc.shape.bTop = true;
    pc.shape.fTopAngle = 200;
    TestPanorama pano(pc.shape);
    SvrViewInfo original = MakeView(vc.fov, vc.azimuth, vc.elevation);
    // Asking the oracle for antialias fills quads, which this test reads in place of the single
    // samples.
    CylinderExpectation expect = ExpectCylinder(*pano.Record(), original, pc.width, pc.height, true);
    for (int32_t threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        RenderThreadsScope scope(threads);
        TestOutput out(pc.width, pc.height, 4);
        RenderRun run = Render(pano, vc, out, SVR_RENDER_ANTIALIAS);
        ASSERT_EQ(run.status, 0);
        ExpectCorrectedView(expect, run.view);
        ComparePixels(
            expect,
            [&](int i, int r) {
                // quads has the layout of samples, row after row from the top. Each sample is
                // turned into a colour first and the colours are averaged, because a mean of
                // palette indices would name an unrelated colour.
                const auto &q = expect.quads[r * pc.width + i];
                return MeanOfFour(ExpectedColour(pc.shape, q[0]), ExpectedColour(pc.shape, q[1]),
                                  ExpectedColour(pc.shape, q[2]), ExpectedColour(pc.shape, q[3]));
            },
            [&](int i, int r) { return out.Pixel(i, r); });
        EXPECT_EQ(out.Image()->bDisplayStale, 1);
    }
}

TEST_P(CylinderGeometry, EightBitAndDepthPathsCopyIndicesAndDepths)
{
    auto [pc, vc] = GetParam();
    // Raster and cap must both hold one byte per pixel here: the eight-bit path answers SVR_FORMAT
    // to a four-byte raster or cap.
    pc.shape.nBytesPerPixel = 1;
    pc.shape.nCapBytesPerPixel = 1;
    pc.shape.bBottom = true;
    pc.shape.bDepth = true;
    pc.shape.fBottomAngle = 77;
    TestPanorama pano(pc.shape);
    SvrViewInfo original = MakeView(vc.fov, vc.azimuth, vc.elevation);
    CylinderExpectation expect = ExpectCylinder(*pano.Record(), original, pc.width, pc.height, false);
    for (int32_t threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        RenderThreadsScope scope(threads);
        TestOutput out(pc.width, pc.height, 1);
        RenderRun run = Render(pano, vc, out, 0);
        ASSERT_EQ(run.status, 0);
        ExpectCorrectedView(expect, run.view);
        ComparePixels(
            expect, [&](int i, int r) { return ExpectedIndex(expect.At(i, r)); },
            [&](int i, int r) { return out.Byte(i, r); });
        // The depth buffer is made by the render when the panorama carries depth. It is checked
        // for null before the comparison reads through it.
        ASSERT_NE(out.Image()->pDepth, nullptr);
        ComparePixels(
            expect, [&](int i, int r) { return ExpectedDepth(expect.At(i, r)); },
            [&](int i, int r) { return out.Depth(i, r); });
        // A four-byte render leaves this flag at 1; an eight-bit one leaves it at 0.
        EXPECT_EQ(out.Image()->bDisplayStale, 0);
    }
}

// Five panoramas times ten views make 50 cases for each TEST_P above. The generator joins the two
// names, as in full_even_ahead, so a failure says which pair it came from.
INSTANTIATE_TEST_SUITE_P(
    Views, CylinderGeometry, testing::Combine(testing::ValuesIn(kPanoramas), testing::ValuesIn(kViews)),
    [](const testing::TestParamInfo<CylinderGeometry::ParamType> &param) {
        return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    });

// ---- View corrections ------------------------------------------------------

TEST(CylinderCorrections, PartialPanoramaMovesTheAzimuthInside)
{
    struct Case {
        float azimuth, expected;
    };
    // A 60 degree view needs 30 degrees on both sides, so on a 180 degree panorama its centre may
    // lie from 30 to 150. 170 comes back to 150 and 10 goes up to 30. 300 lies in the gap, 150
    // past the upper limit but 90 short of the lower one going through 360, and becomes 30. 90 is
    // already inside and stays.
    for (Case c : {Case{170, 150}, Case{300, 30}, Case{10, 30}, Case{90, 90}}) {
        CylinderShape shape = Sized(180, 60);
        shape.fMaxAngle = 180;
        TestPanorama pano(shape);
        TestOutput out(20, 10, 4);
        SvrViewInfo view = MakeView(60, c.azimuth, 0);
        ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
        EXPECT_FLOAT_EQ(view.fAzimuth, c.expected) << "from " << c.azimuth;
        EXPECT_FLOAT_EQ(view.fFov, 60);
    }
}

TEST(CylinderCorrections, FieldOfViewWiderThanThePartialPanoramaIsCut)
{
    // The cut to 90 degrees leaves one possible centre, 45. The 200 entries keep the height from
    // narrowing the view further: at 90 degrees half the output's height covers about 0.5 * 63.7 =
    // 32 entries, well under the 100 on either side of the horizon.
    CylinderShape shape = Sized(100, 200);
    shape.fMaxAngle = 90;
    TestPanorama pano(shape);
    TestOutput out(20, 10, 4);
    SvrViewInfo view = MakeView(120, 300, 0);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
    EXPECT_FLOAT_EQ(view.fFov, 90);
    EXPECT_FLOAT_EQ(view.fAzimuth, 45);
}

TEST(CylinderCorrections, TallViewIsNarrowedAndCentredBetweenTheEdges)
{
    TestPanorama pano(Sized(360, 40));
    TestOutput out(40, 40, 4);
    SvrViewInfo view = MakeView(90, 10, 30);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
    // x = 360 / 2pi; 40 rows of 40 output rows: u = 20 / x, fov = 2 atan(u).
    double x = 360 * 0.15915494;
    // With x about 57.3, u is 20 / 57.3 = 0.349 and the field of view comes out near 38.5 degrees
    // instead of the 90 asked for. The view then fills the raster from top to bottom, which leaves
    // no room for the elevation of 30, so it returns to 0.
    EXPECT_NEAR(view.fFov, 2 * std::atan(20 / x) * 180 / 3.14159265358979, 1e-4);
    EXPECT_FLOAT_EQ(view.fElevation, 0); // (lo - up) / 2 with up = lo
}

TEST(CylinderCorrections, LevelViewShowsTheHorizonAtTheMiddleEntry)
{
    // up = lo = Hp / 2: the centre column's middle row samples entry 60,
    // short of it by at most the truncations of the 16.16 walk.
    TestPanorama pano(Sized(360, 120));
    TestOutput out(20, 20, 4);
    SvrViewInfo view = MakeView(30, 45, 0);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
    // The test raster's pixels carry their own position: the low 11 bits are the entry and the 12
    // bits above them the source column. Reading a pixel back therefore tells where it was taken
    // from.
    EXPECT_NEAR(static_cast<double>(out.Pixel(10, 10) & 0x7FF), 60, 1);
    // One output row covers 2 * tan(15) / 20 * 57.3, about 1.5 entries, so three rows up or down
    // move some 4.6 entries away from 60. These two lines fix the direction: entries grow towards
    // the bottom of the picture.
    EXPECT_LT(out.Pixel(10, 7) & 0x7FF, 59u);
    EXPECT_GT(out.Pixel(10, 13) & 0x7FF, 60u);
}

TEST(CylinderCorrections, OddWidthMiddleColumnIsWrittenByTheRightHalf)
{
    // The two halves of the last pair look half a column apart; here they
    // fall on different source columns and the right half's is kept.
    TestPanorama pano(Sized(360, 120));
    TestOutput out(11, 9, 4);
    SvrViewInfo view = MakeView(20, 100, 0);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
    double x = 360 * 0.15915494;
    double u = std::tan(10 * 3.14159265358979 / 180);
    // theta is the angle of column 5 from the view's axis. With u = 0.1763 it is atan(-u / 11),
    // about -0.016, or 0.92 of a source column. The right half subtracts it and reads column 100;
    // the left half adds it and reads column 99.
    double theta = std::atan(-u + 5 * (2 * u / 11));
    double az = 100 * 3.14159265358979 / 180;
    auto right = static_cast<uint32_t>(x * (az - theta));
    // A precondition of the test: if both halves named the same source column, the loop below
    // could not tell which of them wrote the pixel.
    ASSERT_NE(static_cast<uint32_t>(x * (az + theta)), right);
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ((out.Pixel(5, r) >> 11) & 0xFFF, right);
}

// ---- Azimuth 0 --------------------------------------------------------------

// The runs of source columns along the middle output row: each run of
// output columns drawn from one source column, left to right.
struct ColumnRun {
    int32_t column;
    int32_t first;
    int32_t width;
};

// Walks the middle row once and opens a new run whenever the source column differs from that of
// the previous pixel. A new run starts with width 0 because the line after the if counts its first
// pixel too. A source column that turns up again later gets a second run of its own.
std::vector<ColumnRun> RunsOfMiddleRow(const TestOutput &out, int32_t width, int32_t height)
{
    std::vector<ColumnRun> runs;
    for (int32_t i = 0; i < width; ++i) {
        auto column = static_cast<int32_t>((out.Pixel(i, height / 2) >> 11) & 0xFFF);
        if (runs.empty() || runs.back().column != column)
            runs.push_back(ColumnRun{column, i, 0});
        ++runs.back().width;
    }
    return runs;
}

TEST(CylinderSeam, EveryColumnAcrossAzimuthZeroIsDrawnAsWideAsItsNeighbours)
{
    // One source column per degree, ten output columns per degree in a 30
    // degree view (one fewer where the two halves of the walk meet, whose
    // middle step is two columns wide; one more at the edges): the columns
    // left of azimuth 0 are 359, 358, ... each as wide as those on its right.
    struct Case {
        const char *name;
        bool caps; // the general path draws a panorama with caps
        float azimuth;
    } cases[] = {{"fast_centred_on_zero", false, 0},
                 {"fast_zero_left_of_centre", false, 4.5f},
                 {"general_centred_on_zero", true, 0},
                 {"general_zero_right_of_centre", true, 357}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CylinderShape shape = Sized(360, 120);
        shape.bTop = shape.bBottom = c.caps;
        TestPanorama pano(shape);
        constexpr int32_t kWidth = 300;
        constexpr int32_t kHeight = 5;
        TestOutput out(kWidth, kHeight, 4);
        SvrViewInfo view = MakeView(30, c.azimuth, 0);
        ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
        std::vector<ColumnRun> runs = RunsOfMiddleRow(out, kWidth, kHeight);
        // The loop below leaves out the first and last runs, which the picture's edges may cut
        // short. At least three runs are needed for it to check anything.
        ASSERT_GE(runs.size(), 3u);
        for (size_t k = 1; k + 1 < runs.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "source column " << runs[k].column
                                            << " from output column " << runs[k].first);
            // The columns must follow one another without a gap or a repeat, and 359 is followed
            // by (359 + 1) % 360 = 0.
            EXPECT_EQ(runs[k].column, (runs[k - 1].column + 1) % 360);
            // The flat projection gives about 9.8 output columns per degree at the centre of this
            // view and 10.5 at its edges. The limits of 8 and 12 leave room for truncation and for
            // the narrower run at the middle, yet still catch a column of half or double width at
            // the seam.
            EXPECT_GE(runs[k].width, 8);
            EXPECT_LE(runs[k].width, 12);
        }
    }
}

TEST(CylinderSeam, PartialPanoramaAtItsStartShowsItsFirstColumn)
{
    // A view held at the start of a partial panorama has its left edge on
    // azimuth 0 give or take a rounding; the ends of a partial panorama do
    // not meet, so the edge must show the first column, never the last.
    CylinderShape shape = Sized(200, 90);
    shape.fMaxAngle = 180;
    TestPanorama pano(shape);
    // Quarter degrees are exact in a float, so the loop gathers no error of its own and visits 341
    // fields of view. The rounding under test is that of fov / 2 - fov / 2 inside the renderer,
    // which can fall on either side of 0.
    for (float fov = 15; fov <= 100; fov += 0.25f) {
        TestOutput out(16, 4, 4);
        SvrViewInfo view = MakeView(fov, 0, 0);
        ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
        // Azimuth 0 is moved right by half the field of view, which puts the left edge on the
        // panorama's start. If this did not hold, the column check below would be looking at some
        // other place.
        ASSERT_FLOAT_EQ(view.fAzimuth, fov / 2);
        uint32_t column = (out.Pixel(0, 2) >> 11) & 0xFFF;
        EXPECT_EQ(column, 0u) << "fov " << fov;
    }
}

// ---- Blending --------------------------------------------------------------

TEST(CylinderBlend, SecondFrameAveragesWithTheFirst)
{
    CylinderShape shape = Sized(360, 120);
    shape.bTop = true; // the general path
    TestPanorama pano(shape);
    TestOutput out(24, 16, 4);
    SvrViewInfo first = MakeView(60, 40, -20);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &first, out.Image(), SVR_RENDER_BLEND), 0);
    // The oracle gets a freshly made view because first has been corrected by the render.
    CylinderExpectation a = ExpectCylinder(*pano.Record(), MakeView(60, 40, -20), 24, 16, false);
    // A fresh buffer has nothing to average with.
    ComparePixels(
        a, [&](int i, int r) { return ExpectedColour(shape, a.At(i, r)); },
        [&](int i, int r) { return out.Pixel(i, r); });
    // With the blend bit the display copy is a buffer of its own.
    EXPECT_NE(out.Image()->pDisplay, out.Image()->pBits);
    ASSERT_NE(out.Image()->pDisplay, nullptr);

    SvrViewInfo second = MakeView(60, 55, -80);
    // The flags are 0 here, yet the frame is averaged: the blend bit of the previous call decides
    // it. The bit passed with a call takes effect on the frame after it, as the third render shows
    // from the other side.
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &second, out.Image(), 0), 0);
    CylinderExpectation b = ExpectCylinder(*pano.Record(), MakeView(60, 55, -80), 24, 16, false);
    ComparePixels(
        b,
        [&](int i, int r) {
            // The first frame was drawn plainly, so its expected pixels are exactly what the
            // display copy holds when the second frame is averaged with it.
            return Average(ExpectedColour(shape, a.At(i, r)), ExpectedColour(shape, b.At(i, r)));
        },
        [&](int i, int r) { return out.Pixel(i, r); });

    // That render had the bit clear: the next one draws plainly.
    SvrViewInfo third = MakeView(60, 55, -80);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &third, out.Image(), 0), 0);
    ComparePixels(
        b, [&](int i, int r) { return ExpectedColour(shape, b.At(i, r)); },
        [&](int i, int r) { return out.Pixel(i, r); });
}

TEST(CylinderBlend, TwoBlendedFramesOfOneViewAreEqual)
{
    CylinderShape shape = Sized(360, 120);
    shape.nBytesPerPixel = 1;
    TestPanorama pano(shape);
    TestOutput out(17, 13, 4);
    std::vector<uint32_t> frames[2];
    // Both rounds draw into the same output, so the second is averaged with the first. Equal bytes
    // average to themselves, (v + v) >> 1 = v, so a difference means that the second frame was
    // rendered differently or blended with something else.
    for (auto &frame : frames) {
        SvrViewInfo view = MakeView(70, 200, 8);
        ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), SVR_RENDER_BLEND), 0);
        for (int r = 0; r < 13; ++r)
            for (int i = 0; i < 17; ++i)
                frame.push_back(out.Pixel(i, r));
    }
    EXPECT_EQ(frames[0], frames[1]);
}

TEST(CylinderBlend, FastPathLeavesTheBlendToTheGeneralPath)
{
    // The blend bit makes the general path render; a fresh output clears
    // the kernel-wide flag, so the first frame is drawn plainly.
    TestPanorama pano(Sized(360, 120));
    TestOutput out(16, 12, 4);
    SvrViewInfo view = MakeView(60, 10, 0);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), SVR_RENDER_BLEND), 0);
    CylinderExpectation a = ExpectCylinder(*pano.Record(), MakeView(60, 10, 0), 16, 12, false);
    // A default shape is enough for the lookup: ExpectedColour reads only the two pixel formats,
    // and Sized leaves those at their defaults.
    ComparePixels(
        a, [&](int i, int r) { return ExpectedColour(CylinderShape{}, a.At(i, r)); },
        [&](int i, int r) { return out.Pixel(i, r); });
}

// ---- Stereo ----------------------------------------------------------------

TEST(CylinderStereo, SecondEyeTakesSamplesFromTheDisplacedColumns)
{
    CylinderShape shape = Sized(120, 60);
    shape.bDepth = true;
    TestPanorama pano(shape);
    TestOutput out(30, 20, 4);
    SvrViewInfo view = MakeView(80, 100, 0);
    // The first component of the view's offset sets the strength of the stereo effect. Multiplied
    // by the columns per radian it gives the scale of the displacement table.
    view.vOffset[0] = 0.9f;
    // Kept from before the call, since the render corrects view and the oracle must start from the
    // angles that were asked for.
    SvrViewInfo original = view;
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), SVR_RENDER_STEREO), 0);
    double x = 120 * 0.15915494;
    // x is about 19.1 columns per radian, so 0.9 * 19.1 = 17.19 truncates to a scale of 17. The
    // mask keeps the low byte, so a product of 256 would wrap to 0, which means no table; the
    // assertion below rules that out.
    int32_t scale = static_cast<int32_t>(0.9f * x) & 0xFF;
    ASSERT_GT(scale, 0);
    EXPECT_EQ(pano.Record()->nDepthShiftScale, scale);
    std::vector<uint8_t> table = ExpectStereoTable(*pano.Record()->pColor, scale);
    CylinderExpectation expect = ExpectCylinder(*pano.Record(), original, 30, 20, false, &table);
    ComparePixels(
        expect, [&](int i, int r) { return ExpectedColour(shape, expect.At(i, r)); },
        [&](int i, int r) { return out.Pixel(i, r); });
    // The depth map moves with the colours.
    ComparePixels(
        expect, [&](int i, int r) { return ExpectedDepth(expect.At(i, r)); },
        [&](int i, int r) { return out.Depth(i, r); });
}

TEST(CylinderStereo, TableIsKeptForItsScaleAndDroppedForZero)
{
    CylinderShape shape = Sized(90, 30);
    shape.bDepth = true;
    TestPanorama pano(shape);
    TestOutput out(12, 8, 4);
    SvrViewInfo view = MakeView(60, 20, 0);
    view.vOffset[0] = 2;
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), SVR_RENDER_STEREO), 0);
    const uint8_t *table = pano.Record()->pDepthShift;
    ASSERT_NE(table, nullptr);
    // The first render has made the output's buffers and the table, so a repeat at the same scale
    // has nothing left to allocate. The count and the unchanged pointer together show that the
    // table was kept, not freed and built again.
    long allocations = CountAllocations([&] {
        SvrViewInfo again = view;
        EXPECT_EQ(SvrProjectImage(pano.Handle(), &again, out.Image(), SVR_RENDER_STEREO), 0);
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(pano.Record()->pDepthShift, table);

    // A zero offset gives scale 0. The table has to go and the stored scale has to follow it, or a
    // later render could take a null table for a current one.
    view.vOffset[0] = 0;
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), SVR_RENDER_STEREO), 0);
    EXPECT_EQ(pano.Record()->pDepthShift, nullptr);
    EXPECT_EQ(pano.Record()->nDepthShiftScale, 0);
}

TEST(CylinderStereo, DisplacementsWiderThanThePanoramaWrapWithinIt)
{
    // Fewer columns than the largest displacement: every position the table
    // builder visits and every displaced sample must stay in the raster.
    CylinderShape shape = Sized(40, 16);
    shape.bDepth = true;
    TestPanorama pano(shape);
    // The largest depth byte everywhere asks for the widest displacements, against a raster of
    // only 40 columns.
    std::memset(pano.Record()->pColor->pDepth, 255, 40 * 16);
    TestOutput out(10, 8, 4);
    SvrViewInfo view = MakeView(60, 20, 0);
    // 40 columns give 6.37 per radian, so this offset is 255 / 6.37 + 0.01 and multiplies back to
    // about 255.06. The extra 0.01 keeps truncation from yielding 254, while the product stays
    // short of 256, which the mask would turn into 0.
    view.vOffset[0] = 255 / (40 * 0.15915494) + 0.01f;
    SvrViewInfo original = view;
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), SVR_RENDER_STEREO), 0);
    int32_t scale = pano.Record()->nDepthShiftScale;
    EXPECT_GT(scale, 200);
    std::vector<uint8_t> table = ExpectStereoTable(*pano.Record()->pColor, scale);
    CylinderExpectation expect = ExpectCylinder(*pano.Record(), original, 10, 8, false, &table);
    ComparePixels(
        expect, [&](int i, int r) { return ExpectedColour(shape, expect.At(i, r)); },
        [&](int i, int r) { return out.Pixel(i, r); });
}

TEST(CylinderStereo, TableIsRebuiltWhenTheRasterChangesSize)
{
    CylinderShape shape = Sized(60, 20);
    shape.bDepth = true;
    TestPanorama pano(shape);
    TestOutput out(10, 8, 4);
    SvrViewInfo view = MakeView(60, 20, 0);
    view.vOffset[0] = 3;
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), SVR_RENDER_STEREO), 0);
    // A larger raster under the same scale.
    SvrImageInfo *larger = NewRaster(120, 40, 4);
    AddRasterDepth(larger);
    // SvrImageFree releases the image's buffers and PlatFree the record itself. The buffers go
    // first, while the record that points to them still exists. The larger raster then takes the
    // old one's place in the panorama.
    SvrImageFree(pano.Record()->pColor);
    PlatFree(pano.Record()->pColor);
    pano.Record()->pColor = larger;
    SvrViewInfo again = MakeView(60, 20, 0);
    // 3 * 60 / 2pi and 1.5 * 120 / 2pi are both 28.65 and truncate to 28. With the scale
    // unchanged, only the raster's size tells the renderer that the old table no longer fits;
    // reusing it would index a 60 x 20 table as 120 x 40.
    again.vOffset[0] = 1.5f; // the same scale for twice the columns
    SvrViewInfo original = again;
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &again, out.Image(), SVR_RENDER_STEREO), 0);
    std::vector<uint8_t> table = ExpectStereoTable(*larger, pano.Record()->nDepthShiftScale);
    CylinderExpectation expect = ExpectCylinder(*pano.Record(), original, 10, 8, false, &table);
    ComparePixels(
        expect, [&](int i, int r) { return ExpectedColour(shape, expect.At(i, r)); },
        [&](int i, int r) { return out.Pixel(i, r); });
}

// ---- Failures --------------------------------------------------------------

TEST(CylinderFailures, StatusesOfBadRequests)
{
    TestPanorama pano(Sized(60, 20));
    SvrViewInfo view = MakeView(60, 0, 0);
    TestOutput out(8, 6, 4);
    EXPECT_EQ(SvrProjectImage(nullptr, &view, out.Image(), 0), SVR_NULL_HANDLE);
    EXPECT_EQ(SvrProjectImage(pano.Handle(), nullptr, out.Image(), 0), SVR_MISSING);
    EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, nullptr, 0), SVR_MISSING);
    // The field of view must lie strictly between 0 and 180, so both limits are tried as well. NaN
    // makes every ordered comparison false, and a check written as fov <= 0 || fov >= 180 would
    // let it through.
    for (float fov : {0.0f, -5.0f, 180.0f, 200.0f, NAN}) {
        SvrViewInfo bad = MakeView(fov, 0, 0);
        // The flags lead to different paths, fast, anti-aliased and general, and the rejection has
        // to be the same whichever one would have drawn the frame.
        for (int flags : {0, int{SVR_RENDER_ANTIALIAS}, int{SVR_RENDER_BLEND}})
            EXPECT_EQ(SvrProjectImage(pano.Handle(), &bad, out.Image(), flags), SVR_MISSING)
                << "fov " << fov << " flags " << flags;
    }
    EXPECT_EQ(out.Image()->pBits, nullptr) << "a rejected request allocates nothing";
}

TEST(CylinderFailures, OutputsThatCannotBeDrawnAreRejectedUntouched)
{
    TestPanorama pano(Sized(60, 20));
    SvrViewInfo view = MakeView(60, 0, 0);
    TestOutput threeBytes(8, 6, 3);
    EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, threeBytes.Image(), 0), SVR_FORMAT);
    TestOutput shortStride(8, 6, 4);
    // A row of 8 four-byte pixels takes 32 bytes, so with a stride of 16 the rows would overlap.
    shortStride.Image()->nStride = 16;
    EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, shortStride.Image(), 0), SVR_RANGE);
    TestOutput shortSize(8, 6, 4);
    shortSize.Image()->nSize -= 1;
    EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, shortSize.Image(), SVR_RENDER_ANTIALIAS),
              SVR_RANGE);
    TestOutput empty(0, 6, 4);
    EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, empty.Image(), 0), SVR_RANGE);
    // A non-finite azimuth or elevation gives SVR_RANGE, whereas a bad field of view gives
    // SVR_MISSING. Both are rejected before the output receives a buffer.
    for (float bad : {NAN, INFINITY}) {
        TestOutput out(8, 6, 4);
        SvrViewInfo v = MakeView(60, bad, 0);
        EXPECT_EQ(SvrProjectImage(pano.Handle(), &v, out.Image(), 0), SVR_RANGE);
        v = MakeView(60, 0, bad);
        EXPECT_EQ(SvrProjectImage(pano.Handle(), &v, out.Image(), 0), SVR_RANGE);
        EXPECT_EQ(out.Image()->pBits, nullptr);
    }
}

TEST(CylinderFailures, UnusableColourRasterLeavesMidGrey)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*spoil)(SvrPanoramaInfo *);
        int bytesPerPixel;
        int flags;
    };
    // The raster is stored on its side, with one raster row for each panorama column. So nHeight =
    // 0 means no columns and nWidth counts entries. The last case doubles nWidth without enlarging
    // the buffer, so the record claims more pixels than it owns.
    const Case cases[] = {
        {"no colour image",
         [](SvrPanoramaInfo *p) {
             SvrImageFree(p->pColor);
             PlatFree(p->pColor);
             p->pColor = nullptr;
         },
         4, 0},
        {"no pixels",
         [](SvrPanoramaInfo *p) {
             PlatFree(p->pColor->pBits);
             p->pColor->pBits = nullptr;
         },
         4, SVR_RENDER_ANTIALIAS},
        {"no columns", [](SvrPanoramaInfo *p) { p->pColor->nHeight = 0; }, 1, 0},
        {"no entries", [](SvrPanoramaInfo *p) { p->pColor->nWidth = -3; }, 4, SVR_RENDER_BLEND},
        {"size past its buffer", [](SvrPanoramaInfo *p) { p->pColor->nWidth *= 2; }, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its panorama, so each one builds its own.
        TestPanorama pano(Sized(60, 20));
        c.spoil(pano.Record());
        TestOutput out(8, 6, c.bytesPerPixel);
        SvrViewInfo view = MakeView(60, 0, 0);
        EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), c.flags), SVR_MISSING);
        // Unlike a rejected request, this one does give the output a buffer, filled with 0x80 in
        // every byte, together with the error status.
        ASSERT_NE(out.Image()->pBits, nullptr);
        for (int32_t i = 0; i < out.Image()->nSize; ++i)
            ASSERT_EQ(out.Image()->pBits[i], 0x80) << "byte " << i;
    }
}

TEST(CylinderFailures, FormatsTheEightBitPathCannotCopy)
{
    // A four-byte raster: mid grey and status 10.
    TestPanorama four(Sized(60, 20));
    TestOutput out(8, 6, 1);
    SvrViewInfo view = MakeView(60, 0, 0);
    EXPECT_EQ(SvrProjectImage(four.Handle(), &view, out.Image(), 0), SVR_FORMAT);
    ASSERT_NE(out.Image()->pBits, nullptr);
    EXPECT_EQ(out.Image()->pBits[0], 0x80);

    // A four-byte cap: status 10, nothing drawn.
    CylinderShape shape = Sized(60, 20);
    // Only the raster becomes one byte per pixel. The cap keeps the four-byte default, so the cap
    // alone is what this request is refused for.
    shape.nBytesPerPixel = 1;
    shape.bTop = true;
    TestPanorama capped(shape);
    TestOutput untouched(8, 6, 1);
    EXPECT_EQ(SvrProjectImage(capped.Handle(), &view, untouched.Image(), 0), SVR_FORMAT);
    EXPECT_EQ(untouched.Image()->pBits, nullptr);
}

TEST(CylinderFailures, PaletteImageWithoutItsPalette)
{
    CylinderShape shape = Sized(60, 20);
    shape.nBytesPerPixel = 1;
    TestPanorama pano(shape);
    // The pointer is cleared after the free, so that neither the renderer nor the later release of
    // the image touches the freed palette.
    PlatFree(pano.Record()->pColor->pPalette);
    pano.Record()->pColor->pPalette = nullptr;
    TestOutput out(8, 6, 4);
    SvrViewInfo view = MakeView(60, 0, 0);
    EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), SVR_FORMAT);
    EXPECT_EQ(out.Image()->pBits, nullptr);
}

TEST(CylinderFailures, ShortPaletteReadsBlackPastItsEntries)
{
    CylinderShape shape = Sized(60, 20);
    shape.nBytesPerPixel = 1;
    TestPanorama pano(shape);
    // Only the count shrinks. The palette's memory keeps its further entries, so a renderer that
    // ignored nColors would draw their colours where black is expected.
    pano.Record()->pColor->nColors = 4;
    TestOutput out(8, 6, 4);
    SvrViewInfo view = MakeView(60, 0, 0);
    SvrViewInfo original = view;
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
    CylinderExpectation expect = ExpectCylinder(*pano.Record(), original, 8, 6, false);
    ComparePixels(
        expect,
        [&](int i, int r) {
            // The sample's coordinates are used without looking at its kind, which needs a view
            // that stays on the raster. Half this view's height covers about 0.433 * 9.55 = 4
            // entries, and there are 10 on either side of the horizon.
            uint8_t index = RasterIndex(expect.At(i, r).a, expect.At(i, r).b);
            return index < 4 ? PalettePixel(index) : 0u;
        },
        [&](int i, int r) { return out.Pixel(i, r); });
}

// ---- Allocation failures ---------------------------------------------------

struct AllocationCase {
    const char *name;
    CylinderShape shape;
    int bytesPerPixel;
    int flags;
    int failingStatus; // what a failed allocation returns
};

// The cap takes this panorama off the fast path, and the depth adds one more buffer that the
// render has to obtain.
CylinderShape WithDepthAndCap()
{
    CylinderShape shape = Sized(60, 20);
    shape.bDepth = true;
    shape.bBottom = true;
    return shape;
}

CylinderShape WithDepth()
{
    CylinderShape shape = Sized(60, 20);
    shape.bDepth = true;
    return shape;
}

CylinderShape IndexedWithDepth()
{
    CylinderShape shape = WithDepth();
    shape.nBytesPerPixel = 1;
    return shape;
}

TEST(CylinderAllocation, FailuresLeaveTheOutputAsItWas)
{
    const AllocationCase cases[] = {
        {"general with blend and depth", WithDepthAndCap(), 4, SVR_RENDER_BLEND, SVR_OUT_OF_MEMORY},
        {"anti-aliased with depth", WithDepth(), 4, SVR_RENDER_ANTIALIAS, SVR_OUT_OF_MEMORY},
        {"8-bit with depth", IndexedWithDepth(), 1, 0, SVR_OUT_OF_MEMORY},
    };
    for (const AllocationCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestPanorama pano(c.shape);
        // Starts at a value that is no expected status, so a run that does not reach the render
        // cannot pass for one that failed as it should.
        int status = -1;
        SvrImageInfo image{};
        ForEachAllocationFailure(
            [&] {
                // The output is made inside the repeated block, so each attempt starts without
                // buffers and has to ask for them again.
                TestOutput out(8, 6, c.bytesPerPixel);
                SvrViewInfo view = MakeView(60, 0, 0);
                status = SvrProjectImage(pano.Handle(), &view, out.Image(), c.flags);
                // A copy of the record outlives the output, which is destroyed when this block
                // ends. The checks compare its pointers with null and do not follow them.
                image = *out.Image();
            },
            [&](long) {
                EXPECT_EQ(status, c.failingStatus);
                EXPECT_EQ(image.pBits, nullptr);
                EXPECT_EQ(image.pDisplay, nullptr);
                EXPECT_EQ(image.pDepth, nullptr);
                EXPECT_EQ(image.nPaintLevel, 0) << "nothing copied";
            });
    }
}

TEST(CylinderAllocation, FailedStereoTableGivesStatus10)
{
    TestPanorama pano(WithDepth());
    TestOutput out(8, 6, 4);
    SvrViewInfo view = MakeView(60, 0, 0);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0); // buffers now exist
    // A known pattern over the finished picture lets the last loop see whether the failed render
    // wrote a single byte.
    std::memset(out.Image()->pBits, 0x5A, static_cast<size_t>(out.Image()->nSize));
    SvrViewInfo stereo = view;
    stereo.vOffset[0] = 2;
    LeakGuard guard;
    // The failure is armed after the first render has made the output's buffers; armed earlier, it
    // would hit one of those instead of the table.
    PlatMemFailAt(1); // the table is the render's one allocation
    EXPECT_EQ(SvrProjectImage(pano.Handle(), &stereo, out.Image(), SVR_RENDER_STEREO),
              SVR_FORMAT);
    // Switched off again at once, so that the failure does not reach allocations made after the
    // call.
    PlatMemFailAt(0);
    EXPECT_EQ(pano.Record()->pDepthShift, nullptr);
    EXPECT_EQ(pano.Record()->nDepthShiftScale, 0);
    for (int32_t i = 0; i < out.Image()->nSize; ++i)
        ASSERT_EQ(out.Image()->pBits[i], 0x5A) << "byte " << i;
}

TEST(CylinderAllocation, FastPathFailureFallsBackToTheGeneralPath)
{
    // The fast path's one allocation fails; the general path then renders
    // the frame with an allocation of its own.
    TestPanorama pano(Sized(60, 20));
    TestOutput out(8, 6, 4);
    SvrViewInfo view = MakeView(60, 0, 0);
    // Armed after the panorama and the output are built, so that the first allocation counted
    // belongs to the render.
    PlatMemFailAt(1);
    int status = SvrProjectImage(pano.Handle(), &view, out.Image(), 0);
    PlatMemFailAt(0);
    EXPECT_EQ(status, 0);
    ASSERT_NE(out.Image()->pBits, nullptr);
    EXPECT_EQ(out.Image()->bDisplayStale, 1);
}

// ---- Degenerate geometry stays inside every buffer -------------------------

TEST(CylinderDegenerate, ExtremeViewsRenderWithinTheRaster)
{
    struct Case {
        float fov, azimuth, elevation;
    };
    // Fields of view near both ends of the permitted range, azimuths beyond one turn in both
    // directions, and 3e30, where neighbouring floats lie far more than a turn apart, so that
    // reducing it to one turn leaves an arbitrary but finite angle.
    const Case cases[] = {{1e-4f, 10, 0},     {179.999f, 0, 89},  {60, 725, 0},
                          {60, -800, 10},     {60, 3e30f, -5},    {0.01f, 359.999f, -89},
                          {120, 1e-30f, 1e-30f}};
    for (bool caps : {false, true}) {
        // One entry for the fast path, one for the anti-aliased path, and blend with stereo
        // together for the general path with displaced samples.
        for (int flags : {0, int{SVR_RENDER_ANTIALIAS}, SVR_RENDER_BLEND | SVR_RENDER_STEREO}) {
            CylinderShape shape = Sized(50, 7);
            shape.bTop = caps;
            shape.bBottom = caps;
            shape.bDepth = true;
            shape.fUpperFov = 80;
            TestPanorama pano(shape);
            for (const Case &c : cases) {
                TestOutput out(13, 9, 4);
                SvrViewInfo view = MakeView(c.fov, c.azimuth, c.elevation);
                view.vOffset[0] = 4;
                EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), flags), 0)
                    << c.fov << " " << c.azimuth << " " << c.elevation;
            }
        }
    }
}

TEST(CylinderDegenerate, ExtentsAControlFileMayGiveRenderWithinEveryBuffer)
{
    // A control file may give any extent and field of view, infinite ones
    // included: an infinite extent leaves no columns per radian and the
    // frame's steps NaN; a tiny one, steps far past the 16.16 range, down
    // outputs of thousands of rows. Every path must still draw inside its
    // buffers (the sanitizer build checks the arithmetic too).
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // An extent of 1e-30 degrees over 64 columns makes about 3.7e33 columns per radian. That still
    // fits in a float, but no 32-bit 16.16 value can hold it.
    const struct Case {
        const char *name;
        int32_t columns, entries;
        float maxAngle, upperFov, lowerFov;
        int32_t width, height;
    } cases[] = {
        {"infinite_extent_one_entry", 1, 1, kInf, 0, 0, 56, 64},
        {"infinite_extent", 40, 30, kInf, 0, 0, 9, 7},
        {"nan_fovs", 40, 30, 0, NAN, NAN, 9, 7},
        {"infinite_fovs", 40, 30, 90, kInf, kInf, 9, 7},
        {"tiny_extent_tall_output", 64, 32, 1e-30f, 0, 0, 1, 8192},
        {"tiny_extent_widest_fov", 64, 32, 1e-30f, 80, 80, 3, 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The two low bits of the counter switch the top and bottom cap, which covers none, either
        // one and both.
        for (int caps = 0; caps < 4; ++caps) {
            CylinderShape shape = Sized(c.columns, c.entries);
            shape.fMaxAngle = c.maxAngle;
            shape.fUpperFov = c.upperFov;
            shape.fLowerFov = c.lowerFov;
            shape.bTop = (caps & 1) != 0;
            shape.bBottom = (caps & 2) != 0;
            shape.bDepth = true;
            TestPanorama pano(shape);
            for (int flags : {0, int{SVR_RENDER_ANTIALIAS}, SVR_RENDER_BLEND | SVR_RENDER_STEREO}) {
                for (float elevation : {0.0f, 60.0f, -89.0f}) {
                    TestOutput out(c.width, c.height, 4);
                    SvrViewInfo view = MakeView(60, 10, elevation);
                    view.vOffset[0] = 3;
                    EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), flags), 0)
                        << "caps " << caps << " flags " << flags << " elevation " << elevation;
                }
            }
        }
    }
}

TEST(CylinderDegenerate, AzimuthsPastOneTurnWrapFully)
{
    // 740 degrees looks where 20 does, give or take a truncation.
    TestPanorama pano(Sized(360, 120));
    TestOutput far(9, 5, 4);
    TestOutput near(9, 5, 4);
    SvrViewInfo farView = MakeView(20, 740, 0);
    SvrViewInfo nearView = MakeView(20, 20, 0);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &farView, far.Image(), 0), 0);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &nearView, near.Image(), 0), 0);
    for (int r = 0; r < 5; ++r) {
        for (int i = 0; i < 9; ++i) {
            int farColumn = static_cast<int>((far.Pixel(i, r) >> 11) & 0xFFF);
            int nearColumn = static_cast<int>((near.Pixel(i, r) >> 11) & 0xFFF);
            // The columns may differ by the one that truncation costs. A plain difference is
            // enough because the view runs from about 10 to 30 degrees and stays clear of the
            // wrap, where 359 and 0 would look far apart.
            EXPECT_LE(std::abs(farColumn - nearColumn), 1) << i << ", " << r;
            // The entries must agree exactly, since the elevation is the same and whole turns of
            // azimuth do not affect the rows.
            EXPECT_EQ(far.Pixel(i, r) & 0x7FF, near.Pixel(i, r) & 0x7FF);
        }
    }
}

TEST(CylinderDegenerate, CapCoordinateOfRowsFarFromTheHorizonKeepsItsSign)
{
    // A partial panorama of a tiny extent (a control file may give any
    // extent above 0) has so many source rows per radian that, with both
    // caps, a view a little off the horizon lies further from it than a
    // 16.16 coordinate can count: the rows' cap coordinate must still say
    // which side of the horizon they are on.
    CylinderShape shape = Sized(64, 32);
    shape.fMaxAngle = 1e-30f;
    shape.bTop = true;
    shape.bBottom = true;
    TestPanorama pano(shape);
    for (float elevation : {10.0f, -10.0f}) {
        SCOPED_TRACE(elevation);
        SvrViewInfo view = MakeView(60, 0, elevation);
        CylinderFrame frame;
        SetUpCylinderFrame(pano.Record(), &view, 8, 6, &frame);
        // A precondition: the offset in 16.16 units has to exceed 1e19, beyond even a signed
        // 64-bit integer at about 9.2e18. Otherwise the sign check below would not exercise the
        // overflow.
        ASSERT_GT(std::fabs(frame.fTopOffset) * 65536, 1e19);
        double start = CapRowStart(frame);
        EXPECT_EQ(start > 0, elevation > 0);
        // The start has to stay a double holding a whole number of 16.16 units. Clamping or
        // converting it to an integer type would lose the distance, and possibly the sign that
        // tells the two sides of the horizon apart.
        EXPECT_DOUBLE_EQ(start, std::trunc(-frame.fTopOffset * 65536));
    }
}

TEST(CylinderDegenerate, RowOnTheHorizonBelowTheEdgeTakesTheCapEdgeItsRayPointsTo)
{
    // Here the horizon falls exactly on output row 11 (K = 0), which lies
    // past the truncated bottom edge of the middle columns: their bottom cap
    // lookup is at infinity and must land on the cap's edge the ray's
    // direction points to, as the formulas give in floating point.
    CylinderShape shape = Sized(377, 101);
    // These angles have to be kept to the last digit, because together they put the horizon
    // exactly on an output row. A small change to one of them makes the precondition below fail.
    shape.fUpperFov = 59.7668724f;
    shape.fLowerFov = 9.79293633f;
    shape.bTop = true;
    shape.bBottom = true;
    shape.fTopAngle = 392.58078f;
    shape.fBottomAngle = -204.568039f;
    shape.fFirstSideAngle = 122.717445f;
    TestPanorama pano(shape);
    const SvrViewInfo original = MakeView(130.042816f, 266.731232f, -53.4464226f);
    constexpr int32_t kWidth = 10;
    constexpr int32_t kHeight = 22;

    // Setting up the frame takes the view by pointer, so it works on a copy and leaves original as
    // it was for the oracle and the render.
    SvrViewInfo probe = original;
    CylinderFrame frame;
    SetUpCylinderFrame(pano.Record(), &probe, kWidth, kHeight, &frame);
    // Compared exactly on purpose: the start plus eleven steps must be 0 itself, as a value merely
    // close to 0 would give a finite cap lookup and miss the case.
    ASSERT_EQ(CapRowStart(frame) + 11 * CapRowStep(frame), 0.0);

    CylinderExpectation expect = ExpectCylinder(*pano.Record(), original, kWidth, kHeight, false);
    ASSERT_EQ(expect.At(2, 11).kind, SampleKind::kBottom);
    // Entry 0 of raster row 43 is the edge sample that the oracle's floating-point formulas give.
    // Fixing it here keeps the case in place should the oracle change, before the whole picture is
    // compared with it.
    EXPECT_EQ(expect.At(2, 11), (Sample{SampleKind::kBottom, 43, 0}));
    TestOutput out(kWidth, kHeight, 4);
    SvrViewInfo view = original;
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
    ComparePixels(
        expect, [&](int i, int r) { return ExpectedColour(shape, expect.At(i, r)); },
        [&](int i, int r) { return out.Pixel(i, r); });
}
