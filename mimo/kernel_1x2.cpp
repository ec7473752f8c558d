// The one-layer kernel on two antennas: per element
//   x = 2048 * (conj(h0) y0 + conj(h1) y1) / (|h0|^2 + |h1|^2 + noiseVar)
// formed as int32 numerators times the profile's reciprocal of floor(power / 2048), four
// elements per step.
// Scheduling before register allocation, weighed by register pressure: with 8 vector
// registers it keeps the per-antenna values in registers instead of spilling them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "mimo/kernel_1layer.h"

namespace tov::mimo {

namespace {

using namespace one_layer;

template <class V>
TOV_INLINE V step(V h0, V h1, V y0, V y1, V noise) {
  const V conj = broadcast<V>(kConjSign);
  // (-Im h, Re h) per element, the negation wrapping.
  const V c0 = swapReIm(mulByUnitI16(h0, conj));
  const V c1 = swapReIm(mulByUnitI16(h1, conj));
  const V power = addI32(addI32(maddI16(h0, h0), maddI16(h1, h1)), noise);
  const V recip = recipProfile(cvtI32F32(sraI32(power, 11)));
  const V re = addI32(maddI16(h0, y0), maddI16(h1, y1));
  const V fr = mulF32(cvtI32F32(re), recip);
  const V im = addI32(maddI16(c0, y0), maddI16(c1, y1));
  const V fi = mulF32(cvtI32F32(im), recip);
  return interleaveReIm(packSatI32(cvtProfile(fr), cvtProfile(fi)));
}

}  // namespace

Status mmseKernel_1X2_16sc(MmseParams* params) {
  const UpperStateGuard clean;
  const MmseParams& p = *params;
  // At most the 12 rows of the receive table, no elements for a count below 1.
  const int rows = mmseRowCount(p);
  const int numElem = mmseElemCount(p);
  if (rows == 0 || numElem == 0) return kStatusOk;
  const int fullSteps = numElem >> 2;
  const int tail = numElem & 3;
  const Vec128 noise = set1I32<Vec128>(p.noiseVar);
  const uint32_t rowBytes = chanRowBytes(p);
  const uint32_t oddBytes = chanOddBytes(p);

  for (int i = 0; i < rows; ++i) {
    const uint8_t* h0 = chanRow(p, 0, i, rowBytes);
    const uint8_t* h1 = byteOffset(h0, oddBytes);
    const uint8_t* y0 = rxRow(p, 0, i);
    const uint8_t* y1 = rxRow(p, 1, i);
    uint8_t* out = outSlot(p, i);
    int j = 0;
#if TOV_LEVEL >= 5
    const Vec256 noiseWide = broadcast<Vec256>(noise);
    for (; j + 2 <= fullSteps; j += 2) {
      storeCells(out, step(load<Vec256>(h0), load<Vec256>(h1), load<Vec256>(y0), load<Vec256>(y1), noiseWide));
      h0 += 32, h1 += 32, y0 += 32, y1 += 32, out += 128;
    }
#endif
    for (; j < fullSteps; ++j) {
      storeCells(out, step(load<Vec128>(h0), load<Vec128>(h1), load<Vec128>(y0), load<Vec128>(y1), noise), 4);
      h0 += 16, h1 += 16, y0 += 16, y1 += 16, out += 64;
    }
    if (tail) {
      const Vec128 z = step(loadElems(h0, tail), loadElems(h1, tail), loadElems(y0, tail), loadElems(y1, tail), noise);
      storeCells(out, z, tail);
    }
  }
  return kStatusOk;
}

}  // namespace tov::mimo
