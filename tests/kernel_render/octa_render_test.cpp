// The octahedral renderers against the rays and the face mapping evaluated
// pixel by pixel: each output pixel must be the face entry its ray names.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "kernel/render/octa_faces.h"
#include "tests/kernel_render/render_fixture.h"
#include "tests/kernel_render/render_threads.h"
#include "tests/support/memory_check.h"

namespace {

// Recomputes in double precision which face entry a rendered pixel should come from, and compares
// the rendered codes with the result. ExpectOcta walks a view's rays and maps them with Hit or
// HitWith to lists of FaceHit, one list per pixel; ColourOf, Mean and Average turn those hits into
// expected values, and Compare sets them beside the output. The parameterised suite runs this
// chain over sizes, views, code paths and thread counts, while the single tests cover Newton
// divergence, boundary directions, blending, refused input and failed allocations. A face is a
// triangle of entries: row r holds r + 1 of them and starts at index r(r + 1) / 2.
struct FaceHit {
    int32_t face;
    int64_t index;
};

// Zero, negative zero included, counts as non-negative on all three axes, so a ray on a boundary
// has exactly one face. For example (2, -1, -1) has z < 0 and falls in the quadrant x >= 0, y < 0,
// which gives 4 + 3 = 7.
int32_t FaceBySigns(double x, double y, double z)
{
    // The table of faces: bit 2 for z < 0, then the quadrant of (x, y).
    int32_t base = z < 0 ? 4 : 0;
    if (x >= 0 && y >= 0)
        return base;
    if (x < 0 && y >= 0)
        return base + 1;
    if (x < 0)
        return base + 2;
    return base + 3;
}

// Takes the reciprocal of |x| + |y| + |z| from the caller, so that the exact and the
// Newton-refined mapping share the rest of the arithmetic. For (-1, 2, 1) with n = 10 the
// reciprocal is 1/4: the row is 7.5 cut to 7, the place in it is 5, and the index is 28 + 5 = 33.
FaceHit HitWith(const double ray[3], int32_t n, double inverse)
{
    double ax = std::fabs(ray[0]), ay = std::fabs(ray[1]);
    auto r = static_cast<int64_t>(n * (ax + ay) * inverse);
    // On the equator z is 0, so |x| + |y| is the whole sum and the quotient reaches n, one past
    // the last row. Without the cap the index would start at n(n + 1) / 2, just past the face's
    // entries.
    if (r > n - 1)
        r = n - 1;
    auto q = static_cast<int64_t>(n * ay * inverse);
    // Row r has the places 0 to r. For (0, 1, 0) with n = 10 both quotients are 10; the row is
    // capped to 9 and the place must follow it down to 9, or the index would run past the row.
    if (q > r)
        q = r;
    return FaceHit{FaceBySigns(ray[0], ray[1], ray[2]), r * (r + 1) / 2 + q};
}

// Divides exactly, so the ray needs no unit length: scaling it leaves the quotients the same apart
// from rounding. The ray must not be all zeros, since its sum is the divisor.
FaceHit Hit(const double ray[3], int32_t n)
{
    double sum = std::fabs(ray[0]) + std::fabs(ray[1]) + std::fabs(ray[2]);
    return HitWith(ray, n, 1.0 / sum);
}

enum class Mode { kPlain, kAntialias, kNewton };

// The face hits of every pixel (four per pixel when anti-aliased), row r
// from the top. The Newton mode refines the reciprocal while the face stays
// the same and the step converges (the old reciprocal times the new sum in
// (0, 2)), else divides; diverged, when given, counts the pixels where the
// step would not have converged.
std::vector<std::vector<FaceHit>> ExpectOcta(const SvrViewInfo &view, int32_t w, int32_t h,
                                             int32_t n, Mode mode, int *diverged = nullptr)
{
    // The image plane lies at distance 1 along the forward vector and is 2 tan(fov / 2) wide; w
    // columns have w - 1 steps between them, so w must be at least 2 here. At 90 degrees and w =
    // 11 a step is 0.2. The same step serves the rows, which makes the pixels square.
    double g = 2 * std::tan(view.fFov * 3.14159265358979323846 / 180 * 0.5) / (w - 1);
    double S[3], D[3], row[3];
    for (int a = 0; a < 3; ++a) {
        S[a] = g * view.vSide[a];
        D[a] = g * view.vDown[a];
        // Starts at the centre of the top left pixel, half the steps back from the middle: with w
        // = 16 that is 7.5 steps to the left. Dividing by 2.0 keeps the half for even sizes.
        row[a] = view.vForward[a] + (-(w - 1) / 2.0) * S[a] + (-(h - 1) / 2.0) * D[a];
    }
    std::vector<std::vector<FaceHit>> hits(static_cast<size_t>(w) * h);
    for (int32_t j = 0; j < h; ++j) {
        double ray[3] = {row[0], row[1], row[2]};
        // No ray has face -1, so the first pixel of a row always divides and a row never depends
        // on the reciprocal left by the one above.
        int32_t face = -1;
        double inverse = 0;
        for (int32_t i = 0; i < w; ++i) {
            auto &out = hits[static_cast<size_t>(j) * w + i];
            if (mode == Mode::kPlain) {
                out.push_back(Hit(ray, n));
            } else if (mode == Mode::kNewton) {
                double sum = std::fabs(ray[0]) + std::fabs(ray[1]) + std::fabs(ray[2]);
                int32_t now = FaceBySigns(ray[0], ray[1], ray[2]);
                // With e = 1 - sum * inverse, one step leaves an error of e squared, so it helps
                // only while |e| < 1. At sum = 2 and an old reciprocal of 0.45 the product is 0.9,
                // and the refined 0.495 brings it to 0.99.
                bool converges = sum * inverse > 0 && sum * inverse < 2;
                if (now == face && !converges && diverged != nullptr)
                    ++*diverged;
                // A single step leaves a small error that carries into the next pixel. The entry
                // can therefore differ from the one an exact division names, which is why this
                // mode has its own expected hits.
                inverse = now == face && converges ? inverse * (2 - sum * inverse) : 1.0 / sum;
                face = now;
                out.push_back(HitWith(ray, n, inverse));
            } else {
                // The four samples lie a quarter pixel off the centre, in the order top left, top
                // right, bottom left, bottom right. Each is stepped from the one before, and the
                // third undoes the move to the right before going down half a pixel.
                double p[3];
                for (int a = 0; a < 3; ++a)
                    p[a] = ray[a] - (S[a] + D[a]) / 4;
                out.push_back(Hit(p, n));
                for (int a = 0; a < 3; ++a)
                    p[a] += S[a] / 2;
                out.push_back(Hit(p, n));
                for (int a = 0; a < 3; ++a)
                    p[a] = p[a] - S[a] / 2 + D[a] / 2;
                out.push_back(Hit(p, n));
                for (int a = 0; a < 3; ++a)
                    p[a] += S[a] / 2;
                out.push_back(Hit(p, n));
            }
            // Rays are built up by repeated addition, as are the row starts below. Computing ray =
            // row + i * S instead would round differently and could move a pixel near an entry's
            // edge to the neighbouring entry.
            for (int a = 0; a < 3; ++a)
                ray[a] += S[a];
        }
        for (int a = 0; a < 3; ++a)
            row[a] += D[a];
    }
    return hits;
}

// Averages exactly four samples, byte by byte, rounding down: 1, 2, 2 and 2 sum to 7 and give 1.
// The largest sum, 4 * 255 = 1020, shifts down to 255, so no byte spills into the next.
uint32_t Mean(const std::vector<uint32_t> &samples)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 0;
        for (uint32_t s : samples)
            sum += (s >> shift) & 0xFF;
        out |= (sum >> 2) << shift;
    }
    return out;
}

