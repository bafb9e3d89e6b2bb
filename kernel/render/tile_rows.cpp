#include "kernel/render/tile_rows.h"

#include <initializer_list>

#include <immintrin.h>

#include "kernel/render/vector_pixels.h"

namespace {

bool g_portable = false;

constexpr int kMaxWindows = 4;
constexpr int kWindowPixels = 8;
constexpr uint32_t kPrefetchSamples = 64;

bool ProcessorHasVectors()
{
    static const bool vectors = __builtin_cpu_supports("avx2") != 0;
    return vectors;
}

// The pixels at entries idx (0 to 8 x kWindows - 1) after at.
template <int kWindows>
ORB_VECTOR inline __m256i PickEntries(const uint8_t *at, __m256i idx)
{
    __m256i picked =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)), idx);
    for (int w = 1; w < kWindows; ++w) {
        __m256i window = _mm256_loadu_si256(
            reinterpret_cast<const __m256i *>(at + w * kWindowPixels * 4));
        __m256i later = _mm256_cmpgt_epi32(idx, _mm256_set1_epi32(w * kWindowPixels - 1));
        picked = _mm256_blendv_epi8(picked, _mm256_permutevar8x32_epi32(window, idx), later);
    }
    return picked;
}

// Entries of samples at offsets ramp from a position, relative to the
// position's own entry.
ORB_VECTOR inline __m256i EntriesAfter(uint32_t pos, __m256i ramp)
{
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(pos & 0xFFFF)), ramp),
                             16);
}

inline const uint8_t *EntryAddress(const uint8_t *raster, const TileLanes &lanes, int j)
{
    return raster + lanes.aSource[j] + static_cast<int64_t>(lanes.aPos[j] >> 16) * 4;
}

// Asks for the source a few groups further down lane j's column, so that
// the column's lines arrive before its samples are needed: the mean
// kernel's two sub-columns per lane are more streams than the processor
// follows by itself. A group's samples span up to four windows (two
// lines), so the lines are asked for at two points half a group apart, no
// line being skipped.
inline void PrefetchAhead(const uint8_t *raster, const TileLanes &lanes, int j,
                          uint32_t groupSamples)
{
    const uint8_t *column = raster + lanes.aSource[j];
    for (uint32_t ahead : {kPrefetchSamples, kPrefetchSamples + groupSamples / 2}) {
        uint32_t pos = lanes.aPos[j] + ahead * lanes.aStep[j];
        _mm_prefetch(reinterpret_cast<const char *>(column + static_cast<int64_t>(pos >> 16) * 4),
                     _MM_HINT_T0);
    }
}

// ramp[j] = (first + 0, 1, ... 7 times spacing) steps of lane j.
ORB_VECTOR inline void BuildRamps(const TileLanes &lanes, int first, int spacing,
                                  __m256i (&ramp)[kTileLanes])
{
    const __m256i counts = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i scaled = _mm256_add_epi32(_mm256_set1_epi32(first),
                                            _mm256_mullo_epi32(counts, _mm256_set1_epi32(spacing)));
    for (int j = 0; j < kTileLanes; ++j)
        ramp[j] = _mm256_mullo_epi32(scaled, _mm256_set1_epi32(static_cast<int>(lanes.aStep[j])));
}

// Columns of eight rows (v[lane][row]) to rows of eight lanes.
ORB_VECTOR inline void Transpose(__m256i (&v)[8])
{
    __m256i t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(v[i], v[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(v[i], v[i + 1]);
    }
    __m256i u[8];
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
        v[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
}

// The columns of eight rows of the tile's lanes: lane j is half j / 8,
// entry j % 8.
using TileColumns = __m256i[2][8];

ORB_VECTOR inline void ClearUnusedLanes(int32_t used, TileColumns &column)
{
    for (int j = used; j < kTileLanes; ++j)
        column[j / 8][j % 8] = _mm256_setzero_si256();
}

// The first used pixels of a tile row (used below kTileLanes): halves,
// quarters, pairs and single pixels, each one store.
ORB_VECTOR inline void StorePart(uint8_t *row, __m256i left, __m256i right, int32_t used)
{
    if (used >= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row), left);
        left = right;
        row += 32;
    }
    __m128i part = _mm256_castsi256_si128(left);
    if ((used & 4) != 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row), part);
        part = _mm256_extracti128_si256(left, 1);
        row += 16;
    }
    if ((used & 2) != 0) {
        _mm_storeu_si64(row, part);
        part = _mm_srli_si128(part, 8);
        row += 8;
    }
    if ((used & 1) != 0)
        _mm_storeu_si32(row, part);
}

