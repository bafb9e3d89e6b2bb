// The panorama build: the scene geometry it derives and fits, the panorama
// record it assembles, the mutex it waits for while AutoStitch runs, the
// rebuild that follows it, and every allocation failure of a build.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "editor/project/hot_spots.h"
#include "editor/project/project_host.h"
#include "editor/project/undo_history.h"
#include "editor/stitch/build_panorama.h"
#include "platform/cursor.h"
#include "platform/mutex.h"
#include "platform/window.h"
#include "tests/editor_stitch/build_fixture.h"
#include "tests/support/box_capture.h"
#include "tests/support/memory_check.h"

namespace {

// The tangent turns a side angle into columns per unit of focal distance. A side of fixed width
// whose half angle grows from 20 to 60 degrees needs tan 20 / tan 60 = 0.364 / 1.732 = 0.21 of its
// distance, which is how the expected ratios below are formed.
double TanDeg(double degrees)
{
    return std::tan(degrees * 3.14159265358979323846 / 180);
}

// ---- The scene geometry ---------------------------------------------------

struct SceneCase {
    std::string name;
    int sides;
    double fov;              // of every side, degrees
    bool fresh;              // the new-image flags as an import leaves them
    float maxAzimuth;        // fMaxAzimuth before the build
    // 0 together with wantWrap 1 means a closed scene, not an empty one.
    float wantMaxAzimuth;    // after it
    int wantWrap;
    double wantSideAngle;    // every side's fLeftAngle and fRightAngle after it
    double wantDistRatio;    // fDist after / before (and fFocalLength)
};

class BuildScene : public testing::TestWithParam<SceneCase> {};

// The build changes slots and camera in place, so distance and focal length are read before it and
// compared as ratios. Both must shrink by the same factor, or the camera would no longer agree
// with the sides it describes.
TEST_P(BuildScene, DerivesAndFitsTheScene)
{
    const SceneCase &c = GetParam();
    BuildContextPtr ctx = NewBuildContext();
    AddRingSides(ctx.get(), c.sides, c.fov);
    // Overwrites what the import left, to choose the path: sides that are not fresh are rescaled
    // to the maximum azimuth, while fresh ones that fit keep their angles and distance.
    for (int i = 0; i < c.sides; ++i)
        ctx->aSlot[i].bLoaded = c.fresh;
    ctx->fMaxAzimuth = c.maxAzimuth;
    float dist = ctx->aSlot[0].fDist;
    float focal = ctx->camera.fFocalLength;
    ASSERT_EQ(Build(ctx.get()), 0);
    EXPECT_FLOAT_EQ(ctx->fMaxAzimuth, c.wantMaxAzimuth);
    EXPECT_EQ(ctx->bWrapEnds, c.wantWrap);
    for (int i = 0; i < c.sides; ++i) {
        SCOPED_TRACE(i);
        const ImageSlot &slot = ctx->aSlot[i];
        EXPECT_NEAR(slot.fLeftAngle, c.wantSideAngle, 1e-3);
        EXPECT_NEAR(slot.fRightAngle, c.wantSideAngle, 1e-3);
        EXPECT_NEAR(slot.fDist / dist, c.wantDistRatio, 1e-5);
        // Cleared on both paths, so the following build treats the same sides as known ones and
        // may rescale them.
        EXPECT_EQ(slot.bLoaded, 0);
    }
    EXPECT_NEAR(ctx->camera.fFocalLength / focal, c.wantDistRatio, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildScene,
    testing::Values(
        // a = 120 x 2 = 240; the angles scale by 240 / 80 = 3, and the focal
        // distance to tan 20 / tan 60 of itself.
        SceneCase{"TwoSidesOf40Degrees", 2, 40, false, 0, 240, 0, 60, TanDeg(20) / TanDeg(60)},
        SceneCase{"TwoFreshSidesOf40Degrees", 2, 40, true, 0, 240, 0, 20, 1},
        SceneCase{"ThreeSidesCloseTheScene", 3, 40, false, 0, 0, 1, 60, TanDeg(20) / TanDeg(60)},
        SceneCase{"OneSideIsAtMost150Degrees", 1, 40, false, 200, 150, 0, 75,
                  TanDeg(20) / TanDeg(75)},
        SceneCase{"WithinATenthOfADegree", 2, 40, false, 80.05f, 80.05f, 0, 20, 1}),
    [](const testing::TestParamInfo<SceneCase> &param) { return param.param.name; });

TEST(BuildPanorama, FreshWideImportIsClippedThenRescaled)
{
    BuildContextPtr ctx = NewBuildContext();
    AddRingSides(ctx.get(), 12, 40);   // 480 degrees of fresh sides for 360
    float dist = ctx->aSlot[0].fDist;
    ASSERT_EQ(Build(ctx.get()), 0);
    // The columns kept on either side of the centre when each of 12 sides gets 30 degrees, rounded
    // to nearest. If 20 columns span 20 degrees, the distance is 20 / tan 20 = 54.95, so k =
    // int(14.72 + 0.5) = 15 and 5 columns are clipped at each edge of the 40.
    int k = static_cast<int>(dist * TanDeg(15) + 0.5);
    for (int i = 0; i < 12; ++i) {
        const ImageSlot &slot = ctx->aSlot[i];
        EXPECT_FLOAT_EQ(slot.fLeftAngle, 15);
        EXPECT_FLOAT_EQ(slot.fRightAngle, 15);
        EXPECT_EQ(slot.nClipLeft, 20 - k);
        EXPECT_EQ(slot.nClipRight, 40 - k - 20);
        // Clipping narrows the fresh sides without touching their focal distance; only the later
        // rescaling does that.
        EXPECT_EQ(slot.fDist, dist);
        EXPECT_EQ(slot.bLoaded, 0);
    }
    // The next build measures the clipped sides and fits them to 360.
    ASSERT_EQ(Build(ctx.get()), 0);
    // Rounding to whole columns leaves the clipped sides slightly off 15 degrees. With the numbers
    // above, 15 columns are atan(15 / 54.95) = 15.27 degrees, or 366.4 over 24 half sides, and the
    // second build has to bring that back to 360 by changing the distance, since the clips stay as
    // they are.
    double total = 0;
    for (int i = 0; i < 12; ++i)
        total += ctx->aSlot[i].fLeftAngle + ctx->aSlot[i].fRightAngle;
    EXPECT_NEAR(total, 360, 0.1);
    EXPECT_EQ(ctx->aSlot[0].nClipLeft, 20 - k) << "no second clipping";
}

TEST(BuildPanorama, PanoramaImageOf3600ColumnsSpansTheTurn)
{
    BuildContextPtr ctx = NewBuildContext();
    PhotoRing ring = EvenRing(1, 3600, 12, 120);
    // The side angle is passed as 0 because a panorama image gets its angles from the build: half
    // a turn either side of its centre.
    int index = AddPicture(ctx.get(), PhotographRing(ring, 0), kKindPanorama, 0);
    ASSERT_EQ(Build(ctx.get()), 0);
    const ImageSlot &slot = ctx->aSlot[index];
    EXPECT_FLOAT_EQ(slot.fLeftAngle, 180);
    EXPECT_FLOAT_EQ(slot.fRightAngle, 180);
    EXPECT_NEAR(slot.fDist, 572.96, 0.01);   // 3600 columns per 2 pi
    EXPECT_FLOAT_EQ(ctx->fMaxAzimuth, 0);
    // Its colour is the panorama's, as it is.
    const SvrImageInfo *color = Panorama(*ctx)->pColor;
    ASSERT_NE(color->pBits, nullptr);
    ASSERT_EQ(color->nSize, slot.pImage->nSize);
    // Byte equality shows that the pixels reach the colour layer without resampling, which would
    // alter at least some of them.
    EXPECT_EQ(std::memcmp(color->pBits, slot.pImage->pBits, static_cast<size_t>(color->nSize)), 0);
}

TEST(BuildPanorama, PanoramaFieldsOfViewStayWithin0To81Degrees)
{
    BuildContextPtr ctx = NewBuildContext();
    PhotoRing ring = EvenRing(1, 360, 40, 120);
    // The first side's elevation tilts the panorama image's limits: far
    // beyond 81 degrees above and below 0 below, were they not limited.
    int side = AddPicture(ctx.get(), PhotographRing(EvenRing(1, 40, 30, 40), 0), kKindSide, 20);
    ctx->aSlot[side].nElevShift = 1000;
    AddPicture(ctx.get(), PhotographRing(ring, 0), kKindPanorama, 0);
    ASSERT_EQ(Build(ctx.get()), 0);
    EXPECT_NEAR(ctx->fUpperFov, 81, 1e-4);
    EXPECT_FLOAT_EQ(ctx->fLowerFov, 0);
    // Without it: atan2(rows, pixels per radian) either side, rows at least 2.
    ResetProject(ctx.get());
    ASSERT_EQ(SvrCreatePanorama(&ctx->hPanorama, 0), 0);
    int index = AddPicture(ctx.get(), PhotographRing(ring, 0), kKindPanorama, 0);
    // The 40 rows centre on row 20, so a shift of 19 leaves 20 + 19 = 39 rows above the horizon
    // and 1 below.
    ctx->aSlot[index].nShiftY = 19;   // one row below the horizon: raised to 2
    ASSERT_EQ(Build(ctx.get()), 0);
    // 360 columns over a turn give 57.3 pixels per radian. The upper limit is then atan(39 / 57.3)
    // = 34.2 degrees and the lower one atan(2 / 57.3) = 2.0, using the raised row count.
    double perRadian = 360 * 57.29577951308232 / 360;
    EXPECT_NEAR(ctx->fUpperFov, std::atan2(39, perRadian) * 57.29577951308232, 1e-3);
    EXPECT_NEAR(ctx->fLowerFov, std::atan2(2, perRadian) * 57.29577951308232, 1e-3);
}

// ---- The panorama record ----------------------------------------------------

TEST(BuildPanorama, AssemblesLayersLinkTextsAndChromaKey)
{
    BuildContextPtr ctx = NewBuildContext();
    // The last argument gives each side a depth and a link map; without them the build would have
    // no source for the two extra layers checked below.
    AddRingSides(ctx.get(), 3, 120, 60, 40, true);
    HotSpotEntry entry = FreshHotSpotEntry();
    entry.bUrlTarget = 1;
    entry.pszUrl = PlatStrdup("http://localhost/a.htm");
    // Index 5 is the value that AddPicture writes into every seventh link entry, so the link map
    // and this text refer to the same hot spot.
    ASSERT_EQ(DefineHotSpot(ctx.get(), 5, &entry), 0);
    ctx->bChromaKey = 1;
    ctx->nPaintLevel = 3;
    ctx->nRedLow = 10;
    ctx->nBlueHigh = 200;
    ASSERT_EQ(Build(ctx.get()), 0);
    const SvrPanoramaInfo *pano = Panorama(*ctx);
    const SvrImageInfo *color = pano->pColor;
    ASSERT_NE(color, nullptr);
    EXPECT_NE(color->pBits, nullptr);
    EXPECT_NE(color->pDepth, nullptr);
    EXPECT_NE(color->pLink, nullptr);
    EXPECT_EQ(pano->pOcta, nullptr);
    ASSERT_NE(pano->pTop, nullptr);
    // The top and bottom records exist even though no such image was added. Their null pixels mark
    // the layer as absent, so a reader has to test pBits and not just the record pointer.
    EXPECT_EQ(pano->pTop->pBits, nullptr);
    ASSERT_NE(pano->pBottom, nullptr);
    EXPECT_EQ(pano->pBottom->pBits, nullptr);
    EXPECT_EQ(color->nChromaKey, 1);
    EXPECT_EQ(color->nPaintLevel, 3);
    EXPECT_EQ(color->nRedLow, 10);
    EXPECT_EQ(color->nBlueHigh, 200);
    ASSERT_NE(pano->apszLink[5], nullptr);
    EXPECT_STREQ(pano->apszLink[5], "http://localhost/a.htm");
    // Twice the left angle is the whole width of the first side, which holds because the sides are
    // symmetric about their centres.
    EXPECT_FLOAT_EQ(pano->fFirstSideAngle, 2 * ctx->aSlot[0].fLeftAngle);
    // The fields of view the projection filled come back to the project.
    EXPECT_GT(ctx->fUpperFov, 0);
    EXPECT_FLOAT_EQ(ctx->fUpperFov, pano->fUpperFov);
    EXPECT_FLOAT_EQ(ctx->fLowerFov, pano->fLowerFov);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(ctx->aSlot[i].pProjected->pBits, nullptr);
}

TEST(BuildPanorama, RecordsAnUndoSnapshotUnlessSuspended)
{
    BuildContextPtr ctx = NewBuildContext();
    ASSERT_EQ(Build(ctx.get()), 0) << "a project without images builds nothing";
    EXPECT_EQ(ctx->nUndoDepth, 1);
    AddRingSides(ctx.get(), 2, 40);
    ASSERT_EQ(Build(ctx.get()), 0);
    EXPECT_EQ(ctx->nUndoDepth, 2);
    // A depth of -1 suspends recording. The build must leave the value alone as well as record
    // nothing, because a depth counted up to 0 would silently switch recording on again.
    ctx->nUndoDepth = -1;
    ASSERT_EQ(Build(ctx.get()), 0);
    EXPECT_EQ(ctx->nUndoDepth, -1);
    EXPECT_EQ(ctx->bBuilding, 0);
}

TEST(BuildPanorama, ReportsProgressFrom0To100)
{
    BuildContextPtr ctx = NewBuildContext();
    AddRingSides(ctx.get(), 3, 40);
    std::vector<int> seen;
    // A lambda without captures converts to the plain function pointer of the sink, so the vector
    // travels through the user pointer instead.
    ProgressSink sink{[](StitchStage stage, int percent, void *user) {
                          EXPECT_EQ(stage, STAGE_BUILD);
                          static_cast<std::vector<int> *>(user)->push_back(percent);
                      },
                      &seen};
    // Called directly because the fixture's Build passes no sink.
    ASSERT_EQ(BuildPanorama(ctx.get(), ctx->hPanorama, ctx->aSlot, ctx->nSlots, &sink), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    // Percentages may repeat but never fall, so a display can show them as they come.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]);
}

// ---- The maximum azimuth after an import ------------------------------------

TEST(AdvanceMaxAzimuth, EachSideWidensTheSceneUntilItCloses)
{
    BuildContextPtr ctx = NewBuildContext();
    PhotoRing ring = EvenRing(9, 40, 30, 43.6);
    // Multiples of 43.6 up to 8 x 43.6 = 348.8. The ninth side would reach 392.4, past the full
    // turn, so the scene closes and 0 is stored.
    const float want[] = {43.6f, 87.2f, 130.8f, 174.4f, 218, 261.6f, 305.2f, 348.8f, 0};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        AddPicture(ctx.get(), PhotographRing(ring, static_cast<size_t>(i)), kKindSide, 21.8f);
        int32_t a = AdvanceMaxAzimuth(ctx.get(), ctx->hPanorama, 43.6f);
        EXPECT_NEAR(ctx->fMaxAzimuth, want[i], 1e-3);
        // The result is the stored angle cut to whole degrees, 43 for 43.6. A caller that needs
        // the fraction must read fMaxAzimuth.
        EXPECT_EQ(a, static_cast<int32_t>(ctx->fMaxAzimuth));
        // The panorama's copy must keep step with the context's, since the next call continues
        // from fMaxAngle.
        EXPECT_FLOAT_EQ(Panorama(*ctx)->fMaxAngle, ctx->fMaxAzimuth);
        EXPECT_EQ(ctx->bWrapEnds, i == 8 ? 1 : 0);
    }
}

struct AdvanceCase {
    std::string name;
    std::vector<int> kinds;
    // Put into the panorama's fMaxAngle before the call; 0 or less counts as no angle reached yet.
    float maxAngle;
    float fov;
    // The returned whole degrees. 0 comes back both for a closed scene and for one without sides,
    // so wantWrap is needed to tell them apart.
    int32_t want;
    int wantWrap;
};

class AdvanceScene : public testing::TestWithParam<AdvanceCase> {};

TEST_P(AdvanceScene, FollowsTheProject)
{
    const AdvanceCase &c = GetParam();
    BuildContextPtr ctx = NewBuildContext();
    PhotoRing ring = EvenRing(1, 40, 30, 40);
    for (int kind : c.kinds)
        AddPicture(ctx.get(), PhotographRing(ring, 0), kind, 20);
    Panorama(*ctx)->fMaxAngle = c.maxAngle;
    // A marker that none of the cases can produce, so finding it afterwards proves that the call
    // did not store an azimuth.
    ctx->fMaxAzimuth = 77;
    EXPECT_EQ(AdvanceMaxAzimuth(ctx.get(), ctx->hPanorama, c.fov), c.want);
    EXPECT_EQ(ctx->bWrapEnds, c.wantWrap);
    if (c.kinds.empty() || (c.kinds.size() == 1 && c.kinds[0] == kKindTop)) {
        EXPECT_FLOAT_EQ(ctx->fMaxAzimuth, 77) << "nothing stored";
    }
}

// From no angle, the sides already present are counted: two of 40 degrees give 80, one gives 40
// even when the start is -30. A field of view of 5 is raised to the minimum of 10. One panorama or
// annular image closes the scene whatever the field of view, also when a side is present.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdvanceScene,
    testing::Values(AdvanceCase{"NoImages", {}, 0, 40, 0, 0},
                    AdvanceCase{"OnlyATop", {kKindTop}, 0, 40, 0, 0},
                    AdvanceCase{"NeverBelow10", {kKindSide}, 0, 5, 10, 0},
                    AdvanceCase{"TwoSidesFromNothing", {kKindSide, kKindSide}, 0, 40, 80, 0},
                    AdvanceCase{"NegativeIsNothing", {kKindSide}, -30, 40, 40, 0},
                    AdvanceCase{"PanoramaCloses", {kKindPanorama}, 0, 40, 0, 1},
                    AdvanceCase{"AnnularCloses", {kKindAnnular, kKindSide}, 0, 40, 0, 1}),
    [](const testing::TestParamInfo<AdvanceCase> &param) { return param.param.name; });

// ---- AutoStitch's mutex -----------------------------------------------------

// ctx as while a worker runs: stitching, with a fresh hMutex (returned).
PlatMutex StitchingRun(EditorContext *ctx)
{
    PlatMutex mutex = nullptr;
    if (PlatCreateMutex(&mutex) != PLAT_OK)
        return nullptr;
    ctx->hMutex = mutex;
    ctx->bStitching = 1;
    return mutex;
}

TEST(BuildPanorama, WaitsForTheWorkerWhileAutoStitchRuns)
{
    BuildContextPtr ctx = NewBuildContext();
    AddRingSides(ctx.get(), 3, 40);
    PlatMutex mutex = StitchingRun(ctx.get());
    ASSERT_NE(mutex, nullptr);
    std::atomic<bool> workerHolds{false}, release{false};
    std::thread worker([&] {
        ASSERT_EQ(PlatLockMutex(mutex), PLAT_OK);
        workerHolds = true;
        while (!release)
            std::this_thread::yield();
        ctx->aSlot[1].fGain = 2;   // a worker step's change, made under the mutex
        ASSERT_EQ(PlatUnlockMutex(mutex), PLAT_OK);
    });
    while (!workerHolds)
        std::this_thread::yield();
    // The main window shows the wait cursor while the build waits.
    PlatWindowDesc desc = {"main", {0, 0, 64, 48}, 0, PlatDefWindowProc, nullptr};
    PlatWindow window = nullptr;
    ASSERT_EQ(PlatCreateWindow(&desc, &window), PLAT_OK);
    SvrWinInfo display{};
    display.hWnd = window;
    ctx->pDspyInfo = &display;
    std::atomic<bool> built{false};
    std::thread builder([&] {
        EXPECT_EQ(Build(ctx.get()), 0);
        built = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(built) << "the build ran while the worker held the mutex";
    PlatCursor cursor = nullptr;
    int shape = 0;
    ASSERT_EQ(PlatGetCursor(window, &cursor), PLAT_OK);
    ASSERT_EQ(PlatCursorShape(cursor, &shape), PLAT_OK);
    EXPECT_EQ(shape, PLAT_CURSOR_WAIT);
    release = true;
    worker.join();
    builder.join();
    EXPECT_TRUE(built);
    ASSERT_EQ(ctx->nUndoDepth, 1);
    EXPECT_EQ(ctx->aUndo[0].aSlot[1].fGain, 2) << "the undo snapshot waited for the worker too";
    ASSERT_EQ(PlatGetCursor(window, &cursor), PLAT_OK);
    ASSERT_EQ(PlatCursorShape(cursor, &shape), PLAT_OK);
    EXPECT_EQ(shape, PLAT_CURSOR_ARROW) << "the cursor from before the wait";
    ctx->pDspyInfo = nullptr;
    PlatDestroyWindow(window);
    // Given back at the end.
    EXPECT_EQ(PlatLockMutex(mutex), PLAT_OK);
    EXPECT_EQ(PlatUnlockMutex(mutex), PLAT_OK);
    ctx->hMutex = nullptr;
    EXPECT_EQ(PlatDestroyMutex(mutex), PLAT_OK);
}

// A worker that ends while a build waits for its mutex: the build takes the
// mutex after the worker's last unlock, finds that it guards nothing now and
// lets it go at once, so that the worker can destroy it while the build runs.
TEST(BuildPanorama, LetsGoAMutexWhoseWorkerEndedDuringTheWait)
{
    BuildContextPtr ctx = NewBuildContext();
    AddRingSides(ctx.get(), 3, 40);
    PlatMutex mutex = StitchingRun(ctx.get());
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(PlatLockMutex(mutex), PLAT_OK);  // this thread is the worker
    struct Spy {
        PlatMutex mutex;
        std::atomic<bool> building{false}, proceed{false};
        std::atomic<int> destroyed{PLAT_E_FAILED};
    } spy{mutex};
    // The build's first report comes once it took (or let go) the mutex; it
    // waits there until the worker's destroy has been tried.
    ProgressSink sink = {[](StitchStage, int percent, void *user) {
                             auto *s = static_cast<Spy *>(user);
                             if (percent != 0 || s->building.exchange(true))
                                 return;
                             while (!s->proceed)
                                 std::this_thread::yield();
                         },
                         &spy};
    std::thread builder([&] {
        EXPECT_EQ(BuildPanorama(ctx.get(), ctx->hPanorama, ctx->aSlot, ctx->nSlots, &sink), 0);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(spy.building);
    // The worker's end: no longer stitching, hMutex cleared under the lock.
    std::atomic_ref<int32_t>(ctx->bStitching).store(0);
    std::atomic_ref<void *>(ctx->hMutex).store(nullptr);
    ASSERT_EQ(PlatUnlockMutex(mutex), PLAT_OK);
    while (!spy.building)
        std::this_thread::yield();
    spy.destroyed = PlatDestroyMutex(mutex);
    spy.proceed = true;
    builder.join();
    EXPECT_EQ(spy.destroyed, PLAT_OK) << "the build kept the ended worker's mutex";
    if (spy.destroyed != PLAT_OK) {
        EXPECT_EQ(PlatDestroyMutex(mutex), PLAT_OK);
    }
}

TEST(BuildPanorama, TakesNoMutexWithoutAWorker)
{
    BuildContextPtr ctx = NewBuildContext();
    AddRingSides(ctx.get(), 3, 40);
    PlatMutex mutex = nullptr;
    ASSERT_EQ(PlatCreateMutex(&mutex), PLAT_OK);
    ctx->hMutex = mutex;
    ctx->bStitching = 0;
    ASSERT_EQ(PlatLockMutex(mutex), PLAT_OK);   // held by this thread: a wait would fail
    int32_t status = -1;
    // The build needs a thread of its own, because a lock by the owning thread would be refused at
    // once and prove little. On another thread, a build that tried to take the mutex would be held
    // up while this one waits in join.
    std::thread([&] { status = Build(ctx.get()); }).join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PlatUnlockMutex(mutex), PLAT_OK);
    ctx->hMutex = nullptr;
    EXPECT_EQ(PlatDestroyMutex(mutex), PLAT_OK);
}

// ---- The rebuild --------------------------------------------------------------

struct BlendSpy {
    int calls = 0;
    bool sawBuiltPanorama = false;
};
// The blend step is a plain function without a user pointer, so its record has to be global. Each
// round resets it before rebuilding.
BlendSpy g_blendSpy;

int32_t SpyBlend(EditorContext *ctx, const ProgressSink *)
{
    ++g_blendSpy.calls;
    // Sampled during the callback, because the order is what matters: the build must have ended
    // and left colour pixels before the blend starts.
    g_blendSpy.sawBuiltPanorama = ctx->bBuilding == 0 && Panorama(*ctx)->pColor != nullptr &&
                                  Panorama(*ctx)->pColor->pBits != nullptr;
    return 0;
}

TEST(RebuildPanorama, BuildsThenBlendsWhenBlendIsOn)
{
    for (int blend : {0, 1}) {
        SCOPED_TRACE(blend);
        BuildContextPtr ctx = NewBuildContext();
        AddRingSides(ctx.get(), 3, 40);
        ctx->bBlend = blend;
        g_blendSpy = {};
        RebuildSteps steps{SpyBlend, nullptr};
        RebuildPanorama(ctx.get(), &steps);
        // blend is 0 or 1 and so doubles as the expected number of calls.
        EXPECT_EQ(g_blendSpy.calls, blend);
        EXPECT_EQ(g_blendSpy.sawBuiltPanorama, blend == 1);
        EXPECT_NE(Panorama(*ctx)->pColor->pBits, nullptr);
        RebuildPanorama(ctx.get(), nullptr);   // no steps: the build alone
        EXPECT_EQ(g_blendSpy.calls, blend);
    }
}

TEST(RebuildPanorama, ServesUndoAsTheProjectHostsRebuild)
{
    BuildContextPtr ctx = NewBuildContext();
    AddRingSides(ctx.get(), 3, 120);
    ASSERT_EQ(Build(ctx.get()), 0);
    const SvrImageInfo *color = Panorama(*ctx)->pColor;
    std::vector<uint8_t> first(color->pBits, color->pBits + color->nSize);
    // Any change that alters pixels would do. The crop gives the second build a different picture
    // and the second snapshot, so the undo has something visible to take back.
    ctx->aSlot[1].nCropTop = 12;
    ASSERT_EQ(Build(ctx.get()), 0);
    ASSERT_NE(std::vector<uint8_t>(color->pBits, color->pBits + color->nSize), first);
    RebuildSteps steps{nullptr, nullptr};
    // The host gets the rebuild function with its steps as the argument. With no blend step in
    // them, the undo ends in a bare build whose pixels can be compared with the first.
    ProjectHost host{nullptr, RebuildPanorama, &steps};
    ASSERT_EQ(UndoProject(ctx.get(), &host), 1);
    EXPECT_EQ(ctx->aSlot[1].nCropTop, 0);
    EXPECT_EQ(ctx->nUndoDepth, 1) << "the rebuild recorded no snapshot of its own";
    // Taken from the panorama again instead of relying on the pointer from before the undo.
    color = Panorama(*ctx)->pColor;
    EXPECT_EQ(std::vector<uint8_t>(color->pBits, color->pBits + color->nSize), first);
}

// ---- Allocation failures --------------------------------------------------------

// A project that makes a build allocate everything it can: sides with depth
// and link maps, and a hot spot whose text the panorama gets.
BuildContextPtr FailureProject()
{
    BuildContextPtr ctx = NewBuildContext();
    AddRingSides(ctx.get(), 3, 120, 40, 30, true);
    ctx->aSlot[1].nElevShift = 4;   // a tilted side levels through scratch rows
    HotSpotEntry entry = FreshHotSpotEntry();
    entry.bUrlTarget = 1;
    // The string is not freed here, yet RunFailures expects no live block at the end: once
    // defined, the hot spot's text belongs to the context.
    entry.pszUrl = PlatStrdup("http://localhost/a.htm");
    EXPECT_EQ(DefineHotSpot(ctx.get(), 5, &entry), 0);
    return ctx;
}

struct Layers {
    std::vector<uint8_t> color, depth, link;
    // Five values for each slot, then maximum azimuth, upper and lower field of view and focal
    // length. RunFailures finds the fields of view by counting from the end, so the order at the
    // tail must stay.
    std::vector<float> geometry;
};

std::vector<uint8_t> Bytes(const uint8_t *p, size_t n)
{
    // An absent layer becomes an empty vector, which compares unequal to a whole one and spares
    // the callers a null check.
    return p != nullptr ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

Layers Snapshot(const EditorContext &ctx)
{
    // Stands in when the panorama has no colour record, so a snapshot can also be taken after a
    // failed build.
    static const SvrImageInfo none{};
    const SvrImageInfo *c = Panorama(ctx)->pColor != nullptr ? Panorama(ctx)->pColor : &none;
    Layers l;
    l.color = Bytes(c->pBits, static_cast<size_t>(c->nSize));
    l.depth = Bytes(c->pDepth, static_cast<size_t>(c->nWidth) * c->nHeight);
    // The link map has its own width and height, so its size is not taken from the colour layer.
    l.link = Bytes(c->pLink, static_cast<size_t>(c->nLinkWidth) * c->nLinkHeight);
    for (int i = 0; i < ctx.nSlots; ++i) {
        const ImageSlot &s = ctx.aSlot[i];
        l.geometry.insert(l.geometry.end(), {s.fLeftAngle, s.fRightAngle, s.fDist,
                                             float(s.nClipLeft), float(s.nClipRight)});
    }
    l.geometry.insert(l.geometry.end(), {ctx.fMaxAzimuth, ctx.fUpperFov, ctx.fLowerFov,
                                         ctx.camera.fFocalLength});
    return l;
}

void ExpectSame(const Layers &got, const Layers &want)
{
    EXPECT_EQ(got.color, want.color);
    EXPECT_EQ(got.depth, want.depth);
    EXPECT_EQ(got.link, want.link);
    EXPECT_EQ(got.geometry, want.geometry);
}

// warm: the failing build follows a good one, as most builds do.
void RunFailures(bool warm)
{
    BoxCapture boxes;
    // Counted before the first project exists. Each context below dies within its own scope, so a
    // higher number at the end means a build lost a block.
    long live = PlatMemLiveBlocks();
    // A failing build is followed by a good one, which must give what a
    // second good build gives (the scene is fitted by the first).
    Layers twice;
    long total = 0;
    {
        BuildContextPtr ctx = FailureProject();
        ASSERT_EQ(Build(ctx.get()), 0);
        total = CountAllocations([&] { Build(ctx.get()); });
        twice = Snapshot(*ctx);
        // A first build need not make as many allocations as a repeated one, so the cold run
        // counts on an unbuilt project. That project is created outside the counted call, which
        // keeps its own allocations out of the total.
        if (!warm) {
            BuildContextPtr cold = FailureProject();
            total = CountAllocations([&] { Build(cold.get()); });
        }
    }
    // With a total of 0 the loop would not run, and the test would pass without having failed
    // anything.
    ASSERT_GT(total, 0);
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << total << " fails");
        BuildContextPtr ctx = FailureProject();
        if (warm) {
            ASSERT_EQ(Build(ctx.get()), 0);
        }
        boxes.Clear();
        // Armed for this one build only. It is switched off before the checks, so that the
        // snapshot and the repeat build get their memory.
        PlatMemFailAt(n);
        int32_t status = Build(ctx.get());
        PlatMemFailAt(0);
        // Required for each n, so no failed allocation may be swallowed and reported as success.
        EXPECT_EQ(status, kBuildMemory);
        std::vector<BoxSeen> seen = boxes.Boxes();
        // Exactly one message for a failed build, however many steps it passes through on the way
        // out.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, "Memory allocation failure");
        EXPECT_EQ(ctx->bBuilding, 0);
        // The geometry is what a good build makes; the layers are either
        // whole or absent, and the next build makes them whole again.
        // The fields of view come from the projection: a build that failed
        // before it leaves them unset (0), for the next build to derive.
        std::vector<float> geometry = Snapshot(*ctx).geometry;
        // The last four values are azimuth, upper, lower and focal length, so size - 3 is the
        // upper field of view. Three slots give 3 x 5 + 4 = 19 values, with the two fields at 16
        // and 17.
        size_t fov = geometry.size() - 3;
        for (size_t i : {fov, fov + 1}) {
            // Only an unset 0 is replaced. A wrong value other than 0 stays in and fails the
            // comparison.
            if (geometry[i] == 0)
                geometry[i] = twice.geometry[i];
        }
        // Exact equality is meant: fitting a scene that is already fitted must not move it, or one
        // build and two builds would differ here.
        EXPECT_EQ(geometry, twice.geometry);
        ASSERT_EQ(Build(ctx.get()), 0);
        // Compares all the layers too, which shows that the failed build left nothing behind that
        // spoils the next one.
        ExpectSame(Snapshot(*ctx), twice);
    }
    EXPECT_EQ(PlatMemLiveBlocks(), live);
}

TEST(BuildPanorama, EveryAllocationFailureOfAFirstBuild)
{
    RunFailures(false);
}

TEST(BuildPanorama, EveryAllocationFailureOfARebuild)
{
    RunFailures(true);
}

} // namespace
