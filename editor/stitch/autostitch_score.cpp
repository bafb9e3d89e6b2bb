#include "editor/stitch/autostitch_score.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/memory.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORB_AUTOSTITCH_X86 1
#endif

namespace {

constexpr size_t kBlock = kPlanarBlock;

// The sums of products of candidates 0 .. n - 1 (n at most
// kCandidatesAtOnce): candidate g multiplies pattern column j with buffer
// column g + j, over cols columns of stride bytes, rows from .. to - 1
// (whole blocks of kPlanarBlock rows). The vector kernels take a block of
// rows at a time for all n, in groups of eight, so that the block's columns
// of both strips stay in the first-level cache while every group of the n
// uses them.
constexpr int32_t kCandidatesAtOnce = 32;

// Which rows of a column: from .. to - 1.
struct RowSpan {
    size_t nFrom;
    size_t nTo;
};

void ProductSumsPlain(const uint8_t *p, const int8_t *q, size_t stride, RowSpan rows,
                      size_t cols, int32_t n, int64_t out[kCandidatesAtOnce])
{
    for (int32_t g = 0; g < n; ++g) {
        out[g] = 0;
        const int8_t *qg = q + static_cast<size_t>(g) * stride;
        for (size_t j = 0; j < cols; ++j)
            for (size_t r = rows.nFrom; r < rows.nTo; ++r)
                out[g] += static_cast<int32_t>(p[j * stride + r]) * qg[j * stride + r];
    }
}

#ifdef ORB_AUTOSTITCH_X86
// Steps summed in 32-bit lanes before they are added to the total: each
// step adds at most 4 x 255 x 128 to a lane, below 2^31 after this many.
constexpr size_t kStepsPerFlush = 4096;

// Out of line, as LaneTotal512 below.
__attribute__((target("avx2"), noinline)) int64_t LaneTotal(__m256i acc)
{
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), acc);
    int64_t total = 0;
    for (int32_t lane : lanes)
        total += lane;
    return total;
}

// 16 bytes widened to 16-bit lanes, unsigned (the pattern) or signed (the
// buffer).
__attribute__((target("avx2"))) inline __m256i Unsigned16(const uint8_t *at)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
}

__attribute__((target("avx2"))) inline __m256i Signed16(const int8_t *at)
{
    return _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
}

// The products of G neighbouring candidates over one block of rows of
// every pattern column, added to out[0 .. G): the pattern's block is loaded
// once for all of them.
template <int G>
__attribute__((target("avx2"))) void ProductGroupAvx2(const uint8_t *p, const int8_t *q,
                                                      size_t stride, size_t cols, int64_t *out)
{
    size_t j = 0;
    while (j < cols) {
        size_t end = j + std::min(cols - j, kStepsPerFlush);
        __m256i acc[G];
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
            acc[g] = _mm256_setzero_si256();
        for (; j < end; ++j) {
            const uint8_t *pj = p + j * stride;
            __m256i low = Unsigned16(pj);
            __m256i high = Unsigned16(pj + 16);
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g) {
                const int8_t *qj = q + (j + g) * stride;
                __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(low, Signed16(qj)),
                                               _mm256_madd_epi16(high, Signed16(qj + 16)));
                acc[g] = _mm256_add_epi32(acc[g], sum);
            }
        }
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
            out[g] += LaneTotal(acc[g]);
    }
}

// ProductSumsPlain with vectors.
__attribute__((target("avx2"))) void ProductSumsAvx2(const uint8_t *p, const int8_t *q,
                                                     size_t stride, RowSpan rows, size_t cols,
                                                     int32_t n, int64_t out[kCandidatesAtOnce])
{
    for (int32_t g = 0; g < n; ++g)
        out[g] = 0;
    for (size_t b = rows.nFrom; b < rows.nTo; b += kBlock) {
        int32_t g = 0;
        for (; g + 8 <= n; g += 8)
            ProductGroupAvx2<8>(p + b, q + b + static_cast<size_t>(g) * stride, stride, cols,
                                out + g);
        for (; g + 4 <= n; g += 4)
            ProductGroupAvx2<4>(p + b, q + b + static_cast<size_t>(g) * stride, stride, cols,
                                out + g);
        for (; g < n; ++g)
            ProductGroupAvx2<1>(p + b, q + b + static_cast<size_t>(g) * stride, stride, cols,
                                out + g);
    }
}

