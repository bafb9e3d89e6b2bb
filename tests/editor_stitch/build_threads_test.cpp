// The build shares the columns of every side's preparation and projection
// among threads: the panorama, its layers and every prepared side must be
// the same byte for byte whatever the number of threads.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/build_panorama.h"
#include "editor/stitch/engine_steps.h"
#include "tests/editor_stitch/build_fixture.h"
#include "tests/support/memory_check.h"

namespace {

// A ring that takes every path of the preparation: exposure and gamma
// differences, tilted and rolled cameras, clipping and cropping, depth and
// link maps; with a top and a bottom image, which the build leaves out.
BuildContextPtr VariedRing()
{
    BuildContextPtr ctx = NewBuildContext();
    PhotoRing ring = EvenRing(8, 200, 150, 45);
    ring.photos[2].nElevShift = 9;
    ring.photos[5].fSkew = -14;
    for (size_t i = 0; i < ring.photos.size(); ++i)
        AddPicture(ctx.get(), PhotographRing(ring, i), kKindSide, 22.5f, true, true);
    AddPicture(ctx.get(), PhotographRing(ring, 0), kKindTop, 40);
    AddPicture(ctx.get(), PhotographRing(ring, 1), kKindBottom, 40);
    ImageSlot *s = ctx->aSlot;
    s[1].fGain = 0.8f;
    s[2].nElevShift = 9;               // tilted
    s[3].nElevShift = -6;              // tilted and rolled
    s[3].fSkew = 12;
    s[4].fGain = 1.25f;
    s[4].fGamma = 1.3f;
    s[5].fSkew = -14;                  // rolled, level
    s[6].nClipLeft = 7;
    s[6].nClipTop = 5;
    s[6].nCropRight = 9;
    s[6].nCropBottom = 4;
    s[7].nShiftY = 3;
    ctx->bBlend = 1;
    ctx->nUndoDepth = -1;
    return ctx;
}

std::vector<uint8_t> Bytes(const uint8_t *p, size_t n)
{
    return p != nullptr ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

// Everything a build writes: the panorama's three layers, its fields, and
// every side's prepared record.
struct Built {
    std::vector<std::vector<uint8_t>> layers;
    std::vector<float> fields;
};

Built Capture(const EditorContext &ctx)
{
    const SvrPanoramaInfo &pano = *Panorama(ctx);
    const SvrImageInfo &c = *pano.pColor;
    Built b;
    b.layers.push_back(Bytes(c.pBits, static_cast<size_t>(c.nSize)));
    b.layers.push_back(Bytes(c.pDepth, static_cast<size_t>(c.nWidth) * c.nHeight));
    b.layers.push_back(Bytes(c.pLink, static_cast<size_t>(c.nLinkWidth) * c.nLinkHeight));
    b.fields = {float(c.nWidth), float(c.nHeight), float(c.nLinkWidth), float(c.nLinkHeight),
                pano.fUpperFov, pano.fLowerFov, pano.fFirstSideAngle, pano.fMaxAngle};
    for (int i = 0; i < ctx.nSlots; ++i) {
        const SvrImageInfo *p = ctx.aSlot[i].pProjected;
        if (p == nullptr || ctx.aSlot[i].nKind != kKindSide)
            continue;
        b.layers.push_back(Bytes(p->pBits, static_cast<size_t>(p->nSize)));
        b.layers.push_back(Bytes(p->pDepth, static_cast<size_t>(p->nWidth) * p->nHeight));
        b.layers.push_back(Bytes(p->pLink, static_cast<size_t>(p->nLinkWidth) * p->nLinkHeight));
    }
    return b;
}

// Builds twice (the second build is a rebuild of a fitted scene), then
// rebuilds with the seam blend as the program does.
struct Results {
    Built build, blended;
};

Results BuildOn(int32_t threads)
{
    SetBuildThreads(threads);
    BuildContextPtr ctx = VariedRing();
    Results r;
    EXPECT_EQ(Build(ctx.get()), 0);
    EXPECT_EQ(Build(ctx.get()), 0);
    r.build = Capture(*ctx);
    RebuildSteps steps = EngineRebuildSteps(nullptr);
    RebuildPanorama(ctx.get(), &steps);
    r.blended = Capture(*ctx);
    SetBuildThreads(0);
    return r;
}

class BuildThreads : public testing::TestWithParam<int32_t> {};

TEST_P(BuildThreads, BuildOnThreadsIsByteForByteTheOneThreadBuild)
{
    LeakGuard guard;
    static const Results alone = BuildOn(1);
    ASSERT_FALSE(alone.build.layers[0].empty());
    ASSERT_FALSE(alone.build.layers[1].empty());
    ASSERT_FALSE(alone.build.layers[2].empty());
    Results shared = BuildOn(GetParam());
    ASSERT_EQ(shared.build.layers.size(), alone.build.layers.size());
    for (size_t i = 0; i < alone.build.layers.size(); ++i)
        EXPECT_EQ(shared.build.layers[i], alone.build.layers[i]) << "layer record " << i;
    EXPECT_EQ(shared.build.fields, alone.build.fields);
    EXPECT_EQ(shared.blended.layers, alone.blended.layers);
    EXPECT_EQ(shared.blended.fields, alone.blended.fields);
}

INSTANTIATE_TEST_SUITE_P(Counts, BuildThreads, testing::Values(1, 2, 3, 16));

} // namespace
