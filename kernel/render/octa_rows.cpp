#include "kernel/render/octa_rows.h"

#include <cstring>

#include <immintrin.h>

#include "kernel/render/tile_rows.h"
#include "kernel/render/vector_pixels.h"

namespace {

// Output columns gathered before they are turned into rows and stored.
constexpr int32_t kChunkColumns = 16;

// The rays of four lanes (one half of a group of eight rows).
struct Rays4 {
    __m256d x, y, z;
};

// The faces as the lanes read them.
struct Faces4 {
    __m256d rows;     // N
    __m256d lastRow;  // N - 1
    __m256i faceLow;  // byte offsets of faces 0 to 3 from face 0
    __m256i faceHigh; // and of faces 4 to 7
    const int *base;  // face 0
};

ORB_VECTOR Faces4 FacesOf(const OctaJob &job)
{
    Faces4 faces;
    faces.rows = _mm256_set1_pd(job.nFaceRows);
    faces.lastRow = _mm256_set1_pd(job.nFaceRows - 1);
    // Offsets as integers: the faces are separate blocks, and the gathers
    // add the offsets to face 0's address themselves.
    alignas(32) int64_t offsets[8];
    const auto first = reinterpret_cast<uintptr_t>(job.apFace[0]);
    for (int f = 0; f < 8; ++f)
        offsets[f] = static_cast<int64_t>(reinterpret_cast<uintptr_t>(job.apFace[f]) - first);
    faces.faceLow = _mm256_load_si256(reinterpret_cast<const __m256i *>(offsets));
    faces.faceHigh = _mm256_load_si256(reinterpret_cast<const __m256i *>(offsets + 4));
    faces.base = reinterpret_cast<const int *>(job.apFace[0]);
    return faces;
}

ORB_VECTOR inline __m256d Abs(__m256d v)
{
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
}

ORB_VECTOR inline Rays4 Add(const Rays4 &p, const Rays4 &step)
{
    return Rays4{_mm256_add_pd(p.x, step.x), _mm256_add_pd(p.y, step.y),
                 _mm256_add_pd(p.z, step.z)};
}

ORB_VECTOR inline Rays4 Subtract(const Rays4 &p, const Rays4 &step)
{
    return Rays4{_mm256_sub_pd(p.x, step.x), _mm256_sub_pd(p.y, step.y),
                 _mm256_sub_pd(p.z, step.z)};
}

ORB_VECTOR inline Rays4 Broadcast(const double v[3])
{
    return Rays4{_mm256_set1_pd(v[0]), _mm256_set1_pd(v[1]), _mm256_set1_pd(v[2])};
}

// Byte offsets from face 0 of the faces of four rays, picked as
// FaceOfDirection picks them, NaN coordinates included: a y that is not
// >= 0 selects faces 2 and 3, then x < 0 face 2; otherwise x >= 0 face 0.
// code is the same for two rays exactly when their faces are.
ORB_VECTOR inline __m256i FaceOffsetsOf(const Faces4 &faces, const Rays4 &p, __m256i *code)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256i below = _mm256_castpd_si256(_mm256_cmp_pd(p.x, zero, _CMP_LT_OQ));
    const __m256i notAbove = _mm256_castpd_si256(_mm256_cmp_pd(p.x, zero, _CMP_NGE_UQ));
    const __m256i south = _mm256_castpd_si256(_mm256_cmp_pd(p.y, zero, _CMP_NGE_UQ));
    const __m256i up = _mm256_castpd_si256(_mm256_cmp_pd(p.z, zero, _CMP_LT_OQ));
    // Face f of a half (0 to 3) is the 64-bit offset at 32-bit entries 2f
    // and 2f + 1: f = 2 south + (south ? x not < 0 : x not >= 0).
    const __m256i odd = _mm256_or_si256(_mm256_andnot_si256(below, south),
                                        _mm256_andnot_si256(south, notAbove));
    const __m256i pick = _mm256_or_si256(
        _mm256_set1_epi64x(int64_t{1} << 32),
        _mm256_or_si256(_mm256_and_si256(odd, _mm256_set1_epi64x(0x0000000200000002)),
                        _mm256_and_si256(south, _mm256_set1_epi64x(0x0000000400000004))));
    *code = _mm256_or_si256(pick, _mm256_and_si256(up, _mm256_set1_epi64x(8)));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(faces.faceLow, pick),
                              _mm256_permutevar8x32_epi32(faces.faceHigh, pick), up);
}

