// Shared by the one-layer kernels: the addressing of MmseParams (receive rows, channel row
// bases, output cells) in 32-bit wrapping byte arithmetic, and the lane operations of their
// step pipelines for one step of 4 elements (Vec128) and, in r6, for two steps side by side
// (one 256-bit value holding two independent 128-bit steps).
//
// The 256-bit form gives exactly the lanes of two 128-bit steps: every operation used works
// within each 128-bit half (the byte shuffles, packs, unpacks and pair sums of AVX2 do), so
// it only halves the instruction count where the 8-register 32-bit code is issue-bound.
#pragma once

#include <stdint.h>

#include "frame/upper_state.h"
#include "mimo/lanes.h"
#include "mimo/params.h"

// The steps are templates over the lane type; GCC notes that __m128i's alignment attribute is
// not part of a template argument, which changes nothing here.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace tov::mimo::one_layer {

typedef int32_t __attribute__((aligned(1), may_alias)) I32u;

inline const uint8_t* byteOffset(const void* p, uint32_t bytes) {
  return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(p) + bytes);
}

// Element 0 of receive row i of antenna r.
inline const uint8_t* rxRow(const MmseParams& p, int r, int i) {
  return byteOffset(p.rxPtr[r * kRxTableRows + i], uint32_t(4 * (p.elemStart + 12 * p.blockStart)));
}

// Channel row base of row i in array c, rows rowBytes apart.
inline const uint8_t* chanRow(const MmseParams& p, int c, int i, uint32_t rowBytes) {
  return byteOffset(p.chanPtr[c], uint32_t(48 * p.blockStart) + uint32_t(i) * rowBytes);
}

// Row i's slot in the output cell of element 0.
inline uint8_t* outSlot(const MmseParams& p, int i) {
  return const_cast<uint8_t*>(byteOffset(
      p.outPtr, uint32_t(i >> 2) * (4u * uint32_t(p.outGroupStride)) + uint32_t(16 * 12 * p.blockStart) +
                    uint32_t(4 * (i & 3))));
}

// The four results of a step into their cells, 16 bytes apart; a partial step stores n < 4.
// From n4 on each lane is extracted straight to its cell; below, without a 32-bit extraction,
// through a stack copy and plain 4-byte moves, which run beside the vector work.
TOV_INLINE void storeCells(uint8_t* out, Vec128 z, int n) {
  if constexpr (kLevel >= Level::n4) {
    vecStoreLaneI32(out, z, 0);
    if (n > 1) vecStoreLaneI32(out + 16, z, 1);
    if (n > 2) vecStoreLaneI32(out + 32, z, 2);
    if (n > 3) vecStoreLaneI32(out + 48, z, 3);
  } else {
    alignas(16) int32_t lanes[4];
    vecStore(lanes, z);
    asm("" : "+m"(lanes));  // read the lanes back from memory, not as extractions
    *reinterpret_cast<I32u*>(out) = lanes[0];
    if (n > 1) *reinterpret_cast<I32u*>(out + 16) = lanes[1];
    if (n > 2) *reinterpret_cast<I32u*>(out + 32) = lanes[2];
    if (n > 3) *reinterpret_cast<I32u*>(out + 48) = lanes[3];
  }
}

// ---- the pipeline operations, one step (Vec128) ---------------------------------------

TOV_INLINE Vec128 maddI16(Vec128 a, Vec128 b) { return vecMaddI16(a, b); }
TOV_INLINE Vec128 addI32(Vec128 a, Vec128 b) { return vecAddI32(a, b); }
template <int kCount>
TOV_INLINE Vec128 sraI32(Vec128 a) { return vecSraI32(a, kCount); }
TOV_INLINE Vec128 cvtI32F32(Vec128 a) { return vecCvtI32F32(a); }
TOV_INLINE Vec128 recipProfile(Vec128 a) { return vecRecipProfileF32(a); }
TOV_INLINE Vec128 mulF32(Vec128 a, Vec128 b) { return vecMulF32(a, b); }
TOV_INLINE Vec128 cvtProfile(Vec128 a) { return vecCvtProfileF32I32(a); }
TOV_INLINE Vec128 packSatI32(Vec128 a, Vec128 b) { return vecPackSatI32(a, b); }
TOV_INLINE Vec128 interleaveReIm(Vec128 a) { return vecInterleaveReIm(a); }
TOV_INLINE Vec128 swapReIm(Vec128 a) { return vecSwapReIm(a); }
// a times +1/-1 lanes s: the sign operation from m3 on; in k2, which lacks it, the 16-bit
// multiply, which gives the same wrapped lanes for such s.
TOV_INLINE Vec128 signByUnit(Vec128 a, Vec128 s) {
  if constexpr (kLevel == Level::k2) return vecMulLoI16(a, s);
  else return vecSignI16(a, s);
}
TOV_INLINE Vec128 mulHiRoundI16(Vec128 a, Vec128 b) { return vecMulHiRoundI16(a, b); }
TOV_INLINE Vec128 addI16(Vec128 a, Vec128 b) { return vecAddI16(a, b); }
TOV_INLINE Vec128 addSatI16(Vec128 a, Vec128 b) { return vecAddSatI16(a, b); }
TOV_INLINE Vec128 haddI16(Vec128 a, Vec128 b) { return vecHaddI16(a, b); }
TOV_INLINE Vec128 haddSatI16(Vec128 a, Vec128 b) { return vecHaddSatI16(a, b); }
TOV_INLINE Vec128 unpackLoI16(Vec128 a, Vec128 b) { return vecUnpackLoI16(a, b); }
TOV_INLINE Vec128 unpackHiI16(Vec128 a, Vec128 b) { return vecUnpackHiI16(a, b); }
TOV_INLINE Vec128 andBits(Vec128 a, Vec128 b) { return vecAnd(a, b); }
TOV_INLINE Vec128 mulLoI16(Vec128 a, Vec128 b) { return vecMulLoI16(a, b); }
TOV_INLINE Vec128 mulHiI16(Vec128 a, Vec128 b) { return vecMulHiI16(a, b); }
template <int kCount>
TOV_INLINE Vec128 sraI16(Vec128 a) { return vecSraI16(a, kCount); }
// Logical right shift of the int32 lanes (not a lane operation of its own: the 1X4 power sum
// uses it for the same lanes as its pair sum).
template <int kCount>
TOV_INLINE Vec128 srlI32(Vec128 a) { return _mm_srli_epi32(a, kCount); }
TOV_INLINE Vec128 widen(Vec128 c, Vec128) { return c; }  // a constant in the step's width