// Eight output rows of the tile from its lanes' columns.
ORB_VECTOR inline void StoreGroup(TileColumns &column, int32_t used, uint8_t *row,
                                  int64_t stride)
{
    Transpose(column[0]);
    if (used > 8)
        Transpose(column[1]);
    for (int r = 0; r < kGroupRows; ++r, row -= stride) {
        if (used == kTileLanes) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(row), column[0][r]);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + 32), column[1][r]);
        } else {
            StorePart(row, column[0][r], column[1][r], used);
        }
    }
}

// The lanes a kernel loops over: all of them, a count the compiler knows,
// for a whole tile (kLanes = kTileLanes), or the tile's own count
// (kLanes = 0).
template <int kLanes>
inline int32_t LaneCount(int32_t used)
{
    return kLanes != 0 ? kLanes : used;
}

// Sixteen lanes' source columns are streams the processor follows by
// itself: asking for their lines ahead only costs here.
template <int kWindows, int kLanes>
ORB_VECTOR void NearestGroups(const uint8_t *raster, TileLanes *lanes, int32_t used,
                              uint8_t *row, int64_t stride, int32_t groups)
{
    used = LaneCount<kLanes>(used);
    __m256i ramp[kTileLanes];
    BuildRamps(*lanes, 0, 1, ramp);
    for (int32_t g = 0; g < groups; ++g, row -= stride * kGroupRows) {
        TileColumns column;
        ClearUnusedLanes(used, column);
        for (int j = 0; j < used; ++j) {
            column[j / 8][j % 8] = PickEntries<kWindows>(EntryAddress(raster, *lanes, j),
                                              EntriesAfter(lanes->aPos[j], ramp[j]));
            lanes->aPos[j] += kGroupRows * lanes->aStep[j];
        }
        StoreGroup(column, used, row, stride);
    }
}

// One lane's rows of a sub-column: its even and odd samples of each row.
template <int kWindows>
ORB_VECTOR inline void PickPairs(const uint8_t *raster, TileLanes *lanes, int j,
                                 const __m256i (&even)[kTileLanes],
                                 const __m256i (&odd)[kTileLanes], __m256i *first,
                                 __m256i *second)
{
    const uint8_t *at = EntryAddress(raster, *lanes, j);
    *first = PickEntries<kWindows>(at, EntriesAfter(lanes->aPos[j], even[j]));
    *second = PickEntries<kWindows>(at, EntriesAfter(lanes->aPos[j], odd[j]));
    PrefetchAhead(raster, *lanes, j, 2 * kGroupRows);
    lanes->aPos[j] += 2 * kGroupRows * lanes->aStep[j];
}

template <int kWindows, int kLanes>
ORB_VECTOR void MeanGroups(const uint8_t *raster, TileLanes *a, TileLanes *b, int32_t used,
                           uint8_t *row, int64_t stride, int32_t groups)
{
    used = LaneCount<kLanes>(used);
    __m256i evenA[kTileLanes], oddA[kTileLanes], evenB[kTileLanes], oddB[kTileLanes];
    BuildRamps(*a, 0, 2, evenA);
    BuildRamps(*a, 1, 2, oddA);
    BuildRamps(*b, 0, 2, evenB);
    BuildRamps(*b, 1, 2, oddB);
    for (int32_t g = 0; g < groups; ++g, row -= stride * kGroupRows) {
        TileColumns column;
        ClearUnusedLanes(used, column);
        for (int j = 0; j < used; ++j) {
            __m256i a0, a1, b0, b1;
            PickPairs<kWindows>(raster, a, j, evenA, oddA, &a0, &a1);
            PickPairs<kWindows>(raster, b, j, evenB, oddB, &b0, &b1);
            column[j / 8][j % 8] = Mean(a0, b0, a1, b1);
        }
        StoreGroup(column, used, row, stride);
    }
}

