#include "editor/stitch/autostitch_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "editor/stitch/blend_layout.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORB_SAMPLING_X86 1
#endif

namespace {

// Truncation toward zero into int32 range, inline for the sampling loops
// (as TruncSaturated).
int32_t TruncInt(double value)
{
    if (value > -2147483648.0 && value < 2147483648.0)
        return static_cast<int32_t>(value);
    return TruncSaturated(value);
}

// Where one column of a strip reads: its source column x, and for a
// vertical position t the source row shift + t secant.
struct StripColumn {
    int32_t nX;
    double fShift;
    double fSecant;
};

StripColumn ColumnOf(const StripJob &job, int32_t j)
{
    const SeamImage &g = *job.pImage;
    double theta = job.fTheta0 + j * job.fOmega;
    double tangent = std::tan(theta);
    StripColumn c;
    c.fSecant = 1.0 / std::cos(theta);
    c.nX = std::clamp(TruncSaturated(g.fDist * tangent + g.fCentre), g.nFirstCol, g.nEndCol - 1);
    c.fShift = g.fHorizon + g.fDist * tangent * g.fSkewRate;
    return c;
}

// The source row of row r of a strip starting at position t0, limited to
// the usable rows.
int32_t RowOf(const SeamImage &g, const StripColumn &c, double t0, int32_t r)
{
    double y = c.fShift + (t0 + r) * c.fSecant;
    return std::clamp(TruncInt(y), g.nFirstRow, g.nEndRow - 1);
}

// The rows of one column through the tone table into the column's three
// planes; pixel(row) is where the source pixel of a row lies.
template <typename Pixel>
void SampleRows(const SeamImage &g, const StripColumn &c, double t0, int32_t rows,
                const uint8_t tone[256], uint8_t *const planes[3], Pixel pixel)
{
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t *p = pixel(RowOf(g, c, t0, r));
        planes[0][r] = tone[p[0]];
        planes[1][r] = tone[p[1]];
        planes[2][r] = tone[p[2]];
    }
}

void SampleColumnPlain(const StripJob &job, const StripColumn &c, uint8_t *const planes[3])
{
    const SeamImage &g = *job.pImage;
    int32_t rows = job.pPlanar->nRows;
    if (g.pView != nullptr) {
        const LevelledView &view = *g.pView;
        SampleRows(g, c, job.fTop, rows, job.pTone, planes,
                   [&](int32_t row) { return LevelledPixel(view, c.nX, row); });
    } else {
        const uint8_t *column = g.pRaster->pBits + static_cast<size_t>(c.nX) * g.pRaster->nStride;
        SampleRows(g, c, job.fTop, rows, job.pTone, planes,
                   [&](int32_t row) { return column + static_cast<size_t>(row) * 4; });
    }
}

#ifdef ORB_SAMPLING_X86
#define ORB_AVX512 "avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi"
// The compiler's 512-bit headers start their unmasked results from an
// "undefined" vector, which its own warning then takes for an uninitialised
// one; no value below is read before it is written.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// The gathers below read a levelled row as three doubles or six int32s.
static_assert(sizeof(LevelledRow) == 24 && offsetof(LevelledRow, fStep) == 8 &&
                  offsetof(LevelledRow, nSourceRow) == 16 && offsetof(LevelledRow, bInside) == 20,
              "levelled rows as the sampling's gathers read them");

// The tone table as four vectors of 64 entries.
struct ToneVectors {
    __m512i a, b, c, d;
};

__attribute__((target(ORB_AVX512))) ToneVectors ToneVectorsOf(const uint8_t tone[256])
{
    return ToneVectors{_mm512_loadu_si512(tone), _mm512_loadu_si512(tone + 64),
                       _mm512_loadu_si512(tone + 128), _mm512_loadu_si512(tone + 192)};
}