#define ORB_AVX512 "avx512f,avx512bw,avx512dq,avx512vl,avx512vnni,avx512vbmi"

// Out of line: inlined into the loops below, it leads the compiler to copy
// every accumulator at every step.
__attribute__((target(ORB_AVX512), noinline)) int64_t LaneTotal512(__m512i acc)
{
    alignas(64) int32_t lanes[16];
    _mm512_store_si512(lanes, acc);
    int64_t total = 0;
    for (int32_t lane : lanes)
        total += lane;
    return total;
}

// Candidates taken together by the wide kernel.
constexpr int kWideGroup = 8;

// The products of n (1 to kWideGroup) neighbouring candidates over one
// block of 64 rows of every pattern column, four products to a 32-bit lane
// at once, added to out[0 .. n); the rows of mask only (the last block of a
// column may be half a vector). Candidate g multiplies pattern column
// c - g with buffer column c, so each buffer column is loaded once for all
// of them while the last kWideGroup pattern columns stay in registers, the
// columns before the first and after the last being zero.
__attribute__((target(ORB_AVX512))) void ProductGroupAvx512(const uint8_t *p, const int8_t *q,
                                                            size_t stride, size_t cols,
                                                            int32_t n, __mmask64 mask,
                                                            int64_t *out)
{
    size_t steps = cols + static_cast<size_t>(n) - 1;
    __m512i window[kWideGroup];
#pragma GCC unroll 8
    for (int g = 0; g < kWideGroup; ++g)
        window[g] = _mm512_setzero_si512();
    // kStepsPerFlush is a whole number of rounds of kWideGroup steps.
    for (size_t from = 0; from < steps; from += kStepsPerFlush) {
        size_t end = std::min(steps, from + kStepsPerFlush);
        __m512i acc[kWideGroup];
#pragma GCC unroll 8
        for (int g = 0; g < kWideGroup; ++g)
            acc[g] = _mm512_setzero_si512();
        for (size_t round = from; round < end; round += kWideGroup) {
#pragma GCC unroll 8
            for (int u = 0; u < kWideGroup; ++u) {
                size_t c = round + static_cast<size_t>(u);
                window[u] = _mm512_maskz_loadu_epi8(c < cols ? mask : 0, p + c * stride);
                __m512i column = _mm512_maskz_loadu_epi8(c < end ? mask : 0, q + c * stride);
#pragma GCC unroll 8
                for (int g = 0; g < kWideGroup; ++g)
                    acc[g] = _mm512_dpbusd_epi32(acc[g], window[(u - g) & (kWideGroup - 1)],
                                                 column);
            }
        }
        for (int32_t g = 0; g < n; ++g)
            out[g] += LaneTotal512(acc[g]);
    }
}

__attribute__((target(ORB_AVX512))) void ProductSumsAvx512(const uint8_t *p, const int8_t *q,
                                                           size_t stride, RowSpan rows,
                                                           size_t cols, int32_t n,
                                                           int64_t out[kCandidatesAtOnce])
{
    for (int32_t g = 0; g < n; ++g)
        out[g] = 0;
    for (size_t b = rows.nFrom; b < rows.nTo; b += 64) {
        size_t left = rows.nTo - b;
        __mmask64 mask = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
        for (int32_t g = 0; g < n; g += kWideGroup)
            ProductGroupAvx512(p + b, q + b + static_cast<size_t>(g) * stride, stride, cols,
                               std::min(kWideGroup, n - g), mask, out + g);
    }
}
#endif

void ProductSums(SearchKernel kernel, const uint8_t *p, const int8_t *q, size_t stride,
                 RowSpan rows, size_t cols, int32_t n, int64_t out[kCandidatesAtOnce])
{
#ifdef ORB_AUTOSTITCH_X86
    if (kernel == SearchKernel::kAvx512) {
        ProductSumsAvx512(p, q, stride, rows, cols, n, out);
        return;
    }
    if (kernel == SearchKernel::kAvx2) {
        ProductSumsAvx2(p, q, stride, rows, cols, n, out);
        return;
    }
#endif
    (void)kernel;
    ProductSumsPlain(p, q, stride, rows, cols, n, out);
}

// The squares and the values of stored rows from .. to - 1 (zero the stored
// byte of 0).
struct ColumnSums {
    int64_t nSquares;
    int64_t nValues;
};

