// The seam search's scores computed the fast way (byte planes, the buffer's
// bytes offset by 128, running sums of squares and values, vector products
// on every kernel the machine runs, candidates shared among threads, those
// provably below the best so far left out)
// against a plain transcription of the search's loops with real sums: the
// same best candidate, score, ratio and channel values, bit for bit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/autostitch_score.h"
#include "editor/stitch/autostitch_search.h"
#include "tests/editor_stitch/autostitch_fixture.h"

namespace {

// A strip of cols x rows four-byte pixels.
struct Strip {
    int cols = 0, rows = 0;
    std::vector<uint8_t> bytes;

    uint8_t *At(int col, int row) { return &bytes[(static_cast<size_t>(col) * rows + row) * 4]; }
};

// The strip laid out as the search lays out what it samples: its bytes
// stored column by column, each column finished, then the running sums.
bool FillPlanarStrip(const Strip &strip, bool buffer, PlanarStrip *planar)
{
    if (!ReservePlanarStrip(strip.cols, strip.rows, buffer, planar))
        return false;
    for (int j = 0; j < strip.cols; ++j) {
        const uint8_t *pixels = &strip.bytes[static_cast<size_t>(j) * strip.rows * 4];
        for (int c = 0; c < 3; ++c) {
            uint8_t *column = PlanarColumn(*planar, c, j);
            for (int r = 0; r < strip.rows; ++r)
                column[r] = StoredByte(*planar, pixels[r * 4 + c]);
        }
        FinishPlanarColumn(planar, j);
    }
    SumPlanarStrip(planar);
    return true;
}

Strip NewStrip(int cols, int rows)
{
    Strip s;
    s.cols = cols;
    s.rows = rows;
    s.bytes.assign(static_cast<size_t>(cols) * rows * 4, 0);
    return s;
}

// A strip of the detailed texture: column j at azimuth a0 + j * step, row r
// at height (r + dy + roll * j) / f.
Strip TextureStrip(int cols, int rows, double a0, double dy = 0, double roll = 0, double gain = 1)
{
    Strip s = NewStrip(cols, rows);
    const double step = 0.2, f = 300;
    for (int j = 0; j < cols; ++j)
        for (int r = 0; r < rows; ++r) {
            uint8_t rgb[3];
            DetailTexture(a0 + j * step, (r - rows / 2 + dy + roll * j) / f, rgb);
            uint8_t *px = s.At(j, r);
            for (int c = 0; c < 3; ++c)
                px[2 - c] = static_cast<uint8_t>(std::min(255.0, std::round(rgb[c] * gain)));
            px[3] = 0;
        }
    return s;
}

Strip Filled(int cols, int rows, int value)
{
    Strip s = NewStrip(cols, rows);
    std::fill(s.bytes.begin(), s.bytes.end(), static_cast<uint8_t>(value));
    return s;
}

// The search's loops as written: for each candidate in order, real sums
// gathered from integer partial sums of one row across the pattern's
// columns, the similarity of each channel (kept from the candidate before
// when a sum of squares is 0), the best strictly greater, offsets of 0
// preferred on equal scores.
void ReferenceOffset(const Strip &p, const Strip &q, int first, int kFirst, int count, int v,
                     SeamBest *best)
{
    for (int i = 0; i < count; ++i) {
        double pq[3] = {0, 0, 0}, qq[3] = {0, 0, 0}, pp[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < p.rows; ++r) {
                long long spq = 0, sqq = 0, spp = 0;
                for (int j = 0; j < p.cols; ++j) {
                    int a = p.bytes[(static_cast<size_t>(j) * p.rows + r) * 4 + c];
                    int b = q.bytes[(static_cast<size_t>(first + i + j) * q.rows + r) * 4 + c];
                    spq += a * b;
                    sqq += b * b;
                    spp += a * a;
                }
                pq[c] += static_cast<double>(spq);
                qq[c] += static_cast<double>(sqq);
                pp[c] += static_cast<double>(spp);
            }
            if (qq[c] > 0 && pp[c] > 0)
                best->aChannel[c] = pq[c] * pq[c] * 256.0 / (qq[c] * pp[c]);
        }
        double score = (best->aChannel[0] + best->aChannel[1] + best->aChannel[2]) *
                       0.3333333333333333;
        int k = kFirst + i;
        if (score > best->fScore) {
            best->fScore = score;
            best->nK = k;
            best->nV = v;
            double below = pp[0] + pp[1] + pp[2];
            best->fRatio = below > 0 ? std::sqrt((qq[0] + qq[1] + qq[2]) / below) : 1.0;
        } else if (score == best->fScore) {
            if (v == 0)
                best->nV = 0;
            if (k == 0)
                best->nK = 0;
        }
    }
}