// Every byte of 16 pixels through the table: the low seven bits pick an
// entry of each half of it, the top bit the half.
__attribute__((target(ORB_AVX512))) __m512i Toned(const ToneVectors &tone, __m512i pixels)
{
    __m512i low = _mm512_permutex2var_epi8(tone.a, pixels, tone.b);
    __m512i high = _mm512_permutex2var_epi8(tone.c, pixels, tone.d);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(pixels), low, high);
}

// RowOf for rows r to r + 7. Limiting before the truncation gives the same
// rows as after it, the limits being whole; a NaN position takes the first
// row either way (TruncSaturated makes it 0, below or at the first row).
__attribute__((target(ORB_AVX512))) __m256i RowsOf(const SeamImage &g, const StripColumn &c,
                                                   double t0, int32_t r)
{
    __m256i lanes =
        _mm256_add_epi32(_mm256_set1_epi32(r), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m512d t = _mm512_add_pd(_mm512_set1_pd(t0), _mm512_cvtepi32_pd(lanes));
    __m512d y =
        _mm512_add_pd(_mm512_set1_pd(c.fShift), _mm512_mul_pd(t, _mm512_set1_pd(c.fSecant)));
    // A NaN y gives max's second operand.
    y = _mm512_max_pd(y, _mm512_set1_pd(g.nFirstRow));
    y = _mm512_min_pd(y, _mm512_set1_pd(g.nEndRow - 1));
    return _mm512_cvttpd_epi32(y);
}

// RoundHalfAway of eight values. A zero may keep the sign of its value;
// the sampling only tests it against the columns and makes it an integer.
__attribute__((target(ORB_AVX512))) __m512d RoundHalfAway8(__m512d x)
{
    __mmask8 exact = _mm512_cmp_pd_mask(_mm512_abs_pd(x), _mm512_set1_pd(4503599627370496.0),
                                        _CMP_LT_OQ);
    __m512d whole = _mm512_roundscale_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __mmask8 half = _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(x, whole)),
                                       _mm512_set1_pd(0.5), _CMP_GE_OQ);
    __m512d one = _mm512_or_pd(_mm512_set1_pd(1.0),
                               _mm512_and_pd(x, _mm512_set1_pd(-0.0)));
    return _mm512_mask_blend_pd(exact, x, _mm512_mask_add_pd(whole, half, whole, one));
}

// Where LevelledPixel finds the pixels of levelled column x in the given
// rows (the lanes of lanes only): byte offsets into the source; *found
// tells the lanes that read the picture rather than black.
__attribute__((target(ORB_AVX512))) __m256i LevelledOffsets(const LevelledView &view, int32_t x,
                                                            __m256i rows, __mmask8 lanes,
                                                            __mmask8 *found)
{
    const LevelledRow *table = view.pRows;
    __m256i three = _mm256_add_epi32(rows, _mm256_add_epi32(rows, rows));
    __m256i six = _mm256_add_epi32(three, three);
    __m512d first = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), lanes, three, &table->fFirst, 8);
    __m512d step = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), lanes, three, &table->fStep, 8);
    __m256i source = _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), lanes, six,
                                                  &table->nSourceRow, 4);
    __m256i inside = _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), lanes, six,
                                                  &table->bInside, 4);
    __m512d column = RoundHalfAway8(
        _mm512_add_pd(first, _mm512_mul_pd(_mm512_set1_pd(x), step)));
    *found = lanes & _mm256_test_epi32_mask(inside, inside) &
             _mm512_cmp_pd_mask(column, _mm512_setzero_pd(), _CMP_GE_OQ) &
             _mm512_cmp_pd_mask(column, _mm512_set1_pd(view.pSource->nHeight), _CMP_LT_OQ);
    __m256i index = _mm512_cvttpd_epi32(column);
    return _mm256_add_epi32(_mm256_mullo_epi32(index, _mm256_set1_epi32(view.pSource->nStride)),
                            _mm256_slli_epi32(source, 2));
}

