// One render split among threads: every path, output format and flag gives
// the very bytes one thread gives with the portable code (pixels, depth map
// and view corrections), frame after frame, through the vector code and the
// portable code alike.
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/render_fixture.h"
#include "tests/kernel_render/render_threads.h"

namespace {

struct ThreadCase {
    const char *name;
    bool octahedral;
    CylinderShape shape;   // cylindrical panoramas
    int32_t faceBytes;   // octahedral panoramas: bytes per face entry
    int32_t outBytes;
    std::vector<int> frames; // the flags of each frame rendered in turn
};

CylinderShape WithDepth(int32_t bytes)
{
    CylinderShape shape;
    shape.nColumns = 900;
    shape.nEntries = 400;
    shape.nBytesPerPixel = bytes;
    shape.bDepth = true;
    return shape;
}

CylinderShape WithCaps(int32_t bytes)
{
    CylinderShape shape = WithDepth(bytes);
    shape.nCapBytesPerPixel = bytes;
    shape.bTop = true;
    shape.bBottom = true;
    shape.fTopAngle = 20;
    shape.fBottomAngle = -50;
    return shape;
}

ThreadCase Cylinder(const char *name, CylinderShape shape, int32_t outBytes,
                    std::vector<int> frames)
{
    return ThreadCase{name, false, shape, 0, outBytes, std::move(frames)};
}

ThreadCase Octahedron(const char *name, int32_t faceBytes, int32_t outBytes,
                      std::vector<int> frames)
{
    return ThreadCase{name, true, {}, faceBytes, outBytes, std::move(frames)};
}

constexpr int kAntialias = SVR_RENDER_ANTIALIAS;
constexpr int kBlend = SVR_RENDER_BLEND;
constexpr int kStereo = SVR_RENDER_STEREO;

const ThreadCase kCases[] = {
    Cylinder("fast_and_depth", WithDepth(4), 4, {0, 0}),
    Cylinder("general_caps_blend", WithCaps(4), 4, {kBlend, kBlend, 0}),
    Cylinder("general_palette_stereo", WithCaps(1), 4, {kStereo, kStereo | kBlend, kBlend}),
    Cylinder("antialiased_caps_stereo", WithCaps(4), 4, {kAntialias, kAntialias | kStereo}),
    Cylinder("eight_bit_stereo", WithCaps(1), 1, {0, kStereo}),
    Octahedron("octa_plain_blend", 4, 4, {kBlend, kBlend, 0}),
    Octahedron("octa_antialiased", 4, 4, {kAntialias, kAntialias}),
    Octahedron("octa_palette_antialiased", 1, 4, {0, kAntialias}),
    Octahedron("octa_eight_bit", 1, 1, {0}),
};

// What the frames of a case left behind, frame by frame.
struct Frames {
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<std::vector<uint8_t>> depths;
    std::vector<SvrViewInfo> views;
};

std::unique_ptr<TestPanorama> PanoramaOf(const ThreadCase &c)
{
    if (c.octahedral)
        return std::make_unique<TestPanorama>(90, c.faceBytes, true);
    return std::make_unique<TestPanorama>(c.shape);
}

// A view turning and tilting from frame to frame, past the top edge in the
// last frames so that the caps show.
SvrViewInfo ViewOf(size_t frame)
{
    auto f = static_cast<float>(frame);
    return MakeView(65 + 5 * f, 358 + 3 * f, -10 - 25 * f, 7 * f);
}

Frames RenderFrames(const ThreadCase &c, TestPanorama &pano, int32_t threads, bool portable)
{
    RenderThreadsScope scope(threads);
    // Wide enough that the column walk of a one-byte output is split too.
    constexpr int32_t kWidth = 1101;
    constexpr int32_t kHeight = 173;
    TestOutput out(kWidth, kHeight, c.outBytes);
    Frames frames;
    for (size_t f = 0; f < c.frames.size(); ++f) {
        SvrViewInfo view = ViewOf(f);
        EXPECT_EQ(ProjectWith(portable, pano.Handle(), &view, out.Image(), c.frames[f]), 0);
        const SvrImageInfo *image = out.Image();
        // Row by row: the padding after each row is not the render's.
        std::vector<uint8_t> pixels;
        for (int32_t r = 0; r < kHeight; ++r) {
            const uint8_t *row = image->pBits + static_cast<int64_t>(r) * image->nStride;
            pixels.insert(pixels.end(), row, row + kWidth * c.outBytes);
        }
        frames.pixels.push_back(std::move(pixels));
        if (image->pDepth != nullptr)
            frames.depths.emplace_back(image->pDepth, image->pDepth + kWidth * kHeight);
        frames.views.push_back(view);
    }
    return frames;
}

// Bytes that differ, with the first one's offset.
std::string Difference(const std::vector<uint8_t> &want, const std::vector<uint8_t> &got)
{
    if (want.size() != got.size())
        return "sizes differ";
    size_t count = 0;
    size_t first = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i] != got[i] && count++ == 0)
            first = i;
    }
    if (count == 0)
        return "";
    return std::to_string(count) + " bytes differ, the first at " + std::to_string(first);
}

class RenderThreads : public testing::TestWithParam<std::tuple<ThreadCase, bool>> {};

TEST_P(RenderThreads, EveryThreadCountGivesTheBytesOfOneThread)
{
    const auto &[c, portable] = GetParam();
    std::unique_ptr<TestPanorama> pano = PanoramaOf(c);
    const Frames one = RenderFrames(c, *pano, 1, true);
    for (int32_t threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const Frames many = RenderFrames(c, *pano, threads, portable);
        ASSERT_EQ(many.pixels.size(), one.pixels.size());
        ASSERT_EQ(many.depths.size(), one.depths.size());
        for (size_t f = 0; f < one.pixels.size(); ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            EXPECT_EQ(Difference(one.pixels[f], many.pixels[f]), "");
            EXPECT_EQ(std::memcmp(&one.views[f], &many.views[f], sizeof(SvrViewInfo)), 0)
                << "the view is corrected alike";
        }
        for (size_t f = 0; f < one.depths.size(); ++f)
            EXPECT_EQ(Difference(one.depths[f], many.depths[f]), "") << "depth of frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderThreads,
                         testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
                         [](const testing::TestParamInfo<RenderThreads::ParamType> &param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "_portable" : "_vector");
                         });

} // namespace
