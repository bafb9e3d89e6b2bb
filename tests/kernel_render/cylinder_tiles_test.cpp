// The fast and anti-aliased paths over outputs wide and tall enough to
// cross their blocks of tiles and strips of rows, at magnifications that
// take one to four source windows per group of rows and more than the
// vector kernels take, with the vector kernels and with the portable code,
// at every thread count: every pixel must still be the sample the geometry
// names.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "kernel/render/tile_rows.h"
#include "tests/kernel_render/cylinder_oracle.h"
#include "tests/kernel_render/render_fixture.h"
#include "tests/kernel_render/render_threads.h"

namespace {

uint32_t ColourOf(const Sample &sample)
{
    switch (sample.kind) {
    case SampleKind::kRaster:
        return RasterCode(sample.a, sample.b);
    case SampleKind::kTop:
    case SampleKind::kBottom:
        return CapCode(sample.kind == SampleKind::kTop, sample.a, sample.b);
    case SampleKind::kBlack:
        break;
    }
    return 0;
}

uint32_t MeanOf(const std::vector<Sample> &quad)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 0;
        for (const Sample &s : quad)
            sum += (ColourOf(s) >> shift) & 0xFF;
        out |= (sum >> 2) << shift;
    }
    return out;
}

struct TileCase {
    const char *name;
    int32_t width, height;
    float fov, azimuth, elevation;
};

const TileCase kCases[] = {
    {"magnified", 300, 150, 12, 40, 3},     // less than one entry per row
    {"level", 611, 97, 70, 359, -2},        // odd width, across the wrap
    {"across_zero", 400, 90, 40, 10, 0},    // left of azimuth 0: the last columns
    {"reduced", 257, 131, 110, 200, 8},     // two or three entries per row
    {"decimated", 64, 20, 120, 90, 0},      // beyond the widest windows
    {"looking_up", 203, 140, 60, 120, -58}, // past the top edge
    {"looking_down", 190, 120, 50, 300, 52}, // past the bottom edge
};

class CylinderTiles : public testing::TestWithParam<std::tuple<TileCase, bool>> {};

