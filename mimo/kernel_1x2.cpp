// The one-layer kernel on two antennas: per element
//   x = 2048 * (conj(h0) y0 + conj(h1) y1) / (|h0|^2 + |h1|^2 + noiseVar)
// formed as int32 numerators times the profile's reciprocal of floor(power / 2048), four
// elements per step.
#include "mimo/kernel_1layer.h"

namespace tov::mimo {

namespace {

using namespace one_layer;

// (-Im h, Re h) per element, the negation wrapping. k2 has no 16-bit sign instruction: a
// multiply by the +1/-1 lanes gives the same wrapped lanes in one operation.
TOV_LANE Vec128 conjRotated(Vec128 h) {
  if constexpr (kLevel == Level::k2) return vecSwapReIm(vecMulLoI16(h, kConjSign));
  else return vecSwapReIm(vecSignI16(h, kConjSign));
}

TOV_LANE Vec128 step(Vec128 h0, Vec128 h1, Vec128 y0, Vec128 y1, Vec128 noise) {
  const Vec128 c0 = conjRotated(h0);
  const Vec128 c1 = conjRotated(h1);
  const Vec128 power = vecAddI32(vecAddI32(vecMaddI16(h0, h0), vecMaddI16(h1, h1)), noise);
  const Vec128 recip = vecRecipProfileF32(vecCvtI32F32(vecSraI32(power, 11)));
  const Vec128 re = vecAddI32(vecMaddI16(h0, y0), vecMaddI16(h1, y1));
  const Vec128 fr = vecMulF32(vecCvtI32F32(re), recip);
  const Vec128 im = vecAddI32(vecMaddI16(c0, y0), vecMaddI16(c1, y1));
  const Vec128 fi = vecMulF32(vecCvtI32F32(im), recip);
  return vecInterleaveReIm(vecPackSatI32(vecCvtProfileF32I32(fr), vecCvtProfileF32I32(fi)));
}

}  // namespace

Status mmseKernel_1X2_16sc(MmseParams* params) {
  const MmseParams& p = *params;
  const int rows = rowsToRun(p);
  const int numElem = p.numElem;
  if (rows == 0 || numElem <= 0) return kStatusOk;
  const int fullSteps = numElem >> 2;
  const int tail = numElem & 3;
  const Vec128 noise = vecSet1I32(p.noiseVar);
  const uint32_t rowBytes = 2u * uint32_t(p.chanRowStride);
  const uint32_t oddBytes = 2u * uint32_t(p.chanOddRxOffset);

  for (int i = 0; i < rows; ++i) {
    const uint8_t* h0 = chanRow(p, 0, i, rowBytes);
    const uint8_t* h1 = byteOffset(h0, oddBytes);
    const uint8_t* y0 = rxRow(p, 0, i);
    const uint8_t* y1 = rxRow(p, 1, i);
    uint8_t* out = outSlot(p, i);
    for (int j = 0; j < fullSteps; ++j) {
      const Vec128 z = step(vecLoad(h0), vecLoad(h1), vecLoad(y0), vecLoad(y1), noise);
      storeCells(out, z, 4);
      h0 += 16, h1 += 16, y0 += 16, y1 += 16, out += 64;
    }
    if (tail) {
      const Vec128 z = step(vecLoadElems(h0, tail), vecLoadElems(h1, tail), vecLoadElems(y0, tail),
                            vecLoadElems(y1, tail), noise);
      storeCells(out, z, tail);
    }
  }
  return kStatusOk;
}

}  // namespace tov::mimo
