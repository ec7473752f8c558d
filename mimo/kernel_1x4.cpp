// The one-layer kernel on four antennas, in Q15 16-bit lanes: per element the wrapping sum of
// the rounded squares plus the upper 16 bits of noiseVar (read unsigned) gives d, the 16-bit
// reciprocal inv = sat16(conv(recip(d) * 2^21)) scales the saturating matched-filter sum N,
// and the output part is floor(sat16(floor(N * inv / 512)) / 2).
// Scheduling before register allocation, weighed by register pressure: with 8 vector
// registers it keeps the per-antenna values in registers instead of spilling them (k2 runs its
// full steps in hand-placed registers below, and only its partial step through GCC).
#if TOV_LEVEL != 1
#pragma GCC optimize("schedule-insns", "sched-pressure")
#endif
#include "mimo/kernel_1layer.h"

namespace tov::mimo {

namespace {

using namespace one_layer;

// The rows of antennas 2 and 3 lie this far apart, whatever chanRowStride holds.
constexpr uint32_t kChan1RowStride = 19200;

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
TOV_LANE void antenna(const Step<V>& c, Sums<V>& s, V h, V y, bool first) {
  const V square = mulHiRoundI16(h, h);
  const V m = mulHiRoundI16(h, y);
  const V k = mulHiRoundI16(mulByUnitI16(swapReIm(h), c.rotSign), y);
  if (first) {
    s.squares = square, s.a = m, s.b = k;
  } else {
    s.squares = addI16(s.squares, square), s.a = addSatI16(s.a, m), s.b = addSatI16(s.b, k);
  }
}

template <class V>
TOV_LANE V finish(const Step<V>& c, const Sums<V>& s) {
  // s_k = (Re + Im lane of element k) mod 2^16, read unsigned in its int32 lane: the pair sum
  // lands in the low half of each int32 lane and the mask drops the high half. The same lanes
  // as the pair-sum, unpack and mask sequence, in fewer operations.
  const V u = andBits(addI16(s.squares, srlI32(s.squares, 16)), c.lowWordMask);
  const V d = addI16(u, c.noise);
  const V v = cvtProfile(mulF32(recipProfile(cvtI32F32(d)), c.recipScale));
  const V inv = packSatI32(v, v);
  const V n = haddSatI16(s.a, s.b);
  const V lo = mulLoI16(n, inv);
  const V hi = mulHiI16(n, inv);
  const V q = packSatI32(sraI32(unpackLoI16(lo, hi), 9), sraI32(unpackHiI16(lo, hi), 9));
  return sraI16(interleaveReIm(q), 1);
}

// Streams of one row: coefficients of antennas 0 to 3, then samples of antennas 0 to 3.
struct Streams {
  const uint8_t *h0, *h1, *h2, *h3, *y0, *y1, *y2, *y3;
};

template <class V, class Load>
TOV_LANE V step(const Step<V>& c, const Streams& st, uint32_t at, Load load) {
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

TOV_LANE Vec128 carryK2(Vec128 lo, Vec128 z) { return avgU16(srlI16(lo, 14), z); }
TOV_LANE Vec128 mulHiRoundK2(Vec128 a, Vec128 b) {
  const Vec128 hi = mulHiI16(a, b);
  return addI16(addI16(hi, hi), carryK2(mulLoI16(a, b), zero<Vec128>()));
}

struct SumsK2 {
  Vec128 sqHi, sqCarry, a, b;
};
TOV_LANE void antennaK2(const StepK2& c, SumsK2& s, Vec128 h, Vec128 y, int r) {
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
TOV_LANE Vec128 stepK2(const StepK2& c, const Streams& st, uint32_t at, Load load) {
  SumsK2 s;
  antennaK2(c, s, load(st.h0 + at), load(st.y0 + at), 0);
  antennaK2(c, s, load(st.h1 + at), load(st.y1 + at), 1);
  antennaK2(c, s, load(st.h2 + at), load(st.y2 + at), 2);
  antennaK2(c, s, load(st.h3 + at), load(st.y3 + at), 3);
  // Per element, Re + Im of the doubled hi words plus the carries (and w): d in the low 16 bits.
  const Vec128 squares = addI16(addI16(s.sqHi, s.sqHi), s.sqCarry);
  const Vec128 d = andBits(maddI16(squares, c.ones), c.lowWordMask);
  const Vec128 v = cvtProfile(mulF32(recipProfile(cvtI32F32(d)), c.recipScale));
  const Vec128 inv = packSatI32(v, v);
  const Vec128 n = haddSatI16(s.a, s.b);
  const Vec128 lo = mulLoI16(n, inv);
  const Vec128 hi = mulHiI16(n, inv);
  const Vec128 q = packSatI32(sraI32(unpackLoI16(lo, hi), 9), sraI32(unpackHiI16(lo, hi), 9));
  return sraI16(interleaveReIm(q), 1);
}

StepK2 constantsK2(int16_t w) {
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
void fullStepsK2(const StepK2& c, const Streams& st, uint8_t* out, uint32_t bytes) {
  alignas(16) int32_t stage[4];
  const uint8_t *h2 = st.h2 + bytes, *h3 = st.h3 + bytes, *y0 = st.y0 + bytes, *y1 = st.y1 + bytes, *y2 = st.y2 + bytes,
                *y3 = st.y3 + bytes;
  int32_t i = -int32_t(bytes);
  const uint8_t* t;
  asm volatile(
      "1:\n\t"
      "movdqu (%[h0],%[i]), %%xmm4\n\t"
      "movdqa %%xmm4, %%xmm0\n\t"
      "pmulhw %%xmm4, %%xmm0\n\t"
      "pmullw %%xmm4, %%xmm4\n\t"
      "psrlw $14, %%xmm4\n\t"
      "pavgw %[nz0], %%xmm4\n\t"
      "movdqa %%xmm4, %%xmm1\n\t"
      "movdqu (%[h1],%[i]), %%xmm4\n\t"
      "movdqa %%xmm4, %%xmm5\n\t"
      "pmulhw %%xmm4, %%xmm5\n\t"
      "pmullw %%xmm4, %%xmm4\n\t"
      "paddw %%xmm5, %%xmm0\n\t"
      "psrlw $14, %%xmm4\n\t"
      "pavgw %[nz1], %%xmm4\n\t"
      "paddw %%xmm4, %%xmm1\n\t"
      "movl %[h2], %[t]\n\t"
      "movdqu (%[t],%[i]), %%xmm4\n\t"
      "movdqa %%xmm4, %%xmm5\n\t"
      "pmulhw %%xmm4, %%xmm5\n\t"
      "pmullw %%xmm4, %%xmm4\n\t"
      "paddw %%xmm5, %%xmm0\n\t"
      "psrlw $14, %%xmm4\n\t"
      "pavgw %[zero], %%xmm4\n\t"
      "paddw %%xmm4, %%xmm1\n\t"
      "movl %[h3], %[t]\n\t"
      "movdqu (%[t],%[i]), %%xmm4\n\t"
      "movdqa %%xmm4, %%xmm5\n\t"
      "pmulhw %%xmm4, %%xmm5\n\t"
      "pmullw %%xmm4, %%xmm4\n\t"
      "paddw %%xmm5, %%xmm0\n\t"
      "psrlw $14, %%xmm4\n\t"
      "pavgw %[zero], %%xmm4\n\t"
      "paddw %%xmm4, %%xmm1\n\t"
      "paddw %%xmm0, %%xmm0\n\t"
      "paddw %%xmm1, %%xmm0\n\t"
      "pmaddwd %[ones], %%xmm0\n\t"
      "pand %[mask], %%xmm0\n\t"
      "cvtdq2ps %%xmm0, %%xmm0\n\t"
      "rcpps %%xmm0, %%xmm1\n\t"
      "mulps %%xmm1, %%xmm0\n\t"
      "mulps %%xmm1, %%xmm0\n\t"
      "addps %%xmm1, %%xmm1\n\t"
      "subps %%xmm0, %%xmm1\n\t"
      "mulps %[scale], %%xmm1\n\t"
      "cvttps2dq %%xmm1, %%xmm1\n\t"
      "packssdw %%xmm1, %%xmm1\n\t"
      "movdqu (%[h0],%[i]), %%xmm4\n\t"
      "movl %[y0], %[t]\n\t"
      "movdqu (%[t],%[i]), %%xmm5\n\t"
      "movdqa %%xmm4, %%xmm2\n\t"
      "pmulhw %%xmm5, %%xmm2\n\t"
      "movdqa %%xmm4, %%xmm7\n\t"
      "pmullw %%xmm5, %%xmm7\n\t"
      "paddw %%xmm2, %%xmm2\n\t"
      "psrlw $14, %%xmm7\n\t"
      "pavgw %[zero], %%xmm7\n\t"
      "paddw %%xmm7, %%xmm2\n\t"
      "pshuflw $0xb1, %%xmm4, %%xmm4\n\t"
      "pshufhw $0xb1, %%xmm4, %%xmm4\n\t"
      "pmullw %[rot], %%xmm4\n\t"
      "movdqa %%xmm4, %%xmm3\n\t"
      "pmulhw %%xmm5, %%xmm3\n\t"
      "pmullw %%xmm5, %%xmm4\n\t"
      "paddw %%xmm3, %%xmm3\n\t"
      "psrlw $14, %%xmm4\n\t"
      "pavgw %[zero], %%xmm4\n\t"
      "paddw %%xmm4, %%xmm3\n\t"
      "movdqu (%[h1],%[i]), %%xmm4\n\t"
      "movl %[y1], %[t]\n\t"
      "movdqu (%[t],%[i]), %%xmm5\n\t"
      "movdqa %%xmm4, %%xmm6\n\t"
      "pmulhw %%xmm5, %%xmm6\n\t"
      "movdqa %%xmm4, %%xmm7\n\t"
      "pmullw %%xmm5, %%xmm7\n\t"
      "paddw %%xmm6, %%xmm6\n\t"
      "psrlw $14, %%xmm7\n\t"
      "pavgw %[zero], %%xmm7\n\t"
      "paddw %%xmm7, %%xmm6\n\t"
      "paddsw %%xmm6, %%xmm2\n\t"
      "pshuflw $0xb1, %%xmm4, %%xmm4\n\t"
      "pshufhw $0xb1, %%xmm4, %%xmm4\n\t"
      "pmullw %[rot], %%xmm4\n\t"
      "movdqa %%xmm4, %%xmm6\n\t"
      "pmulhw %%xmm5, %%xmm6\n\t"
      "pmullw %%xmm5, %%xmm4\n\t"
      "paddw %%xmm6, %%xmm6\n\t"
      "psrlw $14, %%xmm4\n\t"
      "pavgw %[zero], %%xmm4\n\t"
      "paddw %%xmm4, %%xmm6\n\t"
      "paddsw %%xmm6, %%xmm3\n\t"
      "movl %[h2], %[t]\n\t"
      "movdqu (%[t],%[i]), %%xmm4\n\t"
      "movl %[y2], %[t]\n\t"
      "movdqu (%[t],%[i]), %%xmm5\n\t"
      "movdqa %%xmm4, %%xmm6\n\t"
      "pmulhw %%xmm5, %%xmm6\n\t"
      "movdqa %%xmm4, %%xmm7\n\t"
      "pmullw %%xmm5, %%xmm7\n\t"
      "paddw %%xmm6, %%xmm6\n\t"
      "psrlw $14, %%xmm7\n\t"
      "pavgw %[zero], %%xmm7\n\t"
      "paddw %%xmm7, %%xmm6\n\t"
      "paddsw %%xmm6, %%xmm2\n\t"
      "pshuflw $0xb1, %%xmm4, %%xmm4\n\t"
      "pshufhw $0xb1, %%xmm4, %%xmm4\n\t"
      "pmullw %[rot], %%xmm4\n\t"
      "movdqa %%xmm4, %%xmm6\n\t"
      "pmulhw %%xmm5, %%xmm6\n\t"
      "pmullw %%xmm5, %%xmm4\n\t"
      "paddw %%xmm6, %%xmm6\n\t"
      "psrlw $14, %%xmm4\n\t"
      "pavgw %[zero], %%xmm4\n\t"
      "paddw %%xmm4, %%xmm6\n\t"
      "paddsw %%xmm6, %%xmm3\n\t"
      "movl %[h3], %[t]\n\t"
      "movdqu (%[t],%[i]), %%xmm4\n\t"
      "movl %[y3], %[t]\n\t"
      "movdqu (%[t],%[i]), %%xmm5\n\t"
      "movdqa %%xmm4, %%xmm6\n\t"
      "pmulhw %%xmm5, %%xmm6\n\t"
      "movdqa %%xmm4, %%xmm7\n\t"
      "pmullw %%xmm5, %%xmm7\n\t"
      "paddw %%xmm6, %%xmm6\n\t"
      "psrlw $14, %%xmm7\n\t"
      "pavgw %[zero], %%xmm7\n\t"
      "paddw %%xmm7, %%xmm6\n\t"
      "paddsw %%xmm6, %%xmm2\n\t"
      "pshuflw $0xb1, %%xmm4, %%xmm4\n\t"
      "pshufhw $0xb1, %%xmm4, %%xmm4\n\t"
      "pmullw %[rot], %%xmm4\n\t"
      "movdqa %%xmm4, %%xmm6\n\t"
      "pmulhw %%xmm5, %%xmm6\n\t"
      "pmullw %%xmm5, %%xmm4\n\t"
      "paddw %%xmm6, %%xmm6\n\t"
      "psrlw $14, %%xmm4\n\t"
      "pavgw %[zero], %%xmm4\n\t"
      "paddw %%xmm4, %%xmm6\n\t"
      "paddsw %%xmm6, %%xmm3\n\t"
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

template <class V>
Step<V> constants(const Step<Vec128>& c) {
  return Step<V>{broadcast<V>(c.noise), broadcast<V>(c.recipScale), broadcast<V>(c.rotSign),
                 broadcast<V>(c.lowWordMask)};
}

}  // namespace

Status mmseKernel_1X4_16sc(MmseParams* params) {
  const UpperStateGuard clean;
  const MmseParams& p = *params;
  // At most the 12 rows of the receive table, no elements for a count below 1.
  const int rows = mmseRowCount(p);
  const int numElem = mmseElemCount(p);
  if (rows == 0 || numElem == 0) return kStatusOk;
  const int fullSteps = numElem >> 2;
  const int tail = numElem & 3;
  const int16_t w = int16_t(uint32_t(p.noiseVar) >> 16);
  const Step<Vec128> c{setI16(w, 0, w, 0, w, 0, w, 0), set1F32<Vec128>(2048.0f * 1024.0f), kRotSign, kLowWordMask};
  const StepK2 ck2 = constantsK2(w);
  const uint32_t rowBytes = 2u * uint32_t(p.chanRowStride);
  const uint32_t oddBytes = 2u * uint32_t(p.chanOddRxOffset);

  for (int i = 0; i < rows; ++i) {
    Streams st;
    st.h0 = chanRow(p, 0, i, rowBytes);
    st.h1 = byteOffset(st.h0, oddBytes);
    st.h2 = chanRow(p, 1, i, kChan1RowStride);
    st.h3 = byteOffset(st.h2, oddBytes);
    st.y0 = rxRow(p, 0, i), st.y1 = rxRow(p, 1, i), st.y2 = rxRow(p, 2, i), st.y3 = rxRow(p, 3, i);
    uint8_t* out = outSlot(p, i);
    // All streams advance alike: one byte offset from each row's start.
    uint32_t at = 0;
    int j = 0;
#if TOV_LEVEL >= 5
    const Step<Vec256> cw = constants<Vec256>(c);
    for (; j + 2 <= fullSteps; j += 2, at += 32)
      storeCells(out + 4 * at, step(cw, st, at, [](const uint8_t* q) { return load<Vec256>(q); }));
#endif
    if constexpr (kLevel == Level::k2) {
      if (fullSteps) fullStepsK2(ck2, st, out, at = 16u * uint32_t(fullSteps));
      if (tail)
        storeCells(out + 4 * at, stepK2(ck2, st, at, [tail](const uint8_t* q) { return loadElems(q, tail); }),
                   tail);
    } else {
      for (; j < fullSteps; ++j, at += 16)
        storeCells(out + 4 * at, step(c, st, at, [](const uint8_t* q) { return load<Vec128>(q); }), 4);
      if (tail)
        storeCells(out + 4 * at, step(c, st, at, [tail](const uint8_t* q) { return loadElems(q, tail); }), tail);
    }
  }
  return kStatusOk;
}

}  // namespace tov::mimo
