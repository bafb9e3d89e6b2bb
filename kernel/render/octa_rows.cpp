#include "kernel/render/octa_rows.h"

#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "kernel/render/octa_faces.h"
#include "kernel/render/render_output.h"
#include "kernel/render/tile_rows.h"
#include "kernel/render/vector_pixels.h"

namespace {

// Output columns gathered into the tiles before the tiles' rows are stored.
constexpr int32_t kChunkColumns = 16;
// Outputs this large do not stay cached anyway: written past the caches, a
// line written whole costs no read of its old contents. (The cylinder's
// tiles gain nothing by it; the octahedral chunks, whose samples cost more
// than their stores, do.)
constexpr int64_t kStreamBytes = int64_t{4} << 20;

// The rays of four lanes (one half of a group of eight rows).
struct Rays4 {
    __m256d x, y, z;
};

// The addresses of a set of eight faces, as the lanes pick them.
struct FaceTable {
    __m256i low;  // faces 0 to 3
    __m256i high; // faces 4 to 7
};

ORB_VECTOR FaceTable FaceTableOf(uint8_t *const *faces)
{
    alignas(32) uint64_t addresses[8];
    for (int f = 0; f < 8; ++f)
        addresses[f] = reinterpret_cast<uintptr_t>(faces[f]);
    return FaceTable{_mm256_load_si256(reinterpret_cast<const __m256i *>(addresses)),
                     _mm256_load_si256(reinterpret_cast<const __m256i *>(addresses + 4))};
}

// The faces as the lanes read them.
struct Faces4 {
    __m256d rows;    // N
    __m128i lastRow; // N - 1
    FaceTable colour; // the job's faces
    FaceTable depth;  // the depth faces rendered beside them, if any
};

ORB_VECTOR Faces4 FacesOf(const OctaJob &job)
{
    Faces4 faces{_mm256_set1_pd(job.nFaceRows), _mm_set1_epi32(job.nFaceRows - 1),
                 FaceTableOf(job.apFace), {}};
    if (job.apDepthFace != nullptr)
        faces.depth = FaceTableOf(job.apDepthFace);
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

// The face and entry of each of four rays.
struct Samples4 {
    __m256i pick;    // the face within its half of the table, as entries of a permutation
    __m256i up;      // set where the face is in the upper half (z < 0)
    __m128i entries; // T(r) + q
};

// The faces of four rays, picked as FaceOfDirection picks them, NaN
// coordinates included: a y that is not >= 0 selects faces 2 and 3, then
// x < 0 face 2; otherwise x >= 0 face 0. code is the same for two rays
// exactly when their faces are.
ORB_VECTOR inline void FacesOfRays(const Rays4 &p, Samples4 *samples, __m256i *code)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d notBelow = _mm256_cmp_pd(p.x, zero, _CMP_NLT_UQ);
    const __m256d notAbove = _mm256_cmp_pd(p.x, zero, _CMP_NGE_UQ);
    const __m256d south = _mm256_cmp_pd(p.y, zero, _CMP_NGE_UQ);
    samples->up = _mm256_castpd_si256(_mm256_cmp_pd(p.z, zero, _CMP_LT_OQ));
    // Face f of a half (0 to 3) is the 64-bit address at 32-bit entries 2f
    // and 2f + 1: f = 2 south + (south ? x not < 0 : x not >= 0).
    const __m256i odd = _mm256_castpd_si256(_mm256_blendv_pd(notAbove, notBelow, south));
    samples->pick = _mm256_or_si256(
        _mm256_set1_epi64x(int64_t{1} << 32),
        _mm256_or_si256(_mm256_and_si256(odd, _mm256_set1_epi64x(0x0000000200000002)),
                        _mm256_and_si256(_mm256_castpd_si256(south),
                                         _mm256_set1_epi64x(0x0000000400000004))));
    *code = _mm256_or_si256(samples->pick, _mm256_and_si256(samples->up, _mm256_set1_epi64x(8)));
}

// Entries T(r) + q of four rays whose |x| + |y| + |z| have the reciprocals
// inverse, by the arithmetic of FaceRowOf and FaceEntryOf.
ORB_VECTOR inline __m128i EntriesOf(const Faces4 &faces, __m256d ax, __m256d ay, __m256d inverse)
{
    const __m256d row = _mm256_mul_pd(_mm256_mul_pd(faces.rows, _mm256_add_pd(ax, ay)), inverse);
    const __m256d entry = _mm256_mul_pd(_mm256_mul_pd(faces.rows, ay), inverse);
    // The products are not negative, so a row below N truncates as the row
    // limited to N - 1 does, and an entry below the row as the entry
    // limited to the row. Both are limited after truncation, as unsigned
    // numbers: NaN and values past 2^31 truncate to 2^31, above every
    // limit, so they take the limit as the comparisons of NaN do.
    const __m128i r = _mm_min_epu32(_mm256_cvttpd_epi32(row), faces.lastRow);
    const __m128i q = _mm_min_epu32(_mm256_cvttpd_epi32(entry), r);
    const __m128i triangular =
        _mm_srli_epi32(_mm_mullo_epi32(r, _mm_add_epi32(r, _mm_set1_epi32(1))), 1);
    return _mm_add_epi32(triangular, q);
}

// The addresses of four samples' entries of kEntryBytes bytes, each in its
// own face of table, into at.
template <int kEntryBytes>
ORB_VECTOR inline void StoreAddresses(const FaceTable &table, const Samples4 &samples,
                                      uint64_t *at)
{
    const __m256i faces =
        _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(table.low, samples.pick),
                           _mm256_permutevar8x32_epi32(table.high, samples.pick), samples.up);
    __m256i offsets = _mm256_cvtepi32_epi64(samples.entries);
    if constexpr (kEntryBytes == 4)
        offsets = _mm256_slli_epi64(offsets, 2);
    _mm256_store_si256(reinterpret_cast<__m256i *>(at), _mm256_add_epi64(faces, offsets));
}