// ---- two steps side by side (r6) --------------------------------------------------------

#if TOV_LEVEL >= 5
using Wide = __m256i;
TOV_INLINE Wide maddI16(Wide a, Wide b) { return _mm256_madd_epi16(a, b); }
TOV_INLINE Wide addI32(Wide a, Wide b) { return _mm256_add_epi32(a, b); }
template <int kCount>
TOV_INLINE Wide sraI32(Wide a) { return _mm256_srai_epi32(a, kCount); }
TOV_INLINE Wide cvtI32F32(Wide a) { return _mm256_castps_si256(_mm256_cvtepi32_ps(a)); }
TOV_INLINE Wide recipProfile(Wide a) { return _mm256_castps_si256(_mm256_rcp_ps(_mm256_castsi256_ps(a))); }
TOV_INLINE Wide mulF32(Wide a, Wide b) {
  return _mm256_castps_si256(_mm256_mul_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b)));
}
TOV_INLINE Wide cvtProfile(Wide a) { return _mm256_cvtps_epi32(_mm256_castsi256_ps(a)); }
TOV_INLINE Wide packSatI32(Wide a, Wide b) { return _mm256_packs_epi32(a, b); }
TOV_INLINE Wide interleaveReIm(Wide a) { return _mm256_shuffle_epi8(a, _mm256_broadcastsi128_si256(kInterleaveReIm)); }
TOV_INLINE Wide swapReIm(Wide a) { return _mm256_shuffle_epi8(a, _mm256_broadcastsi128_si256(kSwapReIm)); }
TOV_INLINE Wide signByUnit(Wide a, Wide s) { return _mm256_sign_epi16(a, s); }
TOV_INLINE Wide mulHiRoundI16(Wide a, Wide b) { return _mm256_mulhrs_epi16(a, b); }
TOV_INLINE Wide addI16(Wide a, Wide b) { return _mm256_add_epi16(a, b); }
TOV_INLINE Wide addSatI16(Wide a, Wide b) { return _mm256_adds_epi16(a, b); }
TOV_INLINE Wide haddI16(Wide a, Wide b) { return _mm256_hadd_epi16(a, b); }
TOV_INLINE Wide haddSatI16(Wide a, Wide b) { return _mm256_hadds_epi16(a, b); }
TOV_INLINE Wide unpackLoI16(Wide a, Wide b) { return _mm256_unpacklo_epi16(a, b); }
TOV_INLINE Wide unpackHiI16(Wide a, Wide b) { return _mm256_unpackhi_epi16(a, b); }
TOV_INLINE Wide andBits(Wide a, Wide b) { return _mm256_and_si256(a, b); }
TOV_INLINE Wide mulLoI16(Wide a, Wide b) { return _mm256_mullo_epi16(a, b); }
TOV_INLINE Wide mulHiI16(Wide a, Wide b) { return _mm256_mulhi_epi16(a, b); }
template <int kCount>
TOV_INLINE Wide sraI16(Wide a) { return _mm256_srai_epi16(a, kCount); }
template <int kCount>
TOV_INLINE Wide srlI32(Wide a) { return _mm256_srli_epi32(a, kCount); }
TOV_INLINE Wide widen(Vec128 c, Wide) { return _mm256_broadcastsi128_si256(c); }
TOV_INLINE Wide loadWide(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
TOV_INLINE void storeCellsWide(uint8_t* out, Wide z) {
  storeCells(out, _mm256_castsi256_si128(z), 4);
  storeCells(out + 64, _mm256_extracti128_si256(z, 1), 4);
}
#endif

}  // namespace tov::mimo::one_layer
