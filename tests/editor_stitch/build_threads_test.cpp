// The build shares the columns of every side's preparation and projection
// among threads: the panorama, its layers and every prepared side must be
// the same byte for byte whatever the number of threads, and every failed
// allocation of a build must be reported and mended by the next build, on
// one thread as on many.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/build_panorama.h"
#include "editor/stitch/engine_steps.h"
#include "tests/editor_stitch/build_fixture.h"
#include "tests/support/box_capture.h"
#include "tests/support/memory_check.h"

namespace {

// The ring's eight photographs, taken once.
const std::vector<RgbPicture> &RingPhotographs()
{
    static const std::vector<RgbPicture> photographs = [] {
        PhotoRing ring = EvenRing(8, 200, 150, 45);
        ring.photos[2].nElevShift = 9;
        ring.photos[5].fSkew = -14;
        std::vector<RgbPicture> taken;
        for (size_t i = 0; i < ring.photos.size(); ++i)
            taken.push_back(PhotographRing(ring, i));
        return taken;
    }();
    return photographs;
}

// A ring that takes every path of the preparation: exposure and gamma
// differences, tilted and rolled cameras, clipping and cropping, depth and
// link maps; with a top and a bottom image, which the build leaves out.
BuildContextPtr VariedRing()
{
    BuildContextPtr ctx = NewBuildContext();
    const std::vector<RgbPicture> &photographs = RingPhotographs();
    for (const RgbPicture &photograph : photographs)
        AddPicture(ctx.get(), photograph, kKindSide, 22.5f, true, true);
    AddPicture(ctx.get(), photographs[0], kKindTop, 40);
    AddPicture(ctx.get(), photographs[1], kKindBottom, 40);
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
    static const SvrImageInfo none{};
    const SvrPanoramaInfo &pano = *Panorama(ctx);
    const SvrImageInfo &c = pano.pColor != nullptr ? *pano.pColor : none;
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

// ---- Allocation failures, alone and on threads --------------------------------

// The scene a build fits: every slot's angles, focal distance and clipping,
// the maximum azimuth, the fields of view and the camera's focal length.
std::vector<float> Fitted(const EditorContext &ctx)
{
    std::vector<float> g;
    for (int i = 0; i < ctx.nSlots; ++i) {
        const ImageSlot &s = ctx.aSlot[i];
        g.insert(g.end(), {s.fLeftAngle, s.fRightAngle, s.fDist, float(s.nClipLeft),
                           float(s.nClipRight)});
    }
    g.insert(g.end(),
             {ctx.fMaxAzimuth, ctx.fUpperFov, ctx.fLowerFov, ctx.camera.fFocalLength});
    return g;
}

bool SidesAreNew(const EditorContext &ctx)
{
    for (int i = 0; i < ctx.nSlots; ++i)
        if (ctx.aSlot[i].nKind == kKindSide && ctx.aSlot[i].bLoaded == 0)
            return false;
    return true;
}

// Every side's prepared layer is whole (as a good build makes it) or absent.
void ExpectPreparedWholeOrAbsent(const Built &got, const Built &good)
{
    ASSERT_EQ(got.layers.size(), good.layers.size());
    for (size_t i = 3; i < good.layers.size(); ++i)
        EXPECT_TRUE(got.layers[i].empty() || got.layers[i] == good.layers[i])
            << "prepared layer record " << i;
}

void ExpectSameBuild(const Built &got, const Built &want)
{
    ASSERT_EQ(got.layers.size(), want.layers.size());
    for (size_t i = 0; i < want.layers.size(); ++i)
        EXPECT_TRUE(got.layers[i] == want.layers[i]) << "layer record " << i;
    EXPECT_EQ(got.fields, want.fields);
}

struct FailureCase {
    const char *name;
    int32_t threads;
    bool warm;   // the failing build follows a good one, as most builds do
};

class BuildThreadsMemory : public testing::TestWithParam<FailureCase> {};

// The ring's scene is fitted anew by every build (the clipped side keeps it
// from settling), so each failing build is compared with the good build of
// the same number, and the rebuild after it with the good build that follows.
TEST_P(BuildThreadsMemory, EveryAllocationFailureIsReportedAndTheRebuildIsWhole)
{
    const FailureCase &c = GetParam();
    BoxCapture boxes;
    LeakGuard guard;
    SetBuildThreads(c.threads);
    const int failing = c.warm ? 2 : 1;   // the number of the failing build
    // fitted[k] and built[k]: the state after k good builds.
    std::vector<std::vector<float>> fitted;
    std::vector<Built> built;
    long total = 0;
    {
        BuildContextPtr ctx = VariedRing();
        fitted.push_back(Fitted(*ctx));
        built.emplace_back();
        for (int k = 1; k <= failing + 1; ++k) {
            if (k == failing)
                total = CountAllocations([&] { EXPECT_EQ(Build(ctx.get()), 0); });
            else
                ASSERT_EQ(Build(ctx.get()), 0);
            fitted.push_back(Fitted(*ctx));
            built.push_back(Capture(*ctx));
        }
    }
    ASSERT_GT(total, 0);
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << total << " fails");
        BuildContextPtr ctx = VariedRing();
        for (int k = 1; k < failing; ++k)
            ASSERT_EQ(Build(ctx.get()), 0);
        boxes.Clear();
        PlatMemFailAt(n);
        int32_t status = Build(ctx.get());
        PlatMemFailAt(0);
        EXPECT_EQ(status, kBuildMemory);
        std::vector<BoxSeen> seen = boxes.Boxes();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, "Memory allocation failure");
        EXPECT_EQ(ctx->bBuilding, 0);
        std::vector<float> scene = Fitted(*ctx);
        int rebuild = failing + 1;
        if (Panorama(*ctx)->pColor == nullptr) {
            // The colour record of a first build failed: nothing was
            // assembled, so the sides are still new (the assembly clears
            // their flags) and the fields of view unset (the projection
            // derives them). The rebuild is the first build again.
            EXPECT_TRUE(SidesAreNew(*ctx));
            EXPECT_EQ(ctx->fUpperFov, 0);
            EXPECT_EQ(ctx->fLowerFov, 0);
            size_t fov = scene.size() - 3;
            scene[fov] = fitted[failing][fov];
            scene[fov + 1] = fitted[failing][fov + 1];
            rebuild = failing;
        } else {
            EXPECT_FALSE(SidesAreNew(*ctx));
            ExpectPreparedWholeOrAbsent(Capture(*ctx), built[failing]);
        }
        EXPECT_EQ(scene, fitted[failing]);
        ASSERT_EQ(Build(ctx.get()), 0);
        ExpectSameBuild(Capture(*ctx), built[rebuild]);
        EXPECT_EQ(Fitted(*ctx), fitted[rebuild]);
    }
    SetBuildThreads(0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildThreadsMemory,
    testing::Values(FailureCase{"FirstBuildAlone", 1, false},
                    FailureCase{"RebuildAlone", 1, true},
                    FailureCase{"FirstBuildOn16Threads", 16, false},
                    FailureCase{"RebuildOn16Threads", 16, true}),
    [](const testing::TestParamInfo<FailureCase> &param) { return std::string(param.param.name); });

} // namespace
