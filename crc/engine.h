// The CRC engine of the fixed and the record-driven CRCs: the bit-serial loop and the
// carry-less block folding (lanes, 16-byte loop, tail, 128->96->64 reduction, Barrett step).
//
// Folding keeps a 128-bit accumulator A congruent, modulo P' = P * x^(32 - w), to the message
// consumed so far; only the constants that move A forward differ between the fixed CRCs (pairs
// {x^D, x^(D+64)} mod P' of their constant groups) and the generic CRC (the record's pairs
// {x^(D-32), x^(D+32)} mod P' times x^32), so one folding and one reduction serve both. The
// CRC is A * x^32 mod P', shifted right by 32 - w.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "crc/fixed_crcs.h"
#include "crc/poly_math.h"
#include "frame/level.h"

// Every carry-less helper carries the clmul target so that it inlines into the clmul paths
// of tovek2 and tovem3 and never into their baseline code.
#define TOV_CRC_INLINE TOV_CLMUL_TARGET __attribute__((always_inline)) inline

namespace tov::crc {

inline constexpr uint64_t kFeatureClmul = 0x800;

// tover6 folds four lanes above 128 bytes in its fixed CRCs.
inline constexpr bool kFourLane = tov::kLevel == tov::Level::r6;

// ---------------------------------------------------------------------------------------
// Constants of one fixed polynomial, all derived from P by rule.
template <uint64_t P>
struct FixedPoly {
  static constexpr int32_t kWidth = polyWidth(P);
  static constexpr uint32_t kShift = static_cast<uint32_t>(32 - kWidth);  // 32 - w
  static constexpr uint64_t kAligned = alignedPoly(P, kWidth);            // P'
  static constexpr uint32_t kAlignedLow = static_cast<uint32_t>(kAligned);  // P' without x^32
  static constexpr uint32_t k(uint32_t e) { return xPowMod(e, kAligned); }
  static constexpr uint64_t kMu = barrettMu(kAligned);
  static_assert(kWidth == 16 || kWidth == 24, "the fixed CRCs are 16 or 24 bits wide");
};

// The published constants: a wrong derivation rule cannot compile.
#define TOV_FIXED_CHECK(name, poly, pAligned, k128, k192, k96, k64, pMu, k512, k576)                        \
  static_assert(FixedPoly<poly>::kAligned == (pAligned) && FixedPoly<poly>::k(128) == (k128) &&              \
                FixedPoly<poly>::k(192) == (k192) && FixedPoly<poly>::k(96) == (k96) &&                     \
                FixedPoly<poly>::k(64) == (k64) && FixedPoly<poly>::kMu == (pMu) &&                          \
                FixedPoly<poly>::k(512) == (k512) && FixedPoly<poly>::k(576) == (k576));
TOV_FIXED_CRCS(TOV_FIXED_CHECK)
#undef TOV_FIXED_CHECK

// Byte-shuffle windows, shared by every folding path: for r = 1..15 the 16 bytes from 16 - r
// (W) move a value up by r bytes, and W XOR 0x80 moves its top r bytes to the bottom; the
// bit-7 pattern of the latter (set in bytes r to 15) is the tail's blend mask.
// The first 16 bytes of reverse are the byte reversal (the first byte of a load becomes the most
// significant); its window at 16 - n reverses the low n bytes into a right-aligned big-endian
// integer and clears the rest.
struct alignas(16) ShuffleControls {
  uint8_t reverse[32];    // 0x0F..0x00, then sixteen 0x80
  uint8_t shiftUp[32];    // W at 16 - r
  uint8_t shiftDown[32];  // W XOR 0x80 at 16 - r
};

constexpr ShuffleControls makeShuffleControls() {
  ShuffleControls c{};
  for (int i = 0; i < 16; ++i) {
    c.reverse[i] = static_cast<uint8_t>(15 - i);
    c.reverse[16 + i] = 0x80;
  }
  for (int i = 0; i < 32; ++i) {
    const uint8_t w = i == 0 || i == 31 ? 0x00 : i < 16 ? static_cast<uint8_t>(0x80 | i) : static_cast<uint8_t>(i - 16);
    c.shiftUp[i] = w;
    c.shiftDown[i] = static_cast<uint8_t>(w ^ 0x80);
  }
  return c;
}
static_assert(makeShuffleControls().shiftUp[1] == 0x81 && makeShuffleControls().shiftUp[16] == 0x00 &&
              makeShuffleControls().shiftUp[30] == 0x0E && makeShuffleControls().shiftDown[31] == 0x80);

// The read-only constant group that each fixed-polynomial export owns.
struct alignas(16) CrcConstGroup {
  ShuffleControls shuffles;
  uint64_t fold128[2];  // {k128, k192}
#if TOV_LEVEL == 5
  uint64_t fold512[2];  // {k512, k576}: one pass of the four-lane loop (tover6 only)
  uint64_t fold384[2];  // {k384, k448} and
  uint64_t fold256[2];  // {k256, k320}: the merge of the four lanes
#endif
  uint64_t reduce[2];   // {k96, k64}
  uint64_t barrett[2];  // {mu, P'}
  uint64_t featureMask;  // kFeatureClmul
};

template <uint64_t P>
constexpr CrcConstGroup makeConstGroup() {
  using F = FixedPoly<P>;
  CrcConstGroup g{};
  g.shuffles = makeShuffleControls();
  g.fold128[0] = F::k(128);
  g.fold128[1] = F::k(192);
#if TOV_LEVEL == 5
  g.fold512[0] = F::k(512);
  g.fold512[1] = F::k(576);
  g.fold384[0] = F::k(384);
  g.fold384[1] = F::k(448);
  g.fold256[0] = F::k(256);
  g.fold256[1] = F::k(320);
#endif
  g.reduce[0] = F::k(96);
  g.reduce[1] = F::k(64);
  g.barrett[0] = F::kMu;
  g.barrett[1] = F::kAligned;
  g.featureMask = kFeatureClmul;
  return g;
}

// The group of polynomial P in one export family (Family: a tag type per family), in its own
// read-only object.
template <uint64_t P, typename Family>
struct ConstGroupOf {
  alignas(64) static constexpr CrcConstGroup kGroup = makeConstGroup<P>();
};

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
__attribute__((always_inline)) inline uint32_t bitSerialByte(uint32_t s, uint32_t b, uint32_t pLow) {
  s ^= b << 24;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const uint32_t feedback = static_cast<uint32_t>(static_cast<int32_t>(s) >> 31);
    s = (s << 1) ^ (feedback & pLow);
  }
  return s;
}

