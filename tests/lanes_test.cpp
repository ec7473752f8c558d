// The lane operations of every deliverable, through the test-only twin: the listed edge
// values, random operands against a scalar model of each operation under all four rounding
// modes, and loads and stores next to inaccessible pages.
#include <immintrin.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "harness/guard.h"
#include "harness/tov_test.h"
#include "lane_model.h"

namespace tovtest {
namespace {

using LaneFn = void (*)(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out);

// ---- little-endian lane access ----------------------------------------------------------

struct Bytes {
  // Zeroed on construction, so lanes a test leaves unset are known zeros. Operands::fill writes up
  // to all 64 bytes whatever the width of the operation, and the byte constants test receives 48,
  // so the size must not shrink to the 32 bytes of the widest vector.
  alignas(16) uint8_t b[64] = {};
};
// The index counts lanes, not bytes. memcpy makes the access valid at any alignment and for any
// underlying type.
int16_t i16(const uint8_t* p, int k) {
  int16_t v;
  memcpy(&v, p + 2 * k, 2);
  return v;
}
int32_t i32(const uint8_t* p, int k) {
  int32_t v;
  memcpy(&v, p + 4 * k, 4);
  return v;
}
float f32(const uint8_t* p, int k) {
  float v;
  memcpy(&v, p + 4 * k, 4);
  return v;
}
// Keeps the low 16 bits, which is how the models wrap: they compute in a wider type and let the
// store cut the result. 32767 + 1 arrives as 32768 and is stored as 0x8000, read back as -32768.
void put16(uint8_t* p, int k, int64_t v) {
  const uint16_t u = uint16_t(uint64_t(v));
  memcpy(p + 2 * k, &u, 2);
}
// Wraps to 32 bits in the same way. Two products of -32768 by -32768 sum to 2147483648 in 64 bits
// and are stored as INT32_MIN, with no signed overflow in the model.
void put32(uint8_t* p, int k, int64_t v) {
  const uint32_t u = uint32_t(uint64_t(v));
  memcpy(p + 4 * k, &u, 4);
}
void putF(uint8_t* p, int k, float v) { memcpy(p + 4 * k, &v, 4); }
uint32_t bitsOf(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// The processor's estimate, from the same instruction as the library's.
void rcpEstimate(const uint8_t* a, uint8_t* out) {
  _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_rcp_ps(_mm_loadu_ps(reinterpret_cast<const float*>(a))));
}

// ---- the models -------------------------------------------------------------------------

using Model = void (*)(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out);

// Wraps a body in a lambda without captures, which converts to a Model pointer. Only the
// parameters and globals are therefore visible to the body, and a comma in it must stand inside
// parentheses or the preprocessor would split the argument.
#define M(body)                                                                                         \
  [](const uint8_t* a [[maybe_unused]], const uint8_t* b [[maybe_unused]], uint32_t n [[maybe_unused]], \
     uint8_t* out) { body; }
// The expression is evaluated once per lane and may use k, a, b and n. The models write out while
// still reading a and b, so out must not overlap the operands.
#define EACH16(expr) M(for (int k = 0; k < 8; ++k) put16(out, k, (expr)))
#define EACH32(expr) M(for (int k = 0; k < 4; ++k) put32(out, k, (expr)))
// The float forms store the value's bits as they are, unlike the integer forms, which cut a wide
// result to the lane.
#define EACHF(expr) M(for (int k = 0; k < 4; ++k) putF(out, k, (expr)))
#define EACHF8(expr) M(for (int k = 0; k < 8; ++k) putF(out, k, (expr)))
#define EACH32x8(expr) M(for (int k = 0; k < 8; ++k) put32(out, k, (expr)))

// The kind decides what Operands::fill writes. kNone leaves the operand zero, kIdx gives byte
// indices from 0 to 15, and kArgs gives plain int arguments in 32-bit lanes, so the sixteen
// arguments of setBytes take up 64 bytes.
enum Kind { kNone, kI16, kI32, kF32, kIdx, kArgs, kRecip, kUnit };  // vector operand kinds (kUnit: +1 or -1)
// Decides how Operands::scalar draws the argument n: nothing, a shift count, a shuffle selector, a
// lane number, a half number, an integer, or the bits of a float.
enum Scalar { sNone, sCount, sSel, sLane, sHalf, sI32, sF32 };

// One row describes an operation completely: how to draw its operands, how much output to compare
// and how, and the scalar model that gives the expected bytes.
struct Op {
  const char* name;
  Kind a, b;
  Scalar n;
  // Used only to size the operand dump of a failure message; the models read as much as they need.
  int inBytes;   // bytes of each vector operand (16 or 32)
  int outBytes;  // 4, 16 or 32
  // Selects the comparison that accepts any NaN for any NaN. It is false for operations that only
  // move float bits and for the bare estimate, whose results must match bit for bit.
  bool floatOut;
  Model model;
};

// Lanes 0 to 3 are sums of neighbouring pairs of a, and lanes 4 to 7 those of b: k = 5 takes b, j
// = 2, and gives b[2] + b[3]. The sum is returned unwrapped so that one helper serves both the
// wrapping and the saturating operation.
int64_t hadd(const uint8_t* a, const uint8_t* b, int k) {
  const uint8_t* s = k < 4 ? a : b;
  const int j = (k & 3) * 2;
  return int64_t(i16(s, j)) + i16(s, j + 1);
}
// Rounds the product divided by 2^15, halves upward. 16384 * 2 = 32768, shifted by 14 is 2, plus 1
// is 3, halved is 1. The one result beyond 16 bits comes from -32768 * -32768, which gives 32768
// and is wrapped to -32768 by put16.
int32_t mulHiRound(int16_t a, int16_t b) { return ((int32_t(a) * b >> 14) + 1) >> 1; }

// The lane tests look up each name with the prefix "lane_". The position of a row is part of its
// random seed, so inserting a row changes the operands of those after it; append instead to keep
// them. The row count is also checked by a test. Shift counts are taken modulo 32 in the models:
// sraI16 then stops at 15, which leaves only sign bits, while srlI16 gives 0 from 16 up.
const Op kOps[] = {
    {"setBytes", kArgs, kNone, sNone, 16, 16, false, M(for (int k = 0; k < 16; ++k) out[k] = uint8_t(i32(a, k)))},
    {"set1I32", kNone, kNone, sI32, 16, 16, false, EACH32(int32_t(n))},
    {"load", kI32, kNone, sNone, 16, 16, false, M(memcpy(out, a, 16))},
    {"signI16", kI16, kI16, sNone, 16, 16, false,
     EACH16(i16(b, k) < 0        ? -int64_t(i16(a, k))
                : i16(b, k) == 0 ? 0
                                 : i16(a, k))},
    {"shuffleBytes", kI16, kIdx, sNone, 16, 16, false, M(for (int k = 0; k < 16; ++k) out[k] = a[b[k]])},
    {"maddI16", kI16, kI16, sNone, 16, 16, false,
     EACH32(int64_t(i16(a, 2 * k)) * i16(b, 2 * k) + int64_t(i16(a, 2 * k + 1)) * i16(b, 2 * k + 1))},
    {"addI32", kI32, kI32, sNone, 16, 16, false, EACH32(int64_t(i32(a, k)) + i32(b, k))},
    {"sraI32", kI32, kNone, sCount, 16, 16, false, EACH32(i32(a, k) >> (n % 32))},
    {"cvtI32F32", kI32, kNone, sNone, 16, 16, true, EACHF(i2f(i32(a, k)))},
    {"recipF32", kRecip, kNone, sNone, 16, 16, true,
     M(Bytes r; rcpEstimate(a, r.b); for (int k = 0; k < 4; ++k) putF(out, k, refine(f32(a, k), f32(r.b, k))))},
    {"mulF32", kF32, kF32, sNone, 16, 16, true, EACHF(fmul(f32(a, k), f32(b, k)))},
    {"cvttF32I32", kF32, kNone, sNone, 16, 16, false, EACH32(f2iTrunc(f32(a, k)))},
    {"packSatI32", kI32, kI32, sNone, 16, 16, false, EACH16(sat16(k < 4 ? i32(a, k) : i32(b, k - 4)))},
    {"store", kI32, kNone, sNone, 16, 16, false, M(memcpy(out, a, 16))},
    {"set1F32", kNone, kNone, sF32, 16, 16, false, EACH32(int32_t(n))},
    {"setI16", kArgs, kNone, sNone, 16, 16, false, EACH16(i32(a, k))},
    {"mulHiRoundI16", kI16, kI16, sNone, 16, 16, false, EACH16(mulHiRound(i16(a, k), i16(b, k)))},
    {"addI16", kI16, kI16, sNone, 16, 16, false, EACH16(int64_t(i16(a, k)) + i16(b, k))},
    {"haddI16", kI16, kI16, sNone, 16, 16, false, EACH16(hadd(a, b, k))},
    {"unpackLoI16", kI16, kI16, sNone, 16, 16, false, EACH16(k & 1 ? i16(b, k / 2) : i16(a, k / 2))},
    {"andBits", kI32, kI32, sNone, 16, 16, false, M(for (int k = 0; k < 16; ++k) out[k] = a[k] & b[k])},
    {"addSatI16", kI16, kI16, sNone, 16, 16, false, EACH16(sat16(int64_t(i16(a, k)) + i16(b, k)))},
    {"shuffleHiI16", kI16, kNone, sSel, 16, 16, false,
     EACH16(k < 4 ? i16(a, k) : i16(a, 4 + ((n >> (2 * (k - 4))) & 3)))},
    {"shuffleLoI16", kI16, kNone, sSel, 16, 16, false, EACH16(k < 4 ? i16(a, (n >> (2 * k)) & 3) : i16(a, k))},
    {"mulLoI16", kI16, kI16, sNone, 16, 16, false, EACH16(int64_t(i16(a, k)) * i16(b, k))},
    {"haddSatI16", kI16, kI16, sNone, 16, 16, false, EACH16(sat16(hadd(a, b, k)))},
    {"mulHiI16", kI16, kI16, sNone, 16, 16, false, EACH16((int32_t(i16(a, k)) * i16(b, k)) >> 16)},
    {"unpackHiI16", kI16, kI16, sNone, 16, 16, false, EACH16(k & 1 ? i16(b, 4 + k / 2) : i16(a, 4 + k / 2))},
    {"sraI16", kI16, kNone, sCount, 16, 16, false, EACH16(i16(a, k) >> (n % 32 < 15 ? n % 32 : 15))},
    {"extractI32", kI32, kNone, sLane, 16, 4, false, M(put32(out, 0, i32(a, n)))},
    {"zero", kNone, kNone, sNone, 16, 16, false, M(memset(out, 0, 16))},
    {"set1F32_256", kNone, kNone, sF32, 32, 32, false, EACH32x8(int32_t(n))},
    {"zero_256", kNone, kNone, sNone, 32, 32, false, M(memset(out, 0, 32))},
    {"load_256", kI32, kNone, sNone, 32, 32, false, M(memcpy(out, a, 32))},
    {"extractHalf_256", kI32, kNone, sHalf, 32, 16, false, M(memcpy(out, a + 16 * n, 16))},
    {"subI32", kI32, kI32, sNone, 16, 16, false, EACH32(int64_t(i32(a, k)) - i32(b, k))},
    {"insertHalf_256", kI32, kI32, sHalf, 32, 32, false, M(memcpy(out, a, 32); memcpy(out + 16 * n, b, 16))},
    {"cvtI32F32_256", kI32, kNone, sNone, 32, 32, true, EACHF8(i2f(i32(a, k)))},
    {"mulF32_256", kF32, kF32, sNone, 32, 32, true, EACHF8(fmul(f32(a, k), f32(b, k)))},
    {"subF32_256", kF32, kF32, sNone, 32, 32, true, EACHF8(fsub(f32(a, k), f32(b, k)))},
    {"recipF32_256", kRecip, kNone, sNone, 32, 32, true,
     M(Bytes r; rcpEstimate(a, r.b); rcpEstimate(a + 16, r.b + 16);
       for (int k = 0; k < 8; ++k) putF(out, k, refine(f32(a, k), f32(r.b, k))))},
    {"addF32_256", kF32, kF32, sNone, 32, 32, true, EACHF8(fadd(f32(a, k), f32(b, k)))},
    {"cvttF32I32_256", kF32, kNone, sNone, 32, 32, false, EACH32x8(f2iTrunc(f32(a, k)))},
    {"zeroF32", kNone, kNone, sNone, 16, 16, false, M(memset(out, 0, 16))},
    {"insertHalfF32_256", kF32, kF32, sHalf, 32, 32, false, M(memcpy(out, a, 32); memcpy(out + 16 * n, b, 16))},
    {"store_256", kI32, kNone, sNone, 32, 32, false, M(memcpy(out, a, 32))},
    {"subF32", kF32, kF32, sNone, 16, 16, true, EACHF(fsub(f32(a, k), f32(b, k)))},
    {"addF32", kF32, kF32, sNone, 16, 16, true, EACHF(fadd(f32(a, k), f32(b, k)))},
    // The forms of the AVX-level profile, present and tested in every level.
    {"recipEstF32", kRecip, kNone, sNone, 16, 16, false, M(rcpEstimate(a, out))},
    {"recipEstF32_256", kRecip, kNone, sNone, 32, 32, false, M(rcpEstimate(a, out); rcpEstimate(a + 16, out + 16))},
    {"cvtF32I32", kF32, kNone, sNone, 16, 16, false, EACH32(f2iRound(f32(a, k)))},
    {"cvtF32I32_256", kF32, kNone, sNone, 32, 32, false, EACH32x8(f2iRound(f32(a, k)))},
    // The kernels' two fixed shuffles, as their own operations.
    {"swapReIm", kI16, kNone, sNone, 16, 16, false, M(for (int k = 0; k < 16; ++k) out[k] = a[k ^ 2])},
    {"interleaveReIm", kI16, kNone, sNone, 16, 16, false, EACH16(i16(a, (k & 1) * 4 + k / 2))},
    // The operations of the 1X4 kernel's SSE2 rounded product, and the sign by +1/-1 lanes.
    {"srlI16", kI16, kNone, sCount, 16, 16, false, EACH16(n % 32 < 16 ? uint16_t(i16(a, k)) >> (n % 32) : 0)},
    {"srlI32", kI32, kNone, sCount, 16, 16, false, EACH32(uint32_t(i32(a, k)) >> (n % 32))},
    {"avgU16", kI16, kI16, sNone, 16, 16, false,
     EACH16((uint32_t(uint16_t(i16(a, k))) + uint16_t(i16(b, k)) + 1) >> 1)},
    {"mulByUnitI16", kI16, kUnit, sNone, 16, 16, false, EACH16(int64_t(i16(a, k)) * i16(b, k))},
    {"set1I32_256", kNone, kNone, sI32, 32, 32, false, EACH32x8(int32_t(n))},
    {"zeroF32_256", kNone, kNone, sNone, 32, 32, false, M(memset(out, 0, 32))},
    {"broadcast_256", kI32, kNone, sNone, 16, 32, false, M(memcpy(out, a, 16); memcpy(out + 16, a, 16))},
};

// The operations whose 256-bit form exists in r6 only (AVX2), and there gives the lanes of the
// 128-bit form on each half.
const char* const kHalvesOps[] = {
    "addI16", "addSatI16", "mulLoI16",     "mulHiI16",      "unpackLoI16", "unpackHiI16", "andBits",
    "sraI16", "signI16",   "mulByUnitI16", "mulHiRoundI16", "haddI16",     "haddSatI16",  "maddI16",
    "addI32", "subI32",    "sraI32",       "srlI32",        "packSatI32",  "swapReIm",    "interleaveReIm"};

// ---- operands ---------------------------------------------------------------------------

class Operands {
 public:
  // Each test loop seeds its own generator with a fixed value, so a failure can be repeated.
  explicit Operands(uint32_t seed) : rng_(seed) {}
  uint32_t u32() { return uint32_t(rng_()); }
  // Gives 0 to n - 1; n must be positive. The remainder is taken unsigned because a negative int
  // would yield a negative index.
  int pick(int n) { return int(u32() % uint32_t(n)); }

