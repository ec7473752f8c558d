// The lane operations the MMSE kernels compute with: 16-byte (Vec128) and 32-byte (Vec256)
// values viewed as u8, int16, int32 or float lanes, and the operations on them with fixed
// lane results.
//
// Two realisations, chosen by the deliverable's level at compile time:
// - SSE level (k2, m3, n4): Vec256 is a pair of Vec128 halves and every 256-bit operation is
//   the 128-bit one on each half. k2 builds the SSSE3/SSE4.1 operations from SSE2 and scalar
//   steps, m3 uses SSSE3, n4 SSSE3 and SSE4.1; the three give identical lanes.
// - AVX level (q5, r6): one VEX instruction per operation; Vec256 float work on all 8 lanes,
//   integer work on 128-bit values.
// Every operation is an always-inline function: the lane results are what count, and in the
// 8-register 32-bit code a call per operation would cost more than the operation.
//
// Numeric profile: the SSE-level kernels take vecRecipF32 (estimate plus one Newton step) and
// vecCvttF32I32 (truncation); the AVX-level kernels vecRecipEstF32 (bare estimate) and
// vecCvtF32I32 (current rounding mode). Both forms exist in every level, so that each can be
// tested everywhere.
//
// Operand contract: shuffle index bytes 0..15, extract lane indexes 0..3, halves 0 and 1. The
// 16-bit shuffle selectors must be compile-time constants after inlining (they are immediates).
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "frame/inline.h"
#include "frame/level.h"

