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
#include "frame/entries.h"
#include "frame/inline.h"
#include "frame/level.h"

// Every carry-less helper is TOV_CLMUL_TARGET TOV_INLINE: it carries the clmul target so that it
// inlines into the clmul paths of tovek2 and tovem3 and never into their baseline code.

namespace tov::crc {

inline constexpr uint64_t kFeatureClmul = 0x800;

// The one question: is carry-less multiplication there? The import is called through its GOT
// slot, without the PLT's extra jump.
#ifndef _WIN32
extern "C" __attribute__((stdcall, noplt)) int32_t tovCpuProbe(uint64_t featureMask);
#endif
TOV_INLINE bool askClmul() { return tovCpuProbe(kFeatureClmul) != 0; }

// Four lanes above 128 bytes in the fixed CRCs (tover6), as the level table says.
inline constexpr bool kFourLane = tov::kTraits.fourLaneCrc;

// ---------------------------------------------------------------------------------------
// Constants of one fixed polynomial, all derived from P by rule.
template <uint64_t P>
struct FixedPoly {
  static constexpr int32_t kWidth = polyWidth(P);
  static constexpr uint32_t kShift = static_cast<uint32_t>(32 - kWidth);    // 32 - w
  static constexpr uint64_t kAligned = alignedPoly(P, kWidth);              // P'
  static constexpr uint32_t kAlignedLow = static_cast<uint32_t>(kAligned);  // P' without x^32
  static constexpr uint32_t k(uint32_t e) { return xPowMod(e, kAligned); }
  static constexpr uint64_t kMu = barrettMu(kAligned);
  static_assert(kWidth == 16 || kWidth == 24, "the fixed CRCs are 16 or 24 bits wide");
};

// The published constants: a wrong derivation rule cannot compile.
#define TOV_FIXED_CHECK(name, poly, pAligned, k128, k192, k96, k64, pMu, k512, k576)            \
  static_assert(FixedPoly<poly>::kAligned == (pAligned) && FixedPoly<poly>::k(128) == (k128) && \
                FixedPoly<poly>::k(192) == (k192) && FixedPoly<poly>::k(96) == (k96) &&         \
                FixedPoly<poly>::k(64) == (k64) && FixedPoly<poly>::kMu == (pMu) &&             \
                FixedPoly<poly>::k(512) == (k512) && FixedPoly<poly>::k(576) == (k576));
TOV_FIXED_CRCS(TOV_FIXED_CHECK)
#undef TOV_FIXED_CHECK

// Byte-shuffle controls, shared by every folding path. The first 16 bytes of reverse are the
// byte reversal (the first byte of a load becomes the most significant); its window at 16 - n
// reverses the low n bytes into a right-aligned big-endian integer and clears the rest. For
// r = 1..16 the windows at 16 - r of shiftUp and shiftDown move a value up by r bytes and its
// top r bytes to the bottom; the bit-7 pattern of the latter (set in bytes r to 15) is the
// tail's blend mask.
struct alignas(16) ShuffleControls {
  uint8_t reverse[32];    // 0x0F..0x00, then sixteen 0x80
  uint8_t shiftUp[32];    // 0x80..0x8F, 0x00..0x0F
  uint8_t shiftDown[32];  // 0x00..0x0F, 0x80..0x8F
};

constexpr ShuffleControls makeShuffleControls() {
  ShuffleControls c{};
  for (int i = 0; i < 16; ++i) {
    c.reverse[i] = static_cast<uint8_t>(15 - i);
    c.reverse[16 + i] = 0x80;
    c.shiftUp[i] = static_cast<uint8_t>(0x80 | i);
    c.shiftUp[16 + i] = static_cast<uint8_t>(i);
    c.shiftDown[i] = static_cast<uint8_t>(i);
    c.shiftDown[16 + i] = static_cast<uint8_t>(0x80 | i);
  }
  return c;
}

// The read-only constant group that each fixed-polynomial export owns.
struct alignas(16) CrcConstGroup {
  ShuffleControls shuffles;
  uint64_t fold128[2];  // {k128, k192}
#if TOV_LEVEL == 5
  uint64_t fold512[2];     // {k512, k576}: one pass of the four-lane loop (tover6 only)
  uint64_t foldFar[7][2];  // {k(128 j), k(128 j + 64)}, j = 3..9: the lanes joining late
#endif
  uint64_t reduce[2];   // {k64, k96}
  uint64_t barrett[2];  // {mu, P'}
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
  for (uint32_t j = 3; j <= 9; ++j) {
    g.foldFar[j - 3][0] = F::k(128 * j);
    g.foldFar[j - 3][1] = F::k(128 * j + 64);
  }
#endif
  g.reduce[0] = F::k(64);
  g.reduce[1] = F::k(96);
  g.barrett[0] = F::kMu;
  g.barrett[1] = F::kAligned;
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

// fold(A) = clmul(A.lo, k.lo) XOR clmul(A.hi, k.hi): A * x^D modulo P' for the distance D that
// the pair k stands for.
TOV_CLMUL_TARGET TOV_INLINE __m128i fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
}

// A = fold(A) XOR B: one block of the folding loops.
// The two products issue two cycles apart (one carry-less unit): B joins the first while the
// second is in flight, one XOR less on the chain.
TOV_CLMUL_TARGET TOV_INLINE __m128i foldBlock(__m128i a, __m128i k, __m128i b) {
  const __m128i first = _mm_clmulepi64_si128(a, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(first, b), _mm_clmulepi64_si128(a, k, 0x00));
}

TOV_CLMUL_TARGET TOV_INLINE __m128i block(const uint8_t* p, __m128i rev) { return byteReverse(loadBlock(p), rev); }

TOV_CLMUL_TARGET TOV_INLINE __m128i loadPair(const uint64_t* pair) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(pair));
}

