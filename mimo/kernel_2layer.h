// What the two-layer kernels (2X2 and 2X4) share: the walk of a row in element
// groups of 8 and one tail group of 4, the element step, the metric accumulators and the
// metric epilogue. The 2X4 kernel is the same code with four antennas summed in the integer
// part, so on the same per-element integers the two give the same bits.
//
// Register plan (8 vector registers in 32-bit code). No lane of a group ever meets another
// lane, so the halves of a group are independent:
// - SSE level: the whole element step runs on one 128-bit half and then on the other, so
//   only one half's nine values are live at a time; a tail group is the low half alone. The
//   full groups run the same operations in the hand-placed loop of kernel_2layer_sse.h.
// - toveq5: the integer part per half, joined into 8 float lanes for the float part.
// - tover6: the integer part on 256-bit values (the same lanes as the two halves), so there
//   is nothing to join; the float part on 8 lanes with the fused forms.
#pragma once

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "frame/level.h"
#include "frame/upper_state.h"
#include "mimo/kernel_2layer_sse.h"
#include "mimo/lanes.h"
#include "mimo/layout.h"
#include "mimo/params.h"

// Vector types as template arguments lose their alignment attribute, which no code here needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace tov::mimo {

namespace twolayer {

inline constexpr float kOutScale = 2048.0f;

// The integer part's inputs at p: a 128-bit half, or a whole group in 256-bit lanes (a tail
// group's 16 bytes in both halves). The unused operand gives the lane type.
template <bool Tail, typename IV>
TOV_INLINE IV loadGroup(const uint8_t* p, IV) {
  if constexpr (sizeof(IV) == sizeof(Vec128) || !Tail)
    return load<IV>(p);
  else
    return broadcast<IV>(load<Vec128>(p));
}

// ---- streams --------------------------------------------------------------------------

// One row: chanPtr[0]'s row base, antenna 0's receive row and layer 0's output slot, each
// at the current group; the other antennas' receive rows relative to antenna 0's.
template <int Antennas>
struct RowStreams {
  const uint8_t* chan;
  const uint8_t* rx;
  uint8_t* out;
  uintptr_t rxOff[Antennas];
};

template <int Antennas>
TOV_INLINE RowStreams<Antennas> rowStreams(const MmseParams& p, int row) {
  RowStreams<Antennas> s;
  s.chan = chanRowFirstArray(p, row, chanRowBytes(p));
  s.rx = rxRow(p, 0, row);
  for (int r = 0; r < Antennas; ++r)
    s.rxOff[r] = reinterpret_cast<uintptr_t>(rxRow(p, r, row)) - reinterpret_cast<uintptr_t>(s.rx);
  s.out = outSlot(p, row);
  return s;
}

template <int Antennas>
TOV_INLINE void advance(RowStreams<Antennas>& s) {
  s.chan += 32;
  s.rx += 32;
  s.out += 128;
}

// ---- the element step -----------------------------------------------------------------

// The nine per-element values of a group.
enum Quantity { kA00, kA11, kNRe, kNIm, kImG, kRz0, kIz0, kRz1, kIz1 };

// The eight antenna sums they come from: G00, G11, ReG, ImG, Rz0, Iz0, Rz1, Iz1.
enum Sum { kG00, kG11, kReG, kSumImG, kSumRz0, kSumIz0, kSumRz1, kSumIz1, kSums };

inline constexpr Sum sumOf(Quantity q) {
  return q == kA00             ? kG00
      : q == kA11              ? kG11
      : q == kNRe              ? kReG
      : q == kNIm || q == kImG ? kSumImG
      : q == kRz0              ? kSumRz0
      : q == kIz0              ? kSumIz0
      : q == kRz1              ? kSumRz1
                               : kSumIz1;
}

// One antenna sum over antennas First to Last - 1 at byte offset off of every stream (a
// 128-bit half, or the whole group in 256-bit lanes): wrapping int32 additions, whose
// order does not change the values.
template <Sum S, typename IV, int Antennas, bool Tail, int First, int Last>
TOV_INLINE IV antennaSum(const RowStreams<Antennas>& s, const PlaneOffsets& L, int off, IV like) {
  auto h = [&](int r, int l) TOV_INLINE_LAMBDA { return loadGroup<Tail>(chanAt(s.chan, L, r, l) + off, like); };
  auto y = [&](int r) TOV_INLINE_LAMBDA { return loadGroup<Tail>(s.rx + s.rxOff[r] + off, like); };
  // (-Im h, Re h) per element, the negation wrapping.
  auto c = [&](int r, int l) TOV_INLINE_LAMBDA { return swapReIm(signI16(h(r, l), broadcast<IV>(kConjSign))); };
  auto term = [&](int r) TOV_INLINE_LAMBDA {
    if constexpr (S == kG00) return maddI16(h(r, 0), h(r, 0));
    if constexpr (S == kG11) return maddI16(h(r, 1), h(r, 1));
    if constexpr (S == kReG) return maddI16(h(r, 0), h(r, 1));
    if constexpr (S == kSumImG) return maddI16(c(r, 0), h(r, 1));
    if constexpr (S == kSumRz0) return maddI16(h(r, 0), y(r));
    if constexpr (S == kSumIz0) return maddI16(c(r, 0), y(r));
    if constexpr (S == kSumRz1) return maddI16(h(r, 1), y(r));
    if constexpr (S == kSumIz1) return maddI16(c(r, 1), y(r));
  };
  IV t = term(First);
#pragma GCC unroll 4
  for (int r = First + 1; r < Last; ++r) t = addI32(t, term(r));
  return t;
}

// A quantity from its antenna sum.
template <Quantity Q, typename IV>
TOV_INLINE IV finish(IV sum, IV noise) {
  if constexpr (Q == kA00 || Q == kA11) return addI32(sum, noise);
  if constexpr (Q == kNRe || Q == kNIm) return subI32(zero<IV>(), sum);
  if constexpr (Q != kA00 && Q != kA11 && Q != kNRe && Q != kNIm) return sum;
}

// With four antennas the sums of antennas 0 and 1 are formed first, all eight, and put
// aside in memory; each quantity then adds antennas 2 and 3 where the float part needs it.
// Eight stores per group (half) in place of the spills of sixteen live inputs.
// The integer part in 256-bit lanes where they exist (AVX2), else per 128-bit half.
inline constexpr bool kWideInteger = kTraits.has(kIsaAvx2);
using IntegerVec = std::conditional_t<kWideInteger, Vec256, Vec128>;  // the integer part's width

template <typename IV, int Antennas>
struct Partial {
  IV sums[Antennas == 4 ? 2 : 1][kSums];  // per 128-bit half where the integer part is halved
};

template <typename IV, int Antennas, bool Tail>
TOV_INLINE void formPartial(Partial<IV, Antennas>& part, int index, const RowStreams<Antennas>& s,
                            const PlaneOffsets& L, int off) {
  if constexpr (Antennas == 4) {
    IV* out = part.sums[index];
    out[kG00] = antennaSum<kG00, IV, Antennas, Tail, 0, 2>(s, L, off, IV{});
    out[kG11] = antennaSum<kG11, IV, Antennas, Tail, 0, 2>(s, L, off, IV{});
    out[kReG] = antennaSum<kReG, IV, Antennas, Tail, 0, 2>(s, L, off, IV{});
    out[kSumImG] = antennaSum<kSumImG, IV, Antennas, Tail, 0, 2>(s, L, off, IV{});
    out[kSumRz0] = antennaSum<kSumRz0, IV, Antennas, Tail, 0, 2>(s, L, off, IV{});
    out[kSumIz0] = antennaSum<kSumIz0, IV, Antennas, Tail, 0, 2>(s, L, off, IV{});
    out[kSumRz1] = antennaSum<kSumRz1, IV, Antennas, Tail, 0, 2>(s, L, off, IV{});
    out[kSumIz1] = antennaSum<kSumIz1, IV, Antennas, Tail, 0, 2>(s, L, off, IV{});
    // The sums live in memory from here on: the compiler may not carry them in registers.
    asm volatile("" : : "r"(out) : "memory");
  }
}

template <Quantity Q, typename IV, int Antennas, bool Tail>
TOV_INLINE IV integerValue(const RowStreams<Antennas>& s, const PlaneOffsets& L, int off, IV noise,
                           const Partial<IV, Antennas>& part, int index) {
  constexpr Sum S = sumOf(Q);
  if constexpr (Antennas == 4)
    return finish<Q>(addI32(part.sums[index][S], antennaSum<S, IV, Antennas, Tail, 2, 4>(s, L, off, noise)), noise);
  else
    return finish<Q>(antennaSum<S, IV, Antennas, Tail, 0, Antennas>(s, L, off, noise), noise);
}

// A quantity as float lanes of the float part's width. SSE level: one 128-bit half.
// toveq5: both halves joined (a tail group's half twice). tover6: 256-bit integer lanes.
template <int Antennas, bool Tail>
struct Source {
  const RowStreams<Antennas>& s;
  const PlaneOffsets& L;
  int32_t noiseVar;
  int half;  // SSE level only
  Partial<IntegerVec, Antennas>& part;