// Entries T(r) + q of four rays whose |x| + |y| + |z| have the reciprocals
// inverse, by the arithmetic of FaceRowOf and FaceEntryOf.
ORB_VECTOR inline __m128i EntriesOf(const Faces4 &faces, __m256d ax, __m256d ay, __m256d inverse)
{
    __m256d row = _mm256_mul_pd(_mm256_mul_pd(faces.rows, _mm256_add_pd(ax, ay)), inverse);
    row = _mm256_blendv_pd(faces.lastRow, row, _mm256_cmp_pd(row, faces.rows, _CMP_LT_OQ));
    row = _mm256_round_pd(row, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m256d entry = _mm256_mul_pd(_mm256_mul_pd(faces.rows, ay), inverse);
    entry = _mm256_blendv_pd(row, entry, _mm256_cmp_pd(entry, row, _CMP_LT_OQ));
    const __m128i r = _mm256_cvttpd_epi32(row);
    const __m128i triangular =
        _mm_srli_epi32(_mm_mullo_epi32(r, _mm_add_epi32(r, _mm_set1_epi32(1))), 1);
    return _mm_add_epi32(triangular, _mm256_cvttpd_epi32(entry));
}

// The entries of four lanes, each from its own face. One-byte entries are
// read as the four bytes ending at the entry (or the face's first four),
// so that no read passes the face's end; faces then hold at least six.
template <int kFaceBytes>
ORB_VECTOR inline __m128i EntryValues(const Faces4 &faces, __m256i faceOffsets, __m128i entries)
{
    if constexpr (kFaceBytes == 4) {
        const __m256i at = _mm256_add_epi64(
            faceOffsets, _mm256_slli_epi64(_mm256_cvtepi32_epi64(entries), 2));
        return _mm256_i64gather_epi32(faces.base, at, 1);
    } else {
        const __m128i back = _mm_min_epi32(entries, _mm_set1_epi32(3));
        const __m256i at =
            _mm256_add_epi64(faceOffsets, _mm256_cvtepi32_epi64(_mm_sub_epi32(entries, back)));
        const __m128i words = _mm256_i64gather_epi32(faces.base, at, 1);
        return _mm_and_si128(_mm_srlv_epi32(words, _mm_slli_epi32(back, 3)),
                             _mm_set1_epi32(0xFF));
    }
}

// The face entries of four rays with the exact reciprocals.
template <int kFaceBytes>
ORB_VECTOR inline __m128i ExactValues(const Faces4 &faces, const Rays4 &p)
{
    const __m256d ax = Abs(p.x), ay = Abs(p.y);
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(ax, ay), Abs(p.z));
    const __m256d inverse = _mm256_div_pd(_mm256_set1_pd(1.0), sum);
    __m256i code;
    const __m256i offsets = FaceOffsetsOf(faces, p, &code);
    return EntryValues<kFaceBytes>(faces, offsets, EntriesOf(faces, ax, ay, inverse));
}

// A lane's reciprocal carried along its row, as IndexShade carries it.
struct Reciprocals {
    __m256i code;    // the faces of the previous pixels; none at a row's start
    __m256d inverse; // their reciprocals
};

ORB_VECTOR inline __m128i RefinedValues(const Faces4 &faces, const Rays4 &p, Reciprocals *carried)
{
    const __m256d ax = Abs(p.x), ay = Abs(p.y);
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(ax, ay), Abs(p.z));
    __m256i code;
    const __m256i offsets = FaceOffsetsOf(faces, p, &code);
    const __m256d refined = _mm256_mul_pd(
        carried->inverse,
        _mm256_sub_pd(_mm256_set1_pd(2.0), _mm256_mul_pd(sum, carried->inverse)));
    const __m256d keep =
        _mm256_and_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(code, carried->code)),
                      _mm256_cmp_pd(refined, _mm256_setzero_pd(), _CMP_GT_OQ));
    __m256d inverse = refined;
    if (_mm256_movemask_pd(keep) != 0xF)
        inverse = _mm256_blendv_pd(_mm256_div_pd(_mm256_set1_pd(1.0), sum), refined, keep);
    carried->code = code;
    carried->inverse = inverse;
    return EntryValues<1>(faces, offsets, EntriesOf(faces, ax, ay, inverse));
}

// Four-byte pixels of face entries.
template <int kFaceBytes>
ORB_VECTOR inline __m128i ColourOf(const OctaJob &job, __m128i values)
{
    if constexpr (kFaceBytes == 4)
        return values;
    else
        return _mm_i32gather_epi32(reinterpret_cast<const int *>(job.pTable), values, 4);
}