// What a folding path needs besides its data, from Keys:
//   byteReverse(), shuffles()      the shuffle controls;
//   fold128()                      the pair that folds by 128 bits;
//   pass(), merge(i)               with L lanes: by one pass (128 L bits), by 128 (L - 1 - i) bits;
//   reduce(), barrett()            {k64, k96} and {mu, P'}.
// A constant group's keys are loads from it at each use, so that they need no registers of
// their own; a record's are computed once per call.

// a[kFrom] XOR ... XOR a[kFrom + kCount - 1], summed as a tree: log2(kCount) XORs deep.
template <int kFrom, int kCount>
TOV_CLMUL_TARGET TOV_INLINE __m128i xorTree(const __m128i* a) {
  if constexpr (kCount == 1) {
    return a[kFrom];
  } else {
    return _mm_xor_si128(xorTree<kFrom, kCount / 2>(a), xorTree<kFrom + kCount / 2, kCount - kCount / 2>(a));
  }
}

// Lanes 16 bytes apart from p, each folded forward by one pass of 16 kLanes bytes until
// lanesEnd. a0 is the first block as the caller prepared it.
template <int kLanes, typename Keys>
TOV_CLMUL_TARGET TOV_INLINE void passLanes(__m128i (&a)[kLanes], __m128i a0, const uint8_t* p, const uint8_t* lanesEnd,
                                           const Keys& k) {
  a[0] = a0;
#pragma GCC unroll 8
  for (int i = 1; i < kLanes; ++i) a[i] = block(p + 16 * i, k.byteReverse());
  for (p += 16 * kLanes; p != lanesEnd; p += 16 * kLanes) {
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; ++i) a[i] = foldBlock(a[i], k.pass(), block(p + 16 * i, k.byteReverse()));
  }
}