// The pixels of rows r to r + 7 of a column (the lanes of lanes only,
// black elsewhere), as SampleColumnPlain reads them.
__attribute__((target(ORB_AVX512))) __m256i PixelsOf(const SeamImage &g, const StripColumn &c,
                                                     double t0, int32_t r, __mmask8 lanes)
{
    __m256i rows = RowsOf(g, c, t0, r);
    if (g.pView != nullptr) {
        __mmask8 found = 0;
        __m256i offsets = LevelledOffsets(*g.pView, c.nX, rows, lanes, &found);
        return _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), found, offsets,
                                            g.pView->pSource->pBits, 1);
    }
    const uint8_t *column = g.pRaster->pBits + static_cast<size_t>(c.nX) * g.pRaster->nStride;
    return _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), lanes,
                                        _mm256_slli_epi32(rows, 2), column, 1);
}

// Byte c of each of 16 pixels, to the first 16 bytes.
alignas(64) constexpr uint8_t kChannelBytes[3][64] = {
    {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60},
    {1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61},
    {2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 62}};

// SampleColumnPlain, 16 rows at a time.
__attribute__((target(ORB_AVX512))) void SampleColumnAvx512(const StripJob &job,
                                                            const StripColumn &c,
                                                            const ToneVectors &tone,
                                                            uint8_t *const planes[3])
{
    const SeamImage &g = *job.pImage;
    int32_t rows = job.pPlanar->nRows;
    __m512i channels[3];
    for (int k = 0; k < 3; ++k)
        channels[k] = _mm512_load_si512(kChannelBytes[k]);
    for (int32_t r = 0; r < rows; r += 16) {
        int32_t left = std::min(rows - r, 16);
        auto lanes = static_cast<__mmask16>((1u << left) - 1);
        __m256i low = PixelsOf(g, c, job.fTop, r, static_cast<__mmask8>(lanes));
        __m256i high = PixelsOf(g, c, job.fTop, r + 8, static_cast<__mmask8>(lanes >> 8));
        __m512i pixels = _mm512_inserti64x4(_mm512_zextsi256_si512(low), high, 1);
        __m512i toned = Toned(tone, pixels);
        for (int k = 0; k < 3; ++k)
            _mm512_mask_storeu_epi8(planes[k] + r, lanes,
                                    _mm512_permutexvar_epi8(channels[k], toned));
    }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

void SampleColumnsWith(SearchKernel kernel, const StripJob &job, int32_t from, int32_t to)
{
#ifdef ORB_SAMPLING_X86
    bool wide = kernel == SearchKernel::kAvx512;
    ToneVectors tone{};
    if (wide)
        tone = ToneVectorsOf(job.pTone);
#else
    (void)kernel;
#endif
    PlanarStrip *out = job.pPlanar;
    for (int32_t j = from; j < to; ++j) {
        StripColumn c = ColumnOf(job, j);
        uint8_t *const planes[3] = {PlanarColumn(*out, 0, j), PlanarColumn(*out, 1, j),
                                    PlanarColumn(*out, 2, j)};
#ifdef ORB_SAMPLING_X86
        if (wide)
            SampleColumnAvx512(job, c, tone, planes);
        else
#endif
            SampleColumnPlain(job, c, planes);
        FinishPlanarColumn(out, j);
    }
}

void SampleColumns(const StripJob &job, int32_t from, int32_t to)
{
    SampleColumnsWith(FastestKernel(), job, from, to);
}

void RowsRead(const StripJob &job, int32_t *first, int32_t *end)
{
    // The rows of a column rise with its row, so its first and last rows
    // bound them.
    const SeamImage &g = *job.pImage;
    *first = g.nEndRow;
    *end = g.nFirstRow;
    for (int32_t j = 0; j < job.pPlanar->nCols; ++j) {
        StripColumn c = ColumnOf(job, j);
        *first = std::min(*first, RowOf(g, c, job.fTop, 0));
        *end = std::max(*end, RowOf(g, c, job.fTop, job.pPlanar->nRows - 1) + 1);
    }
}
