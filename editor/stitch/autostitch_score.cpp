/*
 * Measures how alike a pattern strip and the candidate strips of a wider buffer are. Strips are
 * first laid out as 16-bit planes, the buffer also with running sums of squares;
 * ComputeCandidateSums then turns dot products and differences of those sums into integers per
 * candidate, and ScoreCandidate folds them into a running best. The vector and plain dot products
 * give identical integers, so the processor does not affect the result. ScoreCandidate carries
 * state from one call to the next, so its calls must come in a fixed order, while the sums may be
 * computed in any order.
 */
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

// Products summed in 32 bits before they are added to the total: 2 x 255 x
// 255 per lane and step, far below 2^31 after this many steps.
constexpr size_t kStepsPerFlush = 8192;

int64_t DotPlain(const int16_t *a, const int16_t *b, size_t n)
{
    int64_t total = 0;
    for (size_t i = 0; i < n; ++i)
        total += static_cast<int32_t>(a[i]) * b[i];
    return total;
}

#ifdef ORB_AUTOSTITCH_AVX2
// Each step multiplies 16 pairs and adds neighbouring products, giving eight 32-bit lanes. The
// target attribute enables AVX2 for this function alone, so it may be called only after HasAvx2
// has returned true.
__attribute__((target("avx2"))) int64_t DotAvx2(const int16_t *a, const int16_t *b, size_t n)
{
    int64_t total = 0;
    size_t i = 0;
    while (n - i >= 16) {
        size_t steps = std::min((n - i) / 16, kStepsPerFlush);
        __m256i acc = _mm256_setzero_si256();
        for (size_t s = 0; s < steps; ++s, i += 16) {
            __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
            __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(x, y));
        }
        // The lanes are emptied into the 64-bit total after at most 8192 steps: 8192 x 130050 =
        // 1065369600 still fits in 32 bits.
        alignas(32) int32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), acc);
        for (int32_t lane : lanes)
            total += lane;
    }
    return total + DotPlain(a + i, b + i, n - i);
}

// Four dot products of a with b, b + stride, b + 2 stride and b + 3 stride:
// the pattern is loaded once for four neighbouring candidates.
__attribute__((target("avx512bw"))) void Dot4Avx512(const int16_t *a, const int16_t *b,
                                                    size_t stride, size_t n, int64_t out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = 0;
    size_t i = 0;
    while (n - i >= 32) {
        size_t steps = std::min((n - i) / 32, kStepsPerFlush);
        __m512i acc[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(),
                          _mm512_setzero_si512(), _mm512_setzero_si512()};
        for (size_t s = 0; s < steps; ++s, i += 32) {
            __m512i x = _mm512_loadu_si512(a + i);
            for (int c = 0; c < 4; ++c)
                acc[c] = _mm512_add_epi32(
                    acc[c], _mm512_madd_epi16(x, _mm512_loadu_si512(b + c * stride + i)));
        }
        for (int c = 0; c < 4; ++c) {
            alignas(64) int32_t lanes[16];
            _mm512_store_si512(lanes, acc[c]);
            for (int32_t lane : lanes)
                out[c] += lane;
        }
    }
    // The fewer than 32 values left over are added one by one; reading a full vector here would
    // run past the strips.
    for (int c = 0; c < 4; ++c)
        out[c] += DotPlain(a + i, b + c * stride + i, n - i);
}

bool HasAvx2()
{
    // The processor is asked once, on the first call; initialisation of a local static is safe
    // between threads.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512bw");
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

void Dot4(const int16_t *a, const int16_t *b, size_t stride, size_t n, int64_t out[4])
{
#ifdef ORB_AUTOSTITCH_AVX2
    if (HasAvx512()) {
        Dot4Avx512(a, b, stride, n, out);
        return;
    }
#endif
    // Without AVX-512 the four candidates are computed one at a time, with the same sums.
    for (size_t c = 0; c < 4; ++c)
        out[c] = Dot(a, b + c * stride, n);
}

size_t PlaneSize(const PlanarStrip &strip)
{
    return static_cast<size_t>(strip.nCols) * static_cast<size_t>(strip.nRows);
}

// Keeps *block able to hold count entries of size bytes.
template <typename T>
bool Reserve(T **block, size_t *capacity, size_t count)
{
    if (count <= *capacity && *block != nullptr)
        return true;
    // The old block is freed before the new one is allocated, so its contents are lost on growth
    // and callers must fill it again.
    PlatFree(*block);
    *block = static_cast<T *>(PlatMallocArray(count, sizeof(T)));
    *capacity = *block != nullptr ? count : 0;
    return *block != nullptr;
}

}  // namespace

void PatternSquares(const StitchStrip &pattern, int64_t pp[3])
{
    for (int c = 0; c < 3; ++c)
        pp[c] = 0;
    for (int32_t j = 0; j < pattern.nCols; ++j) {
        const uint8_t *p = Column(pattern, j);
        for (int32_t r = 0; r < pattern.nRows; ++r)
            for (int c = 0; c < 3; ++c)
                pp[c] += static_cast<int64_t>(p[r * 4 + c]) * p[r * 4 + c];
    }
}