__attribute__((always_inline)) inline uint32_t bitSerialRun(uint32_t s, const uint8_t* p, uint32_t n,
                                                            uint32_t pLow) {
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

TOV_CRC_INLINE __m128i loadBlock(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// byterev: the 16 bytes as a big-endian integer (first byte most significant).
TOV_CRC_INLINE __m128i byteReverse(__m128i v, __m128i reverseControl) { return _mm_shuffle_epi8(v, reverseControl); }

// fold(A) = clmul(A.lo, k.lo) XOR clmul(A.hi, k.hi): A * x^D modulo P' for the distance D that
// the pair k stands for.
TOV_CRC_INLINE __m128i fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
}

// A = fold(A) XOR B: one block of the folding loops.
TOV_CRC_INLINE __m128i foldBlock(__m128i a, __m128i k, __m128i b) { return _mm_xor_si128(fold(a, k), b); }

// What a folding path needs besides its data: the shuffle controls, and the pairs that fold
// by 128 bits, by one pass of the lanes and, for lane i of L, by 128 (L - 1 - i) bits.
template <int kLanes>
struct FoldKeys {
  __m128i byteReverse;
  const ShuffleControls* shuffles;
  __m128i fold128;
  __m128i pass;                                  // kLanes > 1
  __m128i merge[kLanes > 1 ? kLanes - 1 : 1];    // kLanes > 1; merge[kLanes - 2] = fold128
  __m128i reduce;                                // {k96, k64}
  __m128i barrett;                               // {mu, P'}
};

TOV_CRC_INLINE __m128i block(const uint8_t* p, __m128i rev) { return byteReverse(loadBlock(p), rev); }

// Lanes 16 bytes apart from p, each folded forward by one pass of 16 kLanes bytes until
// lanesEnd, then merged: A_(L-1) XOR fold_(128 (L - 1 - i))(A_i) for every other lane i. a0 is
// the first block as the caller prepared it.
template <int kLanes>
TOV_CRC_INLINE __m128i foldLanes(__m128i a0, const uint8_t* p, const uint8_t* lanesEnd, const FoldKeys<kLanes>& k) {
  __m128i a[kLanes];
  a[0] = a0;
#pragma GCC unroll 8
  for (int i = 1; i < kLanes; ++i) a[i] = block(p + 16 * i, k.byteReverse);
  for (p += 16 * kLanes; p != lanesEnd; p += 16 * kLanes) {
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; ++i) a[i] = foldBlock(a[i], k.pass, block(p + 16 * i, k.byteReverse));
  }
  __m128i acc = a[kLanes - 1];
#pragma GCC unroll 8
  for (int i = 0; i < kLanes - 1; ++i) acc = foldBlock(a[i], k.merge[i], acc);
  return acc;
}