// The lanes, then merged: A_(L-1) XOR fold_(128 (L - 1 - i))(A_i) for every other lane i; the
// merge products are independent of each other.
template <int kLanes, typename Keys>
TOV_CLMUL_TARGET TOV_INLINE __m128i foldLanes(__m128i a0, const uint8_t* p, const uint8_t* lanesEnd, const Keys& k) {
  __m128i a[kLanes];
  passLanes(a, a0, p, lanesEnd, k);
#pragma GCC unroll 8
  for (int i = 0; i < kLanes - 1; ++i) a[i] = fold(a[i], k.merge(i));
  return xorTree<0, kLanes>(a);
}

// Barrett step on R (its low 64 bits; the high ones are not read): R mod P', below 2^32, with
// kBarrett = {mu, P'}. The quotient floor(R / P') is bits 64 and up of R * mu: the low 32 bits
// of R reach no higher than bit 63 of that product.
TOV_CLMUL_TARGET TOV_INLINE uint32_t barrett(__m128i r, __m128i kBarrett) {
  const __m128i q = _mm_clmulepi64_si128(r, kBarrett, 0x00);  // quotient in the high half
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_xor_si128(r, _mm_clmulepi64_si128(q, kBarrett, 0x11))));
}

// 128->96->64 reduction, kReduce = {k64, k96}:
//   R1 = clmul(A.hi, k96) XOR (A.lo << 32)          at most 96 bits
//   R2 = clmul(R1 >> 64, k64) XOR (R1 mod 2^64)     at most 64 bits, congruent to A * x^32
// R2's high half is left holding R1's, which the Barrett step does not read. (One step of
// three independent products with k128 is shorter, but its extra instructions cost more than
// the latency it saves: short calls are bound by instructions, not by this chain.)
TOV_CLMUL_TARGET TOV_INLINE __m128i reduce128To64(__m128i a, __m128i kReduce) {
  const __m128i loShifted = _mm_slli_si128(_mm_move_epi64(a), 4);
  const __m128i r1 = _mm_xor_si128(_mm_clmulepi64_si128(a, kReduce, 0x11), loShifted);
  return _mm_xor_si128(_mm_clmulepi64_si128(r1, kReduce, 0x01), r1);
}

// The reduction followed by the Barrett step: A in, A * x^32 mod P' out.
template <typename Keys>
TOV_CLMUL_TARGET TOV_INLINE uint32_t reduceToCrc(__m128i a, const Keys& k) {
  return barrett(reduce128To64(a, k.reduce()), k.barrett());
}

// The `remaining` bytes from p (1 or more): their whole blocks but the last 1 to 16 bytes, then
// late(A) (what the caller adds at that point), then those r bytes, of which lastRev is the
// last 16 input bytes byte-reversed (the last r bytes in its low ones), and the reduction: the
// CRC of all of it, times x^(32 - w). Counted on the length, not on the pointers: the shuffle
// controls of the tail then do not wait for the data pointer, which a caller may have just
// computed.
//
// The tail fold: A * x^(8r) XOR those r bytes = H * x^128 XOR L, H the top r bytes of A and L
// the rest of A moved up by r bytes with the r bytes below it; H folds forward by 128 bits into
// L. With r = 16, H = A and L is the last block: the 16-byte loop's last step.
template <typename Keys, typename Late>
TOV_CLMUL_TARGET TOV_INLINE uint32_t foldTailToCrc(__m128i a, const uint8_t* p, uint32_t remaining, __m128i lastRev,
                                                   const Keys& k, Late late) {
  const uint32_t blocks = (remaining - 1) >> 4;
  const uint32_t r = remaining - 16 * blocks;
  for (uint32_t i = 0; i < blocks; ++i, p += 16) a = foldBlock(a, k.fold128(), block(p, k.byteReverse()));
  a = late(a, blocks, k);
  if (r == 16) return reduceToCrc(foldBlock(a, k.fold128(), lastRev), k);  // the loop's last step
  const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.shuffles()->shiftDown + 16 - r));
  const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.shuffles()->shiftUp + 16 - r));
  const __m128i h = _mm_shuffle_epi8(a, down);                                // A >> (128 - 8r)
  const __m128i l = _mm_blendv_epi8(lastRev, _mm_shuffle_epi8(a, up), down);  // (A << 8r) mod 2^128 XOR T
  // Up to 8 tail bytes H.hi is zero: one product.
  if (r <= 8) return reduceToCrc(_mm_xor_si128(_mm_clmulepi64_si128(h, k.fold128(), 0x00), l), k);
  return reduceToCrc(foldBlock(h, k.fold128(), l), k);
}