  int16_t i16v() {
    static const int16_t kEdge[] = {-32768, -32767, -16384, -1, 0, 1, 2, 16384, 32766, 32767};
    // A third of the values come from the edge list. The 10 is the length of that list and must be
    // changed together with it.
    return pick(3) == 0 ? kEdge[pick(10)] : int16_t(u32());
  }
  int32_t i32v() {
    // 16777217 is 2^24 + 1, the first positive integer a float cannot hold, so it and its
    // neighbours force the int to float conversions to round. The 12 used below must match the
    // length of this list.
    static const int32_t kEdge[] = {INT32_MIN, INT32_MIN + 1, -16777217, -2048,    -1,       0,
                                    1,         2047,          2048,      16777217, 16777219, INT32_MAX};
    switch (pick(4)) {
      case 0: return kEdge[pick(12)];
      // Half of the raw 32-bit values have a magnitude of about 2^30 or more, so small numbers
      // would hardly occur without the shift. It keeps the sign, and a shift by 31 leaves only 0
      // or -1.
      case 1: return int32_t(u32()) >> pick(32);  // every magnitude
      default: return int32_t(u32());
    }
  }
  float f32v() {
    // Covers signed zeros, non-finite values, ties such as 2.5, subnormals, and both sides of the
    // int32 range: 2147483520 is the largest float that fits and 2147483648 the first that does
    // not. The index below must stay in step with the 20 entries.
    static const float kEdge[] = {0.0f,          -0.0f,          INFINITY,      -INFINITY,       NAN,
                                  2147483648.0f, -2147483648.0f, 2147483520.0f, -2147483904.0f,  2.5f,
                                  -2.5f,         3.5f,           0.5f,          -0.5f,           2.9999998f,
                                  1.0f,          16777216.0f,    3.4028235e38f, 1.17549435e-38f, 1e-45f};
    switch (pick(5)) {
      case 0: return kEdge[pick(20)];
      case 1: {  // halves and quarters around the integers
        // The quarters survive only while the integer is below 2^22 in magnitude; beyond that the
        // sum is rounded. Small integers with .25, .5 and .75 are what tells the rounding modes of
        // the conversions apart.
        return float(int32_t(u32()) >> pick(31)) + float(pick(4)) * 0.25f;
      }
      // Dividing by 1024 changes only the exponent, so this branch gives either whole numbers or
      // numbers with up to ten binary places.
      case 2: return float(int32_t(u32()) >> pick(32)) * (pick(2) ? 1.0f : 1.0f / 1024);
      default: {
        // Any bit pattern may come out, including subnormals and NaNs with arbitrary payloads.
        const uint32_t u = u32();
        float f;
        memcpy(&f, &u, 4);
        return f;
      }
    }
  }
  // The kernels' reciprocal operands (whole numbers, zero, the non-finite values), and others.
  float recipv() {
    switch (pick(4)) {
      case 0: return float(int32_t(u32()) >> pick(32));
      // The shift of 0 to 62 places spreads whole numbers over all sizes up to 2^63, well beyond
      // what the 32-bit branch reaches.
      case 1: return float(int64_t(uint64_t(u32()) << 32 | u32()) >> pick(63));
      default: return f32v();
    }
  }
  uint32_t scalar(Scalar s) {
    // The counts lie around 16, 32 and 64, where a hardware shift and a count modulo 32 part ways.
    // In the models 33 acts as 1, 0xFFFFFFFF as 31 and 0x80000000 as 0.
    static const uint32_t kCounts[] = {0, 1, 9, 11, 14, 15, 16, 17, 31, 32, 33, 47, 63, 64, 0xFFFFFFFF, 0x80000000};
    switch (s) {
      case sCount: return pick(2) ? kCounts[pick(16)] : u32();
      case sSel: return pick(2) ? u32() & 0xFF : u32();  // only the low 8 bits count
      // Lane and half numbers are kept in range, since the models use n directly as an offset into
      // the operand.
      case sLane: return uint32_t(pick(4));
      case sHalf: return uint32_t(pick(2));
      case sI32: return uint32_t(i32v());
      // A float argument travels as its bit pattern in the integer n, so NaN payloads are not
      // touched on the way.
      case sF32: return bitsOf(f32v());
      default: return 0;
    }
  }
  // Fills for the largest use and ignores the vector width, so p must have room for 64 bytes. kIdx
  // writes only the first 32, and kNone writes nothing.
  void fill(Kind kind, uint8_t* p) {
    for (int k = 0; k < 16; ++k) switch (kind) {
        // The comma operator orders the two draws, so lanes take their values from the generator
        // in sequence.
        case kI16: put16(p, 2 * k, i16v()), put16(p, 2 * k + 1, i16v()); break;
        case kI32:
        case kArgs: put32(p, k, kind == kArgs ? int32_t(u32()) >> pick(32) : i32v()); break;
        case kF32: putF(p, k, f32v()); break;
        case kRecip: putF(p, k, recipv()); break;
        // Indices stay below 16 because the model reads a[b[k]] literally. A byte shuffle
        // instruction gives 0 for an index with its high bit set, which this model does not
        // describe.
        case kIdx: p[k] = uint8_t(pick(16)), p[k + 16] = uint8_t(pick(16)); break;
        // With lanes of +1 or -1 only, applying a sign and multiplying give the same result, so
        // the model is a plain product. -32768 times -1 wraps back to -32768 either way.
        case kUnit: put16(p, 2 * k, pick(2) ? 1 : -1), put16(p, 2 * k + 1, pick(2) ? 1 : -1); break;
        default: break;
      }
  }