// |x|, |y| and |x| + |y| + |z| of four rays; of folded rays (kFolded),
// whose coordinates are all their own absolute values, x, y and their sum.
struct Sums4 {
    __m256d ax, ay, sum;
};

template <bool kFolded>
ORB_VECTOR inline Sums4 SumsOf(const Rays4 &p)
{
    const __m256d ax = kFolded ? p.x : Abs(p.x), ay = kFolded ? p.y : Abs(p.y);
    return Sums4{ax, ay, _mm256_add_pd(_mm256_add_pd(ax, ay), kFolded ? p.z : Abs(p.z))};
}

// The entries of four rays with the exact reciprocals.
template <bool kFolded>
ORB_VECTOR inline __m128i ExactEntries(const Faces4 &faces, const Rays4 &p)
{
    const Sums4 sums = SumsOf<kFolded>(p);
    return EntriesOf(faces, sums.ax, sums.ay, _mm256_div_pd(_mm256_set1_pd(1.0), sums.sum));
}

// The samples of four rays with the exact reciprocals.
ORB_VECTOR inline Samples4 ExactSamples(const Faces4 &faces, const Rays4 &p)
{
    Samples4 samples;
    __m256i code;
    FacesOfRays(p, &samples, &code);
    samples.entries = ExactEntries<false>(faces, p);
    return samples;
}

// A lane's reciprocal carried along its row, as IndexShade carries it.
struct Reciprocals {
    __m256i code;    // the faces of the previous pixels; none at a row's start
    __m256d inverse; // their reciprocals
};

// The entries of four rays on the faces of code, the reciprocals refined
// from the carried ones where the faces stayed the same.
template <bool kFolded>
ORB_VECTOR inline __m128i RefinedEntries(const Faces4 &faces, const Rays4 &p, __m256i code,
                                         Reciprocals *carried)
{
    const Sums4 sums = SumsOf<kFolded>(p);
    const __m256d refined =
        _mm256_mul_pd(carried->inverse, _mm256_sub_pd(_mm256_set1_pd(2.0),
                                                      _mm256_mul_pd(sums.sum, carried->inverse)));
    const __m256d keep =
        _mm256_and_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(code, carried->code)),
                      _mm256_cmp_pd(refined, _mm256_setzero_pd(), _CMP_GT_OQ));
    __m256d inverse = refined;
    if (_mm256_movemask_pd(keep) != 0xF)
        inverse = _mm256_blendv_pd(_mm256_div_pd(_mm256_set1_pd(1.0), sums.sum), refined, keep);
    carried->code = code;
    carried->inverse = inverse;
    return EntriesOf(faces, sums.ax, sums.ay, inverse);
}

