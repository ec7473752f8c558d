// Scalar models of the lane layer's float steps under the current rounding mode (MXCSR), for
// the lane and kernel tests. Values pass through volatile so that nothing is folded under an
// assumed default mode.
#pragma once

#include <math.h>
#include <stdint.h>
#include <xmmintrin.h>

namespace tovtest {

inline float fmul(float a, float b) {
  volatile double p = double(a) * double(b);  // exact
  volatile float r = float(p);                // one rounding, in the current mode
  return r;
}
inline float fadd(float a, float b) {
  volatile float x = a, y = b;
  volatile float r = x + y;
  return r;
}
inline float fsub(float a, float b) {
  volatile float x = a, y = b;
  volatile float r = x - y;
  return r;
}
inline float i2f(int32_t a) {
  volatile double d = a;  // exact
  volatile float r = float(d);
  return r;
}
inline bool outOfInt32(float x) { return isnan(x) || x >= 2147483648.0f || x < -2147483648.0f; }
inline int32_t f2iTrunc(float x) {
  if (outOfInt32(x)) return INT32_MIN;
  return int32_t(int64_t(double(x)));
}
inline int32_t f2iRound(float x) {
  if (outOfInt32(x)) return INT32_MIN;
  const double d = x;
  int64_t t = int64_t(d);  // toward zero
  const double frac = d - double(t);
  switch ((_mm_getcsr() >> 13) & 3) {
    case 0:  // nearest, ties to even
      if (frac > 0.5 || (frac == 0.5 && (t & 1))) ++t;
      if (frac < -0.5 || (frac == -0.5 && (t & 1))) --t;
      break;
    case 1:  // down
      if (frac < 0) --t;
      break;
    case 2:  // up
      if (frac > 0) ++t;
      break;
    default: break;
  }
  return int32_t(t);
}
// The processor's reciprocal estimate of one value (RCPPS, as in the library).
inline float rcpEstimate1(float a) { return _mm_cvtss_f32(_mm_rcp_ps(_mm_set1_ps(a))); }
// One Newton step on the estimate r0, each step rounded: (r0 + r0) - ((a * r0) * r0).
inline float refine(float a, float r0) { return fsub(fadd(r0, r0), fmul(fmul(a, r0), r0)); }
// Whether SSE arithmetic follows MXCSR's rounding mode here: an emulator (valgrind) may round
// to nearest whatever the mode, and then only the default mode can be modelled.
inline bool roundingModesHonoured() {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0x6000u) | 0x2000u);  // down
  volatile float one = 1.0f, three = 3.0f;
  volatile float down = one / three;
  _mm_setcsr(saved);
  volatile float nearest = one / three;
  return down != nearest;
}
inline int64_t sat16(int64_t x) { return x < -32768 ? -32768 : x > 32767 ? 32767 : x; }
inline int16_t wrap16(int64_t x) { return int16_t(uint16_t(uint64_t(x))); }
inline int32_t wrap32(int64_t x) { return int32_t(uint32_t(uint64_t(x))); }

// Sets the rounding mode (MXCSR.RC) for a scope, and restores the whole register after.
class RoundingMode {
 public:
  explicit RoundingMode(unsigned rc) : saved_(_mm_getcsr()) { _mm_setcsr((saved_ & ~0x6000u) | (rc << 13)); }
  ~RoundingMode() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
};

}  // namespace tovtest