// Rows summed in 32 bits before they are added to the totals: below 2^31
// even when every square is 255 x 255.
constexpr size_t kRowsPerFlush = 32768;

ColumnSums SumRows(const uint8_t *column, size_t from, size_t to, uint8_t zero)
{
    ColumnSums sums{0, 0};
    while (from < to) {
        size_t end = std::min(to, from + kRowsPerFlush);
        int32_t squares = 0, values = 0;
        for (size_t r = from; r < end; ++r) {
            int32_t v = column[r] ^ zero;
            squares += v * v;
            values += v;
        }
        sums.nSquares += squares;
        sums.nValues += values;
        from = end;
    }
    return sums;
}

size_t PlaneSize(const PlanarStrip &strip)
{
    return static_cast<size_t>(strip.nCols) * static_cast<size_t>(strip.nStride);
}

}  // namespace

bool ReservePlanarStrip(int32_t cols, int32_t rows, bool buffer, PlanarStrip *planar)
{
    planar->nCols = cols;
    planar->nRows = rows;
    planar->nStride = static_cast<int32_t>((static_cast<size_t>(rows) + kBlock - 1) / kBlock *
                                           kBlock);
    planar->bBuffer = buffer;
    if (!ReserveArray(&planar->pPlanes, &planar->nPlaneCapacity, 3 * PlaneSize(*planar)) ||
        !ReserveArray(&planar->pRunning, &planar->nRunningCapacity,
                      kRunningSums * (static_cast<size_t>(cols) + 1))) {
        ReleasePlanarStrip(planar);
        return false;
    }
    return true;
}

void FinishPlanarColumn(PlanarStrip *planar, int32_t col)
{
    auto rows = static_cast<size_t>(planar->nRows);
    auto stride = static_cast<size_t>(planar->nStride);
    uint8_t zero = StoredByte(*planar, 0);
    int64_t *sums = planar->pRunning + static_cast<size_t>(col + 1) * kRunningSums;
    size_t bounded = std::min(rows, static_cast<size_t>(kBoundRows));
    for (int32_t c = 0; c < 3; ++c) {
        uint8_t *column = PlanarColumn(*planar, c, col);
        ColumnSums first = SumRows(column, 0, bounded, zero);
        ColumnSums rest = SumRows(column, bounded, rows, zero);
        for (size_t r = rows; r < stride; ++r)
            column[r] = zero;
        sums[c] = first.nSquares + rest.nSquares;
        sums[3 + c] = first.nValues + rest.nValues;
        sums[6 + c] = first.nSquares;
        sums[9 + c] = first.nValues;
    }
}

void SumPlanarStrip(PlanarStrip *planar)
{
    int64_t *running = planar->pRunning;
    for (size_t i = 0; i < kRunningSums; ++i)
        running[i] = 0;
    for (int32_t j = 0; j < planar->nCols; ++j) {
        const int64_t *before = running + static_cast<size_t>(j) * kRunningSums;
        int64_t *after = running + static_cast<size_t>(j + 1) * kRunningSums;
        for (size_t i = 0; i < kRunningSums; ++i)
            after[i] += before[i];
    }
    const int64_t *total = running + static_cast<size_t>(planar->nCols) * kRunningSums;
    for (size_t c = 0; c < 3; ++c) {
        planar->aSquares[c] = total[c];
        planar->aSums[c] = total[3 + c];
        planar->aBoundSquares[c] = total[6 + c];
        planar->aBoundSums[c] = total[9 + c];
    }
}

void ReleasePlanarStrip(PlanarStrip *planar)
{
    PlatFree(planar->pPlanes);
    PlatFree(planar->pRunning);
    *planar = PlanarStrip{};
}