// The four-byte pixel of a colour entry.
template <int kFaceBytes>
inline uint32_t ColourAt(const OctaJob &job, const uint8_t *entry)
{
    if constexpr (kFaceBytes == 4)
        return LoadPixel(entry);
    else
        return job.pTable[*entry];
}

inline const uint8_t *EntryAt(uint64_t address)
{
    return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(address));
}

// Lanes whose rays may lie on different faces: each sample is read through
// the address of its entry in its own face, one lane to a 64-bit slot. The
// depth samples have addresses of their own.
struct AnyFace {
    using Sample = Samples4;
    static constexpr int kLanesPerSlot = 1;
    static constexpr bool kDepthInColourSlots = false;

    ORB_VECTOR Samples4 Exact(const Faces4 &faces, const Rays4 &p) const
    {
        return ExactSamples(faces, p);
    }
    ORB_VECTOR Samples4 Refined(const Faces4 &faces, const Rays4 &p, int,
                                Reciprocals *carried) const
    {
        Samples4 samples;
        __m256i code;
        FacesOfRays(p, &samples, &code);
        samples.entries = RefinedEntries<false>(faces, p, code, carried);
        return samples;
    }
    template <int kEntryBytes>
    ORB_VECTOR void Put(const FaceTable &table, const Samples4 &samples, uint64_t *at) const
    {
        StoreAddresses<kEntryBytes>(table, samples, at);
    }
    template <int kFaceBytes>
    uint32_t Colour(const OctaJob &job, uint64_t slot, int) const
    {
        return ColourAt<kFaceBytes>(job, EntryAt(slot));
    }
    uint8_t ColourByte(uint64_t slot, int) const { return *EntryAt(slot); }
    uint8_t DepthByte(uint64_t slot, int) const { return *EntryAt(slot); }
};

// Lanes whose samples all lie on one face, their rays folded onto the
// face's octant: each sample is read through its entry's index in that
// face, two lanes to a 64-bit slot (one load for both). A depth sample is
// the colour sample's entry in the depth face.
struct OneFace {
    using Sample = __m128i;
    static constexpr int kLanesPerSlot = 2;
    static constexpr bool kDepthInColourSlots = true;
    const uint8_t *pColour;
    const uint8_t *pDepth;
    __m256i aCode[2]; // the face as FacesOfRays codes it, for each half

    ORB_VECTOR __m128i Exact(const Faces4 &faces, const Rays4 &p) const
    {
        return ExactEntries<true>(faces, p);
    }
    ORB_VECTOR __m128i Refined(const Faces4 &faces, const Rays4 &p, int half,
                               Reciprocals *carried) const
    {
        return RefinedEntries<true>(faces, p, aCode[half], carried);
    }
    template <int kEntryBytes>
    ORB_VECTOR void Put(const FaceTable &, __m128i entries, uint64_t *at) const
    {
        _mm_store_si128(reinterpret_cast<__m128i *>(at), entries);
    }
    static uint32_t EntryOf(uint64_t slot, int lane)
    {
        return static_cast<uint32_t>(slot >> (32 * lane));
    }
    template <int kFaceBytes>
    uint32_t Colour(const OctaJob &job, uint64_t slot, int lane) const
    {
        return ColourAt<kFaceBytes>(job, pColour + size_t{EntryOf(slot, lane)} * kFaceBytes);
    }
    uint8_t ColourByte(uint64_t slot, int lane) const { return pColour[EntryOf(slot, lane)]; }
    uint8_t DepthByte(uint64_t slot, int lane) const { return pDepth[EntryOf(slot, lane)]; }
};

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

