// The pieces shared by the two-layer kernels (2X2 and 2X4): the walk of a row in element
// groups of 8 and one tail group of 4, the element step, the metric accumulators and the
// metric epilogue. The 2X4 kernel is the same code with four antennas summed in the integer
// part, so on the same per-element integers the two give the same bits.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "frame/level.h"
#include "mimo/lanes.h"
#include "mimo/params.h"

namespace tov::mimo {

// Antenna 1's (and 3's) layer-1 plane lies this many bytes after its channel row base,
// whatever the offset arguments say.
inline constexpr int32_t kChanOddRxLayer1Offset = 14400;

namespace twolayer {

inline constexpr float kOutScale = 2048.0f;

// The numeric forms that tell the deliverables apart.
inline constexpr bool kRefinedReciprocal = kSseLevel;  // else the bare estimate
inline constexpr bool kTruncatingOutput = kSseLevel;   // else the current rounding mode
inline constexpr bool kFused = kLevel == Level::r6;
inline constexpr bool kPairwiseLaneSums = kLevel != Level::k2 && kLevel != Level::q5;

#if TOV_LEVEL >= 5
// Fused multiply-adds of tover6 (one rounding each); the lane layer has no fused forms.
TOV_LANE Vec256 vec256FmaddF32(Vec256 a, Vec256 b, Vec256 c) {  // a * b + c
  return _mm256_castps_si256(_mm256_fmadd_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(c)));
}
TOV_LANE Vec256 vec256FnmaddF32(Vec256 a, Vec256 b, Vec256 c) {  // c - a * b
  return _mm256_castps_si256(_mm256_fnmadd_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(c)));
}
TOV_LANE Vec256 vec256FmsubF32(Vec256 a, Vec256 b, Vec256 c) {  // a * b - c
  return _mm256_castps_si256(_mm256_fmsub_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(c)));
}
#endif

// The stream positions of one row: channel planes h(r, l), receive rows y(r), and the
// row's 4-byte slot in the output cells of layer 0 and layer 1.
template <int Antennas>
struct RowStreams {
  const uint8_t* h[Antennas][2];
  const uint8_t* y[Antennas];
  uint8_t* out[2];
};

template <int Antennas>
TOV_LANE RowStreams<Antennas> rowStreams(const MmseParams& p, int row) {
  RowStreams<Antennas> s;
  // Unsigned arithmetic: addresses wrap in 32 bits like the offsets they are built from.
  const uintptr_t block = static_cast<uintptr_t>(static_cast<intptr_t>(p.blockStart));
  const uintptr_t chanRow = 48 * block + static_cast<uintptr_t>(row) * (2 * static_cast<uintptr_t>(p.chanRowStride));
  for (int c = 0; c < Antennas / 2; ++c) {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(p.chanPtr[c]) + chanRow;
    s.h[2 * c][0] = base;
    s.h[2 * c][1] = base + 2 * static_cast<uintptr_t>(p.chanLayer1Offset);
    s.h[2 * c + 1][0] = base + 2 * static_cast<uintptr_t>(p.chanOddRxOffset);
    s.h[2 * c + 1][1] = base + kChanOddRxLayer1Offset;
  }
  const uintptr_t rxElem = 4 * (static_cast<uintptr_t>(static_cast<intptr_t>(p.elemStart)) + 12 * block);
  for (int r = 0; r < Antennas; ++r)
    s.y[r] = reinterpret_cast<const uint8_t*>(p.rxPtr[r * kRxTableRows + row]) + rxElem;
  uint8_t* out = reinterpret_cast<uint8_t*>(p.outPtr) +
                 static_cast<uintptr_t>(row / 4) * (4 * static_cast<uintptr_t>(p.outGroupStride)) + 16 * 12 * block +
                 4 * static_cast<uintptr_t>(row % 4);
  s.out[0] = out;
  s.out[1] = out + 4 * static_cast<uintptr_t>(p.outLayer1Offset);
  return s;
}

template <int Antennas>
TOV_LANE void advance(RowStreams<Antennas>& s) {
  for (int r = 0; r < Antennas; ++r) {
    s.h[r][0] += 32;
    s.h[r][1] += 32;
    s.y[r] += 32;
  }
  s.out[0] += 128;
  s.out[1] += 128;
}

// The nine per-element integers of one 128-bit half (4 elements).
struct IntegerHalf {
  Vec128 a00, a11, nRe, nIm, imG, rz0, iz0, rz1, iz1;
};

