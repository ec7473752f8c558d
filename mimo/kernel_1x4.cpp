// The one-layer kernel on four antennas, in Q15 16-bit lanes: per element the wrapping sum of
// the rounded squares plus the upper 16 bits of noiseVar (read unsigned) gives d, the 16-bit
// reciprocal inv = sat16(conv(recip(d) * 2^21)) scales the saturating matched-filter sum N,
// and the output part is floor(sat16(floor(N * inv / 512)) / 2).
// Scheduling before register allocation, weighed by register pressure: with 8 vector
// registers it keeps the per-antenna values in registers instead of spilling them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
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
  const V k = mulHiRoundI16(signByUnit(swapReIm(h), c.rotSign), y);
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
  const V u = andBits(addI16(s.squares, srlI32<16>(s.squares)), c.lowWordMask);
  const V d = addI16(u, c.noise);
  const V v = cvtProfile(mulF32(recipProfile(cvtI32F32(d)), c.recipScale));
  const V inv = packSatI32(v, v);
  const V n = haddSatI16(s.a, s.b);
  const V lo = mulLoI16(n, inv);
  const V hi = mulHiI16(n, inv);
  const V q = packSatI32(sraI32<9>(unpackLoI16(lo, hi)), sraI32<9>(unpackHiI16(lo, hi)));
  return sraI16<1>(interleaveReIm(q));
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

template <class V>
Step<V> constants(const Step<Vec128>& c) {
  return Step<V>{widen(c.noise, V{}), widen(c.recipScale, V{}), widen(c.rotSign, V{}), widen(c.lowWordMask, V{})};
}

}  // namespace

Status mmseKernel_1X4_16sc(MmseParams* params) {
  const MmseParams& p = *params;
  // At most the 12 rows of the receive table, no elements for a count below 1.
  const int rows = mmseRowCount(p);
  const int numElem = mmseElemCount(p);
  if (rows == 0 || numElem == 0) return kStatusOk;
  const int fullSteps = numElem >> 2;
  const int tail = numElem & 3;
  const int16_t w = int16_t(uint32_t(p.noiseVar) >> 16);
  const Step<Vec128> c{vecSetI16(w, 0, w, 0, w, 0, w, 0), vecSet1F32(2048.0f * 1024.0f), kRotSign, kLowWordMask};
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
    const Step<Wide> cw = constants<Wide>(c);
    for (; j + 2 <= fullSteps; j += 2, at += 32)
      storeCellsWide(out + 4 * at, step(cw, st, at, [](const uint8_t* q) { return loadWide(q); }));
#endif
    for (; j < fullSteps; ++j, at += 16)
      storeCells(out + 4 * at, step(c, st, at, [](const uint8_t* q) { return vecLoad(q); }), 4);
    if (tail)
      storeCells(out + 4 * at, step(c, st, at, [tail](const uint8_t* q) { return vecLoadElems(q, tail); }), tail);
  }
  return kStatusOk;
}

}  // namespace tov::mimo
