/*
 * Four-byte pixels eight to a 256-bit vector: the helpers the vector row
 * kernels share. Each is compiled for the processor's 256-bit vector
 * instructions only (no fused multiply-add), so its callers must have
 * checked that the processor has them (VectorRowCodeUsable).
 */
#ifndef KERNEL_RENDER_VECTOR_PIXELS_H
#define KERNEL_RENDER_VECTOR_PIXELS_H

#include <immintrin.h>

#define ORB_VECTOR __attribute__((target("avx2")))

ORB_VECTOR inline __m256i EvenBytes(__m256i p)
{
    return _mm256_and_si256(p, _mm256_set1_epi32(0x00FF00FF));
}

ORB_VECTOR inline __m256i OddBytes(__m256i p)
{
    return EvenBytes(_mm256_srli_epi32(p, 8));
}

// Each byte: the sum of the four pixels' bytes, shifted right by 2 (two
// bytes of each pixel at a time, in 16-bit halves that cannot carry).
ORB_VECTOR inline __m256i Mean(__m256i a, __m256i b, __m256i c, __m256i d)
{
    __m256i low = _mm256_add_epi32(_mm256_add_epi32(EvenBytes(a), EvenBytes(b)),
                                   _mm256_add_epi32(EvenBytes(c), EvenBytes(d)));
    __m256i high = _mm256_add_epi32(_mm256_add_epi32(OddBytes(a), OddBytes(b)),
                                    _mm256_add_epi32(OddBytes(c), OddBytes(d)));
    low = EvenBytes(_mm256_srli_epi32(low, 2));
    high = EvenBytes(_mm256_srli_epi32(high, 2));
    return _mm256_or_si256(low, _mm256_slli_epi32(high, 8));
}

// Each byte: (byte of a + byte of b) >> 1, as AverageBytes.
ORB_VECTOR inline __m256i Average(__m256i a, __m256i b)
{
    __m256i halfDiff = _mm256_and_si256(_mm256_srli_epi32(_mm256_xor_si256(a, b), 1),
                                        _mm256_set1_epi8(0x7F));
    return _mm256_add_epi8(_mm256_and_si256(a, b), halfDiff);
}

#endif