ORB_VECTOR inline __m256i Join(__m128i low, __m128i high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The grid of the anti-aliased renderer as the lanes step it.
struct Grid4 {
    Rays4 quarter, halfColumn, halfRow;
};

ORB_VECTOR Grid4 Grid4Of(const OctaRays &rays)
{
    const OctaGrid grid = GridOf(rays);
    return Grid4{Broadcast(grid.aQuarter), Broadcast(grid.aHalfColumn),
                 Broadcast(grid.aHalfRow)};
}

// The mean of the 2 x 2 grid of samples around each lane's ray, stepped
// as AntialiasShade steps it.
template <int kFaceBytes>
ORB_VECTOR inline __m256i GridMean(const OctaJob &job, const Faces4 &faces, const Grid4 &grid,
                                   const Rays4 (&ray)[2])
{
    __m256i samples[4];
    __m128i halves[2][4];
    for (int h = 0; h < 2; ++h) {
        Rays4 p = Subtract(ray[h], grid.quarter);
        halves[h][0] = ColourOf<kFaceBytes>(job, ExactValues<kFaceBytes>(faces, p));
        p = Add(p, grid.halfColumn);
        halves[h][1] = ColourOf<kFaceBytes>(job, ExactValues<kFaceBytes>(faces, p));
        p = Add(Subtract(p, grid.halfColumn), grid.halfRow);
        halves[h][2] = ColourOf<kFaceBytes>(job, ExactValues<kFaceBytes>(faces, p));
        p = Add(p, grid.halfColumn);
        halves[h][3] = ColourOf<kFaceBytes>(job, ExactValues<kFaceBytes>(faces, p));
    }
    for (int s = 0; s < 4; ++s)
        samples[s] = Join(halves[0][s], halves[1][s]);
    return Mean(samples[0], samples[1], samples[2], samples[3]);
}

// The chunk's columns of eight rows: column j is half j / 8, entry j % 8.
using ChunkColumns = __m256i[2][8];

// Eight output rows of four-byte pixels from row (the chunk's first pixel
// in its top row) down by stride, averaged with the pixels there when
// blending.
ORB_VECTOR void StorePixelRows(ChunkColumns &column, int32_t used, bool blend, uint8_t *row,
                               int64_t stride)
{
    Transpose(column[0]);
    Transpose(column[1]);
    for (int r = 0; r < kOctaLaneRows; ++r, row -= stride) {
        auto *at = reinterpret_cast<__m256i *>(row);
        if (used == kChunkColumns) {
            __m256i left = column[0][r], right = column[1][r];
            if (blend) {
                left = Average(_mm256_loadu_si256(at), left);
                right = Average(_mm256_loadu_si256(at + 1), right);
            }
            _mm256_storeu_si256(at, left);
            _mm256_storeu_si256(at + 1, right);
            continue;
        }
        alignas(32) uint8_t pixels[kChunkColumns * 4] = {};
        const size_t bytes = static_cast<size_t>(used) * 4;
        auto *buffer = reinterpret_cast<__m256i *>(pixels);
        if (blend) {
            std::memcpy(pixels, row, bytes);
            _mm256_store_si256(buffer, Average(_mm256_load_si256(buffer), column[0][r]));
            _mm256_store_si256(buffer + 1, Average(_mm256_load_si256(buffer + 1), column[1][r]));
        } else {
            _mm256_store_si256(buffer, column[0][r]);
            _mm256_store_si256(buffer + 1, column[1][r]);
        }
        std::memcpy(row, pixels, bytes);
    }
}

// Eight output rows of bytes (each the low byte of its column entry).
ORB_VECTOR void StoreByteRows(ChunkColumns &column, int32_t used, uint8_t *row, int64_t stride)
{
    Transpose(column[0]);
    Transpose(column[1]);
    // Two rows' sixteen entries to bytes, the packs working within 128-bit
    // halves: the permutation puts each row's four runs of four in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int r = 0; r < kOctaLaneRows; r += 2, row -= 2 * stride) {
        const __m256i upper = _mm256_packus_epi32(column[0][r], column[1][r]);
        const __m256i lower = _mm256_packus_epi32(column[0][r + 1], column[1][r + 1]);
        const __m256i bytes =
            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(upper, lower), order);
        if (used == kChunkColumns) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row), _mm256_castsi256_si128(bytes));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row - stride),
                             _mm256_extracti128_si256(bytes, 1));
            continue;
        }
        alignas(32) uint8_t both[2 * kChunkColumns];
        _mm256_store_si256(reinterpret_cast<__m256i *>(both), bytes);
        std::memcpy(row, both, static_cast<size_t>(used));
        std::memcpy(row - stride, both + kChunkColumns, static_cast<size_t>(used));
    }
}