// Rounds each byte down as well: 255 and 254 give 509 >> 1 = 254. The bytes are added apart, so a
// carry cannot reach the neighbouring channel.
uint32_t Average(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) >> 1) << shift;
    return out;
}

// Entries of one-byte faces are palette indices and are looked up here, before any averaging. Mean
// therefore works on colours; a mean of indices would name an unrelated palette entry.
uint32_t ColourOf(const FaceHit &hit, int32_t bytes)
{
    return bytes == 4 ? FaceCode(hit.face, hit.index)
                      : PalettePixel(FaceIndexCode(hit.face, hit.index));
}

// Both callables take the column first, then the row. The count rises on every mismatch but only
// the first three are printed, so a wholly wrong image stays readable. The unary plus widens byte
// values to int, which would otherwise be streamed as characters.
template <typename Expected, typename Actual>
void Compare(int32_t w, int32_t h, Expected expected, Actual actual)
{
    int mismatches = 0;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t i = 0; i < w; ++i)
            if (expected(i, r) != actual(i, r) && ++mismatches <= 3)
                ADD_FAILURE() << "pixel (" << i << ", " << r << "): expected " << std::hex
                              << +expected(i, r) << ", got " << +actual(i, r);
    EXPECT_EQ(mismatches, 0);
}

// The angles are in degrees. The name goes into the generated test name, so it has to be unique
// and made of letters, digits and underscores.
struct OctaView {
    const char *name;
    float fov, azimuth, elevation, roll;
};