bool ReservePlanarStrip(int32_t cols, int32_t rows, bool squares, PlanarStrip *planar)
{
    planar->nCols = cols;
    planar->nRows = rows;
    size_t plane = PlaneSize(*planar);
    // The running sums need one entry more than there are columns, for the zero before the first
    // column.
    if (!Reserve(&planar->pPlanes, &planar->nPlaneCapacity, 3 * plane) ||
        (squares && !Reserve(&planar->pSquares, &planar->nSquareCapacity,
                             3 * (static_cast<size_t>(cols) + 1)))) {
        ReleasePlanarStrip(planar);
        return false;
    }
    return true;
}

void FillPlanarColumns(const StitchStrip &strip, int32_t from, int32_t to, PlanarStrip *planar)
{
    // Planar must already be reserved for the whole strip's size, because the plane offsets come
    // from it. Calls with separate column ranges write separate values and can run at the same
    // time.
    size_t plane = PlaneSize(*planar);
    size_t rows = static_cast<size_t>(strip.nRows);
    size_t end = static_cast<size_t>(to) * rows;
    const uint8_t *p = Column(strip, from);
    for (size_t i = static_cast<size_t>(from) * rows; i < end; ++i, p += 4)
        for (size_t c = 0; c < 3; ++c)
            planar->pPlanes[c * plane + i] = p[c];
}

bool FillPlanarStrip(const StitchStrip &strip, bool squares, PlanarStrip *planar)
{
    if (!ReservePlanarStrip(strip.nCols, strip.nRows, squares, planar))
        return false;
    FillPlanarColumns(strip, 0, strip.nCols, planar);
    if (!squares)
        return true;
    size_t plane = PlaneSize(*planar);
    int64_t *sums = planar->pSquares;
    // Entry j holds the squares of columns 0 to j - 1, three channels side by side, so the first
    // entry is zero.
    sums[0] = sums[1] = sums[2] = 0;
    for (int32_t j = 0; j < strip.nCols; ++j) {
        for (size_t c = 0; c < 3; ++c) {
            const int16_t *q = planar->pPlanes + c * plane + static_cast<size_t>(j) * strip.nRows;
            sums[(j + 1) * 3 + c] = sums[j * 3 + c] + Dot(q, q, static_cast<size_t>(strip.nRows));
        }
    }
    return true;
}

void ReleasePlanarStrip(PlanarStrip *planar)
{
    PlatFree(planar->pPlanes);
    PlatFree(planar->pSquares);
    *planar = PlanarStrip{};
}

void ComputeCandidateSums(const PlanarStrip &pattern, const PlanarStrip &buffer, int32_t first,
                          int32_t count, CandidateSums *out)
{
    // Pattern and buffer must have the same number of rows, since a candidate is read as one
    // contiguous run of the pattern's length.
    size_t patternPlane = PlaneSize(pattern);
    size_t bufferPlane = PlaneSize(buffer);
    size_t rows = static_cast<size_t>(buffer.nRows);
    for (size_t c = 0; c < 3; ++c) {
        const int16_t *p = pattern.pPlanes + c * patternPlane;
        const int16_t *q = buffer.pPlanes + c * bufferPlane;
        int32_t i = 0;
        // Four neighbouring candidates lie one column apart, hence the stride of rows. With count
        // 10, candidates 0 to 7 go in two groups and 8 and 9 singly.
        for (; i + 4 <= count; i += 4) {
            int64_t dots[4];
            Dot4(p, q + static_cast<size_t>(first + i) * rows, rows, patternPlane, dots);
            for (int d = 0; d < 4; ++d)
                out[i + d].aPQ[c] = dots[d];
        }
        for (; i < count; ++i)
            out[i].aPQ[c] = Dot(p, q + static_cast<size_t>(first + i) * rows, patternPlane);
    }
    for (int32_t i = 0; i < count; ++i) {
        size_t col = static_cast<size_t>(first + i);
        // For a pattern of 5 columns at column 7 this is entry 12 minus entry 7, the squares of
        // columns 7 to 11.
        for (size_t c = 0; c < 3; ++c)
            out[i].aQQ[c] = buffer.pSquares[(col + pattern.nCols) * 3 + c] -
                            buffer.pSquares[col * 3 + c];
    }
}

SeamBest NewSeamBest()
{
    // Offsets start at 0, so a search in which nothing scores above 0 asks for no shift.
    return SeamBest{0.0, 0, 0, 1.0, {0.0, 0.0, 0.0}};
}

void ScoreCandidate(SeamBest *best, const CandidateSums &sums, const int64_t pp[3], int32_t k,
                    int32_t v)
{
    for (int c = 0; c < 3; ++c) {
        if (sums.aQQ[c] > 0 && pp[c] > 0) {
            double pq = static_cast<double>(sums.aPQ[c]);
            // The similarity is 256 when one strip is a constant multiple of the other. Pattern
            // 10, 20 against 20, 40 gives pq 1000, pp 500 and qq 2000, so 1000000 x 256 / 1000000
            // = 256.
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
        // The square root turns the ratio of squares into one of brightness: a candidate twice as
        // bright as the pattern has four times its squares and gives 2.
        best->fRatio = below > 0 ? std::sqrt(above / below) : 1.0;
    } else if (score == best->fScore) {
        // If the best is k 3, v -1 and a candidate at k 0, v 2 ties with it, the record becomes k
        // 0, v -1; the ratio stays that of the earlier candidate.
        if (v == 0)
            best->nV = 0;
        if (k == 0)
            best->nK = 0;
    }
}