// The integer part on the half at byte offset off of every stream, summed over the antennas
// with wrapping int32 additions (their order does not change the values).
template <int Antennas>
TOV_LANE IntegerHalf integerHalf(const RowStreams<Antennas>& s, int off, Vec128 noise) {
  Vec128 g00, g11, reG, imG, rz0, iz0, rz1, iz1;
  for (int r = 0; r < Antennas; ++r) {
    const Vec128 h0 = vecLoad(s.h[r][0] + off), h1 = vecLoad(s.h[r][1] + off), y = vecLoad(s.y[r] + off);
    // (-Im h, Re h) per element, the negation wrapping.
    const Vec128 c0 = vecSwapReIm(vecSignI16(h0, kConjSign));
    const Vec128 c1 = vecSwapReIm(vecSignI16(h1, kConjSign));
    const Vec128 t[8] = {vecMaddI16(h0, h0), vecMaddI16(h1, h1), vecMaddI16(h0, h1), vecMaddI16(c0, h1),
                         vecMaddI16(h0, y),  vecMaddI16(c0, y),  vecMaddI16(h1, y),  vecMaddI16(c1, y)};
    if (r == 0) {
      g00 = t[0], g11 = t[1], reG = t[2], imG = t[3], rz0 = t[4], iz0 = t[5], rz1 = t[6], iz1 = t[7];
    } else {
      g00 = vecAddI32(g00, t[0]), g11 = vecAddI32(g11, t[1]), reG = vecAddI32(reG, t[2]);
      imG = vecAddI32(imG, t[3]), rz0 = vecAddI32(rz0, t[4]), iz0 = vecAddI32(iz0, t[5]);
      rz1 = vecAddI32(rz1, t[6]), iz1 = vecAddI32(iz1, t[7]);
    }
  }
  const Vec128 zero = vecZero();
  return {vecAddI32(g00, noise), vecAddI32(g11, noise), vecSubI32(zero, reG), vecSubI32(zero, imG), imG, rz0, iz0,
          rz1, iz1};
}

// The nine values of a group as float, one lane per element.
struct GroupValues {
  Vec256 a00, a11, nRe, nIm, imG, rz0, iz0, rz1, iz1;
};

// Load, integer part on each half, join and convert. A tail group loads only its 4
// elements and carries them in both halves (lanes 4 to 7 then repeat lanes 0 to 3 and so
// raise no floating-point condition of their own).
template <int Antennas, bool Tail>
TOV_LANE GroupValues integerPart(const RowStreams<Antennas>& s, Vec128 noise) {
  const IntegerHalf lo = integerHalf<Antennas>(s, 0, noise);
  const IntegerHalf hi = Tail ? lo : integerHalf<Antennas>(s, 16, noise);
  auto join = [](Vec128 l, Vec128 h) {
    return vec256CvtI32F32(vec256InsertHalf(vec256InsertHalf(vec256Zero(), l, 0), h, 1));
  };
  return {join(lo.a00, hi.a00), join(lo.a11, hi.a11), join(lo.nRe, hi.nRe), join(lo.nIm, hi.nIm),
          join(lo.imG, hi.imG), join(lo.rz0, hi.rz0), join(lo.iz0, hi.iz0), join(lo.rz1, hi.rz1),
          join(lo.iz1, hi.iz1)};
}

// Four 16sc results (re0..re3 and im0..im3 as int32) into four cells 16 bytes apart.
TOV_LANE void storeCells(uint8_t* p, Vec128 re, Vec128 im) {
  typedef int32_t UnalignedI32 __attribute__((aligned(1), may_alias));
  const Vec128 v = vecInterleaveReIm(vecPackSatI32(re, im));
  *reinterpret_cast<UnalignedI32*>(p) = vecExtractI32(v, 0);
  *reinterpret_cast<UnalignedI32*>(p + 16) = vecExtractI32(v, 1);
  *reinterpret_cast<UnalignedI32*>(p + 32) = vecExtractI32(v, 2);
  *reinterpret_cast<UnalignedI32*>(p + 48) = vecExtractI32(v, 3);
}

struct Accumulators {
  Vec256 layer0, layer1;  // sums of A11 * s and A00 * s, lane k from the elements in lane k
};