inline constexpr auto noLateTerm = [](__m128i a, uint32_t, const auto&) TOV_INLINE_LAMBDA { return a; };

// ---------------------------------------------------------------------------------------
// The fixed CRCs' folding, for n > 16, from an export's constant group.

struct GroupKeys {
  const CrcConstGroup* g;
  TOV_CLMUL_TARGET TOV_INLINE __m128i byteReverse() const {
    return loadPair(reinterpret_cast<const uint64_t*>(g->shuffles.reverse));
  }
  TOV_CLMUL_TARGET TOV_INLINE const ShuffleControls* shuffles() const { return &g->shuffles; }
  TOV_CLMUL_TARGET TOV_INLINE __m128i fold128() const { return loadPair(g->fold128); }
#if TOV_LEVEL == 5
  TOV_CLMUL_TARGET TOV_INLINE __m128i pass() const { return loadPair(g->fold512); }
  TOV_CLMUL_TARGET TOV_INLINE __m128i far(uint32_t j) const { return loadPair(g->foldFar[j - 3]); }  // j = 3..9
#endif
  TOV_CLMUL_TARGET TOV_INLINE __m128i reduce() const { return loadPair(g->reduce); }
  TOV_CLMUL_TARGET TOV_INLINE __m128i barrett() const { return loadPair(g->barrett); }
};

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
TOV_CLMUL_TARGET TOV_INLINE uint32_t crcFixedFold(const uint8_t* p, uint32_t n, const CrcConstGroup* g,
                                                  const EdgeMasks* masks = nullptr) {
  const GroupKeys k{g};
  const uint8_t* const end = p + n;
  __m128i first = loadBlock(p);
  __m128i last = loadBlock(end - 16);
  if constexpr (kMasked) {
    first = _mm_and_si128(first, masks->first);
    last = _mm_and_si128(last, masks->last);
  }
  first = byteReverse(first, k.byteReverse());
  last = byteReverse(last, k.byteReverse());
  if constexpr (kFourLane) {
    // Long inputs do not notice a taken branch; short ones fall through.
    if (__builtin_expect(n > 128, 0)) {
      // The four lanes' merge is summed with the 16-byte loop's result rather than before it:
      // lane 3 goes on as the loop's accumulator, and after m blocks lane i joins folded by
      // 128 (3 - i + m) bits. The same sum; its products fill the carry-less unit while the
      // loop's chain waits, instead of delaying that chain.
      const uint32_t done = (n - 48) / 64 * 64;  // leaves 48 to 111 bytes: m = 2..6
      __m128i lanes[4];
      passLanes(lanes, first, p, p + done, k);
      auto joinLanes = [&lanes](__m128i a, uint32_t m, const auto& keys) TOV_INLINE_LAMBDA {
        const __m128i t0 = fold(lanes[0], keys.far(3 + m));
        const __m128i t1 = fold(lanes[1], keys.far(2 + m));
        const __m128i t2 = fold(lanes[2], keys.far(1 + m));
        return _mm_xor_si128(_mm_xor_si128(a, t2), _mm_xor_si128(t0, t1));
      };
      return foldTailToCrc(lanes[3], p + done, n - done, last, k, joinLanes) >> FixedPoly<P>::kShift;
    }
  }
  return foldTailToCrc(first, p + 16, n - 16, last, k, noLateTerm) >> FixedPoly<P>::kShift;
}

}  // namespace tov::crc
