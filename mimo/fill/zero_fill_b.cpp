// Variant B of the zero fill (toveq5, tover6): 32-byte stores up to kZeroFillStringMin, one
// byte-string store above it. The value fills and copies of the same section follow.
#include "mimo/fill/zero_fill.h"

#if TOV_ZERO_FILL_VARIANT_B

#include "frame/upper_state.h"
#include "mimo/fill/stores.h"

namespace tov::mimo {

namespace {

using namespace fill;

// The direction flag, bit 10 of EFLAGS.
constexpr uint32_t kDirectionFlag = 0x400;
// From these lengths on, a fill or copy walks backward in 64-byte blocks.
constexpr uint32_t kFillBackwardMin = 0x8000;
constexpr uint32_t kCopyBackwardMin = 0x4000;

TOV_INLINE void put32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
TOV_INLINE void put32Aligned(uint8_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
TOV_INLINE __m256i get32(const uint8_t* s) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)); }
TOV_INLINE __m128i get16(const uint8_t* s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)); }

// Below 256 bytes: one store group per set bit of n, largest first, at the advancing position; v
// repeats every Unit bytes and n is a multiple of Unit.
template <int Unit>
TOV_INLINE void storeBitTail(uint8_t* p, uint32_t n, __m256i v) {
  if (n & 128) {
    put32(p, v), put32(p + 32, v), put32(p + 64, v), put32(p + 96, v);
    p += 128;
  }
  if (n & 64) {
    put32(p, v), put32(p + 32, v);
    p += 64;
  }
  if (n & 32) put32(p, v), p += 32;
  const __m128i x = _mm256_castsi256_si128(v);
  if (n & 16) put16(p, x), p += 16;
  if (n & 8) put8(p, x), p += 8;
  if constexpr (Unit <= 4) {
    if (n & 4) put4(p, static_cast<uint32_t>(_mm_cvtsi128_si32(x))), p += 4;
  }
  if constexpr (Unit <= 2) {
    if (n & 2) put2(p, static_cast<uint16_t>(_mm_cvtsi128_si32(x))), p += 2;
  }
  if constexpr (Unit == 1) {
    if (n & 1) put1(p, static_cast<uint8_t>(_mm_cvtsi128_si32(x)));
  }
}

TOV_INLINE void copyBitTail(uint8_t* d, const uint8_t* s, uint32_t n) {
  for (uint32_t chunk = 128; chunk >= 32; chunk >>= 1) {
    if (n & chunk) {
      for (uint32_t i = 0; i < chunk; i += 32) put32(d + i, get32(s + i));
      d += chunk, s += chunk;
    }
  }
  if (n & 16) put16(d, get16(s)), d += 16, s += 16;
  if (n & 8) put8(d, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s))), d += 8, s += 8;
  if (n & 4) put4(d, *reinterpret_cast<const U32Any*>(s)), d += 4, s += 4;
  if (n & 2) put2(d, *reinterpret_cast<const U16Any*>(s)), d += 2, s += 2;
  if (n & 1) put1(d, *reinterpret_cast<const U8Any*>(s));
}

// n bytes of the pattern v at p, which is a multiple of Unit.
template <int Unit>
TOV_INLINE void fillPattern(uint8_t* p, uint32_t n, __m256i v) {
  if (n < 256) {
    storeBitTail<Unit>(p, n, v);
    return;
  }
  // One unaligned store covers the way to the next multiple of 32, a multiple of Unit away.
  if (const uint32_t mis = reinterpret_cast<uintptr_t>(p) & 31) {
    put32(p, v);
    p += 32 - mis, n -= 32 - mis;
  }
  if (n >= kFillBackwardMin) {
    const uint32_t rest = n & 63;
    uint8_t* q = p + (n - rest);
    if (rest) storeBitTail<Unit>(q, rest, v);
    const __m128i x = _mm256_castsi256_si128(v);
    while (q != p) {
      q -= 64;
      put16Aligned(q + 48, x), put16Aligned(q + 32, x), put16Aligned(q + 16, x), put16Aligned(q, x);
    }
    return;
  }
  for (; n >= 256; n -= 256, p += 256)
    for (int i = 0; i < 256; i += 32) put32Aligned(p + i, v);
  if (n) storeBitTail<Unit>(p, n, v);
}

}  // namespace