TEST_P(CylinderTiles, FastPathTakesTheNamedSamples)
{
    const auto &[c, portable] = GetParam();
    CylinderShape shape;
    shape.nColumns = 1500;
    shape.nEntries = 700;
    TestPanorama pano(shape);
    const SvrViewInfo original = MakeView(c.fov, c.azimuth, c.elevation);
    CylinderExpectation expect =
        ExpectCylinder(*pano.Record(), original, c.width, c.height, false);
    for (int32_t threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        RenderThreadsScope scope(threads);
        TestOutput out(c.width, c.height, 4);
        SvrViewInfo view = original;
        ASSERT_EQ(ProjectWith(portable, pano.Handle(), &view, out.Image(), 0), 0);
        int mismatches = 0;
        for (int32_t r = 0; r < c.height; ++r) {
            for (int32_t i = 0; i < c.width; ++i) {
                if (out.Pixel(i, r) != ColourOf(expect.At(i, r)) && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel (" << i << ", " << r << ")";
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_P(CylinderTiles, AntialiasedPathMeansItsFourSamples)
{
    const auto &[c, portable] = GetParam();
    CylinderShape shape;
    shape.nColumns = 1500;
    shape.nEntries = 700;
    shape.bTop = true;
    shape.bBottom = true;
    shape.fTopAngle = 15;
    shape.fBottomAngle = -70;
    TestPanorama pano(shape);
    const SvrViewInfo original = MakeView(c.fov, c.azimuth, c.elevation);
    CylinderExpectation expect =
        ExpectCylinder(*pano.Record(), original, c.width, c.height, true);
    for (int32_t threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        RenderThreadsScope scope(threads);
        TestOutput out(c.width, c.height, 4);
        SvrViewInfo view = original;
        ASSERT_EQ(
            ProjectWith(portable, pano.Handle(), &view, out.Image(), SVR_RENDER_ANTIALIAS), 0);
        int mismatches = 0;
        for (int32_t r = 0; r < c.height; ++r) {
            for (int32_t i = 0; i < c.width; ++i) {
                if (out.Pixel(i, r) != MeanOf(expect.quads[r * c.width + i]) &&
                    ++mismatches <= 3)
                    ADD_FAILURE() << "pixel (" << i << ", " << r << ")";
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CylinderTiles, testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
    [](const testing::TestParamInfo<CylinderTiles::ParamType> &param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "_portable" : "_vector");
    });

// Tiles are cut where the output's lines start, so where they fall follows
// the caller's buffer: at each of the sixteen pixel offsets within a line,
// with widths that leave the edge tiles of each half every size from one
// lane to sixteen, on one thread and several, every pixel is still the
// sample the geometry names.
TEST(CylinderTilesCut, EveryLineOffsetOfTheOutputTakesTheNamedSamples)
{
    CylinderShape shape;
    shape.nColumns = 1500;
    shape.nEntries = 700;
    TestPanorama pano(shape);
    const SvrViewInfo original = MakeView(50, 30, 4);
    for (int32_t width : {203, 212}) {
        const int32_t height = 61;
        for (int flags : {0, static_cast<int>(SVR_RENDER_ANTIALIAS)}) {
            const bool antialias = flags != 0;
            CylinderExpectation expect =
                ExpectCylinder(*pano.Record(), original, width, height, antialias);
            for (int32_t offset = 0; offset < 16; ++offset) {
                for (int32_t threads : {1, 3, 16}) {
                    SCOPED_TRACE(testing::Message() << width << " wide, flags " << flags
                                                    << ", offset " << offset << ", "
                                                    << threads << " threads");
                    RenderThreadsScope scope(threads);
                    TestOutput out(width, height, 4);
                    SvrImageInfo *image = out.Image();
                    std::vector<uint8_t> block(static_cast<size_t>(image->nSize) + 128);
                    const auto misaligned = reinterpret_cast<uintptr_t>(block.data()) % 64;
                    image->pBits = block.data() + (64 - misaligned) % 64 + offset * 4;
                    SvrViewInfo view = original;
                    int status = SvrProjectImage(pano.Handle(), &view, image, flags);
                    int mismatches = 0;
                    for (int32_t r = 0; r < height; ++r) {
                        for (int32_t i = 0; i < width; ++i) {
                            uint32_t want = antialias ? MeanOf(expect.quads[r * width + i])
                                                      : ColourOf(expect.At(i, r));
                            if (out.Pixel(i, r) != want && ++mismatches <= 3)
                                ADD_FAILURE() << "pixel (" << i << ", " << r << ")";
                        }
                    }
                    // The buffer is the test's own.
                    image->pBits = nullptr;
                    image->pDisplay = nullptr;
                    ASSERT_EQ(status, 0);
                    EXPECT_EQ(mismatches, 0);
                }
            }
        }
    }
}

// Outputs of a million pixels and more, whose rows lie a whole number of
// lines apart (1024 pixels) or not (1028, 1031), against the portable
// code, on one thread and several.
TEST(CylinderTilesLarge, LargeOutputsGiveThePortableCodesBytes)
{
    CylinderShape shape;
    shape.nColumns = 3000;
    shape.nEntries = 1400;
    TestPanorama pano(shape);
    for (int32_t width : {1024, 1028, 1031}) {
        const int32_t height = 1030;
        for (int flags : {0, static_cast<int>(SVR_RENDER_ANTIALIAS)}) {
            SCOPED_TRACE(testing::Message() << width << " wide, flags " << flags);
            TestOutput portable(width, height, 4);
            SvrViewInfo view = MakeView(80, 350, 4);
            ASSERT_EQ(ProjectWith(true, pano.Handle(), &view, portable.Image(), flags), 0);
            for (int32_t threads : {1, 7}) {
                SCOPED_TRACE(testing::Message() << threads << " threads");
                RenderThreadsScope scope(threads);
                TestOutput streamed(width, height, 4);
                view = MakeView(80, 350, 4);
                ASSERT_EQ(ProjectWith(false, pano.Handle(), &view, streamed.Image(), flags), 0);
                EXPECT_EQ(std::memcmp(portable.Image()->pBits, streamed.Image()->pBits,
                                      static_cast<size_t>(portable.Image()->nSize)),
                          0);
            }
        }
    }
}

} // namespace
