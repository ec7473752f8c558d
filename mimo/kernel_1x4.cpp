// The one-layer kernel on four antennas, in Q15 16-bit lanes: per element the wrapping sum of
// the rounded squares plus the upper 16 bits of noiseVar (read unsigned) gives d, the 16-bit
// reciprocal inv = sat16(conv(recip(d) * 2^21)) scales the saturating matched-filter sum N,
// and the output part is floor(sat16(floor(N * inv / 512)) / 2).
// Scheduling before register allocation, weighed by register pressure: with 8 vector
// registers it keeps the per-antenna values in registers instead of spilling them (k2's full
// steps are in hand-placed registers, which it leaves as written). The steps are in
// kernel_1x4.h.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "mimo/kernel_1x4.h"

namespace tov::mimo {

using namespace one_layer;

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
  const uint32_t rowBytes = chanRowBytes(p);
  const uint32_t oddBytes = chanOddBytes(p);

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
        storeCells(out + 4 * at, stepK2(ck2, st, at, [tail](const uint8_t* q) { return loadElems(q, tail); }), tail);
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