// The 2 x 2 grid of samples around each lane's ray, stepped as
// AntialiasShade steps it: sample s into the slots at[s] (half h from
// slot h x kHalfSlots on).
template <int kFaceBytes, int kHalfSlots, typename Lookup>
ORB_VECTOR inline void GridSamples(const Lookup &lookup, const Faces4 &faces, const Grid4 &grid,
                                   const Rays4 (&ray)[2], uint64_t (*at)[2 * kHalfSlots])
{
    for (int h = 0; h < 2; ++h) {
        const int half = h * kHalfSlots;
        Rays4 p = Subtract(ray[h], grid.quarter);
        lookup.template Put<kFaceBytes>(faces.colour, lookup.Exact(faces, p), at[0] + half);
        p = Add(p, grid.halfColumn);
        lookup.template Put<kFaceBytes>(faces.colour, lookup.Exact(faces, p), at[1] + half);
        p = Add(Subtract(p, grid.halfColumn), grid.halfRow);
        lookup.template Put<kFaceBytes>(faces.colour, lookup.Exact(faces, p), at[2] + half);
        p = Add(p, grid.halfColumn);
        lookup.template Put<kFaceBytes>(faces.colour, lookup.Exact(faces, p), at[3] + half);
    }
}

// A chunk of output rows as it is gathered, row by row: four-byte pixels
// (the four samples of the grid for the anti-aliased renderer) or bytes.
struct PixelTile {
    alignas(32) uint32_t aPixel[4][kOctaLaneRows][kChunkColumns];
};

struct ByteTile {
    alignas(32) uint8_t aByte[kOctaLaneRows][kChunkColumns];
};

ORB_VECTOR inline __m256i LoadEight(const uint32_t *pixels)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(pixels));
}

// A tile row's eight pixels from `half` on: copied, or (blending) averaged
// with the eight at old, or the means of the grid's samples.
template <OctaShading kShading>
ORB_VECTOR inline __m256i TilePixels(const PixelTile &tile, int r, int half, const uint8_t *old)
{
    __m256i out = LoadEight(tile.aPixel[0][r] + half);
    if constexpr (kShading == OctaShading::kBlend)
        out = Average(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(old)), out);
    if constexpr (kShading == OctaShading::kAntialias)
        out = Mean(out, LoadEight(tile.aPixel[1][r] + half), LoadEight(tile.aPixel[2][r] + half),
                   LoadEight(tile.aPixel[3][r] + half));
    return out;
}

// The tile's eight rows of used pixels into the output from row (the
// chunk's first pixel in its top row) down by stride; with stream, the
// rows of a whole chunk (cache lines) are written past the caches.
template <OctaShading kShading>
ORB_VECTOR void StorePixelRows(const PixelTile &tile, int32_t used, uint8_t *row, int64_t stride,
                               bool stream)
{
    for (int r = 0; r < kOctaLaneRows; ++r, row -= stride) {
        if (used == kChunkColumns) {
            for (int half = 0; half < kChunkColumns; half += 8) {
                auto *at = reinterpret_cast<__m256i *>(row + half * 4);
                const __m256i pixels = TilePixels<kShading>(tile, r, half, row + half * 4);
                if (stream)
                    _mm256_stream_si256(at, pixels);
                else
                    _mm256_storeu_si256(at, pixels);
            }
            continue;
        }
        // A part chunk at the row's end, through a buffer.
        alignas(32) uint8_t pixels[kChunkColumns * 4] = {};
        const size_t bytes = static_cast<size_t>(used) * 4;
        std::memcpy(pixels, row, bytes);
        for (int half = 0; half < kChunkColumns; half += 8) {
            uint8_t *at = pixels + half * 4;
            _mm256_store_si256(reinterpret_cast<__m256i *>(at),
                               TilePixels<kShading>(tile, r, half, at));
        }
        std::memcpy(row, pixels, bytes);
    }
}