namespace tov::mimo {

using Vec128 = __m128i;
#if TOV_LEVEL >= 4
using Vec256 = __m256i;
#else
struct Vec256 {
  Vec128 lo;  // bytes 0..15, float lanes 0..3
  Vec128 hi;  // bytes 16..31, float lanes 4..7
};
#endif

namespace lanes_detail {
TOV_INLINE __m128 ps(Vec128 a) { return _mm_castsi128_ps(a); }
TOV_INLINE Vec128 si(__m128 a) { return _mm_castps_si128(a); }
#if TOV_LEVEL >= 4
TOV_INLINE __m256 ps(Vec256 a) { return _mm256_castsi256_ps(a); }
TOV_INLINE Vec256 si(__m256 a) { return _mm256_castps_si256(a); }
#endif
}  // namespace lanes_detail

// ---- construction, memory ---------------------------------------------------------------

TOV_INLINE Vec128 vecSetBytes(int c0, int c1, int c2, int c3, int c4, int c5, int c6, int c7, int c8,
                              int c9, int c10, int c11, int c12, int c13, int c14, int c15) {
  return _mm_setr_epi8(char(c0), char(c1), char(c2), char(c3), char(c4), char(c5), char(c6),
                       char(c7), char(c8), char(c9), char(c10), char(c11), char(c12), char(c13),
                       char(c14), char(c15));
}
TOV_INLINE Vec128 vecSetI16(int c0, int c1, int c2, int c3, int c4, int c5, int c6, int c7) {
  return _mm_setr_epi16(short(c0), short(c1), short(c2), short(c3), short(c4), short(c5),
                        short(c6), short(c7));
}
TOV_INLINE Vec128 vecSet1I32(int32_t x) { return _mm_set1_epi32(x); }
TOV_INLINE Vec128 vecSet1F32(float x) { return lanes_detail::si(_mm_set1_ps(x)); }
TOV_INLINE Vec128 vecZero() { return _mm_setzero_si128(); }
TOV_INLINE Vec128 vecZeroF32() { return lanes_detail::si(_mm_setzero_ps()); }
TOV_INLINE Vec128 vecLoad(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
TOV_INLINE void vecStore(void* p, Vec128 a) { _mm_storeu_si128(static_cast<__m128i*>(p), a); }

// ---- int16 lanes ------------------------------------------------------------------------

TOV_INLINE Vec128 vecAddI16(Vec128 a, Vec128 b) { return _mm_add_epi16(a, b); }
TOV_INLINE Vec128 vecAddSatI16(Vec128 a, Vec128 b) { return _mm_adds_epi16(a, b); }
TOV_INLINE Vec128 vecMulLoI16(Vec128 a, Vec128 b) { return _mm_mullo_epi16(a, b); }
TOV_INLINE Vec128 vecMulHiI16(Vec128 a, Vec128 b) { return _mm_mulhi_epi16(a, b); }
TOV_INLINE Vec128 vecUnpackLoI16(Vec128 a, Vec128 b) { return _mm_unpacklo_epi16(a, b); }
TOV_INLINE Vec128 vecUnpackHiI16(Vec128 a, Vec128 b) { return _mm_unpackhi_epi16(a, b); }
TOV_INLINE Vec128 vecAnd(Vec128 a, Vec128 b) { return _mm_and_si128(a, b); }
// Counts of 16 to 31 fill with the sign, as a shift by 15 does; only count mod 32 counts.
TOV_INLINE Vec128 vecSraI16(Vec128 a, uint32_t count) { return _mm_srai_epi16(a, int(count & 31)); }
TOV_INLINE Vec128 vecShuffleLoI16(Vec128 a, int s) { return _mm_shufflelo_epi16(a, s & 0xFF); }
TOV_INLINE Vec128 vecShuffleHiI16(Vec128 a, int s) { return _mm_shufflehi_epi16(a, s & 0xFF); }

#if TOV_LEVEL >= 2
TOV_INLINE Vec128 vecSignI16(Vec128 a, Vec128 b) { return _mm_sign_epi16(a, b); }
TOV_INLINE Vec128 vecMulHiRoundI16(Vec128 a, Vec128 b) { return _mm_mulhrs_epi16(a, b); }
TOV_INLINE Vec128 vecHaddI16(Vec128 a, Vec128 b) { return _mm_hadd_epi16(a, b); }
TOV_INLINE Vec128 vecHaddSatI16(Vec128 a, Vec128 b) { return _mm_hadds_epi16(a, b); }
#else
// (a xor m) - m negates where m is all ones; wrap16 keeps -32768 as -32768.
TOV_INLINE Vec128 vecSignI16(Vec128 a, Vec128 b) {
  const Vec128 neg = _mm_srai_epi16(b, 15);
  const Vec128 zero = _mm_cmpeq_epi16(b, _mm_setzero_si128());
  return _mm_andnot_si128(zero, _mm_sub_epi16(_mm_xor_si128(a, neg), neg));
}
// With p = hi * 2^16 + lo (lo unsigned), (p + 2^14) >> 15 = 2 * hi + (((lo >> 14) + 1) >> 1):
// the low 14 bits of lo cannot carry. avg_epu16 with zero is the (x + 1) >> 1. Wraps in 16 bits
// as the rounded product must ((-32768)^2 gives -32768).
TOV_INLINE Vec128 vecMulHiRoundI16(Vec128 a, Vec128 b) {
  const Vec128 hi = _mm_mulhi_epi16(a, b);
  const Vec128 carry = _mm_avg_epu16(_mm_srli_epi16(_mm_mullo_epi16(a, b), 14), _mm_setzero_si128());
  return _mm_add_epi16(_mm_add_epi16(hi, hi), carry);
}
// Pair sums in the low half of each int32 lane, sign-extended, then packed (in range).
TOV_INLINE Vec128 vecHaddI16(Vec128 a, Vec128 b) {
  Vec128 sa = _mm_add_epi16(a, _mm_srli_epi32(a, 16));
  Vec128 sb = _mm_add_epi16(b, _mm_srli_epi32(b, 16));
  sa = _mm_srai_epi32(_mm_slli_epi32(sa, 16), 16);
  sb = _mm_srai_epi32(_mm_slli_epi32(sb, 16), 16);
  return _mm_packs_epi32(sa, sb);
}
// Exact pair sums in 32 bits, saturated by the pack.
TOV_INLINE Vec128 vecHaddSatI16(Vec128 a, Vec128 b) {
  const Vec128 ones = _mm_set1_epi16(1);
  return _mm_packs_epi32(_mm_madd_epi16(a, ones), _mm_madd_epi16(b, ones));
}
#endif

// ---- bytes ------------------------------------------------------------------------------

#if TOV_LEVEL >= 2
TOV_INLINE Vec128 vecShuffleBytes(Vec128 a, Vec128 i) { return _mm_shuffle_epi8(a, i); }
#else
TOV_INLINE Vec128 vecShuffleBytes(Vec128 a, Vec128 i) {
  alignas(16) uint8_t src[16], idx[16], dst[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(src), a);
  _mm_store_si128(reinterpret_cast<__m128i*>(idx), i);
  for (int k = 0; k < 16; ++k) dst[k] = src[idx[k] & 15];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(dst));
}
#endif

// ---- int32 lanes ------------------------------------------------------------------------

TOV_INLINE Vec128 vecMaddI16(Vec128 a, Vec128 b) { return _mm_madd_epi16(a, b); }
TOV_INLINE Vec128 vecAddI32(Vec128 a, Vec128 b) { return _mm_add_epi32(a, b); }
TOV_INLINE Vec128 vecSubI32(Vec128 a, Vec128 b) { return _mm_sub_epi32(a, b); }
// Only count mod 32 counts: a count of 32 leaves the lanes unchanged.
TOV_INLINE Vec128 vecSraI32(Vec128 a, uint32_t count) { return _mm_srai_epi32(a, int(count & 31)); }
TOV_INLINE Vec128 vecPackSatI32(Vec128 a, Vec128 b) { return _mm_packs_epi32(a, b); }

TOV_INLINE int32_t vecExtractI32(Vec128 a, int index) {
#if TOV_LEVEL >= 3
  switch (index & 3) {
    case 0: return _mm_cvtsi128_si32(a);
    case 1: return _mm_extract_epi32(a, 1);
    case 2: return _mm_extract_epi32(a, 2);
    default: return _mm_extract_epi32(a, 3);
  }
#else
  switch (index & 3) {
    case 0: return _mm_cvtsi128_si32(a);
    case 1: return _mm_cvtsi128_si32(_mm_shuffle_epi32(a, 1));
    case 2: return _mm_cvtsi128_si32(_mm_shuffle_epi32(a, 2));
    default: return _mm_cvtsi128_si32(_mm_shuffle_epi32(a, 3));
  }
#endif
}

// ---- float lanes, conversions -----------------------------------------------------------

TOV_INLINE Vec128 vecCvtI32F32(Vec128 a) { return lanes_detail::si(_mm_cvtepi32_ps(a)); }
// NaN, infinities and values outside int32 give -2^31 (the instructions' integer indefinite).
TOV_INLINE Vec128 vecCvttF32I32(Vec128 a) { return _mm_cvttps_epi32(lanes_detail::ps(a)); }
TOV_INLINE Vec128 vecCvtF32I32(Vec128 a) { return _mm_cvtps_epi32(lanes_detail::ps(a)); }
TOV_INLINE Vec128 vecMulF32(Vec128 a, Vec128 b) {
  return lanes_detail::si(_mm_mul_ps(lanes_detail::ps(a), lanes_detail::ps(b)));
}
TOV_INLINE Vec128 vecAddF32(Vec128 a, Vec128 b) {
  return lanes_detail::si(_mm_add_ps(lanes_detail::ps(a), lanes_detail::ps(b)));
}
TOV_INLINE Vec128 vecSubF32(Vec128 a, Vec128 b) {
  return lanes_detail::si(_mm_sub_ps(lanes_detail::ps(a), lanes_detail::ps(b)));
}
// The processor's estimate, unrefined.
TOV_INLINE Vec128 vecRecipEstF32(Vec128 a) { return lanes_detail::si(_mm_rcp_ps(lanes_detail::ps(a))); }
// One Newton step on the estimate, each step rounded on its own: (r0 + r0) - ((a * r0) * r0).
TOV_INLINE Vec128 vecRecipF32(Vec128 a) {
  const __m128 x = lanes_detail::ps(a);
  const __m128 r0 = _mm_rcp_ps(x);
  const __m128 q = _mm_mul_ps(_mm_mul_ps(x, r0), r0);
  return lanes_detail::si(_mm_sub_ps(_mm_add_ps(r0, r0), q));
}

// ---- the kernels' byte constants and their two fixed shuffles ----------------------------

// int16 lanes +1, -1, ...: with vecSignI16 (or vecMulLoI16) negates the imaginary parts.
inline constexpr Vec128 kConjSign = (Vec128)(__v8hi){1, -1, 1, -1, 1, -1, 1, -1};
// Swaps the real and imaginary part of every 16sc element.
inline constexpr Vec128 kSwapReIm = (Vec128)(__v16qi){2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
// Turns re0..re3, im0..im3 into four 16sc elements.
inline constexpr Vec128 kInterleaveReIm = (Vec128)(__v16qi){0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};

// vecShuffleBytes(a, kSwapReIm) and vecShuffleBytes(a, kInterleaveReIm), the same lanes: one
// byte shuffle from m3 on; in k2 two 16-bit shuffles or unpacks instead of the scalar general
// shuffle.
TOV_INLINE Vec128 vecSwapReIm(Vec128 a) {
#if TOV_LEVEL >= 2
  return _mm_shuffle_epi8(a, kSwapReIm);
#else
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xB1), 0xB1);
#endif
}
TOV_INLINE Vec128 vecInterleaveReIm(Vec128 a) {
#if TOV_LEVEL >= 2
  return _mm_shuffle_epi8(a, kInterleaveReIm);
#else
  return _mm_unpacklo_epi16(a, _mm_unpackhi_epi64(a, a));
#endif
}