// Tail, r = 1..15 bytes after A: A * x^(8r) XOR the r bytes, congruently. lastRev is the last 16
// input bytes byte-reversed, the tail in its low r bytes: the top r bytes of A fold forward by
// 128 bits, the rest moves up by r bytes and takes the tail below it.
template <int kLanes>
TOV_CRC_INLINE __m128i tailFold(__m128i a, __m128i lastRev, uint32_t r, const FoldKeys<kLanes>& k) {
  const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.shuffles->shiftDown + 16 - r));
  const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.shuffles->shiftUp + 16 - r));
  const __m128i top = _mm_shuffle_epi8(a, down);  // A >> (128 - 8r)
  const __m128i rest = _mm_shuffle_epi8(a, up);   // (A << 8r) mod 2^128
  return foldBlock(top, k.fold128, _mm_blendv_epi8(lastRev, rest, down));
}

// The whole blocks from p on (at least one byte remains), then the last 1 to 16 bytes, of
// which lastRev is the last 16 input bytes byte-reversed.
template <int kLanes>
TOV_CRC_INLINE __m128i foldRest(__m128i a, const uint8_t* p, const uint8_t* end, __m128i lastRev,
                                const FoldKeys<kLanes>& k) {
  for (; end - p > 16; p += 16) a = foldBlock(a, k.fold128, block(p, k.byteReverse));
  const uint32_t r = static_cast<uint32_t>(end - p);
  if (r == 16) return foldBlock(a, k.fold128, lastRev);
  return tailFold(a, lastRev, r, k);
}

// Barrett step on R (its low 64 bits; the high ones are not read): R mod P', below 2^32, with
// kBarrett = {mu, P'}. The quotient floor(R / P') is bits 64 and up of R * mu: the low 32 bits
// of R reach no higher than bit 63 of that product.
TOV_CRC_INLINE uint32_t barrett(__m128i r, __m128i kBarrett) {
  const __m128i q = _mm_clmulepi64_si128(r, kBarrett, 0x00);  // quotient in the high half
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_xor_si128(r, _mm_clmulepi64_si128(q, kBarrett, 0x11))));
}

