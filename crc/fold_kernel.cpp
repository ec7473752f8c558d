// The record-driven folding kernels (n4, q5, r6; the SSE4.2 and AVX builds differ only in
// encoding). They run the engine's folding (crc/engine.h: lanes, 16-byte loop, tail, reduction,
// Barrett step) with keys taken from a record at run time. What stays here is what the record
// and the generic CRC's contract make different from the fixed CRCs:
// - the record's pair for distance D is {x^(D-32), x^(D+32)} mod P' and enters its product as
//   c * x^32 (the fixed groups hold {x^D, x^(D+64)}); the products land 32 bits higher, but
//   each stays congruent modulo P', so the engine's reduction takes the accumulator as it is;
// - eight lanes from 256 bytes in every folding deliverable, merged with the record's pairs
//   for 896 down to 128 bits (the fixed CRCs: four lanes above 128 bytes, in tover6 only);
// - the initial value, and inputs under 16 bytes, which go through a zeroed buffer.
#include "crc/fold_kernel.h"

#if TOV_LEVEL >= 3

#include <immintrin.h>

#include "crc/engine.h"
#include "crc/opt_record.h"

namespace tov::crc {
namespace {

// Each kernel keeps its own copy of its shuffle controls.
template <bool kBuiltin18BB7>
struct KernelTables {
  static constexpr ShuffleControls kShuffles = makeShuffleControls();
};

using UnalignedU32 = uint32_t __attribute__((aligned(1)));

// {c_lo * x^32, c_hi * x^32} from foldConst[j] and foldConst[j + 1]: the pair for the distance
// D with x^(D-32) = foldConst[j].
TOV_CLMUL_TARGET TOV_INLINE __m128i foldPair(const UnalignedU32* fc, int j) {
  return _mm_unpacklo_epi32(_mm_setzero_si128(), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fc + j)));
}

// The engine's keys from a record: the pairs that fold are computed once per call, the merge
// pairs where they are used.
template <bool kBuiltin18BB7>
struct RecordKeys {
  const UnalignedU32* fc;
  __m128i rev, k128, kPass, kReduce, kBarrett;
  TOV_CLMUL_TARGET TOV_INLINE __m128i byteReverse() const { return rev; }
  TOV_CLMUL_TARGET TOV_INLINE const ShuffleControls* shuffles() const {
    return &KernelTables<kBuiltin18BB7>::kShuffles;
  }
  TOV_CLMUL_TARGET TOV_INLINE __m128i fold128() const { return k128; }
  TOV_CLMUL_TARGET TOV_INLINE __m128i pass() const { return kPass; }
  TOV_CLMUL_TARGET TOV_INLINE __m128i merge(int i) const { return i == 6 ? k128 : foldPair(fc, 13 - 2 * i); }
  TOV_CLMUL_TARGET TOV_INLINE __m128i reduce() const { return kReduce; }
  TOV_CLMUL_TARGET TOV_INLINE __m128i barrett() const { return kBarrett; }
};

template <bool kBuiltin18BB7>
TOV_CLMUL_TARGET TOV_INLINE void foldKernel(const uint8_t* p, uint32_t initValue, int32_t dataLen, int32_t width,
                                            const CrcOptPolyRecord* record, uint32_t* pCrcOut) {
  // The built-in kernel's constants are compile-time values of record 2; the table itself
  // is not read.
  const OptRecordFields* c = recordFields(kBuiltin18BB7 ? &kCrcBuiltinRecords[2] : record);
  const int s = 32 - width;
  const uint32_t alignedInit = initValue << s;
  RecordKeys<kBuiltin18BB7> k;
  k.fc = c->foldConst;
  k.rev = _mm_load_si128(reinterpret_cast<const __m128i*>(k.shuffles()->reverse));
  k.k128 = foldPair(k.fc, 1);
  k.kReduce = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(k.fc)), _mm_setzero_si128());
  const __m128i mu = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c->mu));
  if constexpr (kBuiltin18BB7) {
    k.kBarrett = _mm_unpacklo_epi64(mu, _mm_cvtsi32_si128(static_cast<int>(alignedPoly(0x18BB7, 16))));
  } else {
    const __m128i genPoly = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c->genPoly));
    k.kBarrett = _mm_unpacklo_epi64(mu, _mm_sll_epi64(genPoly, _mm_cvtsi32_si128(s)));
  }
  const __m128i init96 = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(alignedInit)), 12);
  const uint32_t n = static_cast<uint32_t>(dataLen);
  const uint8_t* const end = p + n;

  if (n >= 16) {
    const __m128i first = _mm_xor_si128(block(p, k.byteReverse()), init96);
    __m128i a;
    const uint8_t* rest;
    if (n >= 256) {
      k.kPass = foldPair(k.fc, 15);
      rest = p + (n & ~127u);
      a = foldLanes<8>(first, p, rest, k);
      if (rest == end) {
        *pCrcOut = reduceToCrc(a, k) >> s;
        return;
      }
    } else {
      a = first;
      rest = p + 16;
      if (n == 16) {
        *pCrcOut = reduceToCrc(a, k) >> s;
        return;
      }
    }
    *pCrcOut =
        foldTailToCrc(a, rest, static_cast<uint32_t>(end - rest), block(end - 16, k.byteReverse()), k, noLateTerm) >> s;
    return;
  }
  if (n == 0) {
    *pCrcOut = alignedInit >> s;
    return;
  }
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
  const __m128i v = _mm_xor_si128(block(buf, k.byteReverse()), init96);
  if (n >= 4) {
    // V >> (128 - 8n) = M XOR alignedInit * x^(8n - 32).
    const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.shuffles()->shiftDown + 16 - n));
    *pCrcOut = reduceToCrc(_mm_shuffle_epi8(v, down), k) >> s;
    return;
  }
  // V >> (96 - 8n) = M * x^32 XOR alignedInit * x^(8n), below 2^56: the Barrett step alone.
  __m128i x;
  if (n == 3)
    x = _mm_srli_si128(v, 9);
  else if (n == 2)
    x = _mm_srli_si128(v, 10);
  else
    x = _mm_srli_si128(v, 11);
  *pCrcOut = barrett(x, k.kBarrett) >> s;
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
