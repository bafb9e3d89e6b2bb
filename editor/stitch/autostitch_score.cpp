#include "editor/stitch/autostitch_score.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/memory.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORB_AUTOSTITCH_AVX2 1
#endif

namespace {

const uint8_t *Column(const StitchStrip &strip, int32_t col)
{
    return strip.pBits + static_cast<size_t>(col) * strip.nRows * 4;
}

constexpr size_t kBlock = kPlanarBlock;
constexpr size_t kHalf = kPlanarBlock / 2;

// Products summed in 32 bits before they are added to the total: 2 x 255 x
// 255 per lane and step, far below 2^31 after this many steps.
constexpr size_t kStepsPerFlush = 8192;

// Pair products summed in 32 bits: at most 2 x 510 x 510 per lane and step,
// below 2^31 after this many steps.
constexpr size_t kPairStepsPerFlush = 4096;

int64_t DotPlain(const int16_t *a, const int16_t *b, size_t n)
{
    int64_t total = 0;
    for (size_t i = 0; i < n; ++i)
        total += static_cast<int32_t>(a[i]) * b[i];
    return total;
}

// The sum of pe po over blocks consecutive blocks of rows.
int64_t CrossPlain(const int16_t *values, size_t blocks)
{
    int64_t total = 0;
    for (size_t b = 0; b < blocks; ++b, values += kBlock)
        total += DotPlain(values, values + kHalf, kHalf);
    return total;
}

// The pair products of one block of rows of pattern column p and candidate
// column q: sum of (pe + qo)(po + qe).
int64_t PairBlockPlain(const int16_t *p, const int16_t *q)
{
    int64_t total = 0;
    for (size_t i = 0; i < kHalf; ++i)
        total += static_cast<int32_t>(p[i] + q[kHalf + i]) * (p[kHalf + i] + q[i]);
    return total;
}

// The pair sums of candidates 0 .. n - 1 (n at most kCandidatesAtOnce):
// candidate g pairs pattern column j with buffer column g + j, over cols
// columns of blocks blocks of rows.
constexpr int32_t kCandidatesAtOnce = 8;

void PairSumsPlain(const int16_t *p, const int16_t *q, size_t stride, size_t cols,
                   size_t blocks, int32_t n, int64_t out[kCandidatesAtOnce])
{
    for (int32_t g = 0; g < n; ++g) {
        out[g] = 0;
        for (size_t j = 0; j < cols; ++j)
            for (size_t b = 0; b < blocks; ++b)
                out[g] += PairBlockPlain(p + j * stride + b * kBlock,
                                         q + (static_cast<size_t>(g) + j) * stride + b * kBlock);
    }
}

#ifdef ORB_AUTOSTITCH_AVX2
__attribute__((target("avx2"))) inline __m256i Load(const int16_t *at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

__attribute__((target("avx2"))) int64_t LaneTotal(__m256i acc)
{
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), acc);
    int64_t total = 0;
    for (int32_t lane : lanes)
        total += lane;
    return total;
}

__attribute__((target("avx2"))) int64_t DotAvx2(const int16_t *a, const int16_t *b, size_t n)
{
    int64_t total = 0;
    size_t i = 0;
    while (n - i >= 16) {
        size_t steps = std::min((n - i) / 16, kStepsPerFlush);
        __m256i acc = _mm256_setzero_si256();
        for (size_t s = 0; s < steps; ++s, i += 16)
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(Load(a + i), Load(b + i)));
        total += LaneTotal(acc);
    }
    return total + DotPlain(a + i, b + i, n - i);
}

// CrossPlain with vectors.
__attribute__((target("avx2"))) int64_t CrossAvx2(const int16_t *values, size_t blocks)
{
    int64_t total = 0;
    size_t b = 0;
    while (b < blocks) {
        size_t end = b + std::min(blocks - b, kStepsPerFlush);
        __m256i acc = _mm256_setzero_si256();
        for (; b < end; ++b, values += kBlock)
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(Load(values), Load(values + kHalf)));
        total += LaneTotal(acc);
    }
    return total;
}