namespace {

// Room left for the rounding of a candidate's score and of its bound, far
// above what their few steps can reach.
constexpr double kBoundMargin = 1 + 1e-9;

// A score is the mean of the channels' similarities, taken as their sum
// times this.
constexpr double kChannelMean = 0.3333333333333333;

// A candidate's sums of squares over all rows and the first kBoundRows,
// from the buffer's running sums.
struct CandidateSquares {
    int64_t aAll[3];
    int64_t aBound[3];
};

CandidateSquares SquaresOf(const PlanarStrip &buffer, size_t col, size_t cols)
{
    const int64_t *start = buffer.pRunning + col * kRunningSums;
    const int64_t *end = start + cols * kRunningSums;
    CandidateSquares squares{};
    for (size_t c = 0; c < 3; ++c) {
        squares.aAll[c] = end[c] - start[c];
        squares.aBound[c] = end[6 + c] - start[6 + c];
    }
    return squares;
}

// Whether every channel's similarity of a candidate comes from its own
// sums (ScoreCandidate's test).
bool ScoresAlone(const PlanarStrip &pattern, const CandidateSquares &squares)
{
    for (size_t c = 0; c < 3; ++c)
        if (!(squares.aAll[c] > 0 && pattern.aSquares[c] > 0))
            return false;
    return true;
}

// An upper bound of the score of a candidate that scores alone, from its
// sums of p q over the first kBoundRows rows: the other rows' sum of p q is
// at most the root of their sums of p p and q q.
double ScoreBound(const PlanarStrip &pattern, const CandidateSquares &squares,
                  const int64_t boundPQ[3])
{
    double total = 0;
    for (size_t c = 0; c < 3; ++c) {
        double pp = static_cast<double>(pattern.aSquares[c]);
        double qq = static_cast<double>(squares.aAll[c]);
        double restPP = static_cast<double>(pattern.aSquares[c] - pattern.aBoundSquares[c]);
        double restQQ = static_cast<double>(squares.aAll[c] - squares.aBound[c]);
        double pq = static_cast<double>(boundPQ[c]) + std::sqrt(restPP * restQQ);
        total += pq * pq * 256.0 / (qq * pp);
    }
    return total * kChannelMean * kBoundMargin;
}

// The raw products (before the buffer's offset is made up) of candidates
// first + from .. first + to - 1 over rows, into dots[c][from ..].
void ChannelProducts(SearchKernel kernel, const PlanarStrip &pattern, const PlanarStrip &buffer,
                     int32_t first, int32_t from, int32_t to, RowSpan rows,
                     int64_t dots[3][kCandidatesAtOnce])
{
    auto stride = static_cast<size_t>(buffer.nStride);
    for (int32_t c = 0; c < 3; ++c) {
        const auto *q =
            reinterpret_cast<const int8_t *>(PlanarColumn(buffer, c, first + from));
        ProductSums(kernel, PlanarColumn(pattern, c, 0), q, stride, rows,
                    static_cast<size_t>(pattern.nCols), to - from, dots[c] + from);
    }
}

// Candidates taken or left out together.
constexpr int32_t kSkipGroup = 8;

// Which groups of candidates first .. first + n - 1 are left out (skip[g]
// for group g), from their raw products over the first kBoundRows rows.
void MarkLeftOut(const PlanarStrip &pattern, const PlanarStrip &buffer, int32_t first, int32_t n,
                 double floor, int32_t skippable, int64_t boundDots[3][kCandidatesAtOnce],
                 bool skip[])
{
    auto cols = static_cast<size_t>(pattern.nCols);
    for (int32_t g = 0; g * kSkipGroup < n; ++g)
        skip[g] = std::min(n, (g + 1) * kSkipGroup) <= skippable;
    for (int32_t i = 0; i < n; ++i) {
        bool &group = skip[i / kSkipGroup];
        if (!group)
            continue;
        CandidateSquares squares = SquaresOf(buffer, static_cast<size_t>(first + i), cols);
        CandidateSquares next = SquaresOf(buffer, static_cast<size_t>(first + i + 1), cols);
        int64_t pq[3];
        for (size_t c = 0; c < 3; ++c)
            pq[c] = boundDots[c][i] + 128 * pattern.aBoundSums[c];
        group = ScoresAlone(pattern, squares) && ScoresAlone(pattern, next) &&
                ScoreBound(pattern, squares, pq) < floor;
    }
}

}  // namespace