// ---- the numeric profile and element-wise memory access of the kernels ------------------

// The kernels' reciprocal and float-to-int32 steps: refined and truncating in the SSE level,
// the bare estimate and the current rounding mode in the AVX level.
TOV_INLINE Vec128 vecRecipProfileF32(Vec128 a) {
  if constexpr (kAvxLevel) return vecRecipEstF32(a);
  else return vecRecipF32(a);
}
TOV_INLINE Vec128 vecCvtProfileF32I32(Vec128 a) {
  if constexpr (kAvxLevel) return vecCvtF32I32(a);
  else return vecCvttF32I32(a);
}

// The first n (1 to 4) 4-byte elements at p in int32 lanes 0 to n - 1, the other lanes zero;
// reads exactly 4n bytes (a partial last step must not reach past the last element).
TOV_INLINE Vec128 vecLoadElems(const void* p, int n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  typedef int32_t __attribute__((aligned(1), may_alias)) I32u;
  switch (n) {
    case 1: return _mm_cvtsi32_si128(*reinterpret_cast<const I32u*>(b));
    case 2: return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
    case 3:
      return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)),
                                _mm_cvtsi32_si128(*reinterpret_cast<const I32u*>(b + 8)));
    default: return vecLoad(b);
  }
}
// Stores int32 lane k of a at p (any alignment).
TOV_INLINE void vecStoreLaneI32(void* p, Vec128 a, int k) {
  typedef int32_t __attribute__((aligned(1), may_alias)) I32u;
  *static_cast<I32u*>(p) = vecExtractI32(a, k);
}

