// orb-stitch's whole run on a ring of twelve 1632 x 1224 photographs round
// 360 degrees (50 degrees each, 30 apart, written as JPEG files by the
// tests' maker): reading, AutoStitch "All Sides" with the Broad search and
// the Medium pattern, the exposure balance, the blend and the save as JPEG,
// on all cores, as a user runs the program. The seams found are reported
// against the ring's true 30 degrees.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/tools/orb_stitch_fixture.h"

namespace {

constexpr int kSides = 12;

struct Ring {
    ScratchFolder folder;
    std::vector<std::string> photos;

    Ring() : photos(WriteRing(EvenRing(kSides, 1632, 1224, 50), folder, "photo", ".jpg")) {}
};

const Ring &TheRing()
{
    static const Ring ring;
    return ring;
}

void BM_OrbStitch(benchmark::State &state)
{
    const Ring &ring = TheRing();
    if (ring.photos.size() != kSides) {
        state.SkipWithError("the ring's photographs could not be written");
        return;
    }
    std::vector<std::string> args = ring.photos;
    args.insert(args.end(), {"--hfov", "50", "--search", "broad", "--pattern", "medium", "-q", 
                             "-o", "pano.jpg", "--edit-list", "ring.edt"});
    for (auto _ : state) {
        const ToolRun run = RunStitch(ring.folder, args);
        if (run.status != 0) {
            state.SkipWithError(run.err.c_str());
            return;
        }
    }
    const EditListValues list = ReadWrittenEditList(ring.folder.Path("ring.edt"));
    double worst = 0;
    for (size_t i = 0; i < list.images.size(); ++i) {
        const EditListSide &left = list.images[(i + kSides - 1) % kSides];
        worst = std::max(worst, std::fabs(list.images[i].fLeftAngle + left.fRightAngle - 30));
    }
    const PanoramaError error = CompareWithTexture(ring.folder.Path("pano.jpg"), list, 8);
    state.counters["columns"] = error.nColumns;
    state.counters["rows"] = error.nRows;
    state.counters["worst_seam_deg"] = worst;
    state.counters["mean_error"] = error.fMean;
}

BENCHMARK(BM_OrbStitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