const OctaView kViews[] = {
    {"home", 60, 0, 0, 0},          {"down_right", 75, 45, 30, 0},
    {"up_behind", 90, 200, -60, 0}, {"rolled", 50, 300, 10, 30},
    {"near_nadir", 120, 10, 89.9f, 0}, {"zenith_rolled", 100, 135, -89.9f, -70},
    {"narrow", 2, 91, 3, 5},
};

// Here rows is the number of rows N in a face's triangle, not a row count of the output; that is
// height.
struct OctaSize {
    const char *name;
    int32_t width, height, rows;
};

// The vector code renders eight rows at a time in chunks of sixteen
// columns; the largest size has whole groups, a part group and a part
// chunk.
const OctaSize kSizes[] = {{"odd", 15, 11, 9}, {"even", 16, 12, 16}, {"groups", 37, 26, 23}};

// The depth map the colour renderers fill in their pass: each pixel the
// depth entry of its own ray (the anti-aliased one's too), divided exactly.
void CompareDepth(const std::vector<std::vector<FaceHit>> &plain, int32_t w, int32_t h,
                  TestOutput &out)
{
    // A failure here returns from this helper only, before the null map is read below; the caller
    // carries on with its other comparisons.
    ASSERT_NE(out.Image()->pDepth, nullptr);
    Compare(
        w, h,
        [&](int i, int r) {
            const FaceHit &hit = plain[r * w + i][0];
            return FaceDepthCode(hit.face, hit.index);
        },
        [&](int i, int r) { return out.Depth(i, r); });
}