void StoreByteRows(const ByteTile &tile, int32_t used, uint8_t *row, int64_t stride)
{
    for (int r = 0; r < kOctaLaneRows; ++r, row -= stride) {
        if (used == kChunkColumns)
            std::memcpy(row, tile.aByte[r], kChunkColumns);
        else
            std::memcpy(row, tile.aByte[r], static_cast<size_t>(used));
    }
}

// Where a column's samples are kept between their arithmetic and their
// reads: kSamples colour samples and the depth sample, each in kSlots
// 64-bit slots of Lookup::kLanesPerSlot lanes. The depth samples are the
// colour samples' own (not the 8-bit renderer's, whose colour reciprocals
// are refined, nor the grid's) and share their slots where the lookup
// allows.
template <OctaShading kShading, typename Lookup>
struct ColumnSlots {
    static constexpr bool kAntialias = kShading == OctaShading::kAntialias;
    static constexpr int kSamples = kAntialias ? 4 : 1;
    static constexpr int kSlots = kOctaLaneRows / Lookup::kLanesPerSlot;
    static constexpr bool kShared =
        Lookup::kDepthInColourSlots && kShading != OctaShading::kIndex && !kAntialias;
    static constexpr int kDepthSlot = kShared ? 0 : kSamples;
    alignas(32) uint64_t at[kSamples + 1][kSlots];
};

// The arithmetic of one output column: where each lane's samples lie, into
// slots.
template <OctaShading kShading, int kFaceBytes, bool kDepth, typename Lookup>
ORB_VECTOR inline void SampleColumn(const Lookup &lookup, const Faces4 &faces, const Grid4 &grid,
                                    const Rays4 (&ray)[2], Reciprocals (&carried)[2],
                                    ColumnSlots<kShading, Lookup> *slots)
{
    using Slots = ColumnSlots<kShading, Lookup>;
    if constexpr (Slots::kAntialias)
        GridSamples<kFaceBytes, Slots::kSlots / 2>(lookup, faces, grid, ray, slots->at);
    for (int h = 0; h < 2; ++h) {
        const int half = h * Slots::kSlots / 2;
        typename Lookup::Sample samples;
        if constexpr (kShading == OctaShading::kIndex)
            samples = lookup.Refined(faces, ray[h], h, &carried[h]);
        else
            samples = lookup.Exact(faces, ray[h]);
        if constexpr (!Slots::kAntialias)
            lookup.template Put<kFaceBytes>(faces.colour, samples, slots->at[0] + half);
        if constexpr (kDepth && !Slots::kShared) {
            // The depth renderer divides exactly.
            if constexpr (kShading == OctaShading::kIndex)
                samples = lookup.Exact(faces, ray[h]);
            lookup.template Put<1>(faces.depth, samples, slots->at[Slots::kDepthSlot] + half);
        }
    }
}

// The reads of one output column: the samples in slots into column j of
// the tiles, each lane's into its row (the depth samples too when kDepth).
// The slots are read back from memory rather than taken out of the
// vectors: the loads keep the vector side free for the arithmetic.
template <OctaShading kShading, int kFaceBytes, bool kDepth, typename Lookup>
inline void ReadColumn(const OctaJob &job, const Lookup &lookup,
                       const ColumnSlots<kShading, Lookup> &slots, int32_t j,
                       PixelTile *pixels, ByteTile *bytes, ByteTile *depths)
{
    using Slots = ColumnSlots<kShading, Lookup>;
    constexpr bool kBytesOut = kShading == OctaShading::kIndex || kShading == OctaShading::kByte;
    constexpr int kSamples = Slots::kSamples;
    constexpr int kLanes = Lookup::kLanesPerSlot;
    const volatile uint64_t(*stored)[Slots::kSlots] = slots.at;
    for (int i = 0; i < Slots::kSlots; ++i) {
        uint64_t slot[kSamples + 1] = {};
        for (int s = 0; s < kSamples; ++s)
            slot[s] = stored[s][i];
        if constexpr (kDepth && !Slots::kShared)
            slot[kSamples] = stored[kSamples][i];
        for (int l = 0; l < kLanes; ++l) {
            const int k = i * kLanes + l;
            for (int s = 0; s < kSamples; ++s) {
                if constexpr (kBytesOut)
                    bytes->aByte[k][j] = lookup.ColourByte(slot[s], l);
                else
                    pixels->aPixel[s][k][j] = lookup.template Colour<kFaceBytes>(job, slot[s], l);
            }
            if constexpr (kDepth)
                depths->aByte[k][j] = lookup.DepthByte(slot[Slots::kDepthSlot], l);
        }
    }
}