  TOV_INLINE void prepare() {
    if constexpr (kWideInteger) {
      formPartial<Vec256, Antennas, Tail>(part, 0, s, L, 0);
    } else if constexpr (kTraits.vectorBits() == 256) {
      formPartial<Vec128, Antennas, Tail>(part, 0, s, L, 0);
      if constexpr (!Tail) formPartial<Vec128, Antennas, Tail>(part, 1, s, L, 16);
    } else {
      formPartial<Vec128, Antennas, Tail>(part, 0, s, L, 16 * half);
    }
  }

  template <Quantity Q>
  TOV_INLINE auto get() const {
    if constexpr (kWideInteger) {
      return cvtI32F32(integerValue<Q, Vec256, Antennas, Tail>(s, L, 0, set1I32<Vec256>(noiseVar), part, 0));
    } else if constexpr (kTraits.vectorBits() == 256) {
      const Vec128 noise = set1I32<Vec128>(noiseVar);
      const Vec128 lo = integerValue<Q, Vec128, Antennas, Tail>(s, L, 0, noise, part, 0);
      const Vec128 hi = Tail ? lo : integerValue<Q, Vec128, Antennas, Tail>(s, L, 16, noise, part, 1);
      return cvtI32F32(insertHalf(insertHalf(zero<Vec256>(), lo, 0), hi, 1));
    } else {
      return cvtI32F32(integerValue<Q, Vec128, Antennas, Tail>(s, L, 16 * half, set1I32<Vec128>(noiseVar), part, 0));
    }
  }
};

// Four results (re0..re3 and im0..im3 as int32, saturated by the pack) into four cells
// 16 bytes apart.
TOV_INLINE void storeCells(uint8_t* p, Vec128 v) {
  typedef int32_t UnalignedI32 __attribute__((aligned(1), may_alias));
  *reinterpret_cast<UnalignedI32*>(p) = extractI32(v, 0);
  *reinterpret_cast<UnalignedI32*>(p + 16) = extractI32(v, 1);
  *reinterpret_cast<UnalignedI32*>(p + 32) = extractI32(v, 2);
  *reinterpret_cast<UnalignedI32*>(p + 48) = extractI32(v, 3);
}

// One layer's outputs (int32 lanes) packed, interleaved and stored: 4 cells from a
// 128-bit value, 8 (a tail group: 4) from a 256-bit one.
template <bool Tail>
TOV_INLINE void storeLayer(uint8_t* out, Vec128 re, Vec128 im) {
  storeCells(out, interleaveReIm(packSatI32(re, im)));
}
template <bool Tail>
TOV_INLINE void storeLayer(uint8_t* out, Vec256 re, Vec256 im) {
#if TOV_LEVEL >= 5  // the 256-bit pack and interleave exist from AVX2 on
  // They work within each half, as the 128-bit ones on both.
  const Vec256 c = interleaveReIm(packSatI32(re, im));
  storeCells(out, extractHalf(c, 0));
  if constexpr (!Tail) storeCells(out + 64, extractHalf(c, 1));
#else
  storeCells(out, interleaveReIm(packSatI32(extractHalf(re, 0), extractHalf(im, 0))));
  if constexpr (!Tail) storeCells(out + 64, interleaveReIm(packSatI32(extractHalf(re, 1), extractHalf(im, 1))));
#endif
}

// The float part with exactly the stated operands and association, the outputs, and the
// accumulator terms (acc0 += A11 * s, acc1 += A00 * s). The independent computations are
// ordered to keep few values live; the order changes no result.
template <bool Tail, typename V, typename Src>
TOV_INLINE void floatPart(const Src& src, uint8_t* out0, uint8_t* out1, V& acc0, V& acc1) {
  // a * b + c and a * b - c, fused in tover6, each product and sum rounded elsewhere; the
  // operands and the association are the same in both forms.
  auto mulAdd = [](V a, V b, V c) TOV_INLINE_LAMBDA {
    if constexpr (kTraits.mmse.fused)
      return fmaddF32(a, b, c);
    else
      return addF32(c, mulF32(a, b));
  };
  auto mulSubFrom = [](V c, V a, V b) TOV_INLINE_LAMBDA {  // c - a * b
    if constexpr (kTraits.mmse.fused)
      return fnmaddF32(a, b, c);
    else
      return subF32(c, mulF32(a, b));
  };
  // det = ((A11 x A00) - (nRe x nRe)) - (nIm x nIm)
  const V nRe = src.template get<kNRe>();
  const V nRe2 = mulF32(nRe, nRe);
  const V a11 = src.template get<kA11>(), a00 = src.template get<kA00>();
  V det;
  if constexpr (kTraits.mmse.fused)
    det = fmsubF32(a11, a00, nRe2);
  else
    det = subF32(mulF32(a11, a00), nRe2);
  const V nIm = src.template get<kNIm>();
  // ImG is the same integer sum as nIm: formed now, it is one sum, not a second one after
  // the stores (which could alias the inputs, as far as the compiler knows).
  const V imG = src.template get<kImG>();
  det = mulSubFrom(det, nIm, nIm);
  const V scale = set1F32<V>(kOutScale);
  // s = kOutScale x (refined reciprocal) in the SSE level, (bare estimate) x kOutScale above.
  const V s = kTraits.mmse.refinedReciprocal ? mulF32(scale, recipProfile(det)) : mulF32(recipProfile(det), scale);
  // acc0 += A11 x s, acc1 += A00 x s (fused: fma(s, A11, acc0), fma(s, A00, acc1)).
  V next0, next1;
  if constexpr (kTraits.mmse.fused) {
    next0 = fmaddF32(s, a11, acc0);
    next1 = fmaddF32(s, a00, acc1);
  } else {
    next0 = addF32(acc0, mulF32(a11, s));
    next1 = addF32(acc1, mulF32(a00, s));
  }
  if constexpr (Tail && kTraits.vectorBits() == 256) {
    // Lanes 4 to 7 keep what they held.
    acc0 = insertHalfF32(acc0, extractHalf(next0, 0), 0);
    acc1 = insertHalfF32(acc1, extractHalf(next1, 0), 0);
  } else {
    acc0 = next0;
    acc1 = next1;
  }
  // Layer 0: N0re = ((A11 x Rz0) + (nRe x Rz1)) - (nIm x Iz1),
  //          N0im = ((A11 x Iz0) + (nRe x Iz1)) + (nIm x Rz1).
  const V rz1 = src.template get<kRz1>();
  const V rz0 = src.template get<kRz0>();
  const V iz1 = src.template get<kIz1>();
  const V n0re = mulSubFrom(mulAdd(a11, rz0, mulF32(nRe, rz1)), nIm, iz1);
  const V x0re = cvtProfile(mulF32(n0re, s));
  const V iz0 = src.template get<kIz0>();
  const V n0im = mulAdd(nIm, rz1, mulAdd(a11, iz0, mulF32(nRe, iz1)));
  const V x0im = cvtProfile(mulF32(n0im, s));
  // Layer 1: N1re = ((A00 x Rz1) + (nRe x Rz0)) - (ImG x Iz0),
  //          N1im = ((A00 x Iz1) + (nRe x Iz0)) + (ImG x Rz0).
  const V n1re = mulSubFrom(mulAdd(a00, rz1, mulF32(nRe, rz0)), imG, iz0);
  const V x1re = cvtProfile(mulF32(n1re, s));
  const V n1im = mulAdd(imG, rz0, mulAdd(a00, iz1, mulF32(nRe, iz0)));
  const V x1im = cvtProfile(mulF32(n1im, s));
  storeLayer<Tail>(out0, x0re, x0im);
  storeLayer<Tail>(out1, x1re, x1im);
}

// Lane k of an accumulator collects the elements in lane k of the groups: one 256-bit
// register each in the AVX level, two 128-bit halves in the SSE level's half-by-half plan.
struct Accumulators {
#if TOV_LEVEL >= 4
  Vec256 layer0, layer1;
#else
  Vec128 layer0[2], layer1[2];  // lanes 0 to 3, lanes 4 to 7
#endif
};

template <int Antennas, bool Tail>
TOV_INLINE void elementStep(const RowStreams<Antennas>& s, const PlaneOffsets& L, int32_t noiseVar, Accumulators& acc) {
  uint8_t* out0 = s.out;
  uint8_t* out1 = s.out + L.outLayer1;
  if constexpr (kTraits.vectorBits() == 256) {
    Partial<IntegerVec, Antennas> part;
    Source<Antennas, Tail> src{s, L, noiseVar, 0, part};
    src.prepare();
    floatPart<Tail>(src, out0, out1, acc.layer0, acc.layer1);
  } else {
    // One half after the other; a tail group is the low half alone.
#pragma GCC unroll 2
    for (int half = 0; half < (Tail ? 1 : 2); ++half) {
      Partial<IntegerVec, Antennas> part;
      Source<Antennas, Tail> src{s, L, noiseVar, half, part};
      src.prepare();
      floatPart<Tail>(src, out0 + 64 * half, out1 + 64 * half, acc.layer0[half], acc.layer1[half]);
    }
  }
}

// SSE level: a row's full groups through the hand-placed loop of kernel_2layer_sse.h, the
// same lanes as elementStep's; s then stands at the tail group.
template <int Antennas, class Acc>
TOV_INLINE void handPlacedGroups(RowStreams<Antennas>& s, const PlaneOffsets& L, int groups, int32_t noiseVar,
                                 Acc& acc) {
  SseRow row;
  for (int a = 0; a < Antennas / 2; ++a) row.chan[a] = s.chan + (a ? L.array1 : 0);
  row.layer1 = L.layer1, row.odd = L.odd;
  for (int r = 0; r < Antennas; ++r) row.rx[r] = s.rx + s.rxOff[r];
  row.out[0] = s.out, row.out[1] = s.out + L.outLayer1;
  Vec128 lanes[2][2] = {{acc.layer0[0], acc.layer0[1]}, {acc.layer1[0], acc.layer1[1]}};
  fullGroupsSse<Antennas>(row, groups, noiseVar, kOutScale, lanes);
  for (int h = 0; h < 2; ++h) acc.layer0[h] = lanes[0][h], acc.layer1[h] = lanes[1][h];
  s.chan += 32 * groups;
  s.rx += 32 * groups;
  s.out += 128 * groups;
}

#include "mimo/kernel_2layer_avx.h"

// ---- the epilogue and the walk ----------------------------------------------------------

// The epilogue's lane sums in the deliverable's order.
inline float laneSum(const float l[8]) {
  if constexpr (kTraits.mmse.pairwiseSums)
    return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
  else
    return ((((((l[0] + l[1]) + l[2]) + l[3]) + l[4]) + l[5]) + l[6]) + l[7];
}

// N / S / noiseVar * 2048 per layer: two divisions and one multiplication, single precision,
// with no guard against a zero or non-finite divisor.
inline void metricEpilogue(MmseParams& p, const Accumulators& acc) {
  alignas(32) float lanes0[8], lanes1[8];
#if TOV_LEVEL >= 4
  store(lanes0, acc.layer0);
  store(lanes1, acc.layer1);
#else
  for (int half = 0; half < 2; ++half) {
    store(lanes0 + 4 * half, acc.layer0[half]);
    store(lanes1 + 4 * half, acc.layer1[half]);
  }
#endif
  const float n = static_cast<float>(static_cast<int32_t>(p.numElem) * mmseMetricRows(p));
  const float noise = static_cast<float>(p.noiseVar);
  p.layerMetric[0] = ((n / laneSum(lanes0)) / noise) * kOutScale;
  p.layerMetric[1] = ((n / laneSum(lanes1)) / noise) * kOutScale;
}

// Rows in order; in each, the full groups of 8 and then, when at least 4 elements remain,
// one tail group of 4. Nothing at or past element numElem is read or written. HandPlaced: the
// full groups in hand-placed registers (kernel_2layer_sse.h at the SSE level, the whole row
// walk of kernel_2layer_avx.h at the AVX level); without it, elementStep on every group (the
// test-only twin's reference).
template <int Antennas, bool HandPlaced = true>
inline Status runKernel(MmseParams* params) {
  const UpperStateGuard clean;
  MmseParams& p = *params;
  Accumulators acc;
#if TOV_LEVEL >= 4
  acc.layer0 = acc.layer1 = zero<Vec256>();
#else
  acc.layer0[0] = acc.layer0[1] = acc.layer1[0] = acc.layer1[1] = zeroF32<Vec128>();
#endif
  // Rows beyond the receive table's 12 and counts below 1 detect nothing more.
  const int numRow = mmseRowCount(p), numElem = mmseElemCount(p);
  const int groups = numElem / 8;
  const bool tail = (numElem & 7) >= 4;
  const PlaneOffsets layout = planeOffsets(p);
  const int32_t noiseVar = p.noiseVar;  // a local: the output stores could alias the block
  for (int i = 0; i < numRow; ++i) {
    RowStreams<Antennas> s = rowStreams<Antennas>(p, i);
#if TOV_LEVEL >= 4
    if constexpr (HandPlaced) {
      avx::walkRow(s, layout, noiseVar, groups, tail, acc);
      continue;
    }
#endif
    int g = 0;
    if constexpr (HandPlaced && kTraits.vectorBits() == 128) {
      if (groups > 0) handPlacedGroups(s, layout, groups, noiseVar, acc);
      g = groups;
    }
    for (; g < groups; ++g) {
      elementStep<Antennas, false>(s, layout, noiseVar, acc);
      advance(s);
    }
    if (tail) elementStep<Antennas, true>(s, layout, noiseVar, acc);
  }
  metricEpilogue(p, acc);
  return kStatusOk;
}

}  // namespace twolayer
}  // namespace tov::mimo

#pragma GCC diagnostic pop
