// The octahedral renderers' vector code against the portable walk, pixel
// by pixel, on many random views, output sizes, faces and flags: each
// lane adds its row's rays as the walk does, so every byte must agree.
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "kernel/render/tile_rows.h"
#include "tests/kernel_render/render_fixture.h"

namespace {

// A coordinate of a raw frame vector: often exactly 0 or -0 (the faces'
// boundaries) or 1, now and then not finite, else anything.
float RandomCoordinate(std::mt19937 &random)
{
    std::uniform_real_distribution<float> any(-2, 2);
    switch (std::uniform_int_distribution<int>(0, 19)(random)) {
    case 0:
        return 0.0f;
    case 1:
        return -0.0f;
    case 2:
        return 1.0f;
    case 3:
        return std::uniform_int_distribution<int>(0, 3)(random) == 0
                   ? std::numeric_limits<float>::quiet_NaN()
                   : std::numeric_limits<float>::infinity();
    default:
        return any(random);
    }
}

// Half the views come from angles (unit frames, rolled); half have raw
// frame vectors of any length. Fields of view reach both ends of (0, 180).
SvrViewInfo RandomView(std::mt19937 &random)
{
    std::uniform_real_distribution<float> unit(0, 1);
    const float fov = 0.2f + 179.6f * unit(random) * unit(random);
    if (unit(random) < 0.5f)
        return MakeView(fov, 360 * unit(random), 180 * unit(random) - 90,
                        unit(random) < 0.5f ? 0 : 360 * unit(random) - 180);
    SvrViewInfo view = MakeView(fov, 0, 0);
    for (float *v : {view.vForward, view.vDown, view.vSide}) {
        for (int a = 0; a < 3; ++a)
            v[a] = RandomCoordinate(random);
    }
    return view;
}

struct RenderCase {
    int32_t rows, faceBytes, outBytes, width, height;
    bool depth;
    int firstFlags, secondFlags;
    SvrViewInfo first, second;

    std::string Describe() const
    {
        std::ostringstream text;
        text << "N " << rows << ", faces of " << faceBytes << ", output " << width << " x "
             << height << " of " << outBytes << (depth ? ", depth" : "") << ", flags "
             << firstFlags << " then " << secondFlags << ", fov " << first.fFov << " then "
             << second.fFov;
        return text.str();
    }
};

RenderCase RandomCase(std::mt19937 &random)
{
    const int32_t rowChoices[] = {1, 2, 3, 4, 5, 9, 16, 31, 64, 200, 724};
    const int flagChoices[] = {0, SVR_RENDER_BLEND, SVR_RENDER_ANTIALIAS,
                               SVR_RENDER_BLEND | SVR_RENDER_ANTIALIAS};
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    RenderCase c{};
    c.rows = rowChoices[pick(11)];
    c.faceBytes = pick(2) == 0 ? 4 : 1;
    c.outBytes = c.faceBytes == 1 && pick(3) == 0 ? 1 : 4;
    // Widths and heights around the vector code's groups of eight rows and
    // chunks of sixteen columns, narrow ones included.
    c.width = 1 + pick(pick(4) == 0 ? 8 : 70);
    c.height = 1 + pick(pick(4) == 0 ? 8 : 40);
    c.depth = pick(2) == 0;
    c.firstFlags = flagChoices[pick(4)];
    c.secondFlags = flagChoices[pick(4)];
    c.first = RandomView(random);
    c.second = RandomView(random);
    return c;
}

// The bytes of an output after a render: pixels (not the rows' padding,
// which no render writes), then the depth map.
void AppendBytes(SvrImageInfo *image, std::vector<uint8_t> *bytes)
{
    for (int32_t r = 0; r < image->nHeight; ++r) {
        const uint8_t *row = image->pBits + int64_t{r} * image->nStride;
        bytes->insert(bytes->end(), row, row + int64_t{image->nWidth} * image->nBytesPerPixel);
    }
    if (image->pDepth != nullptr)
        bytes->insert(bytes->end(), image->pDepth,
                      image->pDepth + int64_t{image->nWidth} * image->nHeight);
}

// Two frames into one output (so that the second may blend with the
// first) through one path: every byte of both.
std::vector<uint8_t> RenderBoth(const RenderCase &c, TestPanorama &pano, bool portable)
{
    // The kernel-wide blend flag is what the last plain render left: a
    // plain render that asks for no blending sets it alike for both paths.
    {
        TestOutput scratch(1, 1, 4);
        SvrViewInfo view = c.first;
        EXPECT_EQ(SvrProjectImage(pano.Handle(), &view, scratch.Image(), 0), 0);
    }
    std::vector<uint8_t> bytes;
    TestOutput out(c.width, c.height, c.outBytes);
    SvrViewInfo first = c.first, second = c.second;
    EXPECT_EQ(ProjectWith(portable, pano.Handle(), &first, out.Image(), c.firstFlags), 0);
    AppendBytes(out.Image(), &bytes);
    EXPECT_EQ(ProjectWith(portable, pano.Handle(), &second, out.Image(), c.secondFlags), 0);
    AppendBytes(out.Image(), &bytes);
    return bytes;
}

} // namespace

TEST(OctaRows, VectorCodeRendersTheBytesOfThePortableWalk)
{
    if (!VectorRowCodeUsable())
        GTEST_SKIP() << "no 256-bit vector instructions on this processor";
    std::mt19937 random(15);
    for (int n = 0; n < 400; ++n) {
        const RenderCase c = RandomCase(random);
        SCOPED_TRACE("case " + std::to_string(n) + ": " + c.Describe());
        TestPanorama pano(c.rows, c.faceBytes, c.depth);
        const std::vector<uint8_t> portable = RenderBoth(c, pano, true);
        const std::vector<uint8_t> vector = RenderBoth(c, pano, false);
        ASSERT_EQ(vector.size(), portable.size());
        size_t differ = 0;
        while (differ < vector.size() && vector[differ] == portable[differ])
            ++differ;
        ASSERT_EQ(differ, vector.size()) << "first difference at byte " << differ;
    }
}

