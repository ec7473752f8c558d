// The fixed-polynomial CRC engine: the bit-serial loop and the carry-less block folding
// (16-byte loop, tail fold, four-lane loop, 128->96->64 reduction, Barrett step).
//
// The carry-less pieces take their constants as arguments, so that code with constants known
// only at run time can share them; the fixed CRCs pass compile-time values through
// FixedPoly<P>, and TOV_INLINE turns those into constants of each specialised copy.
//
// Arithmetic is modulo P' = P * x^(32 - w) on 32-bit remainders; the CRC is the final
// remainder shifted right by 32 - w.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "crc/poly_math.h"
#include "frame/inline.h"
#include "frame/level.h"

// Every carry-less helper carries the clmul target (TOV_CLMUL_TARGET TOV_INLINE) so that it
// inlines into the clmul paths of tovek2 and tovem3 and never into their baseline code.

namespace tov::crc {

inline constexpr uint64_t kFeatureClmul = 0x800;

// ---------------------------------------------------------------------------------------
// Constants of one fixed polynomial, all derived from P by rule.
template <uint64_t P>
struct FixedPoly {
  static constexpr int32_t kWidth = polyWidth(P);
  static constexpr uint32_t kShift = static_cast<uint32_t>(32 - kWidth);  // 32 - w
  static constexpr uint64_t kAligned = alignedPoly(P, kWidth);            // P'
  static constexpr uint32_t kAlignedLow = static_cast<uint32_t>(kAligned);  // P' without x^32
  static constexpr uint32_t k64 = xPowMod(64, kAligned);
  static constexpr uint32_t k96 = xPowMod(96, kAligned);
  static constexpr uint32_t k128 = xPowMod(128, kAligned);
  static constexpr uint32_t k192 = xPowMod(192, kAligned);
  static constexpr uint32_t k512 = xPowMod(512, kAligned);
  static constexpr uint32_t k576 = xPowMod(576, kAligned);
  static constexpr uint64_t kMu = barrettMu(kAligned);
  static_assert(kWidth == 16 || kWidth == 24, "the fixed CRCs are 16 or 24 bits wide");
};

// The published constants: a wrong derivation rule cannot compile.
template <uint64_t P, uint64_t Aligned, uint32_t K128, uint32_t K192, uint32_t K96, uint32_t K64, uint64_t Mu,
          uint32_t K512, uint32_t K576>
constexpr bool matchesTable() {
  using F = FixedPoly<P>;
  return F::kAligned == Aligned && F::k128 == K128 && F::k192 == K192 && F::k96 == K96 && F::k64 == K64 &&
         F::kMu == Mu && F::k512 == K512 && F::k576 == K576;
}
static_assert(matchesTable<0x11023, 0x110230000, 0xB3650000, 0xEA080000, 0x954E0000, 0xE4790000, 0x111323677,
                           0x5CED0000, 0x58DF0000>());
static_assert(matchesTable<0x1864CFB, 0x1864CFB00, 0x64E4D700, 0x2C8C9D00, 0xFD7E0C00, 0xD9FE8C00, 0x1F845FE24,
                           0x467D2400, 0x1F428700>());
static_assert(matchesTable<0x1800063, 0x180006300, 0x80140500, 0x42000100, 0x09000200, 0x90042100, 0x1FFFF83FF,
                           0xA0660100, 0xB5015B00>());
static_assert(matchesTable<0x1B2B117, 0x1B2B11700, 0x6CCC8E00, 0x8CFA5500, 0x13979900, 0x74809300, 0x1C52CDCAD,
                           0x74665600, 0x1C70EC00>());

// The read-only constant group that each fixed-polynomial export owns.
struct alignas(16) CrcConstGroup {
  uint8_t kShuffleWindow[32];  // 0x00..0x0F, then sixteen 0xFF
  uint8_t kByteReverse16[16];  // 0x0F..0x00
  uint64_t fold128[2];         // {k128, k192}
#if TOV_LEVEL == 5
  uint64_t fold512[2];  // {k512, k576}: the four-lane loop exists in tover6 only
#endif
  uint64_t mu;
  uint64_t alignedPoly;
  uint64_t featureMask;  // kFeatureClmul
};

template <uint64_t P>
constexpr CrcConstGroup makeConstGroup() {
  using F = FixedPoly<P>;
  CrcConstGroup g{};
  for (int i = 0; i < 16; ++i) {
    g.kShuffleWindow[i] = static_cast<uint8_t>(i);
    g.kShuffleWindow[16 + i] = 0xFF;
    g.kByteReverse16[i] = static_cast<uint8_t>(15 - i);
  }
  g.fold128[0] = F::k128;
  g.fold128[1] = F::k192;
#if TOV_LEVEL == 5
  g.fold512[0] = F::k512;
  g.fold512[1] = F::k576;
#endif
  g.mu = F::kMu;
  g.alignedPoly = F::kAligned;
  g.featureMask = kFeatureClmul;
  return g;
}

// The group as the code sees it: the compiler is kept from copying the values into
// constants of its own, so every load comes from the export's group.
inline const CrcConstGroup* opaque(const CrcConstGroup& g) {
  const CrcConstGroup* p = &g;
  asm("" : "+r"(p));
  return p;
}

// ---------------------------------------------------------------------------------------
// Bit-serial path, on the register moved to the top of 32 bits (S' = S << (32 - w)), so that
// the tested bit is always bit 31 and the step is shift, mask, XOR with no branch.

// One byte into S'; pLow is P' without its x^32 term.
TOV_INLINE uint32_t bitSerialByte(uint32_t s, uint32_t b, uint32_t pLow) {
  s ^= b << 24;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const uint32_t feedback = static_cast<uint32_t>(static_cast<int32_t>(s) >> 31);
    s = (s << 1) ^ (feedback & pLow);
  }
  return s;
}

