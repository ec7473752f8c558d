// The lane operations the MMSE kernels compute with: 16-byte (Vec128) and 32-byte (Vec256)
// values viewed as u8, int16, int32 or float lanes, and the operations on them with fixed
// lane results. One name per operation, overloaded by vector type; the functions that make a
// value from scalars or memory take the type as a template argument (zero<Vec256>()).
//
// Two realisations of Vec256, chosen by the deliverable's level at compile time:
// - SSE level (k2, m3, n4): a pair of Vec128 halves, every 256-bit operation the 128-bit one
//   on each half. k2 builds the SSSE3/SSE4.1 operations from SSE2 and scalar steps, m3 uses
//   SSSE3, n4 SSSE3 and SSE4.1; the three give identical lanes.
// - AVX level (q5, r6): one VEX instruction per operation. The float operations work on all 8
//   lanes; the integer ones exist in r6 (AVX2) only and give the lanes of the 128-bit
//   operation on each half, so a 256-bit value holds two independent 128-bit steps.
// Every operation is an always-inline function: the lane results are what count, and in the
// 8-register 32-bit code a call per operation would cost more than the operation.
//
// recipProfile and cvtProfile are the forms the level table's numeric profile names
// (kTraits.mmse); every form exists in every level, so that each can be tested everywhere.
//
// Operand contract: shuffle index bytes 0..15, extract lane indexes 0..3, halves 0 and 1;
// shift counts count mod 32. The 16-bit shuffle selectors must be compile-time constants after
// inlining (they are immediates).
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "frame/inline.h"
#include "frame/level.h"

// Vector types as template arguments lose their alignment attribute, which no code here needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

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

// ---- construction, memory (Vec128) ------------------------------------------------------

template <class V>
V zero();  // all bits zero
template <class V>
V zeroF32();  // float zeros, in the float domain
template <class V>
V set1I32(int32_t x);  // x in every int32 lane
template <class V>
V set1F32(float x);  // x in every float lane
template <class V>
V broadcast(Vec128 a);  // a in every 128-bit half
template <class V>
V load(const void* p);  // sizeof(V) bytes at p, any alignment