// ---- 256-bit values ---------------------------------------------------------------------

#if TOV_LEVEL >= 4

TOV_INLINE Vec256 vec256Zero() { return _mm256_setzero_si256(); }
TOV_INLINE Vec256 vec256Set1F32(float x) { return lanes_detail::si(_mm256_set1_ps(x)); }
TOV_INLINE Vec256 vec256Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
TOV_INLINE void vec256Store(void* p, Vec256 v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
TOV_INLINE Vec128 vec256ExtractHalf(Vec256 v, int half) {
  return half ? _mm256_extractf128_si256(v, 1) : _mm256_castsi256_si128(v);
}
TOV_INLINE Vec256 vec256InsertHalf(Vec256 v, Vec128 h, int half) {
#if TOV_LEVEL >= 5
  return half ? _mm256_inserti128_si256(v, h, 1) : _mm256_inserti128_si256(v, h, 0);
#else
  return half ? _mm256_insertf128_si256(v, h, 1) : _mm256_insertf128_si256(v, h, 0);
#endif
}
TOV_INLINE Vec256 vec256InsertHalfF32(Vec256 v, Vec128 h, int half) {
  const __m256 f = lanes_detail::ps(v);
  const __m128 g = lanes_detail::ps(h);
  return lanes_detail::si(half ? _mm256_insertf128_ps(f, g, 1) : _mm256_insertf128_ps(f, g, 0));
}
TOV_INLINE Vec256 vec256CvtI32F32(Vec256 v) { return lanes_detail::si(_mm256_cvtepi32_ps(v)); }
TOV_INLINE Vec256 vec256CvttF32I32(Vec256 v) { return _mm256_cvttps_epi32(lanes_detail::ps(v)); }
TOV_INLINE Vec256 vec256CvtF32I32(Vec256 v) { return _mm256_cvtps_epi32(lanes_detail::ps(v)); }
TOV_INLINE Vec256 vec256MulF32(Vec256 v, Vec256 w) {
  return lanes_detail::si(_mm256_mul_ps(lanes_detail::ps(v), lanes_detail::ps(w)));
}
TOV_INLINE Vec256 vec256AddF32(Vec256 v, Vec256 w) {
  return lanes_detail::si(_mm256_add_ps(lanes_detail::ps(v), lanes_detail::ps(w)));
}
TOV_INLINE Vec256 vec256SubF32(Vec256 v, Vec256 w) {
  return lanes_detail::si(_mm256_sub_ps(lanes_detail::ps(v), lanes_detail::ps(w)));
}
TOV_INLINE Vec256 vec256RecipEstF32(Vec256 v) {
  return lanes_detail::si(_mm256_rcp_ps(lanes_detail::ps(v)));
}
TOV_INLINE Vec256 vec256RecipF32(Vec256 v) {
  const __m256 x = lanes_detail::ps(v);
  const __m256 r0 = _mm256_rcp_ps(x);
  const __m256 q = _mm256_mul_ps(_mm256_mul_ps(x, r0), r0);
  return lanes_detail::si(_mm256_sub_ps(_mm256_add_ps(r0, r0), q));
}

#else  // SSE level: two 128-bit halves, low half first

TOV_INLINE Vec256 vec256Zero() { return Vec256{vecZero(), vecZero()}; }
TOV_INLINE Vec256 vec256Set1F32(float x) { return Vec256{vecSet1F32(x), vecSet1F32(x)}; }
TOV_INLINE Vec256 vec256Load(const void* p) {
  return Vec256{vecLoad(p), vecLoad(static_cast<const uint8_t*>(p) + 16)};
}
TOV_INLINE void vec256Store(void* p, Vec256 v) {
  vecStore(p, v.lo);
  vecStore(static_cast<uint8_t*>(p) + 16, v.hi);
}
TOV_INLINE Vec128 vec256ExtractHalf(Vec256 v, int half) { return half ? v.hi : v.lo; }
TOV_INLINE Vec256 vec256InsertHalf(Vec256 v, Vec128 h, int half) {
  return half ? Vec256{v.lo, h} : Vec256{h, v.hi};
}
TOV_INLINE Vec256 vec256InsertHalfF32(Vec256 v, Vec128 h, int half) { return vec256InsertHalf(v, h, half); }
TOV_INLINE Vec256 vec256CvtI32F32(Vec256 v) { return Vec256{vecCvtI32F32(v.lo), vecCvtI32F32(v.hi)}; }
TOV_INLINE Vec256 vec256CvttF32I32(Vec256 v) { return Vec256{vecCvttF32I32(v.lo), vecCvttF32I32(v.hi)}; }
TOV_INLINE Vec256 vec256CvtF32I32(Vec256 v) { return Vec256{vecCvtF32I32(v.lo), vecCvtF32I32(v.hi)}; }
TOV_INLINE Vec256 vec256MulF32(Vec256 v, Vec256 w) {
  return Vec256{vecMulF32(v.lo, w.lo), vecMulF32(v.hi, w.hi)};
}
TOV_INLINE Vec256 vec256AddF32(Vec256 v, Vec256 w) {
  return Vec256{vecAddF32(v.lo, w.lo), vecAddF32(v.hi, w.hi)};
}
TOV_INLINE Vec256 vec256SubF32(Vec256 v, Vec256 w) {
  return Vec256{vecSubF32(v.lo, w.lo), vecSubF32(v.hi, w.hi)};
}
TOV_INLINE Vec256 vec256RecipEstF32(Vec256 v) { return Vec256{vecRecipEstF32(v.lo), vecRecipEstF32(v.hi)}; }
TOV_INLINE Vec256 vec256RecipF32(Vec256 v) { return Vec256{vecRecipF32(v.lo), vecRecipF32(v.hi)}; }

#endif

}  // namespace tov::mimo
