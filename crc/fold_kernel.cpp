// The record-driven folding kernels (n4, q5, r6; the SSE4.2 and AVX builds differ only in
// encoding). A 16-byte block enters byte-reversed, so that the earliest message bit is the
// top term of the 128-bit accumulator; every record constant c enters its product as c * x^32,
// and fold_D(A) = clmul(A.lo, x^(D-32) * x^32) XOR clmul(A.hi, x^(D+32) * x^32) is congruent
// to A * x^D modulo P' * x^32. The block load and the fold are the fixed engine's; the
// reduction, the Barrett step and the tail are carried 32 bits higher and live here.
#include "crc/fold_kernel.h"

#if TOV_LEVEL >= 3

#include <immintrin.h>

#include "crc/engine.h"
#include "crc/opt_record.h"

namespace tov::crc {
namespace {

struct Bytes32 {
  uint8_t b[32];
};
struct Bytes16 {
  uint8_t b[16];
};

constexpr Bytes32 shiftMasks() {
  Bytes32 m{};
  for (int i = 0; i < 32; ++i) m.b[i] = kCrcShiftMasks[i];
  return m;
}
constexpr Bytes16 byteReverseControl() {
  Bytes16 m{};
  for (int i = 0; i < 16; ++i) m.b[i] = static_cast<uint8_t>(15 - i);
  return m;
}

// Each kernel keeps its own copy of its shuffle controls.
template <bool kBuiltin18BB7>
struct KernelTables {
  alignas(16) static constexpr Bytes32 kCrcShiftMasks = shiftMasks();
  alignas(16) static constexpr Bytes16 kByteReverse16 = byteReverseControl();
};

TOV_CLMUL_TARGET TOV_INLINE __m128i clmul00(__m128i a, __m128i b) { return _mm_clmulepi64_si128(a, b, 0x00); }
TOV_CLMUL_TARGET TOV_INLINE __m128i clmul11(__m128i a, __m128i b) { return _mm_clmulepi64_si128(a, b, 0x11); }
TOV_CLMUL_TARGET TOV_INLINE __m128i xor128(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }

// {c_lo * x^32, c_hi * x^32} from foldConst[j] and foldConst[j + 1]: with these, the
// engine's fold and foldBlock fold by the pair's distance, 32 bits higher.
TOV_CLMUL_TARGET TOV_INLINE __m128i foldPair(const uint32_t* fc, int j) {
  return _mm_set_epi32(static_cast<int>(fc[j + 1]), 0, static_cast<int>(fc[j]), 0);
}

// block i: byterev of 16 input bytes.
TOV_CLMUL_TARGET TOV_INLINE __m128i block(const uint8_t* p, __m128i rev) { return byteReverse(loadBlock(p), rev); }

// Barrett step on X (below 2^96, low 32 bits zero), with kBarrett = {mu, P'}: the CRC is
// bits 32 to 63 of X XOR clmul(clmul(X >> 64, mu) >> 32, P') * x^32, shifted down by s.
TOV_CLMUL_TARGET TOV_INLINE uint32_t barrettHigh(__m128i x, __m128i kBarrett, int s) {
  const __m128i q = _mm_srli_si128(_mm_clmulepi64_si128(x, kBarrett, 0x01), 4);
  const __m128i y = xor128(x, _mm_slli_si128(_mm_clmulepi64_si128(q, kBarrett, 0x10), 4));
  return static_cast<uint32_t>(_mm_extract_epi32(y, 1)) >> s;
}

// 128->96->64 with kReduce = {foldConst[0] * x^32, foldConst[1] * x^32}, then Barrett:
// R1 = clmul(A.hi, fc1 x^32) XOR A.lo x^64; R2 = clmul(R1 >> 96, fc0 x^32) XOR (R1 mod 2^96).
TOV_CLMUL_TARGET TOV_INLINE uint32_t reduceHigh(__m128i a, __m128i kReduce, __m128i kBarrett, int s) {
  const __m128i r1 = xor128(clmul11(a, kReduce), _mm_slli_si128(a, 8));
  const __m128i r2 = xor128(clmul00(_mm_srli_si128(r1, 12), kReduce), _mm_blend_epi16(r1, _mm_setzero_si128(), 0xC0));
  return barrettHigh(r2, kBarrett, s);
}

// A * x^(8r) XOR the last r bytes, for r = 1..15: the load re-reads the last 16 input bytes.
TOV_CLMUL_TARGET TOV_INLINE __m128i tailBlend(__m128i a, const uint8_t* end, int r, __m128i rev, __m128i k128,
                                              const uint8_t* masks) {
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 16 - r));
  const __m128i wx = xor128(w, _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i top = _mm_shuffle_epi8(a, wx);  // A >> (128 - 8r)
  const __m128i up = _mm_shuffle_epi8(a, w);    // (A << 8r) mod 2^128
  return foldBlock(top, k128, _mm_blendv_epi8(block(end - 16, rev), up, wx));
}

template <bool kBuiltin18BB7>
TOV_CLMUL_TARGET TOV_INLINE void foldKernel(const uint8_t* p, uint32_t initValue, int32_t dataLen, int32_t width,
                                            const CrcOptPolyRecord* record, uint32_t* pCrcOut) {
  using Tables = KernelTables<kBuiltin18BB7>;
  // The built-in kernel's constants are compile-time values of record 2; the table itself
  // is not read.
  const OptRecordFields* c = recordFields(kBuiltin18BB7 ? &kCrcBuiltinRecords[2] : record);
  const int s = 32 - width;
  const uint32_t alignedInit = initValue << s;
  const uint64_t aligned = kBuiltin18BB7 ? alignedPoly(0x18BB7, 16) : c->genPoly << s;
  using UnalignedU32 = uint32_t __attribute__((aligned(1)));
  const UnalignedU32* fc = c->foldConst;
  const __m128i kBarrett = _mm_set_epi64x(static_cast<long long>(aligned), static_cast<long long>(c->mu));
  const __m128i kReduce = _mm_set_epi32(static_cast<int>(fc[1]), 0, static_cast<int>(fc[0]), 0);
  const __m128i rev = _mm_load_si128(reinterpret_cast<const __m128i*>(Tables::kByteReverse16.b));
  const uint8_t* masks = Tables::kCrcShiftMasks.b;
  const __m128i init96 = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(alignedInit)), 12);
  const uint32_t n = static_cast<uint32_t>(dataLen);
  const uint8_t* const end = p + n;
  const __m128i k128 = foldPair(fc, 1);

  __m128i a;
  if (n >= 256) {
    // Eight accumulators, each folded forward by 1024 bits per 128-byte pass.
    const __m128i k1024 = foldPair(fc, 15);
    __m128i a0 = xor128(block(p, rev), init96), a1 = block(p + 16, rev), a2 = block(p + 32, rev),
            a3 = block(p + 48, rev), a4 = block(p + 64, rev), a5 = block(p + 80, rev), a6 = block(p + 96, rev),
            a7 = block(p + 112, rev);
    const uint8_t* const passEnd = p + (n & ~127u);
    for (p += 128; p != passEnd; p += 128) {
      a0 = foldBlock(a0, k1024, block(p, rev));
      a1 = foldBlock(a1, k1024, block(p + 16, rev));
      a2 = foldBlock(a2, k1024, block(p + 32, rev));
      a3 = foldBlock(a3, k1024, block(p + 48, rev));
      a4 = foldBlock(a4, k1024, block(p + 64, rev));
      a5 = foldBlock(a5, k1024, block(p + 80, rev));
      a6 = foldBlock(a6, k1024, block(p + 96, rev));
      a7 = foldBlock(a7, k1024, block(p + 112, rev));
    }
    // Merge into the eighth: A = A7 XOR fold_896(A0) XOR ... XOR fold_128(A6).
    a = foldBlock(a0, foldPair(fc, 13), a7);
    a = foldBlock(a1, foldPair(fc, 11), a);
    a = foldBlock(a2, foldPair(fc, 9), a);
    a = foldBlock(a3, foldPair(fc, 7), a);
    a = foldBlock(a4, foldPair(fc, 5), a);
    a = foldBlock(a5, foldPair(fc, 3), a);
    a = foldBlock(a6, k128, a);
  } else if (n >= 32) {
    a = xor128(block(p, rev), init96);
    p += 16;
  } else if (n == 0) {
    *pCrcOut = alignedInit >> s;
    return;
  } else if (n >= 16) {
    a = xor128(block(p, rev), init96);
    p += 16;
  } else {
    // Under 16 bytes: exactly n bytes are copied to the start of a zeroed buffer, which
    // byte-reversed is M * x^(128 - 8n).
    alignas(16) uint8_t buf[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(buf), _mm_setzero_si128());
    uint32_t off = 0;
    if (n & 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(buf), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
      off = 8;
    }
    if (n & 4) {
      uint32_t v;
      __builtin_memcpy(&v, p + off, 4);
      __builtin_memcpy(buf + off, &v, 4);
      off += 4;
    }
    if (n & 2) {
      uint16_t v;
      __builtin_memcpy(&v, p + off, 2);
      __builtin_memcpy(buf + off, &v, 2);
      off += 2;
    }
    if (n & 1) buf[off] = p[off];
    const __m128i v = xor128(_mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(buf)), rev), init96);
    if (n >= 4) {
      // V >> (128 - 8n) = M XOR alignedInit * x^(8n - 32).
      const __m128i wx = xor128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 16 - n)),
                                _mm_set1_epi8(static_cast<char>(0x80)));
      *pCrcOut = reduceHigh(_mm_shuffle_epi8(v, wx), kReduce, kBarrett, s);
      return;
    }
    // V >> (64 - 8n) = (M x^32 XOR alignedInit x^(8n)) * x^32, already below 2^96.
    __m128i x;
    if (n == 3)
      x = _mm_srli_si128(v, 5);
    else if (n == 2)
      x = _mm_srli_si128(v, 6);
    else
      x = _mm_srli_si128(v, 7);
    *pCrcOut = barrettHigh(x, kBarrett, s);
    return;
  }
  for (; end - p >= 16; p += 16) a = foldBlock(a, k128, block(p, rev));
  if (p != end) a = tailBlend(a, end, static_cast<int>(end - p), rev, k128, masks);
  *pCrcOut = reduceHigh(a, kReduce, kBarrett, s);
}

}  // namespace

void crcFoldKernel_8u(const uint8_t* pData, uint32_t initValue, int32_t dataLen, int32_t width,
                      const CrcOptPolyRecord* pPolyRecord, uint32_t* pCrcOut) {
  foldKernel<false>(pData, initValue, dataLen, width, pPolyRecord, pCrcOut);
}

void crcFoldKernel18BB7_8u(const uint8_t* pData, uint32_t initValue, int32_t dataLen, int32_t width,
                           const CrcOptPolyRecord* pPolyRecord, uint32_t* pCrcOut) {
  foldKernel<true>(pData, initValue, dataLen, width, nullptr, pCrcOut);
}

}  // namespace tov::crc

#endif  // TOV_LEVEL >= 3