TOV_INLINE uint32_t bitSerialRun(uint32_t s, const uint8_t* p, uint32_t n, uint32_t pLow) {
  for (uint32_t i = 0; i < n; ++i) s = bitSerialByte(s, p[i], pLow);
  return s;
}

// crcBitSerial_8u: bytes in, CRC out.
template <uint64_t P>
inline uint32_t crcBitSerial_8u(const uint8_t* p, uint32_t n) {
  using F = FixedPoly<P>;
  return bitSerialRun(0, p, n, F::kAlignedLow) >> F::kShift;
}

// ---------------------------------------------------------------------------------------
// Carry-less pieces. A 128-bit value is held in one register, bit 0 of the value in bit 0.

TOV_CLMUL_TARGET TOV_INLINE __m128i loadBlock(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// byterev: the 16 bytes as a big-endian integer (first byte most significant).
TOV_CLMUL_TARGET TOV_INLINE __m128i byteReverse(__m128i v, __m128i reverseControl) {
  return _mm_shuffle_epi8(v, reverseControl);
}

// The 16-byte window of kShuffleWindow at offset 16 - r: keeps the last r bytes of a 16-byte
// value and moves them to bytes 0 to r - 1, clearing the rest.
TOV_CLMUL_TARGET TOV_INLINE __m128i lastBytes(__m128i v, const uint8_t* shuffleWindow, uint32_t r) {
  return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffleWindow + 16 - r)));
}

// fold(A) = clmul(A.lo, k.lo) XOR clmul(A.hi, k.hi): A * x^D mod P' for the distance D that
// the pair stands for ({k128, k192}: 128 bits; {k512, k576}: 512 bits), at most 96 bits.
TOV_CLMUL_TARGET TOV_INLINE __m128i fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
}

// A = fold(A) XOR B: one block of the folding loops.
TOV_CLMUL_TARGET TOV_INLINE __m128i foldBlock(__m128i a, __m128i k, __m128i b) { return _mm_xor_si128(fold(a, k), b); }