// The pair products of G neighbouring candidates over one block of rows of
// every pattern column, added to out[0 .. G): the pattern's block is loaded
// once for all of them.
template <int G>
__attribute__((target("avx2"))) void PairGroupAvx2(const int16_t *p, const int16_t *q,
                                                   size_t stride, size_t cols, int64_t *out)
{
    size_t j = 0;
    while (j < cols) {
        size_t end = j + std::min(cols - j, kPairStepsPerFlush);
        __m256i acc[G];
        for (int g = 0; g < G; ++g)
            acc[g] = _mm256_setzero_si256();
        for (; j < end; ++j) {
            const int16_t *pj = p + j * stride;
            __m256i pe = Load(pj);
            __m256i po = Load(pj + kHalf);
            for (int g = 0; g < G; ++g) {
                const int16_t *qj = q + (j + g) * stride;
                __m256i a = _mm256_add_epi16(pe, Load(qj + kHalf));
                __m256i b = _mm256_add_epi16(po, Load(qj));
                acc[g] = _mm256_add_epi32(acc[g], _mm256_madd_epi16(a, b));
            }
        }
        for (int g = 0; g < G; ++g)
            out[g] += LaneTotal(acc[g]);
    }
}

// PairSumsPlain, a block of rows at a time for all n candidates, so that
// the block's columns stay in the first-level cache while they serve them.
__attribute__((target("avx2"))) void PairSumsAvx2(const int16_t *p, const int16_t *q,
                                                  size_t stride, size_t cols, size_t blocks,
                                                  int32_t n, int64_t out[kCandidatesAtOnce])
{
    for (int32_t g = 0; g < n; ++g)
        out[g] = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const int16_t *pb = p + b * kBlock;
        const int16_t *qb = q + b * kBlock;
        int32_t g = 0;
        for (; g + 8 <= n; g += 8)
            PairGroupAvx2<8>(pb, qb + static_cast<size_t>(g) * stride, stride, cols, out + g);
        for (; g + 4 <= n; g += 4)
            PairGroupAvx2<4>(pb, qb + static_cast<size_t>(g) * stride, stride, cols, out + g);
        for (; g < n; ++g)
            PairGroupAvx2<1>(pb, qb + static_cast<size_t>(g) * stride, stride, cols, out + g);
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

int64_t Dot(const int16_t *a, const int16_t *b, size_t n)
{
#ifdef ORB_AUTOSTITCH_AVX2
    if (HasAvx2())
        return DotAvx2(a, b, n);
#endif
    return DotPlain(a, b, n);
}

int64_t Cross(const int16_t *values, size_t blocks)
{
#ifdef ORB_AUTOSTITCH_AVX2
    if (HasAvx2())
        return CrossAvx2(values, blocks);
#endif
    return CrossPlain(values, blocks);
}

void PairSums(const int16_t *p, const int16_t *q, size_t stride, size_t cols, size_t blocks,
              int32_t n, int64_t out[kCandidatesAtOnce])
{
#ifdef ORB_AUTOSTITCH_AVX2
    if (HasAvx2()) {
        PairSumsAvx2(p, q, stride, cols, blocks, n, out);
        return;
    }
#endif
    PairSumsPlain(p, q, stride, cols, blocks, n, out);
}

size_t PlaneSize(const PlanarStrip &strip)
{
    return static_cast<size_t>(strip.nCols) * static_cast<size_t>(strip.nStride);
}

// Where row r of a column lies in its planar layout.
size_t PlanarRow(size_t r)
{
    size_t within = r % kBlock;
    return r - within + (within % 2) * kHalf + within / 2;
}

}  // namespace

bool ReservePlanarStrip(int32_t cols, int32_t rows, bool running, PlanarStrip *planar)
{
    planar->nCols = cols;
    planar->nRows = rows;
    planar->nStride = static_cast<int32_t>((static_cast<size_t>(rows) + kBlock - 1) / kBlock *
                                           kBlock);
    size_t plane = PlaneSize(*planar);
    if (!running) {
        PlatFree(planar->pRunning);
        planar->pRunning = nullptr;
        planar->nRunningCapacity = 0;
    }
    if (!ReserveArray(&planar->pPlanes, &planar->nPlaneCapacity, 3 * plane) ||
        (running && !ReserveArray(&planar->pRunning, &planar->nRunningCapacity,
                             6 * (static_cast<size_t>(cols) + 1)))) {
        ReleasePlanarStrip(planar);
        return false;
    }
    return true;
}

