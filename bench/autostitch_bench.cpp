// AutoStitch "All Sides" round a ring of twelve 1632 x 1224 photographs
// (50 degrees each, 40% overlap, 30 degrees apart) whose seams are put a
// degree off either way, with the Broad search and the Medium pattern: on
// one thread and on all cores. The pass is measured as the program runs it:
// these settings rebuild the panorama after every seam, and the rebuilds'
// share is reported beside the total (rebuild_ms). The seam angles it finds
// are reported against the ring's true 30 degrees, in columns of the search.
//
// Beside it, when hugin-tools is installed (cpfind on PATH), that package's
// usual alignment chain on the same photographs written as TIFF files:
// pto_gen, cpfind --linearmatch, cpclean and autooptimiser -a -l -s, timed
// together, on one thread and on all cores.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "editor/project/editor_context.h"
#include "editor/project/image_import.h"
#include "editor/project/project_model.h"
#include "editor/stitch/autostitch_hooks.h"
#include "editor/stitch/autostitch_sides.h"
#include "editor/stitch/build_panorama.h"
#include "platform/memory.h"
#include "tests/editor_stitch/autostitch_ring.h"
#include "tests/support/image_fixtures.h"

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
        // Built once, as the user sees it before AutoStitch starts.
        RebuildPanorama(c.get(), nullptr);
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

// The engine's rebuild hook, timed: the time spent in it is added to
// *user (seconds).
struct TimedApply {
    void (*pfnApply)(EditorContext *ctx, void *user);
    void *pUser;
    double fSeconds;
    int32_t nBuilds;
};

void ApplyTimed(EditorContext *ctx, void *user)
{
    auto *timed = static_cast<TimedApply *>(user);
    bool builds = ctx->bNeedsBuild != 0;
    auto begin = std::chrono::steady_clock::now();
    timed->pfnApply(ctx, timed->pUser);
    timed->fSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    timed->nBuilds += builds ? 1 : 0;
}

void BM_AllSides(benchmark::State &state)
{
    EditorContext *ctx = TheProject();
    std::vector<ImageSlot> start(ctx->aSlot, ctx->aSlot + ctx->nSlots);
    auto threads = static_cast<int32_t>(state.range(0));
    // The rebuilds after each seam share the run's threads too.
    SetBuildThreads(threads);
    AutoStitchHooks hooks = EngineAutoStitchHooks(nullptr, threads);
    TimedApply timed{hooks.pfnApplyChanges, hooks.pUser, 0, 0};
    hooks.pfnApplyChanges = ApplyTimed;
    hooks.pUser = &timed;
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
    SetBuildThreads(0);
    state.counters["threads"] = threads;
    state.counters["rebuild_ms"] = 1000 * timed.fSeconds / static_cast<double>(state.iterations());
    state.counters["rebuilds"] = timed.nBuilds / static_cast<double>(state.iterations());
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

// Whether an executable of that name is on PATH.
bool OnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t begin = 0;
    while (begin <= dirs.size()) {
        size_t end = std::min(dirs.find(':', begin), dirs.size());
        std::string dir = end > begin ? dirs.substr(begin, end - begin) : ".";
        if (access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

// A fresh folder holding the ring's photographs as TIFF files, removed when
// the program ends. Empty when it could not be made.
class RingFolder {
public:
    RingFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ring_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        m_path = pattern;
        for (size_t i = 0; i < kSides; ++i) {
            std::string name = m_path + "/side" + std::to_string(10 + i) + ".tif";
            if (!WriteRingTiff(name, PhotographDetail(TheRing(), i))) {
                Remove();
                return;
            }
        }
    }
    ~RingFolder() { Remove(); }
    RingFolder(const RingFolder &) = delete;
    RingFolder &operator=(const RingFolder &) = delete;

    const std::string &Path() const { return m_path; }

private:
    void Remove()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
        m_path.clear();
    }

    std::string m_path;
};

const RingFolder &ThePhotographs()
{
    static const RingFolder folder;
    return folder;
}

// Control points ("c" lines) left in a project file.
int ControlPoints(const std::string &project)
{
    std::ifstream in(project);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.rfind("c ", 0) == 0 ? 1 : 0;
    return count;
}

// The chain from photographs to an optimised project, in the folder, on
// the given number of cores; its output thrown away.
std::string PeerChain(const std::string &folder, int cores)
{
    std::string env = cores == 1 ? "OMP_NUM_THREADS=1 " : "";
    std::string quiet = " >/dev/null 2>&1";
    return "cd '" + folder + "' && rm -f ring*.pto && " + env + "pto_gen -f " +
           std::to_string(static_cast<int>(kFov)) + " -o ring.pto side*.tif" + quiet + " && " + env +
           "cpfind --linearmatch --ncores=" + std::to_string(cores) + " -o ring_cp.pto ring.pto" +
           quiet + " && " + env + "cpclean -o ring_clean.pto ring_cp.pto" + quiet + " && " + env +
           "autooptimiser -a -l -s -o ring_opt.pto ring_clean.pto" + quiet;
}

void BM_PeerChain(benchmark::State &state)
{
    if (!OnPath("cpfind")) {
        state.SkipWithError("hugin-tools is not installed (no cpfind on PATH)");
        return;
    }
    const std::string &folder = ThePhotographs().Path();
    if (folder.empty()) {
        state.SkipWithError("the ring's photographs could not be written");
        return;
    }
    auto cores = static_cast<int>(state.range(0));
    std::string command = PeerChain(folder, cores);
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the chain failed");
            return;
        }
    }
    state.counters["threads"] = cores;
    state.counters["control_points"] = ControlPoints(folder + "/ring_opt.pto");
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
    benchmark::RegisterBenchmark("BM_PeerChain", BM_PeerChain)
        ->Arg(1)
        ->Arg(AllCores())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    std::string all = std::to_string(AllCores());
    return bench::RunWithRatios(
        argc, argv,
        {{"All Sides, all cores vs one thread", "BM_AllSides/" + all, "BM_AllSides/1"},
         {"All Sides vs the peer chain, one thread", "BM_AllSides/1", "BM_PeerChain/1"},
         {"All Sides vs the peer chain, all cores", "BM_AllSides/" + all, "BM_PeerChain/" + all}});
}