TOV_FILL_CODE void* zeroFillVec256(void* dst, int32_t len) {
  const UpperStateGuard clean;
  uint8_t* p = static_cast<uint8_t*>(dst);
  uint32_t n = static_cast<uint32_t>(len);
  const __m256i z = _mm256_setzero_si256();
  if (n < 256) {
    storeBitTail<1>(p, n, z);
    return dst;
  }
  if (const uint32_t mis = reinterpret_cast<uintptr_t>(p) & 31) {
    put32(p, z);
    p += 32 - mis, n -= 32 - mis;
  }
  for (; n >= 256; n -= 256, p += 256)
    for (int i = 0; i < 256; i += 32) put32Aligned(p + i, z);
  if (n) storeBitTail<1>(p, n, z);
  return dst;
}

TOV_FILL_CODE void zeroFillStringOp(void* dst, int32_t len) {
  // A caller may arrive with the direction flag set: store forward, then set it again.
  void* d = dst;
  uint32_t n = static_cast<uint32_t>(len);
  asm volatile(
      "pushfl\n\t"
      "popl %%edx\n\t"
      "cld\n\t"
      "rep stosb\n\t"
      "testl %[df], %%edx\n\t"
      "jz 1f\n\t"
      "std\n"
      "1:"
      : "+D"(d), "+c"(n)
      : "a"(0), [df] "i"(kDirectionFlag)
      : "edx", "memory", "cc");
}

TOV_FILL_CODE void* zeroFillLarge(void* dst, int32_t len) {
  if (len <= kZeroFillStringMin) return zeroFillVec256(dst, len);
  zeroFillStringOp(dst, len);
  return dst;
}

TOV_FILL_CODE Status zeroFill(void* dst, int32_t len) {
  if (dst == nullptr) return kStatusNullPointer;
  if (len <= 0) return kStatusBadSize;
  if (len <= kZeroFillStringMin)
    zeroFillVec256(dst, len);
  else
    zeroFillLarge(dst, len);
  return kStatusOk;
}

// A value fill of count units of Unit bytes: one unit at a time when dst is not aligned to
// the unit, else the pattern fill with the value broadcast.
template <typename Unit>
TOV_INLINE void* fillUnits(Unit value, void* dst, int32_t count, __m256i broadcast) {
  uint8_t* p = static_cast<uint8_t*>(dst);
  const uint32_t n = static_cast<uint32_t>(count);
  if (reinterpret_cast<uintptr_t>(p) & (sizeof(Unit) - 1)) {
    for (uint32_t i = 0; i < n; ++i) {
      if constexpr (sizeof(Unit) == 4)
        put4(p + 4 * i, value);
      else
        put2(p + 2 * i, value);
    }
    return dst;
  }
  fillPattern<sizeof(Unit)>(p, sizeof(Unit) * n, broadcast);
  return dst;
}

TOV_FILL_CODE_KEPT void* fillU32Vec256(uint32_t value, void* dst, int32_t count) {
  const UpperStateGuard clean;
  return fillUnits<uint32_t>(value, dst, count, _mm256_set1_epi32(static_cast<int>(value)));
}

TOV_FILL_CODE_KEPT void* fillU16Vec256(uint16_t value, void* dst, int32_t count) {
  const UpperStateGuard clean;
  return fillUnits<uint16_t>(value, dst, count, _mm256_set1_epi16(static_cast<short>(value)));
}

TOV_FILL_CODE_KEPT void* fillU8Vec256(uint8_t value, void* dst, int32_t count) {
  const UpperStateGuard clean;
  fillPattern<1>(static_cast<uint8_t*>(dst), static_cast<uint32_t>(count), _mm256_set1_epi8(static_cast<char>(value)));
  return dst;
}