void FillPlanarColumns(const StitchStrip &strip, int32_t from, int32_t to, PlanarStrip *planar)
{
    size_t plane = PlaneSize(*planar);
    size_t rows = static_cast<size_t>(strip.nRows);
    size_t stride = static_cast<size_t>(planar->nStride);
    for (int32_t j = from; j < to; ++j) {
        const uint8_t *p = Column(strip, j);
        size_t column = static_cast<size_t>(j) * stride;
        for (size_t c = 0; c < 3; ++c) {
            int16_t *out = planar->pPlanes + c * plane + column;
            size_t whole = rows - rows % kBlock;
            for (size_t b = 0; b < whole; b += kBlock, out += kBlock)
                for (size_t i = 0; i < kHalf; ++i) {
                    out[i] = p[(b + 2 * i) * 4 + c];
                    out[kHalf + i] = p[(b + 2 * i + 1) * 4 + c];
                }
            for (size_t r = whole; r < stride; ++r)
                out[PlanarRow(r - whole)] = r < rows ? p[r * 4 + c] : 0;
        }
    }
}

void SumPlanarStrip(PlanarStrip *planar)
{
    size_t plane = PlaneSize(*planar);
    size_t stride = static_cast<size_t>(planar->nStride);
    int64_t *running = planar->pRunning;
    for (size_t c = 0; c < 3; ++c) {
        const int16_t *values = planar->pPlanes + c * plane;
        planar->aSquares[c] = Dot(values, values, plane);
        planar->aCross[c] = Cross(values, plane / kBlock);
        if (running == nullptr)
            continue;
        running[c] = running[3 + c] = 0;
        for (int32_t j = 0; j < planar->nCols; ++j) {
            const int16_t *q = values + static_cast<size_t>(j) * stride;
            const int64_t *before = running + static_cast<size_t>(j) * 6;
            int64_t *after = running + static_cast<size_t>(j + 1) * 6;
            after[c] = before[c] + Dot(q, q, stride);
            after[3 + c] = before[3 + c] + Cross(q, stride / kBlock);
        }
    }
}

bool FillPlanarStrip(const StitchStrip &strip, bool running, PlanarStrip *planar)
{
    if (!ReservePlanarStrip(strip.nCols, strip.nRows, running, planar))
        return false;
    FillPlanarColumns(strip, 0, strip.nCols, planar);
    SumPlanarStrip(planar);
    return true;
}

void ReleasePlanarStrip(PlanarStrip *planar)
{
    PlatFree(planar->pPlanes);
    PlatFree(planar->pRunning);
    *planar = PlanarStrip{};
}

void ComputeCandidateSums(const PlanarStrip &pattern, const PlanarStrip &buffer, int32_t first,
                          int32_t count, CandidateSums *out)
{
    size_t patternPlane = PlaneSize(pattern);
    size_t bufferPlane = PlaneSize(buffer);
    size_t stride = static_cast<size_t>(buffer.nStride);
    size_t cols = static_cast<size_t>(pattern.nCols);
    size_t blocks = stride / kBlock;
    const int64_t *running = buffer.pRunning;
    for (int32_t i = 0; i < count; i += kCandidatesAtOnce) {
        int32_t n = std::min(kCandidatesAtOnce, count - i);
        size_t col = static_cast<size_t>(first + i);
        for (size_t c = 0; c < 3; ++c) {
            int64_t pairs[kCandidatesAtOnce];
            PairSums(pattern.pPlanes + c * patternPlane,
                     buffer.pPlanes + c * bufferPlane + col * stride, stride, cols, blocks, n,
                     pairs);
            for (int32_t g = 0; g < n; ++g) {
                const int64_t *start = running + (col + static_cast<size_t>(g)) * 6;
                const int64_t *end = start + cols * 6;
                out[i + g].aPQ[c] = pairs[g] - pattern.aCross[c] - (end[3 + c] - start[3 + c]);
                out[i + g].aQQ[c] = end[c] - start[c];
            }
        }
    }
}

SeamBest NewSeamBest()
{
    return SeamBest{0.0, 0, 0, 1.0, {0.0, 0.0, 0.0}};
}

void ScoreCandidate(SeamBest *best, const CandidateSums &sums, const int64_t pp[3], int32_t k,
                    int32_t v)
{
    for (int c = 0; c < 3; ++c) {
        if (sums.aQQ[c] > 0 && pp[c] > 0) {
            double pq = static_cast<double>(sums.aPQ[c]);
            best->aChannel[c] = pq * pq * 256.0 /
                                (static_cast<double>(sums.aQQ[c]) * static_cast<double>(pp[c]));
        }
    }
    double score = (best->aChannel[0] + best->aChannel[1] + best->aChannel[2]) *
                   0.3333333333333333;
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
