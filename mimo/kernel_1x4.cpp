// The one-layer kernel on four antennas, in Q15 16-bit lanes: per element the wrapping sum of
// the rounded squares plus the upper 16 bits of noiseVar (read unsigned) gives d, the 16-bit
// reciprocal inv = sat16(conv(recip(d) * 2^21)) scales the saturating matched-filter sum N,
// and the output part is floor(sat16(floor(N * inv / 512)) / 2).
#include "mimo/kernel_1layer.h"

namespace tov::mimo {

namespace {

using namespace one_layer;

// The rows of antennas 2 and 3 lie this far apart, whatever chanRowStride holds.
constexpr uint32_t kChan1RowStride = 19200;

inline constexpr Vec128 kLowWordMask = (Vec128)(__v4si){0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
inline constexpr Vec128 kRotSign = (Vec128)(__v8hi){-1, 1, -1, 1, -1, 1, -1, 1};

// (-Im h, Re h) per element, the negation wrapping: the swap then the +/-1 lanes. From m3 on
// the sign instruction gives the same lanes as the multiply, with less latency.
TOV_LANE Vec128 rotated(Vec128 h) {
  const Vec128 swapped = vecSwapReIm(h);
  if constexpr (kLevel == Level::k2) return vecMulLoI16(swapped, kRotSign);
  else return vecSignI16(swapped, kRotSign);
}

struct Step {
  Vec128 noise;       // int16 lanes w, 0, w, 0, ...
  Vec128 recipScale;  // 2^21 in each float lane
};

TOV_LANE Vec128 step(const Step& c, Vec128 h0, Vec128 h1, Vec128 h2, Vec128 h3, Vec128 y0, Vec128 y1,
                     Vec128 y2, Vec128 y3) {
  const Vec128 squares = vecAddI16(vecAddI16(vecAddI16(vecMulHiRoundI16(h0, h0), vecMulHiRoundI16(h1, h1)),
                                             vecMulHiRoundI16(h2, h2)),
                                   vecMulHiRoundI16(h3, h3));
  const Vec128 s = vecHaddI16(squares, squares);
  const Vec128 d = vecAddI16(vecAnd(vecUnpackLoI16(s, s), kLowWordMask), c.noise);
  const Vec128 v =
      vecCvtProfileF32I32(vecMulF32(vecRecipProfileF32(vecCvtI32F32(d)), c.recipScale));
  const Vec128 inv = vecPackSatI32(v, v);

  const Vec128 a = vecAddSatI16(vecAddSatI16(vecAddSatI16(vecMulHiRoundI16(h0, y0), vecMulHiRoundI16(h1, y1)),
                                             vecMulHiRoundI16(h2, y2)),
                                vecMulHiRoundI16(h3, y3));
  const Vec128 b = vecAddSatI16(
      vecAddSatI16(vecAddSatI16(vecMulHiRoundI16(rotated(h0), y0), vecMulHiRoundI16(rotated(h1), y1)),
                   vecMulHiRoundI16(rotated(h2), y2)),
      vecMulHiRoundI16(rotated(h3), y3));
  const Vec128 n = vecHaddSatI16(a, b);

  const Vec128 lo = vecMulLoI16(n, inv);
  const Vec128 hi = vecMulHiI16(n, inv);
  const Vec128 q = vecPackSatI32(vecSraI32(vecUnpackLoI16(lo, hi), 9), vecSraI32(vecUnpackHiI16(lo, hi), 9));
  return vecSraI16(vecInterleaveReIm(q), 1);
}

}  // namespace

Status mmseKernel_1X4_16sc(MmseParams* params) {
  const MmseParams& p = *params;
  const int rows = rowsToRun(p);
  const int numElem = p.numElem;
  if (rows == 0 || numElem <= 0) return kStatusOk;
  const int fullSteps = numElem >> 2;
  const int tail = numElem & 3;
  const int16_t w = int16_t(uint32_t(p.noiseVar) >> 16);
  const Step c{vecSetI16(w, 0, w, 0, w, 0, w, 0), vecSet1F32(2048.0f * 1024.0f)};
  const uint32_t rowBytes = 2u * uint32_t(p.chanRowStride);
  const uint32_t oddBytes = 2u * uint32_t(p.chanOddRxOffset);

  for (int i = 0; i < rows; ++i) {
    const uint8_t* h0 = chanRow(p, 0, i, rowBytes);
    const uint8_t* h1 = byteOffset(h0, oddBytes);
    const uint8_t* h2 = chanRow(p, 1, i, kChan1RowStride);
    const uint8_t* h3 = byteOffset(h2, oddBytes);
    const uint8_t* y0 = rxRow(p, 0, i);
    const uint8_t* y1 = rxRow(p, 1, i);
    const uint8_t* y2 = rxRow(p, 2, i);
    const uint8_t* y3 = rxRow(p, 3, i);
    uint8_t* out = outSlot(p, i);
    for (int j = 0; j < fullSteps; ++j) {
      const Vec128 z = step(c, vecLoad(h0), vecLoad(h1), vecLoad(h2), vecLoad(h3), vecLoad(y0), vecLoad(y1),
                            vecLoad(y2), vecLoad(y3));
      storeCells(out, z, 4);
      h0 += 16, h1 += 16, h2 += 16, h3 += 16, y0 += 16, y1 += 16, y2 += 16, y3 += 16, out += 64;
    }
    if (tail) {
      const Vec128 z = step(c, vecLoadElems(h0, tail), vecLoadElems(h1, tail), vecLoadElems(h2, tail),
                            vecLoadElems(h3, tail), vecLoadElems(y0, tail), vecLoadElems(y1, tail),
                            vecLoadElems(y2, tail), vecLoadElems(y3, tail));
      storeCells(out, z, tail);
    }
  }
  return kStatusOk;
}

}  // namespace tov::mimo