TOV_FILL_CODE_KEPT void* copyVec256(const void* src, void* dst, int32_t len) {
  const UpperStateGuard clean;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint32_t n = static_cast<uint32_t>(len);
  if (n < 256) {
    copyBitTail(d, s, n);
    return dst;
  }
  if (const uint32_t mis = reinterpret_cast<uintptr_t>(d) & 31) {
    put32(d, get32(s));
    d += 32 - mis, s += 32 - mis, n -= 32 - mis;
  }
  if (n >= kCopyBackwardMin) {
    const uint32_t rest = n & 63;
    uint32_t at = n - rest;
    if (rest) copyBitTail(d + at, s + at, rest);
    while (at != 0) {
      at -= 64;
      const __m256i hi = get32(s + at + 32), lo = get32(s + at);
      put32Aligned(d + at + 32, hi), put32Aligned(d + at, lo);
    }
    return dst;
  }
  if (reinterpret_cast<uintptr_t>(s) & 15) {
    // Misaligned 32-byte loads split across cache lines; 16-byte ones cost less.
    for (; n >= 64; n -= 64, d += 64, s += 64)
      for (int i = 0; i < 64; i += 16) put16Aligned(d + i, get16(s + i));
  } else {
    for (; n >= 256; n -= 256, d += 256, s += 256)
      for (int i = 0; i < 256; i += 32) put32Aligned(d + i, get32(s + i));
  }
  if (n) copyBitTail(d, s, n);
  return dst;
}

TOV_FILL_CODE_KEPT void copyStringOp(const void* src, void* dst, int32_t len) {
  const uint32_t n = static_cast<uint32_t>(len);
  const uintptr_t sa = reinterpret_cast<uintptr_t>(src), da = reinterpret_cast<uintptr_t>(dst);
  // Bytes up to the destination's alignment, then the widest moves both sides allow.
  uint32_t unit = 1;
  if (((sa ^ da) & 3) == 0)
    unit = 4;
  else if (((sa ^ da) & 1) == 0)
    unit = 2;
  uint32_t head = (unit - (da & (unit - 1))) & (unit - 1);
  if (head > n) head = n;
  const uint32_t mid = (n - head) / unit, tail = (n - head) % unit;
  const void* s = src;
  void* d = dst;
  uint32_t c;
  if (unit == 4) {
    asm volatile(
        "pushfl\n\tpopl %%edx\n\tcld\n\t"
        "movl %[h], %%ecx\n\trep movsb\n\t"
        "movl %[m], %%ecx\n\trep movsl\n\t"
        "movl %[t], %%ecx\n\trep movsb\n\t"
        "testl %[df], %%edx\n\tjz 1f\n\tstd\n"
        "1:"
        : "+S"(s), "+D"(d), "=&c"(c)
        : [h] "rm"(head), [m] "rm"(mid), [t] "rm"(tail), [df] "i"(kDirectionFlag)
        : "edx", "memory", "cc");
  } else if (unit == 2) {
    asm volatile(
        "pushfl\n\tpopl %%edx\n\tcld\n\t"
        "movl %[h], %%ecx\n\trep movsb\n\t"
        "movl %[m], %%ecx\n\trep movsw\n\t"
        "movl %[t], %%ecx\n\trep movsb\n\t"
        "testl %[df], %%edx\n\tjz 1f\n\tstd\n"
        "1:"
        : "+S"(s), "+D"(d), "=&c"(c)
        : [h] "rm"(head), [m] "rm"(mid), [t] "rm"(tail), [df] "i"(kDirectionFlag)
        : "edx", "memory", "cc");
  } else {
    asm volatile(
        "pushfl\n\tpopl %%edx\n\tcld\n\t"
        "movl %[m], %%ecx\n\trep movsb\n\t"
        "testl %[df], %%edx\n\tjz 1f\n\tstd\n"
        "1:"
        : "+S"(s), "+D"(d), "=&c"(c)
        : [m] "rm"(n), [df] "i"(kDirectionFlag)
        : "edx", "memory", "cc");
  }
}

}  // namespace tov::mimo

#endif