// The renderers at one thread count, through the vector code (where the
// processor has it) or the portable code, against the hits of every pixel.
void CheckEveryRenderer(const SvrViewInfo &view, const OctaSize &size, bool portable)
{
    const int32_t w = size.width, h = size.height, n = size.rows;
    // The hits depend only on the view, the output size and the face rows, so one set serves both
    // face formats, and it serves the depth maps of the 8-bit renderer too.
    auto plain = ExpectOcta(view, w, h, n, Mode::kPlain);
    for (int32_t bytes : {4, 1}) {
        SCOPED_TRACE(bytes);
        TestPanorama pano(n, bytes, true);
        // With no image behind pColor, a render that passes must have taken its colours from the
        // faces.
        pano.Record()->pColor = nullptr;
        // Plain, then anti-aliased.
        TestOutput out(w, h, 4);
        out.Image()->nPaintLevel = 77;
        // Rendering writes to the view record, as the check of bOctahedral shows, so it gets a
        // copy and the expected hits keep using the original.
        SvrViewInfo rendered = view;
        ASSERT_EQ(ProjectWith(portable, pano.Handle(), &rendered, out.Image(), 0), 0);
        EXPECT_EQ(rendered.bOctahedral, 1);
        EXPECT_EQ(rendered.fFov, view.fFov);
        EXPECT_EQ(out.Image()->nPaintLevel, 77) << "chroma-key fields are left alone";
        EXPECT_EQ(out.Image()->bDisplayStale, 1);
        Compare(
            w, h, [&](int i, int r) { return ColourOf(plain[r * w + i][0], bytes); },
            [&](int i, int r) { return out.Pixel(i, r); });
        CompareDepth(plain, w, h, out);

        auto quads = ExpectOcta(view, w, h, n, Mode::kAntialias);
        // A new output, so that a pixel the anti-aliased render failed to write cannot pass on
        // what the plain render left there.
        TestOutput smooth(w, h, 4);
        ASSERT_EQ(ProjectWith(portable, pano.Handle(), &rendered, smooth.Image(),
                              SVR_RENDER_ANTIALIAS),
                  0);
        Compare(
            w, h,
            [&](int i, int r) {
                std::vector<uint32_t> samples;
                for (const FaceHit &hit : quads[r * w + i])
                    samples.push_back(ColourOf(hit, bytes));
                return Mean(samples);
            },
            [&](int i, int r) { return smooth.Pixel(i, r); });
        CompareDepth(plain, w, h, smooth);
    }
    // The 8-bit renderer with its Newton-refined reciprocals; the step
    // converges all over these views, so each pixel is the refined one. Its
    // depth map, when the panorama has depth faces, divides exactly.
    int diverged = 0;
    auto newton = ExpectOcta(view, w, h, n, Mode::kNewton, &diverged);
    // Holds the premise of this section for the views in kViews. A view that leaves the range of
    // convergence belongs in DividesWhereTheNewtonStepWouldDiverge, which expects the opposite.
    EXPECT_EQ(diverged, 0);
    // Adding depth faces must not change the colour bytes: they are compared with the refined hits
    // both times, while the depth map is compared with the exactly divided ones.
    for (bool depth : {false, true}) {
        SCOPED_TRACE(depth ? "8-bit with depth faces" : "8-bit");
        TestPanorama indexed(n, 1, depth);
        TestOutput bytesOut(w, h, 1);
        SvrViewInfo rendered = view;
        ASSERT_EQ(ProjectWith(portable, indexed.Handle(), &rendered, bytesOut.Image(), 0), 0);
        Compare(
            w, h,
            [&](int i, int r) {
                const FaceHit &hit = newton[r * w + i][0];
                return FaceIndexCode(hit.face, hit.index);
            },
            [&](int i, int r) { return bytesOut.Byte(i, r); });
        if (!depth) {
            EXPECT_EQ(bytesOut.Image()->pDepth, nullptr);
            continue;
        }
        CompareDepth(plain, w, h, bytesOut);
    }
}

} // namespace

// Each case through the vector code (where the processor has it) and
// through the portable code, at every thread count.
class OctaGeometry : public testing::TestWithParam<std::tuple<OctaSize, OctaView, bool>> {};

TEST_P(OctaGeometry, EveryRendererTakesTheFaceEntryOfItsRays)
{
    const auto &[size, v, portable] = GetParam();
    const SvrViewInfo view = MakeView(v.fov, v.azimuth, v.elevation, v.roll);
    for (int32_t threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        // Lives until the end of the iteration, so the chosen thread count covers the whole check.
        RenderThreadsScope scope(threads);
        CheckEveryRenderer(view, size, portable);
    }
}

// Three sizes, seven views and two code paths make 42 tests, with names such as odd_home_vector;
// the thread counts are looped over inside each test.
INSTANTIATE_TEST_SUITE_P(Views, OctaGeometry,
                         testing::Combine(testing::ValuesIn(kSizes), testing::ValuesIn(kViews),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<OctaGeometry::ParamType> &param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::get<1>(param.param).name +
                                    (std::get<2>(param.param) ? "_portable" : "_vector");
                         });

