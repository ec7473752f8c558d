// The one-layer kernel on four antennas, one step of it: the readable step in lane
// operations, for 4 elements (Vec128) or, in r6, two steps side by side (Vec256); k2's step,
// whose rounded products are built from SSE2 parts; and k2's full steps of a row, the same
// operations in hand-placed registers. The kernel (kernel_1x4.cpp) runs them; the tests compare
// them bit for bit.
#pragma once

// The hand-placed loops are laid out by hand, one operation per column, as their register
// plan reads: the formatter leaves this file alone.
// clang-format off

#include "mimo/kernel_1layer.h"

namespace tov::mimo::one_layer {

inline constexpr Vec128 kLowWordMask = (Vec128)(__v4si){0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
// With the swap of real and imaginary parts, turns h into (-Im h, Re h), the negation wrapping.
inline constexpr Vec128 kRotSign = (Vec128)(__v8hi){-1, 1, -1, 1, -1, 1, -1, 1};

template <class V>
struct Step {
  V noise;       // int16 lanes w, 0, w, 0, ...
  V recipScale;  // 2^21 in each float lane
  V rotSign;
  V lowWordMask;
};

// The three per-antenna sums run antenna by antenna: the same additions in the same order
// (antennas 0, 1, 2, 3) as summing each over the antennas, with far fewer live values.
template <class V>
struct Sums {
  V squares, a, b;
};
template <class V>
TOV_INLINE void antenna(const Step<V>& c, Sums<V>& s, V h, V y, bool first) {
  const V square = mulHiRoundI16(h, h);
  const V m = mulHiRoundI16(h, y);
  const V k = mulHiRoundI16(mulByUnitI16(swapReIm(h), c.rotSign), y);
  if (first) {
    s.squares = square, s.a = m, s.b = k;
  } else {
    s.squares = addI16(s.squares, square), s.a = addSatI16(s.a, m), s.b = addSatI16(s.b, k);
  }
}

// From d (in the low 16 bits of each int32 lane) and the matched-filter sums a and b: the
// 16-bit reciprocal inv = sat16(conv(recip(d) * 2^21)), and the output parts
// floor(sat16(floor(N * inv / 512)) / 2) of N = haddSat(a, b), interleaved.
template <class V>
TOV_INLINE V quotient(V d, V a, V b, V recipScale) {
  const V v = cvtProfile(mulF32(recipProfile(cvtI32F32(d)), recipScale));
  const V inv = packSatI32(v, v);
  const V n = haddSatI16(a, b);
  const V lo = mulLoI16(n, inv);
  const V hi = mulHiI16(n, inv);
  const V q = packSatI32(sraI32(unpackLoI16(lo, hi), 9), sraI32(unpackHiI16(lo, hi), 9));
  return sraI16(interleaveReIm(q), 1);
}

template <class V>
TOV_INLINE V finish(const Step<V>& c, const Sums<V>& s) {
  // s_k = (Re + Im lane of element k) mod 2^16, read unsigned in its int32 lane: the pair sum
  // lands in the low half of each int32 lane and the mask drops the high half. The same lanes
  // as the pair-sum, unpack and mask sequence, in fewer operations.
  const V u = andBits(addI16(s.squares, srlI32(s.squares, 16)), c.lowWordMask);
  return quotient(addI16(u, c.noise), s.a, s.b, c.recipScale);
}

// Streams of one row: coefficients of antennas 0 to 3, then samples of antennas 0 to 3.
struct Streams {
  const uint8_t *h0, *h1, *h2, *h3, *y0, *y1, *y2, *y3;
};

template <class V, class Load>
TOV_INLINE V step(const Step<V>& c, const Streams& st, uint32_t at, Load load) {
  Sums<V> s;
  antenna(c, s, load(st.h0 + at), load(st.y0 + at), true);
  antenna(c, s, load(st.h1 + at), load(st.y1 + at), false);
  antenna(c, s, load(st.h2 + at), load(st.y2 + at), false);
  antenna(c, s, load(st.h3 + at), load(st.y3 + at), false);
  return finish(c, s);
}

// ---- k2: the rounded product from SSE2 parts -------------------------------------------
// With p = a * b = hi * 2^16 + lo (lo unsigned), ((p >> 14) + 1) >> 1 = 2 * hi + carry, carry =
// ((lo >> 14) + 1) >> 1 in 0..2: the low 14 bits of lo cannot carry. avg_epu16(x, z) is
// (x + z + 1) >> 1 with a 17-bit sum, so for an even z = 2v it gives the carry plus v.
// The power is a wrapping sum, so its eight squares per element are summed as parts (the hi
// words and the carries apart) and doubled once; the upper 16 bits of noiseVar ride in the avg
// partners of the first two antennas' square carries (w split into parts of at most 32767).
// The matched-filter sums saturate at each addition and need each product whole.
struct alignas(16) StepK2 {
  Vec128 sqNoise[2];  // 2 * parts of w, summing to 2w per element over the four lanes
  Vec128 zero, rotSign, ones, lowWordMask, recipScale;
};

TOV_INLINE Vec128 carryK2(Vec128 lo, Vec128 z) { return avgU16(srlI16(lo, 14), z); }
TOV_INLINE Vec128 mulHiRoundK2(Vec128 a, Vec128 b) {
  const Vec128 hi = mulHiI16(a, b);
  return addI16(addI16(hi, hi), carryK2(mulLoI16(a, b), zero<Vec128>()));
}

struct SumsK2 {
  Vec128 sqHi, sqCarry, a, b;
};
TOV_INLINE void antennaK2(const StepK2& c, SumsK2& s, Vec128 h, Vec128 y, int r) {
  const Vec128 sqHi = mulHiI16(h, h);
  const Vec128 sqCarry = carryK2(mulLoI16(h, h), r < 2 ? c.sqNoise[r] : c.zero);
  const Vec128 m = mulHiRoundK2(h, y);
  const Vec128 k = mulHiRoundK2(mulByUnitI16(swapReIm(h), c.rotSign), y);
  if (r == 0) {
    s.sqHi = sqHi, s.sqCarry = sqCarry, s.a = m, s.b = k;
  } else {
    s.sqHi = addI16(s.sqHi, sqHi), s.sqCarry = addI16(s.sqCarry, sqCarry);
    s.a = addSatI16(s.a, m), s.b = addSatI16(s.b, k);
  }
}

template <class Load>
TOV_INLINE Vec128 stepK2(const StepK2& c, const Streams& st, uint32_t at, Load load) {
  SumsK2 s;
  antennaK2(c, s, load(st.h0 + at), load(st.y0 + at), 0);
  antennaK2(c, s, load(st.h1 + at), load(st.y1 + at), 1);
  antennaK2(c, s, load(st.h2 + at), load(st.y2 + at), 2);
  antennaK2(c, s, load(st.h3 + at), load(st.y3 + at), 3);
  // Per element, Re + Im of the doubled hi words plus the carries (and w): d in the low 16 bits.
  const Vec128 squares = addI16(addI16(s.sqHi, s.sqHi), s.sqCarry);
  return quotient(andBits(maddI16(squares, c.ones), c.lowWordMask), s.a, s.b, c.recipScale);
}

TOV_INLINE StepK2 constantsK2(int16_t w) {
  const int quarter = uint16_t(w) >> 2, rest = uint16_t(w) - 3 * quarter;
  const int q = 2 * quarter, r = 2 * rest;
  return StepK2{{setI16(q, q, q, q, q, q, q, q), setI16(q, r, q, r, q, r, q, r)},
                zero<Vec128>(),
                kRotSign,
                setI16(1, 1, 1, 1, 1, 1, 1, 1),
                kLowWordMask,
                set1F32<Vec128>(2048.0f * 1024.0f)};
}

// The full steps of a row: stepK2's operations in hand-placed registers (GCC spills with 8
// vector registers; five general registers, so that it builds with a frame pointer and a PIC
// register too). The squares go first so that the reciprocal overlaps the matched filter.
// One macro per antenna block; %[i] counts up to zero over the row's bytes, %[t] holds a stream
// pointer read from memory.
//
// K2_LOAD(base, x): x = the 16 bytes at base + i. K2_VIA(mem): t = the pointer at mem.
#define K2_LOAD(base, x) "movdqu (" base ",%[i]), %%" x "\n\t"
#define K2_VIA(mem) "movl " mem ", %[t]\n\t"
// Squares of h (loaded from base): hi words into xmm0, carries (averaged with partner) into xmm1;
// the first antenna sets them, the others add.
#define K2_SQUARES_FIRST(base, partner)      \
  K2_LOAD(base, "xmm4")                      \
  "movdqa %%xmm4, %%xmm0\n\t"                \
  "pmulhw %%xmm4, %%xmm0\n\t"                \
  "pmullw %%xmm4, %%xmm4\n\t"                \
  "psrlw $14, %%xmm4\n\t"                    \
  "pavgw " partner ", %%xmm4\n\t"            \
  "movdqa %%xmm4, %%xmm1\n\t"
#define K2_SQUARES(base, partner)            \
  K2_LOAD(base, "xmm4")                      \
  "movdqa %%xmm4, %%xmm5\n\t"                \
  "pmulhw %%xmm4, %%xmm5\n\t"                \
  "pmullw %%xmm4, %%xmm4\n\t"                \
  "paddw %%xmm5, %%xmm0\n\t"                 \
  "psrlw $14, %%xmm4\n\t"                    \
  "pavgw " partner ", %%xmm4\n\t"            \
  "paddw %%xmm4, %%xmm1\n\t"
// Matched filter of h (xmm4) and y (xmm5): the rounded products h y and rot(h) y into xmm2
// and xmm3; the first antenna sets them, the others add with saturation (through xmm6).
#define K2_FILTER_FIRST                      \
  "movdqa %%xmm4, %%xmm2\n\t"                \
  "pmulhw %%xmm5, %%xmm2\n\t"                \
  "movdqa %%xmm4, %%xmm7\n\t"                \
  "pmullw %%xmm5, %%xmm7\n\t"                \
  "paddw %%xmm2, %%xmm2\n\t"                 \
  "psrlw $14, %%xmm7\n\t"                    \
  "pavgw %[zero], %%xmm7\n\t"                \
  "paddw %%xmm7, %%xmm2\n\t"                 \
  "pshuflw $0xb1, %%xmm4, %%xmm4\n\t"        \
  "pshufhw $0xb1, %%xmm4, %%xmm4\n\t"        \
  "pmullw %[rot], %%xmm4\n\t"                \
  "movdqa %%xmm4, %%xmm3\n\t"                \
  "pmulhw %%xmm5, %%xmm3\n\t"                \
  "pmullw %%xmm5, %%xmm4\n\t"                \
  "paddw %%xmm3, %%xmm3\n\t"                 \
  "psrlw $14, %%xmm4\n\t"                    \
  "pavgw %[zero], %%xmm4\n\t"                \
  "paddw %%xmm4, %%xmm3\n\t"
#define K2_FILTER                            \
  "movdqa %%xmm4, %%xmm6\n\t"                \
  "pmulhw %%xmm5, %%xmm6\n\t"                \
  "movdqa %%xmm4, %%xmm7\n\t"                \
  "pmullw %%xmm5, %%xmm7\n\t"                \
  "paddw %%xmm6, %%xmm6\n\t"                 \
  "psrlw $14, %%xmm7\n\t"                    \
  "pavgw %[zero], %%xmm7\n\t"                \
  "paddw %%xmm7, %%xmm6\n\t"                 \
  "paddsw %%xmm6, %%xmm2\n\t"                \
  "pshuflw $0xb1, %%xmm4, %%xmm4\n\t"        \
  "pshufhw $0xb1, %%xmm4, %%xmm4\n\t"        \
  "pmullw %[rot], %%xmm4\n\t"                \
  "movdqa %%xmm4, %%xmm6\n\t"                \
  "pmulhw %%xmm5, %%xmm6\n\t"                \
  "pmullw %%xmm5, %%xmm4\n\t"                \
  "paddw %%xmm6, %%xmm6\n\t"                 \
  "psrlw $14, %%xmm4\n\t"                    \
  "pavgw %[zero], %%xmm4\n\t"                \
  "paddw %%xmm4, %%xmm6\n\t"                 \
  "paddsw %%xmm6, %%xmm3\n\t"

TOV_INLINE void fullStepsK2(const StepK2& c, const Streams& st, uint8_t* out, uint32_t bytes) {
  alignas(16) int32_t stage[4];
  const uint8_t *h2 = st.h2 + bytes, *h3 = st.h3 + bytes, *y0 = st.y0 + bytes, *y1 = st.y1 + bytes, *y2 = st.y2 + bytes,
                *y3 = st.y3 + bytes;
  int32_t i = -int32_t(bytes);
  const uint8_t* t;
  asm volatile(
      "1:\n\t"
      // d = sum of the rounded squares and w, per element in the low 16 bits.
      K2_SQUARES_FIRST("%[h0]", "%[nz0]")
      K2_SQUARES("%[h1]", "%[nz1]")
      K2_VIA("%[h2]") K2_SQUARES("%[t]", "%[zero]")
      K2_VIA("%[h3]") K2_SQUARES("%[t]", "%[zero]")
      "paddw %%xmm0, %%xmm0\n\t"
      "paddw %%xmm1, %%xmm0\n\t"
      "pmaddwd %[ones], %%xmm0\n\t"
      "pand %[mask], %%xmm0\n\t"
      // inv = sat16(trunc(refined recip(d) * 2^21)) in xmm1.
      "cvtdq2ps %%xmm0, %%xmm0\n\t"
      "rcpps %%xmm0, %%xmm1\n\t"
      "mulps %%xmm1, %%xmm0\n\t"
      "mulps %%xmm1, %%xmm0\n\t"
      "addps %%xmm1, %%xmm1\n\t"
      "subps %%xmm0, %%xmm1\n\t"
      "mulps %[scale], %%xmm1\n\t"
      "cvttps2dq %%xmm1, %%xmm1\n\t"
      "packssdw %%xmm1, %%xmm1\n\t"
      // The matched-filter sums a (xmm2) and b (xmm3).
      K2_LOAD("%[h0]", "xmm4") K2_VIA("%[y0]") K2_LOAD("%[t]", "xmm5") K2_FILTER_FIRST
      K2_LOAD("%[h1]", "xmm4") K2_VIA("%[y1]") K2_LOAD("%[t]", "xmm5") K2_FILTER
      K2_VIA("%[h2]") K2_LOAD("%[t]", "xmm4") K2_VIA("%[y2]") K2_LOAD("%[t]", "xmm5") K2_FILTER
      K2_VIA("%[h3]") K2_LOAD("%[t]", "xmm4") K2_VIA("%[y3]") K2_LOAD("%[t]", "xmm5") K2_FILTER
      // n = haddSat(a, b); the scaled quotient, interleaved and halved.
      "pmaddwd %[ones], %%xmm2\n\t"
      "pmaddwd %[ones], %%xmm3\n\t"
      "packssdw %%xmm3, %%xmm2\n\t"
      "movdqa %%xmm2, %%xmm3\n\t"
      "pmullw %%xmm1, %%xmm2\n\t"
      "pmulhw %%xmm1, %%xmm3\n\t"
      "movdqa %%xmm2, %%xmm4\n\t"
      "punpcklwd %%xmm3, %%xmm2\n\t"
      "punpckhwd %%xmm3, %%xmm4\n\t"
      "psrad $9, %%xmm2\n\t"
      "psrad $9, %%xmm4\n\t"
      "packssdw %%xmm4, %%xmm2\n\t"
      "pshufd $0xee, %%xmm2, %%xmm3\n\t"
      "punpcklwd %%xmm3, %%xmm2\n\t"
      "psraw $1, %%xmm2\n\t"
      // The four cells, 16 bytes apart: lane 0 directly, lanes 1 to 3 through the stack.
      "movd %%xmm2, (%[out],%[i],4)\n\t"
      "movdqa %%xmm2, %[stage]\n\t"
      "movl 4+%[stage], %[t]\n\t"
      "movl %[t], 16(%[out],%[i],4)\n\t"
      "movl 8+%[stage], %[t]\n\t"
      "movl %[t], 32(%[out],%[i],4)\n\t"
      "movl 12+%[stage], %[t]\n\t"
      "movl %[t], 48(%[out],%[i],4)\n\t"
      "addl $16, %[i]\n\t"
      "jnz 1b\n\t"
      : [i] "+r"(i), [t] "=&r"(t), [stage] "=m"(stage)
      : [h0] "r"(st.h0 + bytes), [h1] "r"(st.h1 + bytes), [out] "r"(out + 4 * bytes),
        [h2] "m"(h2), [h3] "m"(h3), [y0] "m"(y0), [y1] "m"(y1), [y2] "m"(y2), [y3] "m"(y3), [zero] "m"(c.zero),
        [nz0] "m"(c.sqNoise[0]), [nz1] "m"(c.sqNoise[1]), [rot] "m"(c.rotSign), [ones] "m"(c.ones),
        [mask] "m"(c.lowWordMask), [scale] "m"(c.recipScale)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "cc", "memory");
}
#undef K2_LOAD
#undef K2_VIA
#undef K2_SQUARES_FIRST
#undef K2_SQUARES
#undef K2_FILTER_FIRST
#undef K2_FILTER

template <class V>
TOV_INLINE Step<V> constants(const Step<Vec128>& c) {
  return Step<V>{broadcast<V>(c.noise), broadcast<V>(c.recipScale), broadcast<V>(c.rotSign),
                 broadcast<V>(c.lowWordMask)};
}

}  // namespace tov::mimo::one_layer
// clang-format on