// The engine's way: planes, the candidates' sums on threads, those provably
// below the best so far left out, the others scored in order. Returns how
// many were left out.
int FastOffset(const Strip &p, const Strip &q, int first, int kFirst, int count, int v,
               int32_t threads, SeamBest *best)
{
    PlanarStrip pattern{}, buffer{};
    EXPECT_TRUE(FillPlanarStrip(p, false, &pattern));
    EXPECT_TRUE(FillPlanarStrip(q, true, &buffer));
    std::vector<CandidateSums> sums(static_cast<size_t>(count));
    int32_t stop = 0;
    WorkPool *pool = NewWorkPool(threads);
    OffsetCandidates offset{&pattern, first, count, sums.data()};
    EXPECT_TRUE(SearchCandidates(pool, buffer, &offset, 1, best->fScore, &stop));
    FreeWorkPool(pool);
    // Every kernel the machine runs gives the same sums and leaves out the
    // same candidates.
    for (SearchKernel kernel :
         {SearchKernel::kPlain, SearchKernel::kAvx2, SearchKernel::kAvx512}) {
        if (!KernelRuns(kernel))
            continue;
        std::vector<CandidateSums> again(sums.size());
        ComputeCandidateSumsWith(kernel, pattern, buffer, first, count, best->fScore,
                                 count - 1, again.data());
        EXPECT_EQ(again, sums) << static_cast<int>(kernel);
    }
    int skipped = 0;
    for (int i = 0; i < count; ++i) {
        const CandidateSums &s = sums[static_cast<size_t>(i)];
        skipped += s.bSkipped ? 1 : 0;
        if (s.bSkipped)
            continue;
        ScoreCandidate(best, s, pattern.aSquares, kFirst + i, v);
        // A candidate that scores alone scores so wherever it comes.
        double alone = 0;
        if (ScoreAlone(s, pattern.aSquares, &alone)) {
            double scored = (best->aChannel[0] + best->aChannel[1] + best->aChannel[2]) *
                            0.3333333333333333;
            EXPECT_EQ(std::memcmp(&alone, &scored, sizeof alone), 0) << i;
        }
    }
    EXPECT_FALSE(sums.back().bSkipped);
    ReleasePlanarStrip(&pattern);
    ReleasePlanarStrip(&buffer);
    return skipped;
}

bool SameBest(const SeamBest &a, const SeamBest &b)
{
    return std::memcmp(&a.fScore, &b.fScore, sizeof a.fScore) == 0 && a.nK == b.nK &&
           a.nV == b.nV && std::memcmp(&a.fRatio, &b.fRatio, sizeof a.fRatio) == 0 &&
           std::memcmp(a.aChannel, b.aChannel, sizeof a.aChannel) == 0;
}

struct ScoreCase {
    const char *name;
    std::function<Strip()> pattern;   // the pattern of each vertical offset
    std::function<Strip()> buffer;
    int kFirst;                       // the offset of buffer column 0
};

const int kCols = 27, kRows = 83, kWindow = 140;