// Tail fold: tailTop = T * 2^(8(16 - r)), T the r tail bytes as a big-endian integer. The
// 256-bit value A * 2^128 + tailTop, shifted right by 16 - r bytes, splits into
// H = A >> 8(16 - r) and L = (A << 8r) XOR T; the result fold(H) XOR L is congruent to
// A * x^(8r) + T. Byte shifts take immediate counts: one case per r; r = 0 leaves A as it is.
TOV_CLMUL_TARGET TOV_INLINE __m128i tailFold(__m128i a, __m128i tailTop, uint32_t r, __m128i k128_192) {
// Up to 8 tail bytes H.hi is zero, so fold(H) is its one product with k128.
#define TOV_TAIL_CASE(R)                                                                      \
  case R: {                                                                                   \
    const __m128i h = _mm_srli_si128(a, 16 - (R));                                            \
    const __m128i l = _mm_xor_si128(_mm_slli_si128(a, (R)), _mm_srli_si128(tailTop, 16 - (R))); \
    if constexpr ((R) <= 8) return _mm_xor_si128(_mm_clmulepi64_si128(h, k128_192, 0x00), l);  \
    return foldBlock(h, k128_192, l);                                                         \
  }
  switch (r) {
    TOV_TAIL_CASE(1)
    TOV_TAIL_CASE(2)
    TOV_TAIL_CASE(3)
    TOV_TAIL_CASE(4)
    TOV_TAIL_CASE(5)
    TOV_TAIL_CASE(6)
    TOV_TAIL_CASE(7)
    TOV_TAIL_CASE(8)
    TOV_TAIL_CASE(9)
    TOV_TAIL_CASE(10)
    TOV_TAIL_CASE(11)
    TOV_TAIL_CASE(12)
    TOV_TAIL_CASE(13)
    TOV_TAIL_CASE(14)
    TOV_TAIL_CASE(15)
    default:
      return a;
  }
#undef TOV_TAIL_CASE
}

// 128->96->64 reduction, k96_64 = {k96, k64}:
//   R1 = clmul(A.hi, k96) XOR (A.lo << 32)          at most 96 bits
//   R2 = clmul(R1 >> 64, k64) XOR (R1 mod 2^64)     at most 64 bits, congruent to A * x^32
TOV_CLMUL_TARGET TOV_INLINE __m128i reduce128To64(__m128i a, __m128i k96_64) {
  const __m128i loShifted = _mm_slli_si128(_mm_move_epi64(a), 4);
  const __m128i r1 = _mm_xor_si128(_mm_clmulepi64_si128(a, k96_64, 0x01), loShifted);
  return _mm_xor_si128(_mm_clmulepi64_si128(r1, k96_64, 0x11), _mm_move_epi64(r1));
}

// Barrett step on R2 (64 bits): the remainder R2 mod P', below 2^32. mu and P' in the low
// halves of their registers.
TOV_CLMUL_TARGET TOV_INLINE uint32_t barrett(__m128i r2, __m128i mu, __m128i alignedPoly) {
  const __m128i t = _mm_srli_epi64(_mm_clmulepi64_si128(_mm_srli_epi64(r2, 32), mu, 0x00), 32);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_xor_si128(r2, _mm_clmulepi64_si128(t, alignedPoly, 0x00))));
}

// The reduction followed by the Barrett step: A in, A * x^w mod P out.
template <uint64_t P>
TOV_CLMUL_TARGET TOV_INLINE uint32_t reduceToCrc(__m128i a, const CrcConstGroup* g) {
  using F = FixedPoly<P>;
  const __m128i k96_64 = _mm_set_epi64x(F::k64, F::k96);
  const __m128i r2 = reduce128To64(a, k96_64);
  const __m128i mu = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&g->mu));
  const __m128i poly = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&g->alignedPoly));
  return barrett(r2, mu, poly) >> F::kShift;
}

// The constants of the folding loops, however they are stored.
struct FoldKeys {
  __m128i fold128;               // {k128, k192}: one block
  __m128i fold512;               // {k512, k576}: one lane pass (four-lane loop only)
  __m128i byteReverse;           // kByteReverse16
  const uint8_t* shuffleWindow;  // kShuffleWindow, 32 bytes
};