 private:
  std::mt19937 rng_;
};

// Float lanes compare by bits, except that any NaN matches any NaN (no payload is promised).
bool sameResult(const Op& op, const uint8_t* want, const uint8_t* got) {
  // Integer and bit-exact results compare directly, and only over the bytes the operation defines.
  if (!op.floatOut) return memcmp(want, got, size_t(op.outBytes)) == 0;
  for (int k = 0; k < op.outBytes / 4; ++k) {
    const float w = f32(want, k), g = f32(got, k);
    if (isnan(w) && isnan(g)) continue;
    // Comparing bits rather than values makes +0 and -0 different, which == would not. NaNs have
    // been dealt with before this point.
    if (bitsOf(w) != bitsOf(g)) return false;
  }
  return true;
}

// Prints from the highest byte down, so each lane reads as an ordinary number and lane 0 stands at
// the right end. The 32-bit lanes 1 and 2 in eight bytes print as 00000002_00000001.
std::string hex(const uint8_t* p, int n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (int k = n - 1; k >= 0; --k) {
    s += kDigits[p[k] >> 4];
    s += kDigits[p[k] & 15];
    if (k % 4 == 0 && k) s += '_';
  }
  return s;
}

// The 256-bit form of an operation.
bool wide(const char* name) {
  const size_t n = strlen(name);
  // The length check comes first because the suffix pointer would otherwise lie before the start
  // of a short name.
  return n > 4 && strcmp(name + n - 4, "_256") == 0;
}

// Indexed by the value given to RoundingMode, so the order must follow that numbering: 0 nearest,
// 1 down, 2 up, 3 toward zero.
const char* const kModeNames[] = {"nearest", "down", "up", "toward zero"};

class Lanes : public DeliverableTest {
 protected:
  // Resolves the operation by name at run time. Tests compare the result with nullptr before
  // calling it, and for the forms that exist only at higher levels they expect nullptr elsewhere.
  LaneFn lane(const char* name) const { return internal<LaneFn>(("lane_" + std::string(name)).c_str()); }