// The float part, outputs and accumulation of one group (a tail group: lanes 0 to 3 only).
template <bool Tail>
TOV_LANE void floatPart(const GroupValues& v, uint8_t* out0, uint8_t* out1, Accumulators& acc) {
  Vec256 det, n0re, n0im, n1re, n1im;
#if TOV_LEVEL >= 5
  det = vec256FnmaddF32(v.nIm, v.nIm, vec256FmsubF32(v.a11, v.a00, vec256MulF32(v.nRe, v.nRe)));
  n0re = vec256FnmaddF32(v.nIm, v.iz1, vec256FmaddF32(v.a11, v.rz0, vec256MulF32(v.nRe, v.rz1)));
  n0im = vec256FmaddF32(v.nIm, v.rz1, vec256FmaddF32(v.a11, v.iz0, vec256MulF32(v.nRe, v.iz1)));
  n1re = vec256FnmaddF32(v.imG, v.iz0, vec256FmaddF32(v.a00, v.rz1, vec256MulF32(v.nRe, v.rz0)));
  n1im = vec256FmaddF32(v.imG, v.rz0, vec256FmaddF32(v.a00, v.iz1, vec256MulF32(v.nRe, v.iz0)));
#else
  det = vec256SubF32(vec256SubF32(vec256MulF32(v.a11, v.a00), vec256MulF32(v.nRe, v.nRe)), vec256MulF32(v.nIm, v.nIm));
  n0re = vec256SubF32(vec256AddF32(vec256MulF32(v.a11, v.rz0), vec256MulF32(v.nRe, v.rz1)), vec256MulF32(v.nIm, v.iz1));
  n0im = vec256AddF32(vec256AddF32(vec256MulF32(v.a11, v.iz0), vec256MulF32(v.nRe, v.iz1)), vec256MulF32(v.nIm, v.rz1));
  n1re = vec256SubF32(vec256AddF32(vec256MulF32(v.a00, v.rz1), vec256MulF32(v.nRe, v.rz0)), vec256MulF32(v.imG, v.iz0));
  n1im = vec256AddF32(vec256AddF32(vec256MulF32(v.a00, v.iz1), vec256MulF32(v.nRe, v.iz0)), vec256MulF32(v.imG, v.rz0));
#endif
  const Vec256 scale = vec256Set1F32(kOutScale);
  Vec256 s;
  if constexpr (kRefinedReciprocal)
    s = vec256MulF32(scale, vec256RecipF32(det));
  else
    s = vec256MulF32(vec256RecipEstF32(det), scale);
  auto convert = [](Vec256 x) {
    if constexpr (kTruncatingOutput)
      return vec256CvttF32I32(x);
    else
      return vec256CvtF32I32(x);
  };
  const Vec256 x0re = convert(vec256MulF32(n0re, s)), x0im = convert(vec256MulF32(n0im, s));
  const Vec256 x1re = convert(vec256MulF32(n1re, s)), x1im = convert(vec256MulF32(n1im, s));
  storeCells(out0, vec256ExtractHalf(x0re, 0), vec256ExtractHalf(x0im, 0));
  storeCells(out1, vec256ExtractHalf(x1re, 0), vec256ExtractHalf(x1im, 0));
  if constexpr (!Tail) {
    storeCells(out0 + 64, vec256ExtractHalf(x0re, 1), vec256ExtractHalf(x0im, 1));
    storeCells(out1 + 64, vec256ExtractHalf(x1re, 1), vec256ExtractHalf(x1im, 1));
  }
  Vec256 next0, next1;
#if TOV_LEVEL >= 5
  next0 = vec256FmaddF32(s, v.a11, acc.layer0);
  next1 = vec256FmaddF32(s, v.a00, acc.layer1);
#else
  next0 = vec256AddF32(acc.layer0, vec256MulF32(v.a11, s));
  next1 = vec256AddF32(acc.layer1, vec256MulF32(v.a00, s));
#endif
  if constexpr (Tail) {
    // Lanes 4 to 7 keep what they held.
    acc.layer0 = vec256InsertHalfF32(acc.layer0, vec256ExtractHalf(next0, 0), 0);
    acc.layer1 = vec256InsertHalfF32(acc.layer1, vec256ExtractHalf(next1, 0), 0);
  } else {
    acc.layer0 = next0;
    acc.layer1 = next1;
  }
}

template <int Antennas, bool Tail>
TOV_LANE void elementStep(const RowStreams<Antennas>& s, Vec128 noise, Accumulators& acc) {
  floatPart<Tail>(integerPart<Antennas, Tail>(s, noise), s.out[0], s.out[1], acc);
}

// The epilogue's lane sums in the deliverable's order.
inline float laneSum(const float l[8]) {
  if constexpr (kPairwiseLaneSums)
    return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
  else
    return ((((((l[0] + l[1]) + l[2]) + l[3]) + l[4]) + l[5]) + l[6]) + l[7];
}

// N / S / noiseVar * 2048 per layer: two divisions and one multiplication, single precision,
// with no guard against a zero or non-finite divisor.
inline void metricEpilogue(MmseParams& p, const Accumulators& acc) {
  alignas(32) float lanes0[8], lanes1[8];
  vec256Store(lanes0, acc.layer0);
  vec256Store(lanes1, acc.layer1);
  const float n = static_cast<float>(static_cast<int32_t>(p.numElem) * static_cast<int32_t>(p.numRow));
  const float noise = static_cast<float>(p.noiseVar);
  p.layerMetric[0] = ((n / laneSum(lanes0)) / noise) * kOutScale;
  p.layerMetric[1] = ((n / laneSum(lanes1)) / noise) * kOutScale;
}

// Rows in order; in each, the full groups of 8 and then, when at least 4 elements remain,
// one tail group of 4. Nothing at or past element numElem is read or written.
template <int Antennas>
inline Status runKernel(MmseParams* params) {
  MmseParams& p = *params;
  Accumulators acc = {vec256Zero(), vec256Zero()};
  const int numRow = p.numRow, numElem = p.numElem;
  const int groups = numElem > 0 ? numElem / 8 : 0;
  const bool tail = numElem > 0 && (numElem & 7) >= 4;
  const Vec128 noise = vecSet1I32(p.noiseVar);
  for (int i = 0; i < numRow; ++i) {
    RowStreams<Antennas> s = rowStreams<Antennas>(p, i);
    for (int g = 0; g < groups; ++g) {
      elementStep<Antennas, false>(s, noise, acc);
      advance(s);
    }
    if (tail) elementStep<Antennas, true>(s, noise, acc);
  }
  metricEpilogue(p, acc);
  return kStatusOk;
}

}  // namespace twolayer
}  // namespace tov::mimo