// Where the ray's |x| + |y| + |z| more than doubles from one pixel to the
// next on one face, one Newton step from the old reciprocal turns negative:
// these views read rows far before the face unless the renderer divides
// there instead. Every other pixel keeps its refined reciprocal.
TEST(Octa8Bit, DividesWhereTheNewtonStepWouldDiverge)
{
    // In the first case the step is tan(47.5 degrees) = 1.0913, so the middle row's rays are about
    // (1, -1.0913, 0), (1, 0, 0) and (1, 1.0913, 0). The last two share face 0 and their sums go
    // from 1 to 2.0913; a Newton step would give 1 * (2 - 2.0913) = -0.0913, a negative
    // reciprocal.
    const struct Case {
        const char *name;
        int32_t width, height, rows;
        float fov, azimuth, elevation, roll;
    } cases[] = {
        {"three_wide_ahead", 3, 3, 16, 95, 0, 0, 0},
        {"three_wide_at_the_widest_navigable_field", 3, 1, 16, 100, 0, 0, 0},
        {"three_wide_rolled", 3, 1, 16, 74.2f, 0, -1, 45},
        {"eight_wide_one_row", 8, 1, 31, 145.7f, 65, 7, 0},
        {"eight_by_twenty_eight", 8, 28, 31, 153, 63, 31, 0},
    };
    for (const Case &c : cases) {
        for (bool portable : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (portable ? " (portable)" : " (vector)"));
            const SvrViewInfo view = MakeView(c.fov, c.azimuth, c.elevation, c.roll);
            int diverged = 0;
            auto hits = ExpectOcta(view, c.width, c.height, c.rows, Mode::kNewton, &diverged);
            // Keeps the case meaningful: if an edited angle or size stopped the step from
            // diverging, the comparison below would still pass without ever reaching the division.
            EXPECT_GT(diverged, 0) << "the view must take the step out of convergence";
            TestPanorama pano(c.rows, 1, false);
            TestOutput out(c.width, c.height, 1);
            SvrViewInfo rendered = view;
            ASSERT_EQ(ProjectWith(portable, pano.Handle(), &rendered, out.Image(), 0), 0);
            Compare(
                c.width, c.height,
                [&](int i, int r) {
                    const FaceHit &hit = hits[r * c.width + i][0];
                    return FaceIndexCode(hit.face, hit.index);
                },
                [&](int i, int r) { return out.Byte(i, r); });
        }
    }
}

TEST(OctaFaces, DirectionsOnTheBoundaries)
{
    constexpr int32_t n = 10;
    constexpr int64_t lastRow = (n - 1) * n / 2; // T(N - 1)
    struct Case {
        const char *name;
        double x, y, z;
        int32_t face;
        int64_t index;
    };
    // Indices are written as row start plus place, worked out by hand. For (-1, -1, -1) the sum is
    // 3, so the row is 20/3 cut to 6, which starts at 21, and the place is 10/3 cut to 3.
    const Case cases[] = {
        {"down the z axis", 0, 0, 1, 0, 0},
        {"up the z axis", 0, 0, -1, 4, 0},
        {"x = 0 counts as non-negative", 0, 0.5, 0.5, 0, 15 + 5},
        {"equator along +x: row N - 1, not N", 1, 0, 0, 0, lastRow},
        {"equator along +y: the row's last entry", 0, 1, 0, 0, lastRow + 9},
        {"equator along -x", -1, 0, 0, 1, lastRow},
        {"equator along -y", 0, -1, 0, 3, lastRow + 9},
        {"upper half, x < 0, y < 0", -1, -1, -1, 6, 21 + 3},
        {"upper half, x >= 0, y < 0", 2, -1, -1, 7, 28 + 2},
        {"lower half, x < 0, y >= 0", -1, 2, 1, 1, 28 + 5},
    };
    for (const Case &c : cases) {
        double ray[3] = {c.x, c.y, c.z};
        // The renderers' mapping and the test's own are both held to the literal values. The other
        // tests rely on Hit, so comparing the two only with each other would miss an error they
        // share.
        FaceSample sample = FaceSampleOf(ray, n);
        EXPECT_EQ(sample.nFace, c.face) << c.name;
        EXPECT_EQ(sample.nIndex, c.index) << c.name;
        FaceHit hit = Hit(ray, n);
        EXPECT_EQ(hit.face, c.face) << c.name << " (the test's own mapping)";
        EXPECT_EQ(hit.index, c.index) << c.name << " (the test's own mapping)";
    }
}