// Bytes c0..c15, low 8 bits of each.
TOV_INLINE Vec128 setBytes(int c0, int c1, int c2, int c3, int c4, int c5, int c6, int c7, int c8, int c9, int c10,
                           int c11, int c12, int c13, int c14, int c15) {
  return _mm_setr_epi8(char(c0), char(c1), char(c2), char(c3), char(c4), char(c5), char(c6), char(c7), char(c8),
                       char(c9), char(c10), char(c11), char(c12), char(c13), char(c14), char(c15));
}
// int16 lanes c0..c7, low 16 bits of each.
TOV_INLINE Vec128 setI16(int c0, int c1, int c2, int c3, int c4, int c5, int c6, int c7) {
  return _mm_setr_epi16(short(c0), short(c1), short(c2), short(c3), short(c4), short(c5), short(c6), short(c7));
}
template <>
TOV_INLINE Vec128 zero<Vec128>() {
  return _mm_setzero_si128();
}
template <>
TOV_INLINE Vec128 zeroF32<Vec128>() {
  return lanes_detail::si(_mm_setzero_ps());
}
template <>
TOV_INLINE Vec128 set1I32<Vec128>(int32_t x) {
  return _mm_set1_epi32(x);
}
template <>
TOV_INLINE Vec128 set1F32<Vec128>(float x) {
  return lanes_detail::si(_mm_set1_ps(x));
}
template <>
TOV_INLINE Vec128 broadcast<Vec128>(Vec128 a) {
  return a;
}
template <>
TOV_INLINE Vec128 load<Vec128>(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
// 16 bytes at p, any alignment.
TOV_INLINE void store(void* p, Vec128 a) { _mm_storeu_si128(static_cast<__m128i*>(p), a); }

// ---- int16 lanes ------------------------------------------------------------------------

// Wrapping sum.
TOV_INLINE Vec128 addI16(Vec128 a, Vec128 b) { return _mm_add_epi16(a, b); }
// Saturating sum.
TOV_INLINE Vec128 addSatI16(Vec128 a, Vec128 b) { return _mm_adds_epi16(a, b); }
// Low 16 bits of the product.
TOV_INLINE Vec128 mulLoI16(Vec128 a, Vec128 b) { return _mm_mullo_epi16(a, b); }
// High 16 bits of the product.
TOV_INLINE Vec128 mulHiI16(Vec128 a, Vec128 b) { return _mm_mulhi_epi16(a, b); }
// Unsigned average rounded up, (a + b + 1) >> 1 with a 17-bit sum.
TOV_INLINE Vec128 avgU16(Vec128 a, Vec128 b) { return _mm_avg_epu16(a, b); }
// Lanes alternately from a and b, from the low (unpackLo) or the high (unpackHi) four.
TOV_INLINE Vec128 unpackLoI16(Vec128 a, Vec128 b) { return _mm_unpacklo_epi16(a, b); }
TOV_INLINE Vec128 unpackHiI16(Vec128 a, Vec128 b) { return _mm_unpackhi_epi16(a, b); }
// Bitwise and.
TOV_INLINE Vec128 andBits(Vec128 a, Vec128 b) { return _mm_and_si128(a, b); }
// Arithmetic right shift; counts of 16 to 31 fill with the sign, as a shift by 15 does.
TOV_INLINE Vec128 sraI16(Vec128 a, uint32_t count) { return _mm_srai_epi16(a, int(count & 31)); }
// Logical right shift; counts of 16 to 31 give zero.
TOV_INLINE Vec128 srlI16(Vec128 a, uint32_t count) { return _mm_srli_epi16(a, int(count & 31)); }
// Lanes 0..3 (shuffleLo) or 4..7 (shuffleHi) picked by the 2-bit fields of the selector s.
TOV_INLINE Vec128 shuffleLoI16(Vec128 a, int s) { return _mm_shufflelo_epi16(a, s & 0xFF); }
TOV_INLINE Vec128 shuffleHiI16(Vec128 a, int s) { return _mm_shufflehi_epi16(a, s & 0xFF); }

#if TOV_LEVEL >= 2
// a negated where b < 0, zero where b == 0, a where b > 0 (-32768 stays -32768).
TOV_INLINE Vec128 signI16(Vec128 a, Vec128 b) { return _mm_sign_epi16(a, b); }
// (a * b + 2^14) >> 15, wrapped to 16 bits ((-32768)^2 gives -32768).
TOV_INLINE Vec128 mulHiRoundI16(Vec128 a, Vec128 b) { return _mm_mulhrs_epi16(a, b); }
// Wrapping sums of adjacent pairs: a's four in lanes 0..3, b's in 4..7.
TOV_INLINE Vec128 haddI16(Vec128 a, Vec128 b) { return _mm_hadd_epi16(a, b); }
// Saturating sums of adjacent pairs: a's four in lanes 0..3, b's in 4..7.
TOV_INLINE Vec128 haddSatI16(Vec128 a, Vec128 b) { return _mm_hadds_epi16(a, b); }
#else
// (a xor m) - m negates where m is all ones; wrap16 keeps -32768 as -32768.
TOV_INLINE Vec128 signI16(Vec128 a, Vec128 b) {
  const Vec128 neg = _mm_srai_epi16(b, 15);
  const Vec128 zero = _mm_cmpeq_epi16(b, _mm_setzero_si128());
  return _mm_andnot_si128(zero, _mm_sub_epi16(_mm_xor_si128(a, neg), neg));
}
// With p = hi * 2^16 + lo (lo unsigned), (p + 2^14) >> 15 = 2 * hi + (((lo >> 14) + 1) >> 1):
// the low 14 bits of lo cannot carry. avg_epu16 with zero is the (x + 1) >> 1. Wraps in 16 bits
// as the rounded product must ((-32768)^2 gives -32768).
TOV_INLINE Vec128 mulHiRoundI16(Vec128 a, Vec128 b) {
  const Vec128 hi = _mm_mulhi_epi16(a, b);
  const Vec128 carry = _mm_avg_epu16(_mm_srli_epi16(_mm_mullo_epi16(a, b), 14), _mm_setzero_si128());
  return _mm_add_epi16(_mm_add_epi16(hi, hi), carry);
}
// Pair sums in the low half of each int32 lane, sign-extended, then packed (in range).
TOV_INLINE Vec128 haddI16(Vec128 a, Vec128 b) {
  Vec128 sa = _mm_add_epi16(a, _mm_srli_epi32(a, 16));
  Vec128 sb = _mm_add_epi16(b, _mm_srli_epi32(b, 16));
  sa = _mm_srai_epi32(_mm_slli_epi32(sa, 16), 16);
  sb = _mm_srai_epi32(_mm_slli_epi32(sb, 16), 16);
  return _mm_packs_epi32(sa, sb);
}
// Exact pair sums in 32 bits, saturated by the pack.
TOV_INLINE Vec128 haddSatI16(Vec128 a, Vec128 b) {
  const Vec128 ones = _mm_set1_epi16(1);
  return _mm_packs_epi32(_mm_madd_epi16(a, ones), _mm_madd_epi16(b, ones));
}
#endif

// a times s, whose lanes are +1 or -1: the sign operation from SSSE3 on; in k2, which lacks
// it, the 16-bit multiply, which gives the same wrapped lanes for such s.
TOV_INLINE Vec128 mulByUnitI16(Vec128 a, Vec128 s) {
  if constexpr (!kTraits.has(kIsaSsse3))
    return mulLoI16(a, s);
  else
    return signI16(a, s);
}

// ---- bytes ------------------------------------------------------------------------------

// Byte k of the result is byte i[k] of a.
#if TOV_LEVEL >= 2
TOV_INLINE Vec128 shuffleBytes(Vec128 a, Vec128 i) { return _mm_shuffle_epi8(a, i); }
#else
TOV_INLINE Vec128 shuffleBytes(Vec128 a, Vec128 i) {
  alignas(16) uint8_t src[16], idx[16], dst[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(src), a);
  _mm_store_si128(reinterpret_cast<__m128i*>(idx), i);
  for (int k = 0; k < 16; ++k) dst[k] = src[idx[k] & 15];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(dst));
}
#endif

