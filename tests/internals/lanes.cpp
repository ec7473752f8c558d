// Each lane operation behind one uniform export, lane_<operation>(a, b, n, out): a and b hold
// the vector operands (16 or 32 bytes; for vecSetBytes/vecSetI16 a holds the int32 arguments),
// n the scalar operand (count, selector, index, half, int32 or float bits), out the result.
#include <utility>

#include "frame/upper_state.h"
#include "mimo/lanes.h"
#include "tests/internals/internals.h"

using namespace tov::mimo;

namespace {

using U8 = const uint8_t*;

Vec128 in(U8 p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void out128(uint8_t* p, Vec128 v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The 16-bit shuffles take their selector as an immediate: one instance per selector.
using ShufFn = void (*)(U8, uint8_t*);
template <int S>
void shufLo(U8 a, uint8_t* out) { out128(out, vecShuffleLoI16(in(a), S)); }
template <int S>
void shufHi(U8 a, uint8_t* out) { out128(out, vecShuffleHiI16(in(a), S)); }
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
#define LANE(name)                                                                                \
  static TOV_INLINE void laneBody_##name(U8 a, U8 b, uint32_t n, uint8_t* out); \
  TOV_INTERNAL_EXPORT void lane_##name(U8 a, U8 b, uint32_t n, uint8_t* out) {                   \
    const tov::UpperStateGuard clean;                                                             \
    laneBody_##name(a, b, n, out);                                                                \
  }                                                                                               \
  static inline void laneBody_##name(U8 a, U8 b, uint32_t n, uint8_t* out)
#define LANE_1(name) LANE(name) { out128(out, name(in(a))); }
#define LANE_2(name) LANE(name) { out128(out, name(in(a), in(b))); }
#define LANE256_1(name) LANE(name) { vec256Store(out, name(vec256Load(a))); }
#define LANE256_2(name) LANE(name) { vec256Store(out, name(vec256Load(a), vec256Load(b))); }

LANE(vecSetBytes) {
  const int32_t* c = reinterpret_cast<const int32_t*>(a);
  out128(out, vecSetBytes(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11],
                          c[12], c[13], c[14], c[15]));
}
LANE(vecSetI16) {
  const int32_t* c = reinterpret_cast<const int32_t*>(a);
  out128(out, vecSetI16(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]));
}
LANE(vecSet1I32) { out128(out, vecSet1I32(int32_t(n))); }
LANE(vecSet1F32) { out128(out, vecSet1F32(__builtin_bit_cast(float, n))); }
LANE(vecZero) { out128(out, vecZero()); }
LANE(vecZeroF32) { out128(out, vecZeroF32()); }
LANE(vecLoad) { out128(out, vecLoad(a)); }
LANE(vecStore) { vecStore(out, in(a)); }

LANE_2(vecSignI16)
LANE_2(vecShuffleBytes)
LANE_2(vecMaddI16)
LANE_2(vecAddI32)
LANE_2(vecSubI32)
LANE(vecSraI32) { out128(out, vecSraI32(in(a), n)); }
LANE_1(vecCvtI32F32)
LANE_1(vecRecipF32)
LANE_1(vecRecipEstF32)
LANE_2(vecMulF32)
LANE_2(vecAddF32)
LANE_2(vecSubF32)
LANE_1(vecCvttF32I32)
LANE_1(vecCvtF32I32)
LANE_2(vecPackSatI32)
LANE_2(vecMulHiRoundI16)
LANE_2(vecAddI16)
LANE_2(vecHaddI16)
LANE_2(vecUnpackLoI16)
LANE_2(vecAnd)
LANE_2(vecAddSatI16)
LANE(vecShuffleHiI16) { kShuf.hi[n & 0xFF](a, out); }
LANE(vecShuffleLoI16) { kShuf.lo[n & 0xFF](a, out); }
LANE_2(vecMulLoI16)
LANE_2(vecHaddSatI16)
LANE_2(vecMulHiI16)
LANE_2(vecUnpackHiI16)
LANE(vecSraI16) { out128(out, vecSraI16(in(a), n)); }
LANE(vecExtractI32) { *reinterpret_cast<int32_t*>(out) = vecExtractI32(in(a), int(n)); }

LANE(vec256Set1F32) { vec256Store(out, vec256Set1F32(__builtin_bit_cast(float, n))); }
LANE(vec256Zero) { vec256Store(out, vec256Zero()); }
LANE(vec256Load) { vec256Store(out, vec256Load(a)); }
LANE(vec256Store) { vec256Store(out, vec256Load(a)); }
LANE(vec256ExtractHalf) { out128(out, vec256ExtractHalf(vec256Load(a), int(n))); }
LANE(vec256InsertHalf) { vec256Store(out, vec256InsertHalf(vec256Load(a), in(b), int(n))); }
LANE(vec256InsertHalfF32) { vec256Store(out, vec256InsertHalfF32(vec256Load(a), in(b), int(n))); }
LANE256_1(vec256CvtI32F32)
LANE256_2(vec256MulF32)
LANE256_2(vec256SubF32)
LANE256_2(vec256AddF32)
LANE256_1(vec256RecipF32)
LANE256_1(vec256RecipEstF32)
LANE256_1(vec256CvttF32I32)
LANE256_1(vec256CvtF32I32)

LANE_1(vecSwapReIm)
LANE_1(vecInterleaveReIm)
// The three byte constants, 48 bytes: kConjSign, kSwapReIm, kInterleaveReIm.
LANE(constants) {
  out128(out, kConjSign);
  out128(out + 16, kSwapReIm);
  out128(out + 32, kInterleaveReIm);
}
LANE_1(vecRecipProfileF32)
LANE_1(vecCvtProfileF32I32)
LANE(vecLoadElems) { out128(out, vecLoadElems(a, int(n))); }
LANE(vecStoreLaneI32) { vecStoreLaneI32(out, in(a), int(n)); }
