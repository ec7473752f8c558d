// The zero fill and its routines, for white-box tests: each deliverable exports the routines
// of its own variant, plus variant A's clearing run on a made-up processor.
#include "mimo/fill/zero_fill.h"

#include <immintrin.h>

#include "mimo/fill/zero_fill_core.h"
#include "tests/internals/internals.h"

using namespace tov::mimo;

TOV_INTERNAL_EXPORT int32_t internalZeroFill(void* dst, int32_t len) { return zeroFill(dst, len); }
// 'A' or 'B'.
TOV_INTERNAL_EXPORT int internalZeroFillVariant() { return kZeroFillVariantB ? 'B' : 'A'; }

// Runs a routine with the direction flag set (or clear) on entry and returns the flag as
// found on return. which: 0 zeroFill, 1 zeroFillStringOp, 2 copyStringOp (the last two in
// variant B only). The code between the flag's setting and reading uses no string operation.
TOV_INTERNAL_EXPORT int internalRunWithDirectionFlag(int which, int setFlag, void* dst, const void* src, int32_t len) {
  if (setFlag) asm volatile("std" ::: "memory");
  if (which == 0) zeroFill(dst, len);
#if TOV_ZERO_FILL_VARIANT_B
  if (which == 1) zeroFillStringOp(dst, len);
  if (which == 2) copyStringOp(src, dst, len);
#endif
  uint32_t flags;
  asm volatile("pushfl\n\tpopl %0\n\tcld" : "=r"(flags)::"memory", "cc");
  return (flags >> 10) & 1;
}

#if !TOV_ZERO_FILL_VARIANT_B

TOV_INTERNAL_EXPORT void* internalZeroFillCore(void* dst, int32_t len) { return zeroFillCore(dst, len); }
TOV_INTERNAL_EXPORT uint32_t internalCacheSizeFromCpuid(const uint32_t* leaf0, const uint32_t* leaf2) {
  return cacheSizeFromCpuid(leaf0, leaf2);
}

namespace {

// A processor that answers CPUID leaves 0 and 2 with given words and counts the questions
// and the non-temporal stores.
struct MadeUpProcessor {
  static inline const uint32_t* leaf0;
  static inline const uint32_t* leaf2;
  static inline int32_t questions;
  static inline int32_t streamed;
  static void cpuid(uint32_t leaf, uint32_t r[4]) {
    ++questions;
    for (int i = 0; i < 4; ++i) r[i] = leaf == 0 ? leaf0[i] : leaf == 2 ? leaf2[i] : 0;
  }
  static void stream16(uint8_t* p) {
    ++streamed;
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128());
  }
};

}  // namespace

TOV_INTERNAL_EXPORT void* internalZeroFillCoreMadeUp(void* dst, int32_t len, const uint32_t* leaf0,
                                                     const uint32_t* leaf2, int32_t* questions, int32_t* streamed) {
  MadeUpProcessor::leaf0 = leaf0;
  MadeUpProcessor::leaf2 = leaf2;
  MadeUpProcessor::questions = 0;
  MadeUpProcessor::streamed = 0;
  void* r = fill::zeroFillCoreWith<MadeUpProcessor>(dst, len);
  *questions = MadeUpProcessor::questions;
  *streamed = MadeUpProcessor::streamed;
  return r;
}

#else

TOV_INTERNAL_EXPORT void* internalZeroFillVec256(void* dst, int32_t len) { return zeroFillVec256(dst, len); }
TOV_INTERNAL_EXPORT void* internalZeroFillLarge(void* dst, int32_t len) { return zeroFillLarge(dst, len); }
TOV_INTERNAL_EXPORT void internalZeroFillStringOp(void* dst, int32_t len) { zeroFillStringOp(dst, len); }
// The value fills, with the value widened to 32 bits: unit 1, 2 or 4 bytes.
TOV_INTERNAL_EXPORT void* internalFillVec256(int unit, uint32_t value, void* dst, int32_t count) {
  if (unit == 4) return fillU32Vec256(value, dst, count);
  if (unit == 2) return fillU16Vec256(static_cast<uint16_t>(value), dst, count);
  return fillU8Vec256(static_cast<uint8_t>(value), dst, count);
}
TOV_INTERNAL_EXPORT void* internalCopyVec256(const void* src, void* dst, int32_t len) {
  return copyVec256(src, dst, len);
}
TOV_INTERNAL_EXPORT void internalCopyStringOp(const void* src, void* dst, int32_t len) { copyStringOp(src, dst, len); }

#endif