// ---- int32 lanes ------------------------------------------------------------------------

// Sums of the exact products of adjacent int16 pairs (wrapping only for -32768 * -32768 * 2).
TOV_INLINE Vec128 maddI16(Vec128 a, Vec128 b) { return _mm_madd_epi16(a, b); }
// Wrapping sum.
TOV_INLINE Vec128 addI32(Vec128 a, Vec128 b) { return _mm_add_epi32(a, b); }
// Wrapping difference.
TOV_INLINE Vec128 subI32(Vec128 a, Vec128 b) { return _mm_sub_epi32(a, b); }
// Arithmetic right shift; a count of 32 leaves the lanes unchanged.
TOV_INLINE Vec128 sraI32(Vec128 a, uint32_t count) { return _mm_srai_epi32(a, int(count & 31)); }
// Logical right shift; a count of 32 leaves the lanes unchanged.
TOV_INLINE Vec128 srlI32(Vec128 a, uint32_t count) { return _mm_srli_epi32(a, int(count & 31)); }
// a's four lanes then b's, each saturated to int16.
TOV_INLINE Vec128 packSatI32(Vec128 a, Vec128 b) { return _mm_packs_epi32(a, b); }

// Lane index of a.
TOV_INLINE int32_t extractI32(Vec128 a, int index) {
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

// int32 to float in the current rounding mode.
TOV_INLINE Vec128 cvtI32F32(Vec128 a) { return lanes_detail::si(_mm_cvtepi32_ps(a)); }
// float to int32 toward zero; NaN, infinities and values outside int32 give -2^31.
TOV_INLINE Vec128 cvttF32I32(Vec128 a) { return _mm_cvttps_epi32(lanes_detail::ps(a)); }
// float to int32 in the current rounding mode; NaN, infinities and values outside give -2^31.
TOV_INLINE Vec128 cvtF32I32(Vec128 a) { return _mm_cvtps_epi32(lanes_detail::ps(a)); }
// Product, sum, difference, each rounded in the current mode.
TOV_INLINE Vec128 mulF32(Vec128 a, Vec128 b) {
  return lanes_detail::si(_mm_mul_ps(lanes_detail::ps(a), lanes_detail::ps(b)));
}
TOV_INLINE Vec128 addF32(Vec128 a, Vec128 b) {
  return lanes_detail::si(_mm_add_ps(lanes_detail::ps(a), lanes_detail::ps(b)));
}
TOV_INLINE Vec128 subF32(Vec128 a, Vec128 b) {
  return lanes_detail::si(_mm_sub_ps(lanes_detail::ps(a), lanes_detail::ps(b)));
}
// The processor's reciprocal estimate, unrefined.
TOV_INLINE Vec128 recipEstF32(Vec128 a) { return lanes_detail::si(_mm_rcp_ps(lanes_detail::ps(a))); }
// One Newton step on the estimate, each step rounded on its own: (r0 + r0) - ((a * r0) * r0).
TOV_INLINE Vec128 recipF32(Vec128 a) {
  const __m128 x = lanes_detail::ps(a);
  const __m128 r0 = _mm_rcp_ps(x);
  const __m128 q = _mm_mul_ps(_mm_mul_ps(x, r0), r0);
  return lanes_detail::si(_mm_sub_ps(_mm_add_ps(r0, r0), q));
}

// ---- the kernels' byte constants and their two fixed shuffles ----------------------------

// int16 lanes +1, -1, ...: with mulByUnitI16 or signI16 negates the imaginary parts.
inline constexpr Vec128 kConjSign = (Vec128)(__v8hi){1, -1, 1, -1, 1, -1, 1, -1};
// Swaps the real and imaginary part of every 16sc element.
inline constexpr Vec128 kSwapReIm = (Vec128)(__v16qi){2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
// Turns re0..re3, im0..im3 into four 16sc elements.
inline constexpr Vec128 kInterleaveReIm = (Vec128)(__v16qi){0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};

// shuffleBytes(a, kSwapReIm): one byte shuffle from m3 on; in k2 two 16-bit shuffles instead
// of the scalar general shuffle.
TOV_INLINE Vec128 swapReIm(Vec128 a) {
#if TOV_LEVEL >= 2
  return _mm_shuffle_epi8(a, kSwapReIm);
#else
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xB1), 0xB1);
#endif
}
// shuffleBytes(a, kInterleaveReIm): one byte shuffle from m3 on; in k2 an unpack.
TOV_INLINE Vec128 interleaveReIm(Vec128 a) {
#if TOV_LEVEL >= 2
  return _mm_shuffle_epi8(a, kInterleaveReIm);
#else
  return _mm_unpacklo_epi16(a, _mm_unpackhi_epi64(a, a));
#endif
}