// The lookup of the samples of rays on one face.
ORB_VECTOR OneFace OneFaceOf(const OctaJob &job, int32_t face, const Rays4 (&ray)[2])
{
    OneFace lookup{
        job.apFace[face], job.apDepthFace != nullptr ? job.apDepthFace[face] : nullptr, {}};
    for (int h = 0; h < 2; ++h) {
        Samples4 samples;
        FacesOfRays(ray[h], &samples, &lookup.aCode[h]);
    }
    return lookup;
}

// The face of rays whose every coordinate lies at least `margin` from zero
// on one side in all eight lanes, or -1.
ORB_VECTOR inline int32_t FaceOfSides(const Rays4 (&ray)[2], const Rays4 &margin)
{
    const __m256d low[3] = {_mm256_min_pd(ray[0].x, ray[1].x), _mm256_min_pd(ray[0].y, ray[1].y),
                            _mm256_min_pd(ray[0].z, ray[1].z)};
    const __m256d high[3] = {_mm256_max_pd(ray[0].x, ray[1].x),
                             _mm256_max_pd(ray[0].y, ray[1].y),
                             _mm256_max_pd(ray[0].z, ray[1].z)};
    const __m256d margins[3] = {margin.x, margin.y, margin.z};
    bool positive[3], negative[3];
    for (int a = 0; a < 3; ++a) {
        positive[a] = _mm256_movemask_pd(_mm256_cmp_pd(low[a], margins[a], _CMP_GE_OQ)) == 0xF;
        negative[a] = _mm256_movemask_pd(_mm256_cmp_pd(
                          high[a], _mm256_xor_pd(margins[a], _mm256_set1_pd(-0.0)),
                          _CMP_LT_OQ)) == 0xF;
        if (!positive[a] && !negative[a])
            return -1;
    }
    return FaceOfDirection(positive[0] ? 1 : -1, positive[1] ? 1 : -1, positive[2] ? 1 : -1);
}

// The columns of a chunk, from ray on; on return ray is the ray of the
// column after. The rays and reciprocals are kept in locals: the tiles'
// byte stores could otherwise alias them.
template <OctaShading kShading, int kFaceBytes, bool kDepth, typename Lookup>
ORB_VECTOR inline void GatherColumns(const OctaJob &job, const Lookup &lookup, const Faces4 &faces,
                                     const Grid4 &grid, const Rays4 &step, int32_t used,
                                     Rays4 (&ray)[2], Reciprocals (&carried)[2], PixelTile *pixels,
                                     ByteTile *bytes, ByteTile *depths)
{
    const Lookup local = lookup;
    Rays4 p[2] = {ray[0], ray[1]};
    Reciprocals inverse[2] = {carried[0], carried[1]};
    // Each column's samples are read while the next column's arithmetic
    // runs: the reads do not wait on the arithmetic just issued.
    ColumnSlots<kShading, Lookup> slots[2];
    for (int32_t j = 0; j < used; ++j) {
        SampleColumn<kShading, kFaceBytes, kDepth>(local, faces, grid, p, inverse, &slots[j & 1]);
        if (j > 0)
            ReadColumn<kShading, kFaceBytes, kDepth>(job, local, slots[(j - 1) & 1], j - 1,
                                                     pixels, bytes, depths);
        p[0] = Add(p[0], step);
        p[1] = Add(p[1], step);
    }
    ReadColumn<kShading, kFaceBytes, kDepth>(job, local, slots[(used - 1) & 1], used - 1, pixels,
                                             bytes, depths);
    ray[0] = p[0];
    ray[1] = p[1];
    carried[0] = inverse[0];
    carried[1] = inverse[1];
}

