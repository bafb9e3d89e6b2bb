#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/autostitch_cap.h"
#include "editor/stitch/autostitch_worker.h"
#include "tests/editor_stitch/autostitch_fixture.h"
#include "tests/support/box_capture.h"
#include "tests/support/memory_check.h"

namespace {

constexpr int kCapSize = 201;   // the cap's centre at (100, 100)

struct CapScene {
    BuildContextPtr ctx;
    int cap = -1;
    int32_t rotation = 0;   // the true rotation, panorama columns
};

// The rotation of the cap as a search value (panorama columns).
int32_t RotationOf(const EditorContext &ctx, const ImageSlot &cap)
{
    const SvrPanoramaInfo &pano = *Panorama(ctx);
    int32_t columns = pano.pColor->nHeight;
    double span = pano.fMaxAngle > 0 ? pano.fMaxAngle : 360.0;
    return static_cast<int32_t>((cap.fCapAngle + pano.fFirstSideAngle / 2) * columns / span +
                                1000.5) - 1000;
}

void SetRotation(const EditorContext &ctx, ImageSlot *cap, int32_t m)
{
    const SvrPanoramaInfo &pano = *Panorama(ctx);
    double span = pano.fMaxAngle > 0 ? pano.fMaxAngle : 360.0;
    cap->fCapAngle = static_cast<float>(m * span / pano.pColor->nHeight - pano.fFirstSideAngle / 2);
}

// A built ring of eight sides and a top image rendered from the panorama's
// upper rows as the view straight up from its centre, rotated by rotation
// columns, its optical centre dx, dy pixels off the picture's centre; the
// slot records the picture's centre and rotation + 2.
CapScene MakeCapScene(int32_t rotation, int dx, int dy, int kind = kKindTop)
{
    CapScene scene;
    scene.ctx = NewBuildContext();
    EditorContext *ctx = scene.ctx.get();
    AddRingSides(ctx, 8, 60, 320, 240);
    EXPECT_EQ(Build(ctx), 0);
    const SvrPanoramaInfo &pano = *Panorama(*ctx);
    const SvrImageInfo &color = *pano.pColor;
    int32_t columns = color.nHeight, rows = color.nWidth;
    double perRadian = columns / (2 * kAsPi);
    bool bottom = kind == kKindBottom;
    int32_t horizon = static_cast<int32_t>(
        perRadian * std::tan((bottom ? pano.fLowerFov : pano.fUpperFov) * kAsPi / 180));
    // The cap reaches to 85% of the way from the zenith to the top row.
    double f = 0.85 * horizon * 100 / perRadian;
    RgbPicture picture;
    picture.width = picture.height = kCapSize;
    picture.rgb.assign(static_cast<size_t>(kCapSize) * kCapSize * 3, 0);
    double cx = 100 + dx, cy = 100 + dy;
    for (int y = 0; y < kCapSize; ++y)
        for (int x = 0; x < kCapSize; ++x) {
            double px = x - cx, py = bottom ? cy - y : y - cy;
            double rho = std::hypot(px, py);
            if (rho < 1)
                continue;
            double phi = std::atan2(px, py);
            if (phi < 0)
                phi += 2 * kAsPi;
            int32_t z = (static_cast<int32_t>(std::lround(phi * perRadian)) + rotation) % columns;
            int32_t e = static_cast<int32_t>(std::lround(perRadian * f / rho));
            int32_t row = bottom ? rows - 1 - horizon + e : horizon - e;
            if (row < 0 || row >= rows)
                continue;
            const uint8_t *q = color.pBits + static_cast<size_t>(z) * color.nStride + row * 4;
            uint8_t *out = &picture.rgb[(static_cast<size_t>(y) * kCapSize + x) * 3];
            out[0] = q[2];
            out[1] = q[1];
            out[2] = q[0];
        }
    scene.cap = AddPicture(ctx, picture, kind, 45);
    ImageSlot &cap = ctx->aSlot[scene.cap];
    cap.nCenterX = cap.nCenterY = 100;
    cap.nShiftX = cap.nShiftY = 0;
    cap.nElevShift = 0;
    cap.nCropLeft = cap.nCropRight = cap.nCropTop = cap.nCropBottom = 0;
    cap.fDist = static_cast<float>(f);
    cap.fGain = 1;
    SetRotation(*ctx, &cap, rotation + 2);
    scene.rotation = rotation;
    return scene;
}

int32_t Align(CapScene *scene, CapSearch search)
{
    AutoStitchHooks hooks = SearchHooks();
    return AlignCap(scene->ctx.get(), scene->ctx->hPanorama, &scene->ctx->aSlot[scene->cap],
                    search, &hooks);
}

TEST(AlignCap, RecoversTheRotationAndMarksTheCap)
{
    for (int kind : {kKindTop, kKindBottom}) {
        SCOPED_TRACE(kind);
        CapScene scene = MakeCapScene(37, 0, 0, kind);
        EXPECT_EQ(Align(&scene, CapSearch{0, 0, 4}), 0);
        const ImageSlot &cap = scene.ctx->aSlot[scene.cap];
        EXPECT_EQ(RotationOf(*scene.ctx, cap), 37);
        EXPECT_LT(cap.fMatchScore, 20.0f);
        EXPECT_NEAR(cap.fGain, 1.0f, 0.05f);
        const SvrImageInfo &image = *cap.pImage;
        uint8_t marker = kind == kKindTop ? kTopMarker : kBottomMarker;
        long unmarked = 0;
        for (int32_t i = 0; i < image.nWidth * image.nHeight; ++i)
            unmarked += image.pBits[i * 4 + 3] != marker;
        EXPECT_EQ(unmarked, 0);
    }
}

TEST(AlignCap, RecoversTheShifts)
{
    CapScene scene = MakeCapScene(90, 2, -1);
    EXPECT_EQ(Align(&scene, CapSearch{3, 3, 3}), 0);
    const ImageSlot &cap = scene.ctx->aSlot[scene.cap];
    EXPECT_EQ(cap.nShiftX, 2);
    EXPECT_EQ(cap.nShiftY, -1);
    EXPECT_EQ(RotationOf(*scene.ctx, cap), 90);
}

TEST(AlignCap, BestAtAnEndOfARangeIsReported)
{
    CapScene scene = MakeCapScene(37, 0, 0);
    EXPECT_EQ(Align(&scene, CapSearch{0, 0, 1}), kCapAtRangeEnd);
    EXPECT_EQ(RotationOf(*scene.ctx, scene.ctx->aSlot[scene.cap]), 38);
}

TEST(AlignCap, EqualScoresKeepThePresentValues)
{
    CapScene scene = MakeCapScene(37, 0, 0);
    SvrImageInfo &color = *Panorama(*scene.ctx)->pColor;
    ImageSlot &cap = scene.ctx->aSlot[scene.cap];
    // A flat panorama and a flat cap, marked already (so the panorama is not
    // rebuilt): every candidate matches perfectly.
    for (int32_t i = 0; i < color.nWidth * color.nHeight; ++i) {
        std::memset(color.pBits + i * 4, 120, 3);
        color.pBits[i * 4 + 3] = 0;
    }
    SvrImageInfo &image = *cap.pImage;
    for (int32_t i = 0; i < image.nWidth * image.nHeight; ++i) {
        std::memset(image.pBits + i * 4, 120, 3);
        image.pBits[i * 4 + 3] = kTopMarker;
    }
    float angle = cap.fCapAngle;
    EXPECT_EQ(Align(&scene, CapSearch{2, 2, 2}), 0);
    EXPECT_EQ(cap.nShiftX, 0);
    EXPECT_EQ(cap.nShiftY, 0);
    EXPECT_EQ(cap.fCapAngle, angle);
    EXPECT_EQ(cap.fMatchScore, 0.0f);
}

TEST(AlignCap, TiltedCapIsReadThroughItsLevelling)
{
    // A cap with a tilted camera is compared in its levelled form: the
    // search runs over every candidate and scores them.
    CapScene scene = MakeCapScene(37, 0, 0);
    ImageSlot &cap = scene.ctx->aSlot[scene.cap];
    cap.nElevShift = 3;
    std::vector<int> seen;
    ProgressSink sink{[](StitchStage, int percent, void *user) {
                          static_cast<std::vector<int> *>(user)->push_back(percent);
                      },
                      &seen};
    AutoStitchHooks hooks = SearchHooks(1, &sink);
    AlignCap(scene.ctx.get(), scene.ctx->hPanorama, &cap, CapSearch{1, 1, 1}, &hooks);
    EXPECT_GE(cap.fMatchScore, 0.0f);
    EXPECT_LT(cap.fMatchScore, 256.0f);
    EXPECT_TRUE(std::isfinite(cap.fGain));
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(std::find(seen.begin(), seen.end(), 100), seen.end());
}

TEST(AlignCap, TheWorkerAlignsASelectedCap)
{
    CapScene scene = MakeCapScene(37, 0, 0);
    EditorContext *ctx = scene.ctx.get();
    ctx->nSeam = scene.cap;
    ctx->nSearchMode = kSearchTweak;   // rotation 3, shifts 1
    AutoStitchHooks hooks = SearchHooks();
    AutoStitchRun *run = nullptr;
    ASSERT_EQ(StartAutoStitch(ctx, hooks, &run), 0);
    FinishAutoStitch(run);
    EXPECT_EQ(RotationOf(*ctx, ctx->aSlot[scene.cap]), 37);
    EXPECT_EQ(ctx->hMutex, nullptr);
    EXPECT_EQ(ctx->bStitching, 0);
}

struct Refusal {
    const char *name;
    std::function<void(CapScene *, SvrHandle *, CapSearch *)> setUp;
};

class AlignCapRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(AlignCapRefuses, LeavesTheCapUnchanged)
{
    CapScene scene = MakeCapScene(37, 0, 0);
    SvrHandle handle = scene.ctx->hPanorama;
    CapSearch search{1, 1, 2};
    uint8_t *bits = scene.ctx->aSlot[scene.cap].pImage->pBits;
    GetParam().setUp(&scene, &handle, &search);
    AlignedFields before = FieldsOf(scene.ctx->aSlot[scene.cap]);
    float angle = scene.ctx->aSlot[scene.cap].fCapAngle;
    AutoStitchHooks hooks = SearchHooks();
    EXPECT_EQ(AlignCap(scene.ctx.get(), handle, &scene.ctx->aSlot[scene.cap], search, &hooks), 0);
    EXPECT_EQ(FieldsOf(scene.ctx->aSlot[scene.cap]), before);
    EXPECT_EQ(scene.ctx->aSlot[scene.cap].fCapAngle, angle);
    scene.ctx->aSlot[scene.cap].pImage->pBits = bits;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AlignCapRefuses,
    testing::Values(
        Refusal{"stop_requested", [](CapScene *s, SvrHandle *, CapSearch *) { s->ctx->bStopStitch = 1; }},
        Refusal{"no_panorama", [](CapScene *, SvrHandle *h, CapSearch *) { *h = nullptr; }},
        Refusal{"cap_without_pixels", [](CapScene *s, SvrHandle *, CapSearch *) {
            s->ctx->aSlot[s->cap].pImage->pBits = nullptr;
        }},
        Refusal{"negative_range", [](CapScene *, SvrHandle *, CapSearch *c) { c->nRotation = -1; }},
        Refusal{"not_a_cap", [](CapScene *s, SvrHandle *, CapSearch *) { s->ctx->aSlot[s->cap].nKind = kKindSprite; }}),
    [](const testing::TestParamInfo<Refusal> &p) { return std::string(p.param.name); });

TEST(AlignCap, StopAfterACandidateLeavesTheCapUnchanged)
{
    CapScene scene = MakeCapScene(37, 0, 0);
    ImageSlot &cap = scene.ctx->aSlot[scene.cap];
    AlignedFields before = FieldsOf(cap);
    float angle = cap.fCapAngle;
    EditorContext *ctx = scene.ctx.get();
    ProgressSink sink{[](StitchStage, int percent, void *user) {
                          if (percent >= 40)
                              SetStopRequest(static_cast<EditorContext *>(user), true);
                      },
                      ctx};
    AutoStitchHooks hooks = SearchHooks(1, &sink);
    EXPECT_EQ(AlignCap(ctx, ctx->hPanorama, &cap, CapSearch{0, 0, 4}, &hooks), 0);
    EXPECT_EQ(FieldsOf(cap), before);
    EXPECT_EQ(cap.fCapAngle, angle);
}

// What a cap alignment may write into any slot, with the colours of the
// cap's picture.
struct CapState {
    std::vector<AlignedFields> fields;
    std::vector<int32_t> shifts;   // nShiftX, nShiftY of every slot
    std::vector<float> rotations;  // fCapAngle of every slot
    std::vector<uint8_t> colours;  // of the cap, the fourth byte (its mark) left out
};

void ExpectSameState(const CapState &got, const CapState &want)
{
    EXPECT_EQ(got.fields, want.fields);
    EXPECT_EQ(got.shifts, want.shifts);
    EXPECT_EQ(got.rotations, want.rotations);
    EXPECT_TRUE(got.colours == want.colours) << "the cap's colours changed";
}

CapState StateOf(const CapScene &scene)
{
    const EditorContext &ctx = *scene.ctx;
    CapState state;
    state.fields = AllFields(ctx);
    for (int i = 0; i < ctx.nSlots; ++i) {
        state.shifts.insert(state.shifts.end(), {ctx.aSlot[i].nShiftX, ctx.aSlot[i].nShiftY});
        state.rotations.push_back(ctx.aSlot[i].fCapAngle);
    }
    const SvrImageInfo &image = *ctx.aSlot[scene.cap].pImage;
    for (int32_t i = 0; i < image.nWidth * image.nHeight; ++i)
        state.colours.insert(state.colours.end(), image.pBits + i * 4, image.pBits + i * 4 + 3);
    return state;
}

// Every allocation of a cap alignment fails in turn: the rebuild that an
// unmarked cap asks for, the sine and cosine tables and the levelling of a
// tilted cap. Each failure ends the alignment with every slot as it was
// (a failed rebuild with its status) and nothing left allocated.
TEST(AlignCap, EveryFailedAllocationLeavesTheSlotsUnchanged)
{
    BoxCapture boxes;   // the failed rebuild's warning
    CapScene scene = MakeCapScene(37, 0, 0);
    ImageSlot &cap = scene.ctx->aSlot[scene.cap];
    cap.nElevShift = 3;
    const ImageSlot start = cap;
    const CapState before = StateOf(scene);
    SvrImageInfo &image = *cap.pImage;
    int32_t result = 0;
    CapState after;
    auto align = [&] {
        // From the same start each time: the cap unmarked, its fields as set.
        for (int32_t i = 0; i < image.nWidth * image.nHeight; ++i)
            image.pBits[i * 4 + 3] = 0;
        cap.nShiftX = start.nShiftX;
        cap.nShiftY = start.nShiftY;
        cap.fCapAngle = start.fCapAngle;
        cap.fGain = start.fGain;
        cap.fMatchScore = start.fMatchScore;
        // The first side's preparation released, as the alignment's own
        // preparation releases it, so that the rebuild has pixels to
        // allocate: it makes the panorama's layer in the last build's block.
        SvrImageFree(scene.ctx->aSlot[0].pProjected);
        result = Align(&scene, CapSearch{0, 1, 2});
        after = StateOf(scene);
    };
    align();
    ASSERT_EQ(result, kCapAtRangeEnd);
    ASSERT_NE(after.fields, before.fields) << "the alignment changes nothing to fail";
    int rebuildFailures = 0, searchFailures = 0;
    ForEachAllocationFailure(align, [&](long) {
        ExpectSameState(after, before);
        if (result == kBuildMemory) {
            ++rebuildFailures;
            // The panorama made whole again for the next run.
            EXPECT_EQ(Build(scene.ctx.get()), 0);
        } else {
            EXPECT_EQ(result, 0);
            ++searchFailures;
        }
    });
    EXPECT_GT(rebuildFailures, 0);
    EXPECT_GE(searchFailures, 3);   // the two tables and the levelling
}

}  // namespace