// ---- element-wise memory access of the kernels --------------------------------------------

// The first n (1 to 4) 4-byte elements at p in int32 lanes 0 to n - 1, the other lanes zero;
// reads exactly 4n bytes (a partial last step must not reach past the last element).
TOV_INLINE Vec128 loadElems(const void* p, int n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  typedef int32_t __attribute__((aligned(1), may_alias)) I32u;
  switch (n) {
    case 1: return _mm_cvtsi32_si128(*reinterpret_cast<const I32u*>(b));
    case 2: return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
    case 3:
      return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)),
                                _mm_cvtsi32_si128(*reinterpret_cast<const I32u*>(b + 8)));
    default: return load<Vec128>(b);
  }
}
// Stores int32 lane k of a at p (any alignment).
TOV_INLINE void storeLaneI32(void* p, Vec128 a, int k) {
  typedef int32_t __attribute__((aligned(1), may_alias)) I32u;
  *static_cast<I32u*>(p) = extractI32(a, k);
}

// ---- 256-bit values: construction, memory, halves, float lanes ----------------------------

#if TOV_LEVEL >= 4

template <>
TOV_INLINE Vec256 zero<Vec256>() {
  return _mm256_setzero_si256();
}
template <>
TOV_INLINE Vec256 zeroF32<Vec256>() {
  return lanes_detail::si(_mm256_setzero_ps());
}
template <>
TOV_INLINE Vec256 set1I32<Vec256>(int32_t x) {
  return _mm256_set1_epi32(x);
}
template <>
TOV_INLINE Vec256 set1F32<Vec256>(float x) {
  return lanes_detail::si(_mm256_set1_ps(x));
}
template <>
TOV_INLINE Vec256 load<Vec256>(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
// 32 bytes at p, any alignment.
TOV_INLINE void store(void* p, Vec256 v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
// Half 0 (bytes 0..15) or 1 (bytes 16..31).
TOV_INLINE Vec128 extractHalf(Vec256 v, int half) {
  return half ? _mm256_extractf128_si256(v, 1) : _mm256_castsi256_si128(v);
}
#if TOV_LEVEL >= 5
template <>
TOV_INLINE Vec256 broadcast<Vec256>(Vec128 a) {
  return _mm256_broadcastsi128_si256(a);
}
// v with half 0 or 1 replaced by h.
TOV_INLINE Vec256 insertHalf(Vec256 v, Vec128 h, int half) {
  return half ? _mm256_inserti128_si256(v, h, 1) : _mm256_inserti128_si256(v, h, 0);
}
#else
template <>
TOV_INLINE Vec256 broadcast<Vec256>(Vec128 a) {
  return _mm256_setr_m128i(a, a);
}
TOV_INLINE Vec256 insertHalf(Vec256 v, Vec128 h, int half) {
  return half ? _mm256_insertf128_si256(v, h, 1) : _mm256_insertf128_si256(v, h, 0);
}
#endif
// insertHalf in the float domain.
TOV_INLINE Vec256 insertHalfF32(Vec256 v, Vec128 h, int half) {
  const __m256 f = lanes_detail::ps(v);
  const __m128 g = lanes_detail::ps(h);
  return lanes_detail::si(half ? _mm256_insertf128_ps(f, g, 1) : _mm256_insertf128_ps(f, g, 0));
}
TOV_INLINE Vec256 cvtI32F32(Vec256 v) { return lanes_detail::si(_mm256_cvtepi32_ps(v)); }
TOV_INLINE Vec256 cvttF32I32(Vec256 v) { return _mm256_cvttps_epi32(lanes_detail::ps(v)); }
TOV_INLINE Vec256 cvtF32I32(Vec256 v) { return _mm256_cvtps_epi32(lanes_detail::ps(v)); }
TOV_INLINE Vec256 mulF32(Vec256 v, Vec256 w) {
  return lanes_detail::si(_mm256_mul_ps(lanes_detail::ps(v), lanes_detail::ps(w)));
}
TOV_INLINE Vec256 addF32(Vec256 v, Vec256 w) {
  return lanes_detail::si(_mm256_add_ps(lanes_detail::ps(v), lanes_detail::ps(w)));
}
TOV_INLINE Vec256 subF32(Vec256 v, Vec256 w) {
  return lanes_detail::si(_mm256_sub_ps(lanes_detail::ps(v), lanes_detail::ps(w)));
}
TOV_INLINE Vec256 recipEstF32(Vec256 v) { return lanes_detail::si(_mm256_rcp_ps(lanes_detail::ps(v))); }
TOV_INLINE Vec256 recipF32(Vec256 v) {
  const __m256 x = lanes_detail::ps(v);
  const __m256 r0 = _mm256_rcp_ps(x);
  const __m256 q = _mm256_mul_ps(_mm256_mul_ps(x, r0), r0);
  return lanes_detail::si(_mm256_sub_ps(_mm256_add_ps(r0, r0), q));
}

#else  // SSE level: two 128-bit halves, low half first

template <>
TOV_INLINE Vec256 zero<Vec256>() {
  return Vec256{zero<Vec128>(), zero<Vec128>()};
}
template <>
TOV_INLINE Vec256 zeroF32<Vec256>() {
  return Vec256{zeroF32<Vec128>(), zeroF32<Vec128>()};
}
template <>
TOV_INLINE Vec256 set1I32<Vec256>(int32_t x) {
  return Vec256{set1I32<Vec128>(x), set1I32<Vec128>(x)};
}
template <>
TOV_INLINE Vec256 set1F32<Vec256>(float x) {
  return Vec256{set1F32<Vec128>(x), set1F32<Vec128>(x)};
}
template <>
TOV_INLINE Vec256 broadcast<Vec256>(Vec128 a) {
  return Vec256{a, a};
}
template <>
TOV_INLINE Vec256 load<Vec256>(const void* p) {
  return Vec256{load<Vec128>(p), load<Vec128>(static_cast<const uint8_t*>(p) + 16)};
}
TOV_INLINE void store(void* p, Vec256 v) {
  store(p, v.lo);
  store(static_cast<uint8_t*>(p) + 16, v.hi);
}
TOV_INLINE Vec128 extractHalf(Vec256 v, int half) { return half ? v.hi : v.lo; }
TOV_INLINE Vec256 insertHalf(Vec256 v, Vec128 h, int half) { return half ? Vec256{v.lo, h} : Vec256{h, v.hi}; }
TOV_INLINE Vec256 insertHalfF32(Vec256 v, Vec128 h, int half) { return insertHalf(v, h, half); }
TOV_INLINE Vec256 cvtI32F32(Vec256 v) { return Vec256{cvtI32F32(v.lo), cvtI32F32(v.hi)}; }
TOV_INLINE Vec256 cvttF32I32(Vec256 v) { return Vec256{cvttF32I32(v.lo), cvttF32I32(v.hi)}; }
TOV_INLINE Vec256 cvtF32I32(Vec256 v) { return Vec256{cvtF32I32(v.lo), cvtF32I32(v.hi)}; }
TOV_INLINE Vec256 mulF32(Vec256 v, Vec256 w) { return Vec256{mulF32(v.lo, w.lo), mulF32(v.hi, w.hi)}; }
TOV_INLINE Vec256 addF32(Vec256 v, Vec256 w) { return Vec256{addF32(v.lo, w.lo), addF32(v.hi, w.hi)}; }
TOV_INLINE Vec256 subF32(Vec256 v, Vec256 w) { return Vec256{subF32(v.lo, w.lo), subF32(v.hi, w.hi)}; }
TOV_INLINE Vec256 recipEstF32(Vec256 v) { return Vec256{recipEstF32(v.lo), recipEstF32(v.hi)}; }
TOV_INLINE Vec256 recipF32(Vec256 v) { return Vec256{recipF32(v.lo), recipF32(v.hi)}; }

#endif

// ---- 256-bit integer lanes and fused forms (r6) -------------------------------------------
// The lanes of the 128-bit operation of the same name on each half.

#if TOV_LEVEL >= 5
TOV_INLINE Vec256 addI16(Vec256 a, Vec256 b) { return _mm256_add_epi16(a, b); }
TOV_INLINE Vec256 addSatI16(Vec256 a, Vec256 b) { return _mm256_adds_epi16(a, b); }
TOV_INLINE Vec256 mulLoI16(Vec256 a, Vec256 b) { return _mm256_mullo_epi16(a, b); }
TOV_INLINE Vec256 mulHiI16(Vec256 a, Vec256 b) { return _mm256_mulhi_epi16(a, b); }
TOV_INLINE Vec256 unpackLoI16(Vec256 a, Vec256 b) { return _mm256_unpacklo_epi16(a, b); }
TOV_INLINE Vec256 unpackHiI16(Vec256 a, Vec256 b) { return _mm256_unpackhi_epi16(a, b); }
TOV_INLINE Vec256 andBits(Vec256 a, Vec256 b) { return _mm256_and_si256(a, b); }
TOV_INLINE Vec256 sraI16(Vec256 a, uint32_t count) { return _mm256_srai_epi16(a, int(count & 31)); }
TOV_INLINE Vec256 signI16(Vec256 a, Vec256 b) { return _mm256_sign_epi16(a, b); }
TOV_INLINE Vec256 mulByUnitI16(Vec256 a, Vec256 s) { return _mm256_sign_epi16(a, s); }
TOV_INLINE Vec256 mulHiRoundI16(Vec256 a, Vec256 b) { return _mm256_mulhrs_epi16(a, b); }
TOV_INLINE Vec256 haddI16(Vec256 a, Vec256 b) { return _mm256_hadd_epi16(a, b); }
TOV_INLINE Vec256 haddSatI16(Vec256 a, Vec256 b) { return _mm256_hadds_epi16(a, b); }
TOV_INLINE Vec256 maddI16(Vec256 a, Vec256 b) { return _mm256_madd_epi16(a, b); }
TOV_INLINE Vec256 addI32(Vec256 a, Vec256 b) { return _mm256_add_epi32(a, b); }
TOV_INLINE Vec256 subI32(Vec256 a, Vec256 b) { return _mm256_sub_epi32(a, b); }
TOV_INLINE Vec256 sraI32(Vec256 a, uint32_t count) { return _mm256_srai_epi32(a, int(count & 31)); }
TOV_INLINE Vec256 srlI32(Vec256 a, uint32_t count) { return _mm256_srli_epi32(a, int(count & 31)); }
TOV_INLINE Vec256 packSatI32(Vec256 a, Vec256 b) { return _mm256_packs_epi32(a, b); }
TOV_INLINE Vec256 swapReIm(Vec256 a) { return _mm256_shuffle_epi8(a, broadcast<Vec256>(kSwapReIm)); }
TOV_INLINE Vec256 interleaveReIm(Vec256 a) { return _mm256_shuffle_epi8(a, broadcast<Vec256>(kInterleaveReIm)); }

// a * b + c, c - a * b and a * b - c, each rounded once.
TOV_INLINE Vec256 fmaddF32(Vec256 a, Vec256 b, Vec256 c) {
  return lanes_detail::si(_mm256_fmadd_ps(lanes_detail::ps(a), lanes_detail::ps(b), lanes_detail::ps(c)));
}
TOV_INLINE Vec256 fnmaddF32(Vec256 a, Vec256 b, Vec256 c) {
  return lanes_detail::si(_mm256_fnmadd_ps(lanes_detail::ps(a), lanes_detail::ps(b), lanes_detail::ps(c)));
}
TOV_INLINE Vec256 fmsubF32(Vec256 a, Vec256 b, Vec256 c) {
  return lanes_detail::si(_mm256_fmsub_ps(lanes_detail::ps(a), lanes_detail::ps(b), lanes_detail::ps(c)));
}
#endif

// ---- the numeric profile ------------------------------------------------------------------

// The kernels' reciprocal: refined or the bare estimate, as kTraits.mmse says.
template <class V>
TOV_INLINE V recipProfile(V a) {
  if constexpr (kTraits.mmse.refinedReciprocal)
    return recipF32(a);
  else
    return recipEstF32(a);
}
// The kernels' float-to-int32 step: truncating or in the current rounding mode.
template <class V>
TOV_INLINE V cvtProfile(V a) {
  if constexpr (kTraits.mmse.truncating)
    return cvttF32I32(a);
  else
    return cvtF32I32(a);
}

}  // namespace tov::mimo

#pragma GCC diagnostic pop
