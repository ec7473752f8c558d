// Each lane operation behind one uniform export, lane_<operation>(a, b, n, out) for the Vec128
// form and lane_<operation>_256 for the Vec256 one: a and b hold the vector operands (16 or 32
// bytes; for setBytes/setI16 a holds the int32 arguments), n the scalar operand (count,
// selector, index, half, int32 or float bits), out the result.
#include "mimo/lanes.h"

#include <utility>

#include "frame/upper_state.h"
#include "tests/internals/internals.h"

using namespace tov::mimo;

namespace {

using U8 = const uint8_t*;

// Unaligned access here and in out128, so a test may pass buffers at any address.
Vec128 in(U8 p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void out128(uint8_t* p, Vec128 v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The 16-bit shuffles take their selector as an immediate: one instance per selector.
using ShufFn = void (*)(U8, uint8_t*);
template <int S>
void shufLo(U8 a, uint8_t* out) {
  out128(out, shuffleLoI16(in(a), S));
}
template <int S>
void shufHi(U8 a, uint8_t* out) {
  out128(out, shuffleHiI16(in(a), S));
}
struct ShufTables {
  ShufFn lo[256];
  ShufFn hi[256];
};
template <int... S>
constexpr ShufTables makeShufTables(std::integer_sequence<int, S...>) {
  return ShufTables{{&shufLo<S>...}, {&shufHi<S>...}};
}
constexpr ShufTables kShuf = makeShufTables(std::make_integer_sequence<int, 256>{});

}  // namespace

// Each export clears the upper ymm halves on its way out, as the library's own code does.
#define LANE(name)                                                              \
  static TOV_INLINE void laneBody_##name(U8 a, U8 b, uint32_t n, uint8_t* out); \
  TOV_INTERNAL_EXPORT void lane_##name(U8 a, U8 b, uint32_t n, uint8_t* out) {  \
    const tov::UpperStateGuard clean;                                           \
    laneBody_##name(a, b, n, out);                                              \
  }                                                                             \
  static inline void laneBody_##name(U8 a, U8 b, uint32_t n, uint8_t* out)
#define LANE_1(name) \
  LANE(name) { out128(out, name(in(a))); }
#define LANE_2(name) \
  LANE(name) { out128(out, name(in(a), in(b))); }
#define LANE_N(name) \
  LANE(name) { out128(out, name(in(a), n)); }
#define LANE256_1(name) \
  LANE(name##_256) { store(out, name(load<Vec256>(a))); }
#define LANE256_2(name) \
  LANE(name##_256) { store(out, name(load<Vec256>(a), load<Vec256>(b))); }
#define LANE256_N(name) \
  LANE(name##_256) { store(out, name(load<Vec256>(a), n)); }

LANE(setBytes) {
  const int32_t* c = reinterpret_cast<const int32_t*>(a);
  out128(
      out,
      setBytes(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15]));
}
LANE(setI16) {
  const int32_t* c = reinterpret_cast<const int32_t*>(a);
  out128(out, setI16(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]));
}
LANE(set1I32) { out128(out, set1I32<Vec128>(int32_t(n))); }
LANE(set1F32) { out128(out, set1F32<Vec128>(__builtin_bit_cast(float, n))); }
LANE(zero) { out128(out, zero<Vec128>()); }
LANE(zeroF32) { out128(out, zeroF32<Vec128>()); }
LANE(load) { out128(out, load<Vec128>(a)); }
LANE(store) { store(out, in(a)); }

LANE_2(signI16)
LANE_2(mulByUnitI16)
LANE_2(shuffleBytes)
LANE_2(maddI16)
LANE_2(addI32)
LANE_2(subI32)
LANE_N(sraI32)
LANE_N(srlI32)
LANE_1(cvtI32F32)
LANE_1(recipF32)
LANE_1(recipEstF32)
LANE_2(mulF32)
LANE_2(addF32)
LANE_2(subF32)
LANE_1(cvttF32I32)
LANE_1(cvtF32I32)
LANE_2(packSatI32)
LANE_2(mulHiRoundI16)
LANE_2(addI16)
LANE_2(haddI16)
LANE_2(unpackLoI16)
LANE_2(andBits)
LANE_2(addSatI16)
LANE(shuffleHiI16) { kShuf.hi[n & 0xFF](a, out); }
LANE(shuffleLoI16) { kShuf.lo[n & 0xFF](a, out); }
LANE_2(mulLoI16)
LANE_2(haddSatI16)
LANE_2(mulHiI16)
LANE_2(unpackHiI16)
LANE_2(avgU16)
LANE_N(sraI16)
LANE_N(srlI16)
LANE(extractI32) { *reinterpret_cast<int32_t*>(out) = extractI32(in(a), int(n)); }

LANE(set1I32_256) { store(out, set1I32<Vec256>(int32_t(n))); }
LANE(set1F32_256) { store(out, set1F32<Vec256>(__builtin_bit_cast(float, n))); }
LANE(zero_256) { store(out, zero<Vec256>()); }
LANE(zeroF32_256) { store(out, zeroF32<Vec256>()); }
LANE(broadcast_256) { store(out, broadcast<Vec256>(in(a))); }
LANE(load_256) { store(out, load<Vec256>(a)); }
LANE(store_256) { store(out, load<Vec256>(a)); }
LANE(extractHalf_256) { out128(out, extractHalf(load<Vec256>(a), int(n))); }
LANE(insertHalf_256) { store(out, insertHalf(load<Vec256>(a), in(b), int(n))); }
LANE(insertHalfF32_256) { store(out, insertHalfF32(load<Vec256>(a), in(b), int(n))); }
LANE256_1(cvtI32F32)
LANE256_2(mulF32)
LANE256_2(subF32)
LANE256_2(addF32)
LANE256_1(recipF32)
LANE256_1(recipEstF32)
LANE256_1(cvttF32I32)
LANE256_1(cvtF32I32)

LANE_1(swapReIm)
LANE_1(interleaveReIm)
// The three byte constants, 48 bytes: kConjSign, kSwapReIm, kInterleaveReIm.
LANE(constants) {
  out128(out, kConjSign);
  out128(out + 16, kSwapReIm);
  out128(out + 32, kInterleaveReIm);
}
LANE_1(recipProfile)
LANE_1(cvtProfile)
LANE256_1(recipProfile)
LANE256_1(cvtProfile)
LANE(loadElems) { out128(out, loadElems(a, int(n))); }
LANE(storeLaneI32) { storeLaneI32(out, in(a), int(n)); }

#if TOV_LEVEL >= 5
// The 256-bit integer operations and the fused forms of r6 (c in out's bytes on entry).
LANE256_2(addI16)
LANE256_2(addSatI16)
LANE256_2(mulLoI16)
LANE256_2(mulHiI16)
LANE256_2(unpackLoI16)
LANE256_2(unpackHiI16)
LANE256_2(andBits)
LANE256_N(sraI16)
LANE256_2(signI16)
LANE256_2(mulByUnitI16)
LANE256_2(mulHiRoundI16)
LANE256_2(haddI16)
LANE256_2(haddSatI16)
LANE256_2(maddI16)
LANE256_2(addI32)
LANE256_2(subI32)
LANE256_N(sraI32)
LANE256_N(srlI32)
LANE256_2(packSatI32)
LANE256_1(swapReIm)
LANE256_1(interleaveReIm)
LANE(fmaddF32_256) { store(out, fmaddF32(load<Vec256>(a), load<Vec256>(b), load<Vec256>(out))); }
LANE(fnmaddF32_256) { store(out, fnmaddF32(load<Vec256>(a), load<Vec256>(b), load<Vec256>(out))); }
LANE(fmsubF32_256) { store(out, fmsubF32(load<Vec256>(a), load<Vec256>(b), load<Vec256>(out))); }
#endif
