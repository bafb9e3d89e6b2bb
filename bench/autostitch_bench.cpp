// AutoStitch "All Sides" round a ring of twelve 1632 x 1224 photographs
// (50 degrees each, 40% overlap, 30 degrees apart) whose seams are put a
// degree off either way, with the Broad search and the Medium pattern: on
// one thread and on all cores. The search alone is measured (no rebuild
// between seams); the seam angles it finds are reported against the ring's
// true 30 degrees, in columns of the search.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "editor/project/editor_context.h"
#include "editor/project/image_import.h"
#include "editor/project/project_model.h"
#include "editor/stitch/autostitch_hooks.h"
#include "editor/stitch/autostitch_sides.h"
#include "platform/memory.h"
#include "tests/editor_stitch/autostitch_ring.h"

namespace {

constexpr int kSides = 12;
constexpr int kWidth = 1632;
constexpr int kHeight = 1224;
constexpr double kFov = 50;
constexpr double kSeamError = 1;   // degrees, alternately added and taken off

const PhotoRing &TheRing()
{
    static const PhotoRing ring = EvenRing(kSides, kWidth, kHeight, kFov);
    return ring;
}

struct ContextDeleter {
    void operator()(EditorContext *ctx) const { DestroyEditorContext(ctx); }
};
using ContextPtr = std::unique_ptr<EditorContext, ContextDeleter>;

// The ring imported, its seams a degree off, set for a Broad search with a
// Medium pattern round the whole turn. Made once (before any measurement).
EditorContext *TheProject()
{
    static ContextPtr ctx = [] {
        ContextPtr c(CreateEditorContext());
        SvrCreatePanorama(&c->hPanorama, 0);
        for (size_t i = 0; i < kSides; ++i) {
            SvrImageInfo *image = NewPictureImage(PhotographDetail(TheRing(), i));
            int next = c->nSlots;
            AddImageToSlot(c.get(), *image, "photo.tif", kKindSide, static_cast<float>(kFov / 2),
                           static_cast<float>(kFov / 2), 0, &next);
            c->nSlots = next;
            SvrImageFree(image);
            PlatFree(image);
        }
        RecomputePresence(c.get());
        double half = HalfSpacing(TheRing());
        for (int i = 0; i < kSides; ++i) {
            double error = (i % 2 == 0 ? kSeamError : -kSeamError) / 2;
            SetSeamAngles(&c->aSlot[i], half + error, half - error);
        }
        c->bWrapEnds = 1;
        c->nSearchMode = kSearchBroad;
        c->nPatternMode = kPatternMedium;
        c->nUndoDepth = -1;
        return c;
    }();
    return ctx.get();
}

// Columns of the search per degree at a side's seam.
double ColumnsPerDegree(const ImageSlot &slot)
{
    double right = std::atan2(slot.pImage->nHeight - slot.nCenterX - slot.nShiftX, slot.fDist);
    return slot.fDist * std::cos(right) / 57.29577951308232;
}

void BM_AllSides(benchmark::State &state)
{
    EditorContext *ctx = TheProject();
    std::vector<ImageSlot> start(ctx->aSlot, ctx->aSlot + ctx->nSlots);
    auto threads = static_cast<int32_t>(state.range(0));
    AutoStitchHooks hooks = EngineAutoStitchHooks(nullptr, threads);
    hooks.pfnApplyChanges = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < ctx->nSlots; ++i) {
            SvrImageInfo *projected = ctx->aSlot[i].pProjected;
            ctx->aSlot[i] = start[static_cast<size_t>(i)];
            ctx->aSlot[i].pProjected = projected;
        }
        state.ResumeTiming();
        AlignAllSides(ctx, ctx->aSlot, ctx->nSlots, 0, &hooks);
    }
    double worst = 0, sum = 0;
    for (int i = 0; i < kSides; ++i) {
        const ImageSlot &left = ctx->aSlot[(i + kSides - 1) % kSides];
        double found = static_cast<double>(ctx->aSlot[i].fLeftAngle) + left.fRightAngle;
        double columns = std::fabs(found - 2 * HalfSpacing(TheRing())) * ColumnsPerDegree(left);
        worst = std::max(worst, columns);
        sum += columns;
    }
    state.counters["threads"] = threads;
    state.counters["worst_seam_cols"] = worst;
    state.counters["mean_seam_cols"] = sum / kSides;
    for (int i = 0; i < ctx->nSlots; ++i) {
        SvrImageInfo *projected = ctx->aSlot[i].pProjected;
        ctx->aSlot[i] = start[static_cast<size_t>(i)];
        ctx->aSlot[i].pProjected = projected;
    }
}

int AllCores()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("BM_AllSides", BM_AllSides)
        ->Arg(1)
        ->Arg(AllCores())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    return bench::RunWithRatios(argc, argv,
                                {{"All Sides, all cores vs one thread",
                                  "BM_AllSides/" + std::to_string(AllCores()), "BM_AllSides/1"}});
}