// The signs of the coordinates of face's octant: -0 where they are
// negative, else 0.
ORB_VECTOR Rays4 SignsOfFace(int32_t face)
{
    const int32_t quarter = face & 3;
    const double negative[3] = {quarter == 1 || quarter == 2 ? -0.0 : 0.0,
                                quarter >= 2 ? -0.0 : 0.0, face >= 4 ? -0.0 : 0.0};
    return Broadcast(negative);
}

// The rays mirrored where signs is -0, onto the octant of positive
// coordinates. Rounding to nearest rounds a sum and its negation alike, so
// mirrored rays stepped and offset as the rays are are the mirrored sums.
ORB_VECTOR inline Rays4 Mirror(const Rays4 &p, const Rays4 &signs)
{
    return Rays4{_mm256_xor_pd(p.x, signs.x), _mm256_xor_pd(p.y, signs.y),
                 _mm256_xor_pd(p.z, signs.z)};
}

ORB_VECTOR inline Grid4 Mirror(const Grid4 &grid, const Rays4 &signs)
{
    return Grid4{Mirror(grid.quarter, signs), Mirror(grid.halfColumn, signs),
                 Mirror(grid.halfRow, signs)};
}

// A chunk of `used` columns into the tiles. Each coordinate of the rays
// only grows or only shrinks along a row and down a column (they are sums
// of one step, and rounding keeps the order of what it rounds), so when
// the eight lanes' rays at the chunk's start and at the column after its
// end keep every coordinate `margin` from zero on one side, so do all the
// rays between, and the grid of samples around each lies on the same side
// too: the chunk is read from one face. It is gathered as if it were, face
// being the one FaceOfSides gave for its start (every entry read lies in
// whichever face), the rays folded onto the face's octant (no absolute
// values to take), and gathered again face by face if its end says
// otherwise. Returns what FaceOfSides gives for the rays after the chunk,
// the next chunk's start. Only for rays of finite starts and steps (margin
// null and face -1 otherwise), whose sums stay finite.
template <OctaShading kShading, int kFaceBytes, bool kDepth>
ORB_VECTOR inline int32_t GatherChunk(const OctaJob &job, const Faces4 &faces,
                                      const Grid4 &grid, const Rays4 &step, const Rays4 *margin,
                                      int32_t face, int32_t used, Rays4 (&ray)[2],
                                      Reciprocals (&carried)[2], PixelTile *pixels,
                                      ByteTile *bytes, ByteTile *depths)
{
    if (face >= 0) {
        const Rays4 start[2] = {ray[0], ray[1]};
        const Reciprocals kept[2] = {carried[0], carried[1]};
        const Rays4 signs = SignsOfFace(face);
        Rays4 folded[2] = {Mirror(ray[0], signs), Mirror(ray[1], signs)};
        GatherColumns<kShading, kFaceBytes, kDepth>(
            job, OneFaceOf(job, face, ray), faces, Mirror(grid, signs), Mirror(step, signs), used,
            folded, carried, pixels, bytes, depths);
        ray[0] = Mirror(folded[0], signs);
        ray[1] = Mirror(folded[1], signs);
        const int32_t next = FaceOfSides(ray, *margin);
        if (next == face)
            return next;
        ray[0] = start[0];
        ray[1] = start[1];
        carried[0] = kept[0];
        carried[1] = kept[1];
    }
    GatherColumns<kShading, kFaceBytes, kDepth>(job, AnyFace{}, faces, grid, step, used, ray,
                                                carried, pixels, bytes, depths);
    return margin != nullptr ? FaceOfSides(ray, *margin) : -1;
}

// True when the rays start and step by finite amounts.
bool RaysFinite(const OctaRays &rays)
{
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(rays.aStart[a]) || !std::isfinite(rays.aColumnStep[a]) ||
            !std::isfinite(rays.aRowStep[a]))
            return false;
    }
    return true;
}

// How far from zero a coordinate of a ray must be for the samples of the
// grid around it to lie on its side: a column and a row step, more than
// the grid reaches (three quarters of each) and its roundings.
ORB_VECTOR Rays4 MarginOf(const OctaRays &rays)
{
    double margin[3];
    for (int a = 0; a < 3; ++a)
        margin[a] = std::fabs(rays.aColumnStep[a]) + std::fabs(rays.aRowStep[a]);
    return Broadcast(margin);
}