std::vector<ScoreCase> Cases()
{
    return {
        {"identical", [] { return TextureStrip(kCols, kRows, 10); },
         [] { return TextureStrip(kWindow, kRows, 10 - 40 * 0.2); }, -40},
        {"shifted", [] { return TextureStrip(kCols, kRows, 10.1); },
         [] { return TextureStrip(kWindow, kRows, 0); }, -70},
        {"tilted", [] { return TextureStrip(kCols, kRows, 10, 3); },
         [] { return TextureStrip(kWindow, kRows, 0); }, -60},
        {"rolled", [] { return TextureStrip(kCols, kRows, 10, 0, 0.3); },
         [] { return TextureStrip(kWindow, kRows, 0); }, -60},
        {"exposure", [] { return TextureStrip(kCols, kRows, 10, 0, 0, 1.4); },
         [] { return TextureStrip(kWindow, kRows, 0); }, -60},
        {"textureless", [] { return Filled(kCols, kRows, 128); },
         [] { return Filled(kWindow, kRows, 77); }, -5},
        {"black_pattern", [] { return Filled(kCols, kRows, 0); },
         [] { return TextureStrip(kWindow, kRows, 0); }, -60},
        {"black_columns", [] { return TextureStrip(kCols, kRows, 10); },
         [] {
             Strip s = TextureStrip(kWindow, kRows, 0);
             std::fill(s.bytes.begin() + 4L * kRows * 30, s.bytes.begin() + 4L * kRows * 90, 0);
             return s;
         }, -60},
        // One channel black from column 32 on: the candidates from 32 carry
        // it from the last one before them, never from one left out (the
        // best lies at 5, and 24 to 31 score below it).
        {"channel_black_past_a_group", [] { return TextureStrip(kCols, kRows, 10); },
         [] {
             Strip s = TextureStrip(kWindow, kRows, 9);
             for (int col = 32; col < kWindow; ++col)
                 for (int row = 0; row < kRows; ++row)
                     s.At(col, row)[0] = 0;
             return s;
         }, -5},
        {"saturated", [] { return Filled(kCols, kRows, 255); },
         [] { return Filled(kWindow, kRows, 255); }, -50},
        {"best_at_first", [] { return TextureStrip(kCols, kRows, 0); },
         [] { return TextureStrip(kWindow, kRows, 0); }, 0},
        {"best_at_last", [] { return TextureStrip(kCols, kRows, (kWindow - kCols) * 0.2); },
         [] { return TextureStrip(kWindow, kRows, 0); }, -(kWindow - kCols)},
        // More products than the 32-bit partial sums take at once.
        {"long_columns", [] { return TextureStrip(9, 17000, 3); },
         [] { return TextureStrip(30, 17000, 0); }, -10},
        {"long_saturated", [] { return Filled(9, 30000, 255); },
         [] {
             Strip s = Filled(30, 30000, 255);
             std::fill(s.bytes.begin(), s.bytes.begin() + 4L * 30000 * 3, 200);
             return s;
         }, -10},
        // A column's sums of white rows past what 32 bits hold at once.
        {"taller_than_a_flush", [] { return Filled(3, 40000, 255); },
         [] {
             Strip s = Filled(7, 40000, 255);
             std::fill(s.bytes.begin(), s.bytes.begin() + 4L * 40000 * 2, 250);
             return s;
         }, -2},
        // More pattern columns than the vector sums take at once, in few
        // candidates (a group of four and three on their own); white on
        // black gives the most negative products of the offset bytes.
        {"wide_saturated", [] { return Filled(4200, 4, 255); },
         [] {
             Strip s = Filled(4206, 4, 255);
             std::fill(s.bytes.begin() + 4L * 4 * 4203, s.bytes.end(), 201);
             return s;
         }, -3},
        {"wide_on_black", [] { return Filled(4200, 40, 255); },
         [] {
             Strip s = Filled(4206, 40, 0);
             std::fill(s.bytes.begin() + 4L * 40 * 4205, s.bytes.end(), 9);
             return s;
         }, -3},
        // A single row, the rest of its block padded; rows filling one
        // 32-row block and then half a 64-row vector more.
        {"one_row", [] { return TextureStrip(kCols, 1, 10); },
         [] { return TextureStrip(kCols + 2, 1, 9.8); }, -1},
        {"one_block", [] { return TextureStrip(kCols, 32, 10); },
         [] { return TextureStrip(kWindow, 32, 9); }, -5},
        {"block_and_a_half", [] { return TextureStrip(kCols, 96, 10); },
         [] { return TextureStrip(kWindow, 96, 9); }, -5},
    };
}

TEST(AutoStitchScore, FastSumsScoreAsThePlainLoops)
{
    int leftOut = 0;
    for (const ScoreCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        Strip p = c.pattern(), q = c.buffer();
        int count = q.cols - p.cols + 1;
        SeamBest reference = NewSeamBest();
        SeamBest fast[2] = {NewSeamBest(), NewSeamBest()};
        // Three vertical offsets over the same strips: the carried channels
        // and the preference for offsets of 0 across them.
        for (int v : {-1, 0, 1}) {
            ReferenceOffset(p, q, 0, c.kFirst, count, v, &reference);
            int alone = FastOffset(p, q, 0, c.kFirst, count, v, 1, &fast[0]);
            EXPECT_EQ(FastOffset(p, q, 0, c.kFirst, count, v, 7, &fast[1]), alone);
            leftOut += alone;
        }
        EXPECT_TRUE(SameBest(reference, fast[0]))
            << reference.fScore << " k " << reference.nK << " vs " << fast[0].fScore << " k "
            << fast[0].nK;
        EXPECT_TRUE(SameBest(reference, fast[1]));
    }
    // The textured cases leave candidates out after their first offset, so
    // the comparison covers the candidates taken beside them.
    EXPECT_GT(leftOut, 0);
}