namespace {

// A view of 48 x 24 pixels at 90 degrees that puts a face boundary at a
// fraction of a pixel near the edges of the vector code's chunks of
// sixteen columns (x = 0, by the azimuth) or groups of eight rows (z = 0,
// by the elevation): where the code tells chunks of one face from others.
struct BoundaryCase {
    const char *name;
    float column; // where x = 0 crosses the rows, from the left; 0: nowhere
    float row;    // where z = 0 crosses the columns, from the top; 0: nowhere
};

constexpr int32_t kBoundaryWidth = 48;
constexpr int32_t kBoundaryHeight = 24;

SvrViewInfo BoundaryView(const BoundaryCase &c)
{
    constexpr double kDegrees = 180 / 3.14159265358979323846;
    const double g = 2.0 / (kBoundaryWidth - 1);
    const double azimuth =
        c.column != 0 ? std::atan2(1.0, g * (c.column - (kBoundaryWidth - 1) / 2.0)) * kDegrees
                      : 40;
    const double elevation =
        c.row != 0 ? std::atan(-g * (c.row - (kBoundaryHeight - 1) / 2.0)) * kDegrees : 10;
    return MakeView(90, static_cast<float>(azimuth), static_cast<float>(elevation));
}

// Two frames of fine faces with depth, each with the same flags, rendered
// alike by the vector code and the portable walk.
void ExpectBothPathsAlike(int32_t faceBytes, int32_t outBytes, int32_t width, int32_t height,
                          int flags, const SvrViewInfo &first, const SvrViewInfo &second)
{
    RenderCase c{};
    c.rows = 724;
    c.faceBytes = faceBytes;
    c.outBytes = outBytes;
    c.width = width;
    c.height = height;
    c.depth = true;
    c.firstFlags = flags;
    c.secondFlags = flags;
    c.first = first;
    c.second = second;
    TestPanorama pano(c.rows, c.faceBytes, c.depth);
    EXPECT_EQ(RenderBoth(c, pano, false), RenderBoth(c, pano, true));
}

} // namespace

TEST(OctaRows, FaceBoundariesAtTheEdgesOfChunksAndGroups)
{
    if (!VectorRowCodeUsable())
        GTEST_SKIP() << "no 256-bit vector instructions on this processor";
    const BoundaryCase cases[] = {
        {"inside the first chunk", 7.3f, 0},
        {"a quarter before a chunk's edge", 15.25f, 0},
        {"half a pixel before a chunk's edge", 15.5f, 0},
        {"a sample before a chunk's edge", 15.75f, 0},
        {"on a chunk's edge", 16, 0},
        {"a sample after a chunk's edge", 16.25f, 0},
        {"most of a pixel after a chunk's edge", 16.8f, 0},
        {"at the last chunk's edge", 31.97f, 0},
        {"a quarter above a group's edge", 0, 7.25f},
        {"half a row above a group's edge", 0, 7.5f},
        {"on a group's edge", 0, 8},
        {"a sample below a group's edge", 0, 8.25f},
        {"both near edges", 15.8f, 15.8f},
    };
    struct Shading {
        int32_t faceBytes, outBytes;
        int flags;
    };
    const Shading shadings[] = {{4, 4, 0},
                                {4, 4, SVR_RENDER_ANTIALIAS},
                                {1, 4, SVR_RENDER_BLEND},
                                {1, 4, SVR_RENDER_ANTIALIAS},
                                {1, 1, 0}};
    for (const BoundaryCase &b : cases) {
        for (const Shading &s : shadings) {
            SCOPED_TRACE(std::string(b.name) + ", faces of " + std::to_string(s.faceBytes) +
                         ", output of " + std::to_string(s.outBytes) + ", flags " +
                         std::to_string(s.flags));
            ExpectBothPathsAlike(s.faceBytes, s.outBytes, kBoundaryWidth, kBoundaryHeight,
                                 s.flags, BoundaryView(b), BoundaryView(b));
        }
    }
}

TEST(OctaRows, LargeOutputsWrittenPastTheCaches)
{
    if (!VectorRowCodeUsable())
        GTEST_SKIP() << "no 256-bit vector instructions on this processor";
    // Four-byte outputs of 4 MiB or more are written past the caches, their
    // chunks moved onto the cache lines of the rows, when the rows are
    // whole lines apart (1024 columns) and not otherwise (1030).
    struct Large {
        int32_t width, height, faceBytes;
        int flags;
    };
    const Large cases[] = {{1024, 1030, 4, 0},
                           {1024, 1030, 1, SVR_RENDER_ANTIALIAS},
                           {1030, 1024, 4, SVR_RENDER_ANTIALIAS},
                           {1024, 1030, 4, SVR_RENDER_BLEND}};
    for (const Large &large : cases) {
        SCOPED_TRACE(std::to_string(large.width) + " x " + std::to_string(large.height) +
                     ", faces of " + std::to_string(large.faceBytes) + ", flags " +
                     std::to_string(large.flags));
        ExpectBothPathsAlike(large.faceBytes, 4, large.width, large.height, large.flags,
                             MakeView(100, 30, -20, 10), MakeView(60, 200, 45));
    }
}
