// Variant A of the zero fill (tovek2, tovem3, toven4): 16-byte stores, non-temporal ones for
// ranges at least as large as the cache that the processor's leaf-2 descriptors report.
#include "mimo/fill/zero_fill.h"

#if !TOV_ZERO_FILL_VARIANT_B

#include <cpuid.h>

#include "mimo/fill/zero_fill_core.h"

namespace tov::mimo {

namespace {

struct Processor {
  static void cpuid(uint32_t leaf, uint32_t r[4]) { __cpuid(leaf, r[0], r[1], r[2], r[3]); }
  static void stream16(uint8_t* p) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128()); }
};

}  // namespace

TOV_FILL_CODE uint32_t cacheSizeFromDescriptors(const uint32_t leaf2[4]) {
  // Leaf 2 must be read once only: its low byte counts the reads needed.
  if ((leaf2[0] & 0xFF) != 1) return 0;
  uint8_t candidates[15];
  int n = 0;
  for (int w = 0; w < 4; ++w) {
    if (leaf2[w] & 0x80000000u) continue;  // a word with bit 31 set holds no descriptors
    for (int b = (w == 0) ? 1 : 0; b < 4; ++b) candidates[n++] = static_cast<uint8_t>(leaf2[w] >> (8 * b));
  }
  for (const uint8_t* e = kCacheSizeTable; e[0] != 0; e += 2) {
    for (int i = 0; i < n; ++i) {
      if (candidates[i] == e[0]) {
        const uint32_t code = e[1];
        return (code >> 4) << ((code & 15) + 18);
      }
    }
  }
  return 0;
}

TOV_FILL_CODE uint32_t cacheSizeFromCpuid(const uint32_t leaf0[4], const uint32_t leaf2[4]) {
  return fill::vendorHasDescriptorTable(leaf0) ? cacheSizeFromDescriptors(leaf2) : 0;
}

TOV_FILL_CODE void* zeroFillCore(void* dst, int32_t len) { return fill::zeroFillCoreWith<Processor>(dst, len); }

TOV_FILL_CODE Status zeroFill(void* dst, int32_t len) {
  if (dst == nullptr) return kStatusNullPointer;
  if (len <= 0) return kStatusBadSize;
  zeroFillCore(dst, len);
  return kStatusOk;
}

}  // namespace tov::mimo

#endif