  // Runs one operation on given operands and compares with expected output bytes.
  void expectLanes(const char* name, const Bytes& a, const Bytes& b, uint32_t n, const uint8_t* want, int outBytes,
                   bool floatOut = false) {
    const LaneFn fn = lane(name);
    // A failed ASSERT returns from this helper only, so the calling test goes on with its next
    // case.
    ASSERT_NE(fn, nullptr) << name;
    Bytes got;
    fn(a.b, b.b, n, got.b);
    // Built only to reuse sameResult, which reads outBytes and floatOut; the other fields are
    // fillers, and the null model is not called.
    const Op op{name, kNone, kNone, sNone, 16, outBytes, floatOut, nullptr};
    EXPECT_TRUE(sameResult(op, want, got.b))
        << name << " n=" << n << "\n a  " << hex(a.b, 32) << "\n b  " << hex(b.b, 32) << "\n want "
        << hex(want, outBytes) << "\n got  " << hex(got.b, outBytes);
  }
};

// Lanes beyond the list stay zero, which the shorter edge cases rely on in both operands and
// expected output. Values are cut to 16 bits, so 65535 is the same as -1. The list must not exceed
// 32 entries, since nothing checks its length.
Bytes I16(std::initializer_list<int> v) {
  Bytes r;
  int k = 0;
  for (int x : v) put16(r.b, k++, x);
  return r;
}
// Takes 64-bit values so that patterns such as 0x80007fff or a uint32_t can be listed without a
// narrowing error; put32 keeps the low 32 bits.
Bytes I32(std::initializer_list<int64_t> v) {
  Bytes r;
  int k = 0;
  for (int64_t x : v) put32(r.b, k++, x);
  return r;
}
Bytes F32(std::initializer_list<float> v) {
  Bytes r;
  int k = 0;
  for (float x : v) putF(r.b, k++, x);
  return r;
}
// Stands in for an absent operand. It is a valid block of zeros rather than a null pointer, so
// expectLanes can pass and print it like any other.
const Bytes kNoOperand;

TEST_P(Lanes, TwinIsThisLevelAndExportsEveryOperation) {
  const auto levelFn = internal<int (*)()>("internalLevel");
  ASSERT_NE(levelFn, nullptr);
  // Ties the loaded twin to the level under test; without it the remaining tests could pass
  // against the lanes of another level.
  EXPECT_EQ(levelFn(), level());
  for (const Op& op : kOps) EXPECT_NE(lane(op.name), nullptr) << op.name;
  // 52 operations, 7 forms of the numeric profile (4 of them in 256 bits), 2 fixed shuffles
  EXPECT_EQ(sizeof(kOps) / sizeof(kOps[0]), 61u);
}

TEST_P(Lanes, ByteConstants) {
  const LaneFn fn = lane("constants");
  ASSERT_NE(fn, nullptr);
  Bytes got;
  fn(nullptr, nullptr, 0, got.b);
  // The first row is 16-bit lanes alternating +1 and -1. The second is the byte index k ^ 2, which
  // swaps neighbouring 16-bit lanes. The third picks 16-bit lanes 0, 4, 1, 5, 2, 6, 3, 7. The last
  // two agree with the models of swapReIm and interleaveReIm.
  const uint8_t want[48] = {1, 0, 0xFF, 0xFF, 1, 0, 0xFF, 0xFF, 1,  0,  0xFF, 0xFF, 1,  0,  0xFF, 0xFF,
                            2, 3, 0,    1,    6, 7, 4,    5,    10, 11, 8,    9,    14, 15, 12,   13,
                            0, 1, 8,    9,    2, 3, 10,   11,   4,  5,  12,   13,   6,  7,  14,   15};
  EXPECT_EQ(memcmp(got.b, want, 48), 0) << hex(got.b, 48);
}

// Random operands against the scalar model, in each rounding mode; fixed seeds.
TEST_P(Lanes, MatchScalarModelOnRandomOperands) {
  // Where the rounding modes are not honoured, only mode 0, rounding to nearest, is tested.
  const unsigned modes = roundingModesHonoured() ? 4 : 1;
  for (unsigned rc = 0; rc < modes; ++rc) {
    // Must stay in scope for both the model and the lane call, because the two have to round under
    // the same mode to be comparable.
    RoundingMode mode(rc);
    for (const Op& op : kOps) {
      const LaneFn fn = lane(op.name);
      ASSERT_NE(fn, nullptr) << op.name;
      // The seed combines the mode and the row index, so each operation gets its own operands in
      // each mode: row 2 in mode 1 starts from 0x1a2e5 + 977 + 2.
      Operands gen(0x1a2e5 + rc * 977 + uint32_t(&op - kOps));
      int failures = 0;
      // Gives up on an operation after three mismatches, so that one broken lane does not flood
      // the log.
      for (int iter = 0; iter < 400 && failures < 3; ++iter) {
        // Declared inside the loop so that every round starts from zeros: an operand of kind kNone
        // stays zero, and an output the lane did not write cannot pass on the strength of the
        // previous round.
        Bytes a, b, want, got;
        gen.fill(op.a, a.b);
        gen.fill(op.b, b.b);
        const uint32_t n = gen.scalar(op.n);
        op.model(a.b, b.b, n, want.b);
        fn(a.b, b.b, n, got.b);
        if (!sameResult(op, want.b, got.b)) {
          ++failures;
          ADD_FAILURE() << op.name << " (" << kModeNames[rc] << ") n=" << n << "\n a    " << hex(a.b, op.inBytes)
                        << "\n b    " << hex(b.b, op.inBytes) << "\n want " << hex(want.b, op.outBytes) << "\n got  "
                        << hex(got.b, op.outBytes);
        }
      }
    }
  }
}

TEST_P(Lanes, IntegerEdgeValues) {
  struct Case {
    const char* op;
    Bytes a, b;
    uint32_t n;
    Bytes want;
    int outBytes;
  };
  // Lane k holds k, so the result of a shuffle or an unpack shows directly which source lane was
  // taken.
  const Bytes iota = I16({0, 1, 2, 3, 4, 5, 6, 7});
  // The byte mask that swaps the 16-bit halves of each 32-bit lane; through shuffleBytes it turns
  // 0x12345678 into 0x56781234.
  const Bytes swapReIm = [] {
    Bytes r;
    const uint8_t k[16] = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
    memcpy(r.b, k, 16);
    return r;
  }();
  // Each row fixes a boundary by hand, independently of the models. 32767 + 1 becomes -32768 in
  // haddI16 but 32767 in haddSatI16, and sraI32 by 33 shifts by 1, so -5 gives -3. For sraI16, 16
  // and 0xFFFFFFFF both leave only sign bits, while 32 leaves the lane unchanged.
  const Case cases[] = {
      {"maddI16", I16({-32768, -32768, 32767, 32767, -32768, 32767, 0, 0}),
       I16({-32768, -32768, 32767, 32767, -32768, 32767, 0, 0}), 0, I32({INT32_MIN, 2147352578, 2147418113, 0}), 16},
      {"mulHiRoundI16", I16({-32768, 32767, 16384, -1, -32768, 32767, 1, -16384}),
       I16({-32768, 32767, 2, -1, 32767, -32768, 16384, 1}), 0, I16({-32768, 32766, 1, 0, -32767, -32767, 1, 0}), 16},
      {"mulHiI16", I16({-32768, 32767, -1, 1}), I16({-32768, 32767, 1, -1}), 0, I16({16384, 16383, -1, -1}), 16},
      {"mulLoI16", I16({-32768, 32767, 300, -1}), I16({-32768, 32767, 300, 5}), 0, I16({0, 1, 24464, -5}), 16},
      {"signI16", I16({-32768, -32768, 5, -7, 12345, -32768, 9, 1}), I16({-1, -32768, 0, 0, 0, 1, -3, 32767}), 0,
       I16({-32768, -32768, 0, 0, 0, -32768, -9, 1}), 16},
      {"sraI32", I32({-5, 5, INT32_MIN, INT32_MAX}), kNoOperand, 31, I32({-1, 0, -1, 0}), 16},
      {"sraI32", I32({-5, 5, INT32_MIN, INT32_MAX}), kNoOperand, 32, I32({-5, 5, INT32_MIN, INT32_MAX}), 16},
      {"sraI32", I32({-5, 5, INT32_MIN, INT32_MAX}), kNoOperand, 33, I32({-3, 2, -1073741824, 1073741823}), 16},
      {"sraI32", I32({-4097, 4096, 2047, -2048}), kNoOperand, 11, I32({-3, 2, 0, -1}), 16},
      {"sraI16", I16({-5, 5, -32768, 32767, -1, 1, 0, 1000}), kNoOperand, 15, I16({-1, 0, -1, 0, -1, 0, 0, 0}), 16},
      {"sraI16", I16({-5, 5, -32768, 32767, -1, 1, 0, 1000}), kNoOperand, 16, I16({-1, 0, -1, 0, -1, 0, 0, 0}), 16},
      {"sraI16", I16({-5, 5, -32768, 32767, -1, 1, 0, 1000}), kNoOperand, 32,
       I16({-5, 5, -32768, 32767, -1, 1, 0, 1000}), 16},
      {"sraI16", I16({-5, 5, -32768, 32767, -1, 1, 0, 1000}), kNoOperand, 0xFFFFFFFF, I16({-1, 0, -1, 0, -1, 0, 0, 0}),
       16},
      {"sraI16", I16({-5, 5, -32768, 32767, -1, 1, 0, 1000}), kNoOperand, 1, I16({-3, 2, -16384, 16383, -1, 0, 0, 500}),
       16},
      {"packSatI32", I32({40000, -40000, INT32_MIN, 32767}), I32({-32768, 0, INT32_MAX, -1}), 0,
       I16({32767, -32768, -32768, 32767, -32768, 0, 32767, -1}), 16},
      {"haddI16", I16({32767, 1, -32768, -1, 5, 6, 0, 0}), I16({-3, 3, 100, -200, 1, 1, 32767, 32767}), 0,
       I16({-32768, 32767, 11, 0, 0, -100, 2, -2}), 16},
      {"haddSatI16", I16({32767, 1, -32768, -1, 5, 6, 0, 0}), I16({-3, 3, 100, -200, 1, 1, 32767, 32767}), 0,
       I16({32767, -32768, 11, 0, 0, -100, 2, 32767}), 16},
      {"addSatI16", I16({32767, -32768, 100, -1}), I16({1, -1, -200, 1}), 0, I16({32767, -32768, -100, 0}), 16},
      {"addI16", I16({32767, -32768, 100, -1}), I16({1, -1, -200, 1}), 0, I16({-32768, 32767, -100, 0}), 16},
      {"shuffleLoI16", iota, kNoOperand, 0xB1, I16({1, 0, 3, 2, 4, 5, 6, 7}), 16},
      {"shuffleHiI16", iota, kNoOperand, 0xB1, I16({0, 1, 2, 3, 5, 4, 7, 6}), 16},
      {"shuffleLoI16", iota, kNoOperand, 0xE4, iota, 16},
      {"shuffleHiI16", iota, kNoOperand, 0xE4, iota, 16},
      {"shuffleLoI16", iota, kNoOperand, 0x1B1, I16({1, 0, 3, 2, 4, 5, 6, 7}), 16},  // low 8 bits count
      {"shuffleHiI16", iota, kNoOperand, 0x1B, I16({0, 1, 2, 3, 7, 6, 5, 4}), 16},
      {"shuffleBytes", I32({0x00010002, -32768 * 65536 + 32767, 0x7fff8000, 0x12345678}), swapReIm, 0,
       I32({0x00020001, 32767 * 65536 + 32768, int64_t(0x80007fff), 0x56781234}), 16},
      {"unpackLoI16", iota, I16({10, 11, 12, 13, 14, 15, 16, 17}), 0, I16({0, 10, 1, 11, 2, 12, 3, 13}), 16},
      {"unpackHiI16", iota, I16({10, 11, 12, 13, 14, 15, 16, 17}), 0, I16({4, 14, 5, 15, 6, 16, 7, 17}), 16},
      {"extractI32", I32({11, -22, 33, INT32_MIN}), kNoOperand, 3, I32({INT32_MIN}), 4},
      {"extractI32", I32({11, -22, 33, INT32_MIN}), kNoOperand, 1, I32({-22}), 4},
      {"set1I32", kNoOperand, kNoOperand, 0x80000001u, I32({-2147483647, -2147483647, -2147483647, -2147483647}), 16},
      {"setI16", I32({0x12345, -1, 65535, -32768, 32768, 7, 0, -70000}), kNoOperand, 0,
       I16({0x2345, -1, -1, -32768, -32768, 7, 0, -4464}), 16},
      {"insertHalf_256", I32({1, 2, 3, 4, 5, 6, 7, 8}), I32({-1, -2, -3, -4}), 1, I32({1, 2, 3, 4, -1, -2, -3, -4}),
       32},
      {"insertHalf_256", I32({1, 2, 3, 4, 5, 6, 7, 8}), I32({-1, -2, -3, -4}), 0, I32({-1, -2, -3, -4, 5, 6, 7, 8}),
       32},
      {"insertHalfF32_256", I32({1, 2, 3, 4, 5, 6, 7, 8}), I32({-1, -2, -3, -4}), 1, I32({1, 2, 3, 4, -1, -2, -3, -4}),
       32},
      {"insertHalfF32_256", I32({1, 2, 3, 4, 5, 6, 7, 8}), I32({-1, -2, -3, -4}), 0, I32({-1, -2, -3, -4, 5, 6, 7, 8}),
       32},
      {"extractHalf_256", I32({1, 2, 3, 4, 5, 6, 7, 8}), kNoOperand, 1, I32({5, 6, 7, 8}), 16},
      {"extractHalf_256", I32({1, 2, 3, 4, 5, 6, 7, 8}), kNoOperand, 0, I32({1, 2, 3, 4}), 16},
  };
  for (const Case& c : cases) expectLanes(c.op, c.a, c.b, c.n, c.want.b, c.outBytes);

  // setBytes keeps the low 8 bits of each argument.
  Bytes args, want;
  // The arguments exceed a byte on purpose, so that a lane which saturated instead of cutting
  // would show. For k = 0 the argument is 0x11FD and the expected byte 0xFD.
  for (int k = 0; k < 16; ++k) put32(args.b, k, 0x1200 + k * 17 - 3), want.b[k] = uint8_t(0x1200 + k * 17 - 3);
  expectLanes("setBytes", args, kNoOperand, 0, want.b, 16);
}

TEST_P(Lanes, FloatEdgeValues) {
  const float nan = NAN, inf = INFINITY;
  struct Case {
    const char* op;
    unsigned mode;
    Bytes a;
    Bytes want;
    bool floatOut;
  };
  // 16777217 lies halfway between the floats 16777216 and 16777218: nearest picks the even
  // 16777216, and rounding up gives 16777218. For the conversions to int, NaN and values out of
  // range give INT32_MIN. The refined reciprocal of zero or infinity is NaN, while the bare
  // estimate gives a signed infinity or zero.
  const Case cases[] = {
      {"cvtI32F32", 0, I32({16777217, 16777219, INT32_MAX, -16777217}),
       F32({16777216.0f, 16777220.0f, 2147483648.0f, -16777216.0f}), true},
      {"cvtI32F32", 3, I32({16777217, 16777219, INT32_MAX, -16777219}),
       F32({16777216.0f, 16777218.0f, 2147483520.0f, -16777218.0f}), true},
      {"cvtI32F32", 1, I32({16777217, 16777219, -16777217, 16777216}),
       F32({16777216.0f, 16777218.0f, -16777218.0f, 16777216.0f}), true},
      {"cvtI32F32", 2, I32({16777217, 16777219, -16777217, 16777216}),
       F32({16777218.0f, 16777220.0f, -16777216.0f, 16777216.0f}), true},
      {"cvttF32I32", 0, F32({2147483520.0f, 2147483648.0f, -2147483648.0f, -2.5f}),
       I32({2147483520, INT32_MIN, INT32_MIN, -2}), false},
      {"cvttF32I32", 0, F32({2.9999998f, nan, inf, -inf}), I32({2, INT32_MIN, INT32_MIN, INT32_MIN}), false},
      {"cvttF32I32", 2, F32({2.9999998f, -2.5f, 0.5f, -0.9f}), I32({2, -2, 0, 0}), false},  // ignores the mode
      {"cvtF32I32", 0, F32({2.5f, 3.5f, -2.5f, 2147483648.0f}), I32({2, 4, -2, INT32_MIN}), false},
      {"cvtF32I32", 0, F32({nan, -inf, -2147483648.0f, 0.5f}), I32({INT32_MIN, INT32_MIN, INT32_MIN, 0}), false},
      {"cvtF32I32", 1, F32({2.5f, 3.5f, -2.5f, -0.1f}), I32({2, 3, -3, -1}), false},
      {"cvtF32I32", 2, F32({2.5f, 3.5f, -2.5f, 0.1f}), I32({3, 4, -2, 1}), false},
      {"cvtF32I32", 3, F32({2.5f, 3.5f, -2.5f, -0.9f}), I32({2, 3, -2, 0}), false},
      {"recipF32", 0, F32({0.0f, -0.0f, inf, nan}), F32({nan, nan, nan, nan}), true},
      {"recipEstF32", 0, F32({0.0f, -0.0f, inf, -inf}), F32({inf, -inf, 0.0f, -0.0f}), false},
      {"recipEstF32_256", 0, F32({0.0f, -0.0f, inf, -inf, -0.0f, 0.0f, -inf, inf}),
       F32({inf, -inf, 0.0f, -0.0f, -inf, inf, -0.0f, 0.0f}), false},
      {"recipF32_256", 0, F32({1.0f, 0.0f, 2.0f, inf, nan, -0.0f, 4.0f, -inf}),
       F32({nan, nan, nan, nan, nan, nan, nan, nan}), true},  // lanes 0, 2, 6 checked below
      {"cvttF32I32_256", 0, F32({-2.5f, 2147483648.0f, 7.9f, nan, 2.9999998f, -inf, 1e10f, -7.9f}),
       I32({-2, INT32_MIN, 7, INT32_MIN, 2, INT32_MIN, INT32_MIN, -7}), false},
      {"cvtF32I32_256", 0, F32({-2.5f, 2147483648.0f, 7.9f, nan, 2.5f, 3.5f, 1e10f, -7.9f}),
       I32({-2, INT32_MIN, 8, INT32_MIN, 2, 4, INT32_MIN, -8}), false},
  };
  const bool modesHonoured = roundingModesHonoured();
  for (const Case& c : cases) {
    if (c.mode != 0 && !modesHonoured) continue;
    RoundingMode mode(c.mode);
    // This row does not use its expected column, whose NaNs in lanes 0, 2 and 6 are only fillers;
    // comparing them would fail on the finite results.
    if (strcmp(c.op, "recipF32_256") == 0) {
      // Finite lanes depend on the estimate: only the non-finite ones are fixed.
      const LaneFn fn = lane(c.op);
      ASSERT_NE(fn, nullptr);
      Bytes got;
      fn(c.a.b, kNoOperand.b, 0, got.b);
      for (int k : {1, 3, 4, 5, 7}) EXPECT_TRUE(isnan(f32(got.b, k))) << "lane " << k;
      // The estimate may differ between processors, so the finite lanes 1, 0.5 and 0.25 are
      // checked to a tolerance instead of bit by bit.
      for (int k : {0, 2, 6}) EXPECT_NEAR(f32(got.b, k), 1.0f / f32(c.a.b, k), 1e-6f) << "lane " << k;
      continue;
    }
    SCOPED_TRACE(kModeNames[c.mode]);
    expectLanes(c.op, c.a, kNoOperand, 0, c.want.b, wide(c.op) ? 32 : 16, c.floatOut);
  }
  // The bits of a broadcast float pass unchanged, a signalling NaN included.
  const uint32_t sNaN = 0x7F800001u;
  const Bytes four = I32({sNaN, sNaN, sNaN, sNaN}), eight = I32({sNaN, sNaN, sNaN, sNaN, sNaN, sNaN, sNaN, sNaN});
  expectLanes("set1F32", kNoOperand, kNoOperand, sNaN, four.b, 16);
  expectLanes("set1F32_256", kNoOperand, kNoOperand, sNaN, eight.b, 32);
}

// Loads read exactly their 16 or 32 bytes and stores write exactly them, at any alignment:
// the guarded side sits against an inaccessible page, the other side moves through 32 offsets.
TEST_P(Lanes, LoadsAndStoresTouchExactlyTheirBytes) {
  GuardedBuffer guarded(4096);
  for (const char* name : {"load", "store", "load_256", "store_256"}) {
    const LaneFn fn = lane(name);
    ASSERT_NE(fn, nullptr) << name;
    const size_t n = wide(name) ? 32 : 16;
    for (size_t off = 0; off < 32; ++off) {
      // A vector that ends at the inaccessible page faults on any access past its end, and one
      // that begins next to it faults on any access before its start.
      for (uint8_t* guardedSide : {guarded.atEnd(n), guarded.atStart()}) {
        // The largest offset of 31 plus 32 bytes ends at 63, so sentinels always remain behind the
        // vector.
        uint8_t plain[96];
        // Guarded source, plain destination with sentinels around.
        for (size_t k = 0; k < n; ++k) guardedSide[k] = uint8_t(k * 7 + off + 1);
        // Repeated for each side, since the second half of the loop body overwrites part of the
        // sentinels.
        memset(plain, 0xA5, sizeof plain);
        fn(guardedSide, nullptr, 0, plain + off);
        EXPECT_EQ(memcmp(plain + off, guardedSide, n), 0) << name << " offset " << off;
        for (size_t k = 0; k < sizeof plain; ++k)
          if (k < off || k >= off + n) {
            ASSERT_EQ(plain[k], 0xA5) << name << " wrote byte " << k;
          }
        // Plain source, guarded destination.
        for (size_t k = 0; k < n; ++k) plain[off + k] = uint8_t(k * 3 + off);
        // The source pattern differs from what the guarded side still holds by 4k + 1, which is
        // odd and so never 0 in a byte. Every byte must therefore really be stored for the
        // comparison to pass.
        fn(plain + off, nullptr, 0, guardedSide);
        EXPECT_EQ(memcmp(guardedSide, plain + off, n), 0) << name << " offset " << off;
      }
    }
  }
}

// The kernels' profile steps are the forms the level table names: the refined reciprocal or
// the bare estimate, truncation or the current rounding mode; in both widths.
TEST_P(Lanes, ProfileFormsFollowTheLevel) {
  const bool refined = traits().mmse.refinedReciprocal, truncating = traits().mmse.truncating;
  for (const char* width : {"", "_256"}) {
    const std::string w = width;
    const LaneFn recip = lane(("recipProfile" + w).c_str()), conv = lane(("cvtProfile" + w).c_str());
    // The reference is the lane function of the expected form, not the scalar model; the other
    // tests check those forms themselves.
    const LaneFn wantRecip = lane(((refined ? "recipF32" : "recipEstF32") + w).c_str());
    const LaneFn wantConv = lane(((truncating ? "cvttF32I32" : "cvtF32I32") + w).c_str());
    ASSERT_TRUE(recip && conv && wantRecip && wantConv) << width;
    const size_t bytes = w.empty() ? 16 : 32;
    Operands gen(77);
    // All four modes run without asking whether they are honoured, because both sides of each
    // comparison are lane functions and no scalar rounding is involved.
    for (unsigned rc = 0; rc < 4; ++rc) {
      RoundingMode mode(rc);
      for (int iter = 0; iter < 200; ++iter) {
        Bytes a, want, got;
        gen.fill(kRecip, a.b);
        wantRecip(a.b, nullptr, 0, want.b);
        recip(a.b, nullptr, 0, got.b);
        // Compares every bit, NaN payloads included, since the profile step has to be the very
        // same form as the reference.
        EXPECT_EQ(memcmp(want.b, got.b, bytes), 0) << hex(a.b, int(bytes));
        gen.fill(kF32, a.b);
        wantConv(a.b, nullptr, 0, want.b);
        conv(a.b, nullptr, 0, got.b);
        EXPECT_EQ(memcmp(want.b, got.b, bytes), 0) << hex(a.b, int(bytes));
      }
    }
    // Where the forms differ: 2.7 truncates to 2 and rounds to 3.
    const Bytes a = F32({2.7f, -2.7f, 0.0f, 1.0f, 2.7f, -2.7f, 0.0f, 1.0f});
    Bytes got;
    conv(a.b, nullptr, 0, got.b);
    EXPECT_EQ(i32(got.b, 0), truncating ? 2 : 3);
    EXPECT_EQ(i32(got.b, 1), truncating ? -2 : -3);
    recip(a.b, nullptr, 0, got.b);
    EXPECT_EQ(isnan(f32(got.b, 2)), refined);  // 0 gives NaN refined, +inf bare
  }
}

// r6's 256-bit integer operations are the 128-bit ones on each half: against the scalar model
// of the 128-bit operation, half by half, on random operands.
TEST_P(Lanes, WideIntegerOperationsWorkOnEachHalf) {
  if (!traits().has(tov::kIsaAvx2)) {  // 256-bit integer lanes exist from AVX2 on
    // Below AVX2 the wide integer forms must be absent, so a lookup that finds one is a failure.
    for (const char* name : kHalvesOps) EXPECT_EQ(lane((std::string(name) + "_256").c_str()), nullptr) << name;
    return;
  }
  for (const char* name : kHalvesOps) {
    // The 128-bit row supplies the operand kinds and the model for the wide form, which has no row
    // of its own.
    const Op* op = nullptr;
    for (const Op& o : kOps)
      if (strcmp(o.name, name) == 0) op = &o;
    // Catches a name in kHalvesOps that has no row in kOps before the pointer is used.
    ASSERT_NE(op, nullptr) << name;
    const LaneFn fn = lane((std::string(name) + "_256").c_str());
    ASSERT_NE(fn, nullptr) << name;
    Operands gen(0x5eed + uint32_t(op - kOps));
    int failures = 0;
    for (int iter = 0; iter < 400 && failures < 3; ++iter) {
      Bytes a, b, want, got;
      gen.fill(op->a, a.b);
      gen.fill(op->b, b.b);
      const uint32_t n = gen.scalar(op->n);
      op->model(a.b, b.b, n, want.b);
      // The second half is modelled from the second halves of both operands, with the same n. The
      // wide forms do not cross the middle: lane 8 of a wide unpackLoI16 is a[8], not a[4].
      op->model(a.b + 16, b.b + 16, n, want.b + 16);
      fn(a.b, b.b, n, got.b);
      if (memcmp(want.b, got.b, 32) != 0) {
        ++failures;
        ADD_FAILURE() << name << "_256 n=" << n << "\n a    " << hex(a.b, 32) << "\n b    " << hex(b.b, 32)
                      << "\n want " << hex(want.b, 32) << "\n got  " << hex(got.b, 32);
      }
    }
  }
}

// The attribute enables FMA for this function alone, so the rest of the program need not be built
// for it. The processor must support FMA when it is called; the test below returns early for
// levels without it.
__attribute__((target("fma"))) float fusedMulAdd(float a, float b, float c) {
  return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
}

// r6's fused forms round once, in the current mode: against the scalar fused multiply-add.
TEST_P(Lanes, FusedFormsRoundOnce) {
  if (!traits().has(tov::kIsaFma)) {  // the fused forms exist from FMA on
    EXPECT_EQ(lane("fmaddF32_256"), nullptr);
    return;
  }
  struct Form {
    const char* name;
    float (*model)(float a, float b, float c);
  };
  // Negating an operand is exact, so -(a * b) + c and a * b - c can both be had from the same
  // fused operation and still round only once.
  const Form forms[] = {{"fmaddF32_256", [](float a, float b, float c) { return fusedMulAdd(a, b, c); }},
                        {"fnmaddF32_256", [](float a, float b, float c) { return fusedMulAdd(-a, b, c); }},
                        {"fmsubF32_256", [](float a, float b, float c) { return fusedMulAdd(a, b, -c); }}};
  // Serves sameResult only: 32 bytes compared as floats, with any NaN matching any NaN.
  const Op op{"fused", kF32, kF32, sNone, 32, 32, true, nullptr};
  const unsigned modes = roundingModesHonoured() ? 4 : 1;
  for (unsigned rc = 0; rc < modes; ++rc) {
    RoundingMode mode(rc);
    for (const Form& f : forms) {
      const LaneFn fn = lane(f.name);
      ASSERT_NE(fn, nullptr) << f.name;
      // The seed depends on the mode but not on the form, so all the forms see the same operands
      // within a mode.
      Operands gen(0xf00d + rc);
      int failures = 0;
      for (int iter = 0; iter < 400 && failures < 3; ++iter) {
        Bytes a, b, c, want, got;
        gen.fill(kF32, a.b);
        gen.fill(kF32, b.b);
        gen.fill(kF32, c.b);
        for (int k = 0; k < 8; ++k) putF(want.b, k, f.model(f32(a.b, k), f32(b.b, k), f32(c.b, k)));
        // A LaneFn has only two inputs, so the third operand goes in through the output buffer. It
        // must be copied again before each call, because the result replaces it.
        memcpy(got.b, c.b, 32);  // the third operand
        fn(a.b, b.b, 0, got.b);
        if (!sameResult(op, want.b, got.b)) {
          ++failures;
          ADD_FAILURE() << f.name << " (" << kModeNames[rc] << ")\n a    " << hex(a.b, 32) << "\n b    " << hex(b.b, 32)
                        << "\n c    " << hex(c.b, 32) << "\n want " << hex(want.b, 32) << "\n got  " << hex(got.b, 32);
        }
      }
    }
  }
}

// A partial step's loads read exactly their n elements and zero the other lanes; the lane
// store writes exactly 4 bytes.
TEST_P(Lanes, ElementLoadsAndLaneStores) {
  const LaneFn load = lane("loadElems"), store = lane("storeLaneI32");
  ASSERT_TRUE(load && store);
  GuardedBuffer guarded(4096);
  for (uint32_t n = 1; n <= 4; ++n) {
    // At the end of the buffer the n elements touch the inaccessible page, so a load that always
    // read 16 bytes would fault for n below 4.
    for (uint8_t* p : {guarded.atEnd(4 * n), guarded.atStart()}) {
      for (uint32_t k = 0; k < 4 * n; ++k) p[k] = uint8_t(0x40 + k);
      Bytes got;
      // A nonzero fill, so that the zeros expected beyond the n elements must have been written by
      // the load.
      memset(got.b, 0xEE, sizeof got.b);
      load(p, nullptr, n, got.b);
      EXPECT_EQ(memcmp(got.b, p, 4 * n), 0) << n;
      for (uint32_t k = 4 * n; k < 16; ++k) EXPECT_EQ(got.b[k], 0) << n;
    }
  }
  const Bytes v = I32({0x11111111, 0x22222222, 0x33333333, 0x44444444});
  for (uint32_t k = 0; k < 4; ++k) {
    // Starting one byte in keeps p[-1] readable next to the front page and also makes the store
    // misaligned.
    for (uint8_t* p : {guarded.atEnd(4), guarded.atStart() + 1}) {
      uint8_t before = p[-1];
      store(v.b, nullptr, k, p);
      EXPECT_EQ(i32(p, 0), i32(v.b, int(k)));
      // At the end of the buffer p[4] would lie in the inaccessible page, so the neighbour checks
      // are made only at the start.
      if (p != guarded.atStart() + 1) continue;
      EXPECT_EQ(p[-1], before);
      // This relies on the load loop above having run first: its last pass, n = 4, left 0x40 + k
      // at offset k from the start, and p[4] is offset 5. The stores here cover only offsets 1 to
      // 4.
      EXPECT_EQ(p[4], 0x40 + 5);  // the byte after is the one the load test left
    }
  }
}

TOV_INSTANTIATE(Lanes);

}  // namespace
}  // namespace tovtest