// With seven rows, row 3 is the exact middle, where the rays of a level view have z = 0. The row
// quotient is then n and is capped to 11, so the indices run from 66 to 77. The view looks along
// +x, leaving only the sign of y to choose between faces 0 and 3.
TEST(OctaFaces, HomeViewMiddleRowLiesOnTheEquatorOfFaces0And3)
{
    constexpr int32_t n = 12;
    TestPanorama pano(n, 4, false);
    TestOutput out(9, 7, 4);
    SvrViewInfo view = MakeView(60, 0, 0);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
    for (int32_t i = 0; i < 9; ++i) {
        // The pixel is a code that names its source: the face in the three bits from bit 20, the
        // index in the 20 bits below.
        uint32_t code = out.Pixel(i, 3);
        uint32_t face = (code >> 20) & 7;
        uint32_t index = code & 0xFFFFF;
        EXPECT_TRUE(face == 0 || face == 3) << i;
        EXPECT_GE(index, static_cast<uint32_t>((n - 1) * n / 2)) << "row N - 1 at column " << i;
        EXPECT_LT(index, static_cast<uint32_t>(n * (n + 1) / 2));
    }
    EXPECT_EQ((out.Pixel(0, 3) >> 20) & 7, 3u);
    EXPECT_EQ((out.Pixel(8, 3) >> 20) & 7, 0u);
}

TEST(OctaBlend, PlainRendererAveragesWithThePreviousFrame)
{
    TestPanorama pano(14, 4, false);
    TestOutput out(12, 10, 4);
    SvrViewInfo first = MakeView(70, 30, 20);
    // Blending is asked for here, but there is no earlier frame to average with, so the pixels
    // must be the plain ones.
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &first, out.Image(), SVR_RENDER_BLEND), 0);
    EXPECT_NE(out.Image()->pDisplay, out.Image()->pBits);
    // Copied out now because the second render reuses this output; the average has to be worked
    // out from the first frame as it was.
    std::vector<uint32_t> a;
    for (int r = 0; r < 10; ++r)
        for (int i = 0; i < 12; ++i)
            a.push_back(out.Pixel(i, r));
    auto hits = ExpectOcta(MakeView(70, 30, 20), 12, 10, 14, Mode::kPlain);
    // Stops at the first wrong pixel, since a wrong first frame would make the blended comparison
    // below meaningless.
    for (int p = 0; p < 120; ++p)
        ASSERT_EQ(a[p], FaceCode(hits[p][0].face, hits[p][0].index)) << "fresh: plain";
    SvrViewInfo second = MakeView(70, 80, -40, 15);
    // Passes no blend flag and is still expected to average: the request made with the first frame
    // governs this one.
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &second, out.Image(), 0), 0);
    auto next = ExpectOcta(MakeView(70, 80, -40, 15), 12, 10, 14, Mode::kPlain);
    Compare(
        12, 10,
        [&](int i, int r) {
            const FaceHit &hit = next[r * 12 + i][0];
            return Average(a[r * 12 + i], FaceCode(hit.face, hit.index));
        },
        [&](int i, int r) { return out.Pixel(i, r); });
}