TOV_CLMUL_TARGET TOV_INLINE FoldKeys foldKeys(const CrcConstGroup* g) {
  FoldKeys k;
  k.fold128 = _mm_load_si128(reinterpret_cast<const __m128i*>(g->fold128));
#if TOV_LEVEL == 5
  k.fold512 = _mm_load_si128(reinterpret_cast<const __m128i*>(g->fold512));
#else
  k.fold512 = _mm_setzero_si128();
#endif
  k.byteReverse = _mm_load_si128(reinterpret_cast<const __m128i*>(g->kByteReverse16));
  k.shuffleWindow = g->kShuffleWindow;
  return k;
}

// Masks for the message's first and last byte (bit-granular CRCs): ANDed into the block
// that holds byte 0 and into the last 16 input bytes.
struct EdgeMasks {
  __m128i first;  // byte 0 masked, bytes 1 to 15 kept
  __m128i last;   // byte 15 masked, bytes 0 to 14 kept
};

// Block folding, for n > 16: the message folded into a 128-bit A congruent to it modulo P'.
// With kFourLane (tover6), above 128 bytes, four lanes 64 bytes apart fold first and merge.
template <bool kMasked, bool kFourLane = (tov::kLevel == tov::Level::r6)>
TOV_CLMUL_TARGET TOV_INLINE __m128i foldMessage(const uint8_t* p, uint32_t n, const FoldKeys& keys,
                                                const EdgeMasks* masks) {
  const __m128i rev = keys.byteReverse;
  const __m128i k128_192 = keys.fold128;
  __m128i first = loadBlock(p);
  if constexpr (kMasked) first = _mm_and_si128(first, masks->first);
  __m128i a;
  uint32_t pos;
  if (kFourLane && n > 128) {
    const __m128i k512_576 = keys.fold512;
    __m128i a0 = byteReverse(first, rev);
    __m128i a1 = byteReverse(loadBlock(p + 16), rev);
    __m128i a2 = byteReverse(loadBlock(p + 32), rev);
    __m128i a3 = byteReverse(loadBlock(p + 48), rev);
    const uint32_t lanesEnd = (n - 48) / 64 * 64;  // 64 G: leaves 48 to 111 bytes
    for (pos = 64; pos < lanesEnd; pos += 64) {
      a0 = foldBlock(a0, k512_576, byteReverse(loadBlock(p + pos), rev));
      a1 = foldBlock(a1, k512_576, byteReverse(loadBlock(p + pos + 16), rev));
      a2 = foldBlock(a2, k512_576, byteReverse(loadBlock(p + pos + 32), rev));
      a3 = foldBlock(a3, k512_576, byteReverse(loadBlock(p + pos + 48), rev));
    }
    a1 = foldBlock(a0, k128_192, a1);
    a2 = foldBlock(a1, k128_192, a2);
    a = foldBlock(a2, k128_192, a3);
  } else {
    a = byteReverse(first, rev);
    pos = 16;
  }
  // The last 16 input bytes are loaded once: they are the last whole block when r = 0 and
  // hold the tail otherwise; either way they hold the message's last byte.
  const uint32_t r = n & 15;
  const uint32_t loopEnd = r != 0 ? n - r : n - 16;
  for (; pos < loopEnd; pos += 16) a = foldBlock(a, k128_192, byteReverse(loadBlock(p + pos), rev));
  __m128i last = loadBlock(p + n - 16);
  if constexpr (kMasked) last = _mm_and_si128(last, masks->last);
  if (r == 0) return foldBlock(a, k128_192, byteReverse(last, rev));
  return tailFold(a, byteReverse(lastBytes(last, keys.shuffleWindow, r), rev), r, k128_192);
}

// crcFixedFold: bytes in (n > 16), CRC out. The bit-granular CRCs pass their edge masks.
template <uint64_t P, bool kMasked = false>
TOV_CLMUL_TARGET TOV_INLINE uint32_t crcFixedFold(const uint8_t* p, uint32_t n, const CrcConstGroup* g,
                                                  const EdgeMasks* masks = nullptr) {
  return reduceToCrc<P>(foldMessage<kMasked>(p, n, foldKeys(g), masks), g);
}

}  // namespace tov::crc