void ComputeCandidateSumsWith(SearchKernel kernel, const PlanarStrip &pattern,
                              const PlanarStrip &buffer, int32_t first, int32_t count,
                              double floor, int32_t skippable, CandidateSums *out)
{
    auto cols = static_cast<size_t>(pattern.nCols);
    auto stride = static_cast<size_t>(buffer.nStride);
    RowSpan all{0, stride};
    RowSpan bounded{0, std::min(stride, static_cast<size_t>(kBoundRows))};
    RowSpan rest{bounded.nTo, stride};
    for (int32_t i = 0; i < count; i += kCandidatesAtOnce) {
        int32_t n = std::min(kCandidatesAtOnce, count - i);
        int64_t boundDots[3][kCandidatesAtOnce];
        bool skip[kCandidatesAtOnce / kSkipGroup] = {};
        bool bound = floor > 0 && std::min(n, kSkipGroup) <= skippable - i;
        if (bound) {
            ChannelProducts(kernel, pattern, buffer, first + i, 0, n, bounded, boundDots);
            MarkLeftOut(pattern, buffer, first + i, n, floor, skippable - i, boundDots, skip);
        }
        // The groups taken, in runs of neighbours; where the first rows'
        // products are known, the other rows' only.
        int64_t dots[3][kCandidatesAtOnce];
        for (int32_t from = 0; from < n;) {
            if (skip[from / kSkipGroup]) {
                from += kSkipGroup;
                continue;
            }
            int32_t to = from;
            while (to < n && !skip[to / kSkipGroup])
                to = std::min(n, to + kSkipGroup);
            ChannelProducts(kernel, pattern, buffer, first + i, from, to, bound ? rest : all,
                            dots);
            from = to;
        }
        for (int32_t g = 0; g < n; ++g) {
            CandidateSums &sums = out[i + g];
            CandidateSquares squares =
                SquaresOf(buffer, static_cast<size_t>(first + i + g), cols);
            sums.bSkipped = skip[g / kSkipGroup];
            for (size_t c = 0; c < 3; ++c) {
                sums.aPQ[c] = 0;
                if (!sums.bSkipped)
                    sums.aPQ[c] = dots[c][g] + (bound ? boundDots[c][g] : 0) +
                                  128 * pattern.aSums[c];
                sums.aQQ[c] = squares.aAll[c];
            }
        }
    }
}

void ComputeCandidateSums(const PlanarStrip &pattern, const PlanarStrip &buffer, int32_t first,
                          int32_t count, double floor, int32_t skippable, CandidateSums *out)
{
    ComputeCandidateSumsWith(FastestKernel(), pattern, buffer, first, count, floor, skippable,
                             out);
}

SeamBest NewSeamBest()
{
    // Offsets start at 0, so a search in which nothing scores above 0 asks for no shift.
    return SeamBest{0.0, 0, 0, 1.0, {0.0, 0.0, 0.0}};
}

namespace {

// Whether channel c of a candidate has its own similarity, and that value.
bool ChannelDefined(const CandidateSums &sums, const int64_t pp[3], int c)
{
    return sums.aQQ[c] > 0 && pp[c] > 0;
}

double ChannelSimilarity(const CandidateSums &sums, const int64_t pp[3], int c)
{
    double pq = static_cast<double>(sums.aPQ[c]);
    return pq * pq * 256.0 / (static_cast<double>(sums.aQQ[c]) * static_cast<double>(pp[c]));
}

double MeanOf(const double channels[3])
{
    return (channels[0] + channels[1] + channels[2]) * kChannelMean;
}

}  // namespace

bool ScoreAlone(const CandidateSums &sums, const int64_t pp[3], double *score)
{
    double channels[3];
    for (int c = 0; c < 3; ++c) {
        if (sums.bSkipped || !ChannelDefined(sums, pp, c))
            return false;
        channels[c] = ChannelSimilarity(sums, pp, c);
    }
    *score = MeanOf(channels);
    return true;
}

void ScoreCandidate(SeamBest *best, const CandidateSums &sums, const int64_t pp[3], int32_t k,
                    int32_t v)
{
    for (int c = 0; c < 3; ++c)
        if (ChannelDefined(sums, pp, c))
            best->aChannel[c] = ChannelSimilarity(sums, pp, c);
    double score = MeanOf(best->aChannel);
    if (score > best->fScore) {
        best->fScore = score;
        best->nK = k;
        best->nV = v;
        double below = static_cast<double>(pp[0]) + static_cast<double>(pp[1]) +
                       static_cast<double>(pp[2]);
        double above = static_cast<double>(sums.aQQ[0]) + static_cast<double>(sums.aQQ[1]) +
                       static_cast<double>(sums.aQQ[2]);
        best->fRatio = below > 0 ? std::sqrt(above / below) : 1.0;
    } else if (score == best->fScore) {
        if (v == 0)
            best->nV = 0;
        if (k == 0)
            best->nK = 0;
    }
}