TEST(AutoStitchScore, EdgeScoresAreDefined)
{
    struct Want {
        const char *name;
        double score;
        int k, v;
    };
    // Identical strips score 256 exactly; flat ones match everywhere and
    // keep the offsets of 0; a black pattern scores nothing.
    const Want wants[] = {{"identical", 256.0, 0, 0},  {"textureless", 256.0, 0, 0},
                          {"saturated", 256.0, 0, 0},  {"black_pattern", 0.0, 0, 0},
                          {"best_at_first", 256.0, 0, 0},
                          {"best_at_last", 256.0, 0, 0}};
    for (const Want &w : wants) {
        SCOPED_TRACE(w.name);
        for (const ScoreCase &c : Cases()) {
            if (std::string(c.name) != w.name)
                continue;
            Strip p = c.pattern(), q = c.buffer();
            SeamBest best = NewSeamBest();
            FastOffset(p, q, 0, c.kFirst, q.cols - p.cols + 1, 0, 1, &best);
            EXPECT_EQ(best.fScore, w.score);
            EXPECT_EQ(best.nK, w.k);
            EXPECT_EQ(best.nV, w.v);
            EXPECT_FALSE(std::isnan(best.fRatio));
        }
    }
}

// Offsets searched together (patterns of different widths, candidates
// starting at different columns) give each the sums it gets searched alone.
TEST(AutoStitchScore, OffsetsSearchedTogetherSumAsEachAlone)
{
    Strip q = TextureStrip(kWindow, kRows, 0);
    PlanarStrip buffer{};
    ASSERT_TRUE(FillPlanarStrip(q, true, &buffer));
    struct Offset {
        int cols, first, count;
    };
    const Offset offsets[] = {{kCols, 0, 60}, {kCols - 5, 7, 1}, {kCols + 3, 3, 41},
                              {1, 0, kWindow}, {kCols, kWindow - kCols - 9, 10}};
    constexpr int kOffsets = 5;
    PlanarStrip patterns[kOffsets] = {};
    std::vector<CandidateSums> alone[kOffsets], together[kOffsets];
    OffsetCandidates all[kOffsets];
    int32_t stop = 0;
    for (int i = 0; i < kOffsets; ++i) {
        Strip p = TextureStrip(offsets[i].cols, kRows, 3 + i, i, 0.1 * i);
        ASSERT_TRUE(FillPlanarStrip(p, false, &patterns[i]));
        alone[i].resize(static_cast<size_t>(offsets[i].count));
        together[i].resize(alone[i].size());
        OffsetCandidates one{&patterns[i], offsets[i].first, offsets[i].count, alone[i].data()};
        ASSERT_TRUE(SearchCandidates(nullptr, buffer, &one, 1, 0, &stop));
        all[i] = OffsetCandidates{&patterns[i], offsets[i].first, offsets[i].count,
                                  together[i].data()};
    }
    WorkPool *pool = NewWorkPool(5);
    ASSERT_TRUE(SearchCandidates(pool, buffer, all, kOffsets, 0, &stop));
    FreeWorkPool(pool);
    for (int i = 0; i < kOffsets; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(alone[i].data(), together[i].data(),
                              alone[i].size() * sizeof(CandidateSums)),
                  0);
        ReleasePlanarStrip(&patterns[i]);
    }
    ReleasePlanarStrip(&buffer);
}

TEST(AutoStitchScore, StopIsSeenBeforeTheCandidates)
{
    Strip p = TextureStrip(kCols, kRows, 10), q = TextureStrip(kWindow, kRows, 0);
    PlanarStrip pattern{}, buffer{};
    ASSERT_TRUE(FillPlanarStrip(p, false, &pattern));
    ASSERT_TRUE(FillPlanarStrip(q, true, &buffer));
    std::vector<CandidateSums> sums(kWindow);
    int32_t stop = 1;
    for (int32_t threads : {1, 4}) {
        WorkPool *pool = NewWorkPool(threads);
        OffsetCandidates offset{&pattern, 0, kWindow - kCols + 1, sums.data()};
        EXPECT_FALSE(SearchCandidates(pool, buffer, &offset, 1, 0, &stop));
        FreeWorkPool(pool);
    }
    ReleasePlanarStrip(&pattern);
    ReleasePlanarStrip(&buffer);
}

}  // namespace