// Four-byte pixels from row to the end of its cache line.
int32_t ColumnsToLineEnd(const uint8_t *row)
{
    const auto offset = static_cast<int32_t>(reinterpret_cast<uintptr_t>(row) % kLineBytes);
    return offset == 0 ? kChunkColumns : (kLineBytes - offset) / 4;
}

template <OctaShading kShading, int kFaceBytes, bool kDepth>
ORB_VECTOR void LaneRows(const OctaJob &job, int32_t first, int32_t groups, double rowRay[3])
{
    constexpr bool kBytesOut = kShading == OctaShading::kIndex || kShading == OctaShading::kByte;
    const OctaRays &rays = job.rays;
    const Faces4 faces = FacesOf(job);
    const Rays4 step = Broadcast(rays.aColumnStep);
    const Grid4 grid = Grid4Of(rays);
    const Rays4 margin = MarginOf(rays);
    const Rays4 *sides = RaysFinite(rays) ? &margin : nullptr;
    PixelTile pixels{};
    ByteTile bytes{}, depths{};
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
        const int64_t raster = rays.nHeight - 1 - (first + g * kOctaLaneRows);
        uint8_t *row = job.pPixels + job.nStride * raster;
        uint8_t *depthRow = kDepth ? job.pDepth + rays.nWidth * raster : nullptr;
        // Streamed rows have their chunks on the cache lines: the first
        // takes the columns up to the first line's end.
        int32_t used = job.bStream ? ColumnsToLineEnd(row) : kChunkColumns;
        int32_t face = sides != nullptr ? FaceOfSides(ray, *sides) : -1;
        for (int32_t c = 0; c < rays.nWidth; c += used, used = kChunkColumns) {
            used = rays.nWidth - c < used ? rays.nWidth - c : used;
            face = GatherChunk<kShading, kFaceBytes, kDepth>(job, faces, grid, step, sides, face,
                                                             used, ray, carried, &pixels, &bytes,
                                                             &depths);
            if constexpr (kBytesOut)
                StoreByteRows(bytes, used, row + c, job.nStride);
            else
                StorePixelRows<kShading>(pixels, used, row + int64_t{c} * 4, job.nStride,
                                         job.bStream);
            if constexpr (kDepth)
                StoreByteRows(depths, used, depthRow + c, rays.nWidth);
        }
    }
    if (job.bStream)
        _mm_sfence(); // the rows are in memory before the band is reported drawn
}

template <OctaShading kShading, int kFaceBytes>
void LaneRowsWithDepth(const OctaJob &job, int32_t first, int32_t groups, double rowRay[3])
{
    if (job.pDepth != nullptr)
        LaneRows<kShading, kFaceBytes, true>(job, first, groups, rowRay);
    else
        LaneRows<kShading, kFaceBytes, false>(job, first, groups, rowRay);
}

template <OctaShading kShading>
void ColourLaneRows(const OctaJob &job, int32_t first, int32_t groups, double rowRay[3])
{
    if (job.nFaceBytes == 4)
        LaneRowsWithDepth<kShading, 4>(job, first, groups, rowRay);
    else
        LaneRowsWithDepth<kShading, 1>(job, first, groups, rowRay);
}

} // namespace

bool OctaRowsStreamed(const SvrImageInfo *out, OctaShading shading)
{
    return (shading == OctaShading::kPlain || shading == OctaShading::kAntialias) &&
           out->nBytesPerPixel == 4 && out->nSize >= kStreamBytes &&
           out->nStride % kLineBytes == 0 && reinterpret_cast<uintptr_t>(out->pBits) % 4 == 0;
}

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
        return LaneRowsWithDepth<OctaShading::kIndex, 1>(job, first, groups, rowRay);
    case OctaShading::kByte:
        return LaneRows<OctaShading::kByte, 1, false>(job, first, groups, rowRay);
    }
}
