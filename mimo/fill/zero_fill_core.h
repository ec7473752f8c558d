// Variant A's clearing, written once over the processor it asks: the deliverables pass the
// real one (CPUID and streaming stores), the white-box tests a made-up one that also counts
// what it was asked.
#pragma once

#include "mimo/fill/stores.h"
#include "mimo/fill/zero_fill.h"

#if !TOV_ZERO_FILL_VARIANT_B

namespace tov::mimo::fill {

// The CPUID leaf-0 identification (EBX, EDX, ECX) of the maker whose leaf-2 descriptors
// kCacheSizeTable lists: "GenuineIntel".
inline constexpr uint32_t kVendorEbx = 0x756E6547;  // "Genu"
inline constexpr uint32_t kVendorEdx = 0x49656E69;  // "ineI"
inline constexpr uint32_t kVendorEcx = 0x6C65746E;  // "ntel"

TOV_INLINE bool vendorHasDescriptorTable(const uint32_t leaf0[4]) {
  return leaf0[1] == kVendorEbx && leaf0[3] == kVendorEdx && leaf0[2] == kVendorEcx;
}

// 1 to 15 bytes at q: two overlapping stores of 8 or 4 bytes, or single bytes.
TOV_INLINE void zeroTail(uint8_t* q, uint32_t n) {
  if (n >= 8) {
    const __m128i z = _mm_setzero_si128();
    if (n > 8) put8(q, z);
    put8(q + n - 8, z);
  } else if (n >= 4) {
    if (n > 4) put4(q, 0);
    put4(q + n - 4, 0);
  } else {
    put1(q, 0);
    if (n > 1) put1(q + 1, 0);
    if (n > 2) put1(q + 2, 0);
  }
}

// The cache size, asked of the processor anew on each call; 0 for none.
template <class Cpu>
TOV_INLINE uint32_t askCacheSize() {
  uint32_t leaf0[4];
  Cpu::cpuid(0, leaf0);
  if (!vendorHasDescriptorTable(leaf0)) return 0;
  uint32_t leaf2[4];
  Cpu::cpuid(2, leaf2);
  return cacheSizeFromDescriptors(leaf2);
}

template <class Cpu>
TOV_INLINE void* zeroFillCoreWith(void* dst, int32_t len) {
  uint8_t* p = static_cast<uint8_t*>(dst);
  if (len < 16) {
    zeroTail(p, static_cast<uint32_t>(len));
    return dst;
  }
  const __m128i z = _mm_setzero_si128();
  uint32_t r = static_cast<uint32_t>(len);
  if (const uint32_t mis = reinterpret_cast<uintptr_t>(p) & 15) {
    // Smallest store first, so that each lands aligned to its own size.
    const uint32_t h = 16 - mis;
    if (h & 1) put1(p, 0), p += 1;
    if (h & 2) put2(p, 0), p += 2;
    if (h & 4) put4(p, 0), p += 4;
    if (h & 8) put8(p, z), p += 8;
    r -= h;
  }
  if (r > static_cast<uint32_t>(kNonTemporalMin)) {
    const uint32_t cacheSize = askCacheSize<Cpu>();
    if (cacheSize != 0 && r >= cacheSize) {
      // Larger than the cache: bypass it rather than evict everything in it.
      for (; r >= 16; r -= 16, p += 16) Cpu::stream16(p);
      _mm_sfence();
      if (r) zeroTail(p, r);
      return dst;
    }
  }
  for (; r >= 64; r -= 64, p += 64) {
    put16Aligned(p, z);
    put16Aligned(p + 16, z);
    put16Aligned(p + 32, z);
    put16Aligned(p + 48, z);
  }
  for (; r >= 16; r -= 16, p += 16) put16Aligned(p, z);
  if (r) zeroTail(p, r);
  return dst;
}

}  // namespace tov::mimo::fill

#endif