TEST(OctaFailures, StatusesAndUntouchedOutputs)
{
    SvrViewInfo view = MakeView(60, 0, 0);
    {
        // Four-byte faces hold colours rather than palette indices, so they cannot fill a one-byte
        // output; the call must refuse before it allocates pixels.
        TestPanorama four(8, 4, false);
        TestOutput out(8, 6, 1);
        EXPECT_EQ(SvrProjectImage(four.Handle(), &view, out.Image(), 0), SVR_FORMAT);
        EXPECT_EQ(out.Image()->pBits, nullptr);
    }
    {
        TestPanorama pano(8, 4, false);
        TestOutput out(8, 6, 4);
        // The field of view must lie strictly between 0 and 180. NaN needs its own case because it
        // compares false with both bounds, so a test for fov <= 0 or fov >= 180 would let it
        // through.
        for (float fov : {0.0f, 180.0f, NAN}) {
            SvrViewInfo bad = MakeView(fov, 0, 0);
            EXPECT_EQ(SvrProjectImage(pano.Handle(), &bad, out.Image(), 0), SVR_MISSING);
        }
        EXPECT_EQ(SvrProjectImage(pano.Handle(), nullptr, out.Image(), 0), SVR_MISSING);
        EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, nullptr, 0), SVR_MISSING);
        EXPECT_EQ(out.Image()->pBits, nullptr);
    }
    // One way to damage an otherwise good panorama and the status it must lead to. The function is
    // a plain pointer, so the lambdas in the table cannot capture anything.
    struct Spoil {
        const char *name;
        void (*spoil)(SvrPanoramaInfo *);
        int status;
    };
    const Spoil spoils[] = {
        {"no rows", [](SvrPanoramaInfo *p) { p->pOcta->nFaceRows = 0; }, SVR_MISSING},
        {"more rows than entries", [](SvrPanoramaInfo *p) { p->pOcta->nFaceRows += 1; },
         SVR_MISSING},
        {"rows past the builder's bound", [](SvrPanoramaInfo *p) { p->pOcta->nFaceRows = 1 << 20; },
         SVR_MISSING},
        {"a missing face",
         [](SvrPanoramaInfo *p) {
             // Freed before the pointer is cleared, as nothing else would refer to the block
             // afterwards; the null then stands for the missing face.
             PlatFree(p->pOcta->apColorFace[5]);
             p->pOcta->apColorFace[5] = nullptr;
         },
         SVR_MISSING},
        {"a missing depth face",
         [](SvrPanoramaInfo *p) {
             // Only a depth face goes missing here; the colour faces are whole, yet the entire
             // render must be refused.
             PlatFree(p->pOcta->apDepthFace[2]);
             p->pOcta->apDepthFace[2] = nullptr;
         },
         SVR_MISSING},
        {"palette faces without the shared palette",
         [](SvrPanoramaInfo *p) {
             p->nPanoBytesPerPixel = 1;
             p->pSharedPalette = nullptr;
         },
         SVR_FORMAT},
        {"faces of three bytes", [](SvrPanoramaInfo *p) { p->nPanoBytesPerPixel = 3; }, SVR_FORMAT},
    };
    for (const Spoil &s : spoils) {
        // Built anew for each row because the damage stays in the record, and with depth faces so
        // that the missing depth face row has one to remove.
        TestPanorama pano(8, 4, true);
        s.spoil(pano.Record());
        // The anti-aliased path must refuse the same damage with the same status and leave no
        // pixel or depth buffer behind.
        for (int flags : {0, int{SVR_RENDER_ANTIALIAS}}) {
            TestOutput out(8, 6, 4);
            EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), flags), s.status)
                << s.name << " flags " << flags;
            EXPECT_EQ(out.Image()->pBits, nullptr) << s.name;
            EXPECT_EQ(out.Image()->pDepth, nullptr) << s.name;
        }
    }
}

TEST(OctaAllocation, FailuresLeaveTheOutputAsItWas)
{
    for (int flags : {int{SVR_RENDER_BLEND}, int{SVR_RENDER_ANTIALIAS}}) {
        for (int32_t bytes : {4, 1}) {
            // One-byte faces can be rendered to both output formats of the loop, and the depth
            // faces bring the depth map's allocation into the test.
            TestPanorama pano(8, 1, true);
            int status = -1;
            // Kept outside the callback because the output is destroyed when the callback returns.
            // It is a shallow copy: its pointers may be compared with null but not followed.
            SvrImageInfo image{};
            ForEachAllocationFailure(
                [&] {
                    // Created inside the callback so that every attempt starts with an output that
                    // has no buffers yet.
                    TestOutput out(8, 6, bytes);
                    SvrViewInfo view = MakeView(60, 10, 5);
                    status = SvrProjectImage(pano.Handle(), &view, out.Image(), flags);
                    image = *out.Image();
                },
                [&](long) {
                    EXPECT_EQ(status, SVR_OUT_OF_MEMORY);
                    EXPECT_EQ(image.pBits, nullptr);
                    EXPECT_EQ(image.pDisplay, nullptr);
                    EXPECT_EQ(image.pDepth, nullptr);
                });
        }
    }
}

// ExpectOcta cannot serve here, as its step divides by w - 1 = 0. The middle of three rows must
// look straight along +x instead: with n = 8 the row is capped from 8 to 7 and the place is 0, so
// the pixel is entry 28 of face 0.
TEST(OctaRays, OneColumnOutputLooksAhead)
{
    TestPanorama pano(8, 4, false);
    TestOutput out(1, 3, 4);
    SvrViewInfo view = MakeView(60, 0, 0);
    ASSERT_EQ(SvrProjectImage(pano.Handle(), &view, out.Image(), 0), 0);
    double ahead[3] = {1, 0, 0};
    FaceHit hit = Hit(ahead, 8);
    EXPECT_EQ(out.Pixel(0, 1), FaceCode(hit.face, hit.index));
}
