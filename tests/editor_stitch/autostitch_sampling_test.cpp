// The seam search's strips sampled by every kernel the machine runs: the
// same stored bytes and sums as the plain loops, bit for bit, straight from
// a photograph and through a levelled view, inside and past the picture.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/autostitch_sampling.h"
#include "editor/stitch/autostitch_search.h"
#include "editor/stitch/levelled_view.h"
#include "tests/editor_stitch/autostitch_fixture.h"

namespace {

struct SamplingCase {
    const char *name;
    int32_t elevation;   // the levelling's nElevShift; 0 reads the photograph
    double theta0;       // the first column's angle, radians
    double top;          // t0
    int32_t rows;
    double skewRate;
    int32_t firstRow, endRow;   // usable rows (0 and -1 for all)
    bool buffer;         // stored as a search buffer
};

// A 200 x 150 photograph of the detailed ring, its tone table brightened
// and cut at 255.
class Sampling : public testing::Test {
protected:
    void SetUp() override
    {
        ring_ = EvenRing(2, 200, 150, 60);
        ctx_ = DetailRingContext(ring_);
        for (int v = 0; v < 256; ++v)
            tone_[v] = static_cast<uint8_t>(std::min(255, v * 5 / 4));
    }

    PhotoRing ring_;
    BuildContextPtr ctx_;
    uint8_t tone_[256];
};

// The planes and running sums of a strip, compared whole.
std::vector<uint8_t> Planes(const PlanarStrip &strip)
{
    size_t bytes = 3 * static_cast<size_t>(strip.nCols) * static_cast<size_t>(strip.nStride);
    return std::vector<uint8_t>(strip.pPlanes, strip.pPlanes + bytes);
}

std::vector<int64_t> Running(const PlanarStrip &strip)
{
    size_t sums = kRunningSums * (static_cast<size_t>(strip.nCols) + 1);
    return std::vector<int64_t>(strip.pRunning, strip.pRunning + sums);
}

TEST_F(Sampling, EveryKernelStoresWhatThePlainLoopsStore)
{
    const SamplingCase cases[] = {
        {"photograph", 0, -0.3, -60, 120, 0, 0, -1, false},
        {"photograph_buffer_skewed", 0, -0.45, -70, 131, 0.02, 0, -1, true},
        {"rows_cut", 0, -0.2, -80, 160, -0.05, 20, 130, false},
        {"levelled_up", 17, -0.3, -50, 97, 0.01, 0, -1, false},
        {"levelled_down", -40, -0.4, -66, 131, 0, 0, -1, true},
        // Far enough that levelled rows and columns leave the picture.
        {"levelled_past_the_picture", 300, -0.5, -90, 200, 0.1, 0, -1, false},
        {"one_row", 5, 0.1, 3, 1, 0, 0, -1, false},
    };
    ImageSlot &slot = ctx_->aSlot[1];
    for (const SamplingCase &c : cases) {
        SCOPED_TRACE(c.name);
        slot.nElevShift = c.elevation;
        LevelledView view{};
        SeamImage image{};
        image.pRaster = slot.pImage;
        int32_t rows = slot.pImage->nWidth, cols = slot.pImage->nHeight;
        if (c.elevation != 0) {
            ASSERT_EQ(DescribeLevelling(slot, &view), 0);
            image.pView = &view;
            rows = view.nRows;
            cols = view.nCols;
        }
        image.fHorizon = rows / 2.0 + 3.5;
        image.nFirstRow = c.firstRow;
        image.nEndRow = c.endRow < 0 ? rows : c.endRow;
        image.nFirstCol = 2;
        image.nEndCol = cols - 3;
        image.fCentre = cols / 2.0 - 1.25;
        image.fDist = slot.fDist;
        image.fSkewRate = c.skewRate;
        std::vector<uint8_t> planes[2];
        std::vector<int64_t> running[2];
        int32_t made = 0;
        for (SearchKernel kernel : {SearchKernel::kPlain, SearchKernel::kAvx512}) {
            if (!KernelRuns(kernel))
                continue;
            PlanarStrip strip{};
            ASSERT_TRUE(ReservePlanarStrip(37, c.rows, c.buffer, &strip));
            StripJob job{&image, c.theta0, 0.6 / 37, c.top, tone_, &strip};
            // In two parts, as the threads share a strip.
            SampleColumnsWith(kernel, job, 0, 20);
            SampleColumnsWith(kernel, job, 20, 37);
            SumPlanarStrip(&strip);
            planes[made] = Planes(strip);
            running[made] = Running(strip);
            ++made;
            ReleasePlanarStrip(&strip);
        }
        ReleaseLevelledView(&view);
        if (made == 2) {
            EXPECT_EQ(planes[0], planes[1]);
            EXPECT_EQ(running[0], running[1]);
        }
    }
}

// The rows a strip reads bound every row it samples: a levelling described
// for those rows only samples as the whole one.
TEST_F(Sampling, RowsReadAreAllASampledStripNeeds)
{
    ImageSlot &slot = ctx_->aSlot[1];
    slot.nElevShift = 23;
    LevelledView whole{}, part{};
    ASSERT_EQ(DescribeLevelling(slot, &whole), 0);
    ASSERT_EQ(MeasureLevelling(slot, &part), 0);
    ASSERT_EQ(ReserveLevelledRows(&part), 0);
    SeamImage image{};
    image.pRaster = slot.pImage;
    image.fHorizon = whole.nRows / 2.0;
    image.nFirstRow = 0;
    image.nEndRow = whole.nRows;
    image.nFirstCol = 0;
    image.nEndCol = whole.nCols;
    image.fCentre = whole.nCols / 2.0;
    image.fDist = slot.fDist;
    image.fSkewRate = 0.03;
    std::vector<uint8_t> planes[2];
    for (int i = 0; i < 2; ++i) {
        image.pView = i == 0 ? &whole : &part;
        PlanarStrip strip{};
        ASSERT_TRUE(ReservePlanarStrip(30, 50, false, &strip));
        StripJob job{&image, -0.35, 0.02, -25, tone_, &strip};
        if (i == 1) {
            int32_t first = 0, end = 0;
            RowsRead(job, &first, &end);
            EXPECT_GT(first, 0);
            EXPECT_LT(end, whole.nRows);
            DescribeLevelledRows(first, end, &part);
        }
        SampleColumns(job, 0, 30);
        planes[i] = Planes(strip);
        ReleasePlanarStrip(&strip);
    }
    EXPECT_EQ(planes[0], planes[1]);
    ReleaseLevelledView(&whole);
    ReleaseLevelledView(&part);
}

// A round samples the patterns and searches their candidates in one run of
// the threads, an offset's candidates waiting for its own pattern: the same
// planes, sums and left-out candidates as the two steps one after the other
// on one thread, at every number of threads, with and without a floor; a
// stop request still leaves the patterns sampled and ends the run.
TEST_F(Sampling, ARoundGivesWhatItsStepsGiveApart)
{
    const ImageSlot &slot = ctx_->aSlot[1];
    SeamImage image{};
    image.pRaster = slot.pImage;
    image.fHorizon = slot.pImage->nWidth / 2.0;
    image.nFirstRow = 0;
    image.nEndRow = slot.pImage->nWidth;
    image.nFirstCol = 0;
    image.nEndCol = slot.pImage->nHeight;
    image.fCentre = slot.pImage->nHeight / 2.0;
    image.fDist = slot.fDist;
    constexpr int32_t kRows = 60, kWindow = 120;
    PlanarStrip buffer{};
    ASSERT_TRUE(ReservePlanarStrip(kWindow, kRows, true, &buffer));
    StripJob left{&image, -0.5, 0.008, -30, tone_, &buffer};
    SampleOnPool(nullptr, &left, 1);
    // Patterns of one block, of several and of a part block, each its own
    // number of candidates.
    struct PatternCase {
        int32_t cols;
        double theta0;
    };
    const PatternCase patterns[] = {{7, -0.45}, {37, -0.3}, {20, -0.2}, {64, -0.4}};
    constexpr int32_t kOffsets = 4;
    struct Run {
        PlanarStrip strips[kOffsets] = {};
        std::vector<CandidateSums> sums[kOffsets];
        StripJob jobs[kOffsets];
        OffsetCandidates offsets[kOffsets];
    };
    auto prepare = [&](Run *run) {
        for (int32_t i = 0; i < kOffsets; ++i) {
            ASSERT_TRUE(ReservePlanarStrip(patterns[i].cols, kRows, false, &run->strips[i]));
            run->sums[i].assign(static_cast<size_t>(kWindow - patterns[i].cols + 1), {});
            run->jobs[i] = StripJob{&image, patterns[i].theta0, 0.008, -30, tone_, &run->strips[i]};
            run->offsets[i] = OffsetCandidates{&run->strips[i], 0,
                                               static_cast<int32_t>(run->sums[i].size()),
                                               run->sums[i].data()};
        }
    };
    auto release = [](Run *run) {
        for (PlanarStrip &strip : run->strips)
            ReleasePlanarStrip(&strip);
    };
    for (double floor : {0.0, 200.0}) {
        SCOPED_TRACE(floor);
        int32_t stop = 0;
        Run apart;
        prepare(&apart);
        SampleOnPool(nullptr, apart.jobs, kOffsets);
        ASSERT_TRUE(SearchCandidates(nullptr, buffer, apart.offsets, kOffsets, floor, &stop));
        for (int32_t threads : {1, 2, 5, 15}) {
            SCOPED_TRACE(threads);
            // Many times over, so that helpers meet patterns still being
            // sampled; the last time with a stop request.
            constexpr int32_t kRuns = 16;
            for (int32_t run = 0; run <= kRuns; ++run) {
                bool stopped = run == kRuns;
                Run round;
                prepare(&round);
                WorkPool *pool = NewWorkPool(threads);
                stop = stopped ? 1 : 0;
                EXPECT_EQ(SearchRound(pool, buffer, round.jobs, round.offsets, kOffsets, floor,
                                      &stop),
                          !stopped);
                FreeWorkPool(pool);
                for (int32_t i = 0; i < kOffsets; ++i) {
                    EXPECT_EQ(Planes(round.strips[i]), Planes(apart.strips[i]));
                    EXPECT_EQ(Running(round.strips[i]), Running(apart.strips[i]));
                    if (!stopped) {
                        EXPECT_EQ(round.sums[i], apart.sums[i]);
                    }
                }
                release(&round);
            }
        }
        release(&apart);
    }
    ReleasePlanarStrip(&buffer);
}

}  // namespace