// The kernels of kWindows windows: unrolled over the lanes of a whole tile.
template <int kWindows>
ORB_VECTOR void NearestGroupsOf(const uint8_t *raster, TileLanes *lanes, int32_t used,
                                uint8_t *row, int64_t stride, int32_t groups)
{
    if (used == kTileLanes)
        NearestGroups<kWindows, kTileLanes>(raster, lanes, used, row, stride, groups);
    else
        NearestGroups<kWindows, 0>(raster, lanes, used, row, stride, groups);
}

template <int kWindows>
ORB_VECTOR void MeanGroupsOf(const uint8_t *raster, TileLanes *a, TileLanes *b, int32_t used,
                             uint8_t *row, int64_t stride, int32_t groups)
{
    if (used == kTileLanes)
        MeanGroups<kWindows, kTileLanes>(raster, a, b, used, row, stride, groups);
    else
        MeanGroups<kWindows, 0>(raster, a, b, used, row, stride, groups);
}

} // namespace

bool VectorRowCodeUsable()
{
    return !g_portable && ProcessorHasVectors();
}

bool TileRowsUsable(const SvrImageInfo *raster)
{
    // Positions inside the raster stay below nWidth << 16.
    return VectorRowCodeUsable() && raster->nBytesPerPixel == 4 &&
           (static_cast<int64_t>(raster->nWidth) << 16) <= int64_t{0xFFFFFFFF};
}

void UsePortableRowCode(bool portable)
{
    g_portable = portable;
}

int32_t WindowsForSamples(int64_t step, int32_t samples)
{
    // Entries from the first sample's to the last's, the first anywhere
    // within its entry.
    int64_t span = ((0xFFFF + (samples - 1) * step) >> 16) + 1;
    int64_t windows = (span + kWindowPixels - 1) / kWindowPixels;
    return windows <= kMaxWindows ? static_cast<int32_t>(windows) : 0;
}

bool WindowsInsideRaster(const SvrImageInfo *raster, const TileLanes &lanes, int32_t used,
                         int32_t windows)
{
    // A window starts at an entry of its column and reads on from there.
    int64_t reach = static_cast<int64_t>(raster->nWidth) * 4 + windows * kWindowPixels * 4;
    for (int32_t j = 0; j < used; ++j) {
        if (lanes.aSource[j] + reach > raster->nSize)
            return false;
    }
    return true;
}

ORB_VECTOR void TileNearestRows(const uint8_t *raster, TileLanes *lanes, int32_t used,
                                int32_t windows, uint8_t *row, int64_t stride, int32_t groups)
{
    switch (windows) {
    case 1:
        NearestGroupsOf<1>(raster, lanes, used, row, stride, groups);
        break;
    case 2:
        NearestGroupsOf<2>(raster, lanes, used, row, stride, groups);
        break;
    case 3:
        NearestGroupsOf<3>(raster, lanes, used, row, stride, groups);
        break;
    default:
        NearestGroupsOf<4>(raster, lanes, used, row, stride, groups);
        break;
    }
}

ORB_VECTOR void TileMeanRows(const uint8_t *raster, TileLanes *a, TileLanes *b, int32_t used,
                             int32_t windows, uint8_t *row, int64_t stride, int32_t groups)
{
    switch (windows) {
    case 1:
        MeanGroupsOf<1>(raster, a, b, used, row, stride, groups);
        break;
    case 2:
        MeanGroupsOf<2>(raster, a, b, used, row, stride, groups);
        break;
    case 3:
        MeanGroupsOf<3>(raster, a, b, used, row, stride, groups);
        break;
    default:
        MeanGroupsOf<4>(raster, a, b, used, row, stride, groups);
        break;
    }
}