// 128->96->64 reduction, kReduce = {k96, k64}:
//   R1 = clmul(A.hi, k96) XOR (A.lo << 32)          at most 96 bits
//   R2 = clmul(R1 >> 64, k64) XOR (R1 mod 2^64)     at most 64 bits, congruent to A * x^32
// R2's high half is left holding R1's, which the Barrett step does not read.
TOV_CRC_INLINE __m128i reduce128To64(__m128i a, __m128i kReduce) {
  const __m128i loShifted = _mm_slli_si128(_mm_move_epi64(a), 4);
  const __m128i r1 = _mm_xor_si128(_mm_clmulepi64_si128(a, kReduce, 0x01), loShifted);
  return _mm_xor_si128(_mm_clmulepi64_si128(r1, kReduce, 0x11), r1);
}

// The reduction followed by the Barrett step: A in, A * x^32 mod P' out.
template <int kLanes>
TOV_CRC_INLINE uint32_t reduceToCrc(__m128i a, const FoldKeys<kLanes>& k) {
  return barrett(reduce128To64(a, k.reduce), k.barrett);
}

// ---------------------------------------------------------------------------------------
// The fixed CRCs' folding, for n > 16, from an export's constant group.

template <int kLanes>
TOV_CRC_INLINE FoldKeys<kLanes> groupKeys(const CrcConstGroup* g) {
  auto load = [](const uint64_t* pair) { return _mm_load_si128(reinterpret_cast<const __m128i*>(pair)); };
  FoldKeys<kLanes> k{};
  k.byteReverse = _mm_load_si128(reinterpret_cast<const __m128i*>(g->shuffles.reverse));
  k.shuffles = &g->shuffles;
  k.fold128 = load(g->fold128);
#if TOV_LEVEL == 5
  if constexpr (kLanes == 4) {
    k.pass = load(g->fold512);
    k.merge[0] = load(g->fold384);
    k.merge[1] = load(g->fold256);
    k.merge[2] = k.fold128;
  }
#endif
  k.reduce = load(g->reduce);
  k.barrett = load(g->barrett);
  return k;
}

// Masks for the message's first and last byte (bit-granular CRCs): ANDed into the block
// that holds byte 0 and into the last 16 input bytes.
struct EdgeMasks {
  __m128i first;  // byte 0 masked, bytes 1 to 15 kept
  __m128i last;   // byte 15 masked, bytes 0 to 14 kept
};

// Block folding, n > 16: A = byterev(block 0), or in tover6 above 128 bytes four lanes that
// consume 64 G bytes, G = floor((n - 48) / 64), and leave 48 to 111; then the 16-byte loop and
// the tail over the rest. The last 16 input bytes are loaded once: they are the last whole
// block when 16 divides n and hold the tail otherwise, and either way the message's last byte.
template <uint64_t P, bool kMasked = false>
TOV_CRC_INLINE uint32_t crcFixedFold(const uint8_t* p, uint32_t n, const CrcConstGroup* g,
                                     const EdgeMasks* masks = nullptr) {
  const uint8_t* const end = p + n;
  __m128i first = loadBlock(p);
  __m128i last = loadBlock(end - 16);
  if constexpr (kMasked) {
    first = _mm_and_si128(first, masks->first);
    last = _mm_and_si128(last, masks->last);
  }
  if constexpr (kFourLane) {
    if (n > 128) {
      const FoldKeys<4> k = groupKeys<4>(g);
      const uint8_t* const lanesEnd = p + (n - 48) / 64 * 64;
      const __m128i a = foldLanes<4>(byteReverse(first, k.byteReverse), p, lanesEnd, k);
      return reduceToCrc(foldRest(a, lanesEnd, end, byteReverse(last, k.byteReverse), k), k) >> FixedPoly<P>::kShift;
    }
  }
  const FoldKeys<1> k = groupKeys<1>(g);
  const __m128i a = byteReverse(first, k.byteReverse);
  return reduceToCrc(foldRest(a, p + 16, end, byteReverse(last, k.byteReverse), k), k) >> FixedPoly<P>::kShift;
}

}  // namespace tov::crc