template <OctaShading kShading, int kFaceBytes>
ORB_VECTOR void LaneRows(const OctaJob &job, int32_t first, int32_t groups, double rowRay[3])
{
    constexpr bool kBytesOut = kShading == OctaShading::kIndex || kShading == OctaShading::kByte;
    const OctaRays &rays = job.rays;
    const Faces4 faces = FacesOf(job);
    const Rays4 step = Broadcast(rays.aColumnStep);
    const Grid4 grid = Grid4Of(rays);
    for (int32_t g = 0; g < groups; ++g) {
        // Each lane's row ray, the row steps added one row at a time.
        alignas(32) double start[3][kOctaLaneRows];
        for (int k = 0; k < kOctaLaneRows; ++k) {
            for (int a = 0; a < 3; ++a) {
                start[a][k] = rowRay[a];
                rowRay[a] += rays.aRowStep[a];
            }
        }
        Rays4 ray[2];
        for (int h = 0; h < 2; ++h)
            ray[h] = Rays4{_mm256_load_pd(start[0] + 4 * h), _mm256_load_pd(start[1] + 4 * h),
                           _mm256_load_pd(start[2] + 4 * h)};
        Reciprocals carried[2];
        for (Reciprocals &lane : carried)
            lane = Reciprocals{_mm256_set1_epi64x(-1), _mm256_setzero_pd()};
        const int32_t top = first + g * kOctaLaneRows;
        uint8_t *row = job.pPixels + job.nStride * (rays.nHeight - 1 - top);
        for (int32_t c = 0; c < rays.nWidth; c += kChunkColumns) {
            const int32_t used = rays.nWidth - c < kChunkColumns ? rays.nWidth - c : kChunkColumns;
            ChunkColumns column;
            for (int32_t j = used; j < kChunkColumns; ++j)
                column[j / 8][j % 8] = _mm256_setzero_si256();
            for (int32_t j = 0; j < used; ++j) {
                __m256i &out = column[j / 8][j % 8];
                if constexpr (kShading == OctaShading::kAntialias) {
                    out = GridMean<kFaceBytes>(job, faces, grid, ray);
                } else if constexpr (kShading == OctaShading::kIndex) {
                    out = Join(RefinedValues(faces, ray[0], &carried[0]),
                               RefinedValues(faces, ray[1], &carried[1]));
                } else if constexpr (kShading == OctaShading::kByte) {
                    out = Join(ExactValues<1>(faces, ray[0]), ExactValues<1>(faces, ray[1]));
                } else {
                    out = Join(ColourOf<kFaceBytes>(job, ExactValues<kFaceBytes>(faces, ray[0])),
                               ColourOf<kFaceBytes>(job, ExactValues<kFaceBytes>(faces, ray[1])));
                }
                ray[0] = Add(ray[0], step);
                ray[1] = Add(ray[1], step);
            }
            if constexpr (kBytesOut)
                StoreByteRows(column, used, row + c, job.nStride);
            else
                StorePixelRows(column, used, kShading == OctaShading::kBlend, row + int64_t{c} * 4,
                               job.nStride);
        }
    }
}

template <OctaShading kShading>
void ColourLaneRows(const OctaJob &job, int32_t first, int32_t groups, double rowRay[3])
{
    if (job.nFaceBytes == 4)
        LaneRows<kShading, 4>(job, first, groups, rowRay);
    else
        LaneRows<kShading, 1>(job, first, groups, rowRay);
}

} // namespace

void RowRayOf(const OctaRays &rays, int32_t row, double ray[3])
{
    for (int a = 0; a < 3; ++a)
        ray[a] = rays.aStart[a];
    for (int32_t j = 0; j < row; ++j) {
        for (int a = 0; a < 3; ++a)
            ray[a] += rays.aRowStep[a];
    }
}

OctaGrid GridOf(const OctaRays &rays)
{
    OctaGrid grid{};
    for (int a = 0; a < 3; ++a) {
        grid.aQuarter[a] = (rays.aColumnStep[a] + rays.aRowStep[a]) / 4;
        grid.aHalfColumn[a] = rays.aColumnStep[a] / 2;
        grid.aHalfRow[a] = rays.aRowStep[a] / 2;
    }
    return grid;
}

bool OctaRowsUsable(const OctaJob &job)
{
    // One-byte entries are read four at a time from the face's first
    // entry on, so the face must hold four: N of 3 holds six.
    return VectorRowCodeUsable() && (job.nFaceBytes == 4 || job.nFaceRows >= 3);
}

void RenderOctaLaneRows(const OctaJob &job, int32_t first, int32_t groups, double rowRay[3])
{
    switch (job.shading) {
    case OctaShading::kPlain:
        return ColourLaneRows<OctaShading::kPlain>(job, first, groups, rowRay);
    case OctaShading::kBlend:
        return ColourLaneRows<OctaShading::kBlend>(job, first, groups, rowRay);
    case OctaShading::kAntialias:
        return ColourLaneRows<OctaShading::kAntialias>(job, first, groups, rowRay);
    case OctaShading::kIndex:
        return LaneRows<OctaShading::kIndex, 1>(job, first, groups, rowRay);
    case OctaShading::kByte:
        return LaneRows<OctaShading::kByte, 1>(job, first, groups, rowRay);
    }
}
