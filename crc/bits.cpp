// The four bit-granular CRCs: the byte CRC of a message whose first byte loses its bits below
// the data offset and whose last byte keeps only its data bits, placed into the destination
// at a bit offset. The masked bytes exist only in registers: the input is never copied or
// written. Every call that passes the checks asks the processor once.
#include "crc/engine.h"
#include "frame/entries.h"

namespace {

using namespace tov::crc;

struct BitsFamily;  // the bit-granular CRCs' own constant groups
template <uint64_t P>
const CrcConstGroup& kGroup = ConstGroupOf<P, BitsFamily>::kGroup;

// Message byte I of an N-byte message: the first and the last byte with their masks (both on
// the same byte when N = 1).
template <uint32_t N, uint32_t I>
TOV_INLINE uint32_t messageByte(const uint8_t* p, uint32_t firstMask, uint32_t lastMask) {
  uint32_t b = p[I];
  if constexpr (I == 0) b &= firstMask;
  if constexpr (I == N - 1) b &= lastMask;
  return b;
}

// Gather by inserting bytes into the 128-bit value (toven4 and up).
template <uint32_t N, uint32_t I = 1>
TOV_CLMUL_TARGET TOV_INLINE __m128i insertBytes(__m128i v, const uint8_t* p, uint32_t firstMask, uint32_t lastMask) {
  if constexpr (I >= N) {
    return v;
  } else {
    v = _mm_insert_epi8(v, static_cast<int>(messageByte<N, I>(p, firstMask, lastMask)), I);
    return insertBytes<N, I + 1>(v, p, firstMask, lastMask);
  }
}

// Gather by unpacking (tovek2, tovem3): each byte moved into a register of its own, then
// interleaved pairwise, bytes to words to double words to quad words. Bytes from N on are
// zero registers.
template <uint32_t N, uint32_t I>
TOV_CLMUL_TARGET TOV_INLINE __m128i unpackByte(const uint8_t* p, uint32_t firstMask, uint32_t lastMask) {
  if constexpr (I < N) {
    return _mm_cvtsi32_si128(static_cast<int>(messageByte<N, I>(p, firstMask, lastMask)));
  } else {
    return _mm_setzero_si128();
  }
}

template <uint32_t N, uint32_t I>
TOV_CLMUL_TARGET TOV_INLINE __m128i unpackWord(const uint8_t* p, uint32_t fm, uint32_t lm) {
  if constexpr (I >= N)
    return _mm_setzero_si128();
  else
    return _mm_unpacklo_epi8(unpackByte<N, I>(p, fm, lm), unpackByte<N, I + 1>(p, fm, lm));
}

template <uint32_t N, uint32_t I>
TOV_CLMUL_TARGET TOV_INLINE __m128i unpackDword(const uint8_t* p, uint32_t fm, uint32_t lm) {
  if constexpr (I >= N)
    return _mm_setzero_si128();
  else
    return _mm_unpacklo_epi16(unpackWord<N, I>(p, fm, lm), unpackWord<N, I + 2>(p, fm, lm));
}

template <uint32_t N, uint32_t I>
TOV_CLMUL_TARGET TOV_INLINE __m128i unpackQword(const uint8_t* p, uint32_t fm, uint32_t lm) {
  if constexpr (I >= N)
    return _mm_setzero_si128();
  else
    return _mm_unpacklo_epi32(unpackDword<N, I>(p, fm, lm), unpackDword<N, I + 4>(p, fm, lm));
}

// G: message byte i in byte i, bytes N to 15 zero; reads exactly the N input bytes.
template <uint32_t N>
TOV_CLMUL_TARGET TOV_INLINE __m128i gather(const uint8_t* p, uint32_t firstMask, uint32_t lastMask) {
  if constexpr (N == 1) {
    return _mm_cvtsi32_si128(static_cast<int>(messageByte<1, 0>(p, firstMask, lastMask)));
  } else if constexpr (tov::kLevel >= tov::Level::n4) {
    const __m128i v = _mm_cvtsi32_si128(static_cast<int>(messageByte<N, 0>(p, firstMask, lastMask)));
    return insertBytes<N>(v, p, firstMask, lastMask);
  } else {
    return _mm_unpacklo_epi64(unpackQword<N, 0>(p, firstMask, lastMask), unpackQword<N, 8>(p, firstMask, lastMask));
  }
}

TOV_CLMUL_TARGET TOV_INLINE EdgeMasks edgeMasks(uint32_t firstMask, uint32_t lastMask) {
  return EdgeMasks{_mm_set_epi32(-1, -1, -1, static_cast<int>(0xFFFFFF00u | firstMask)),
                   _mm_set_epi32(static_cast<int>(0x00FFFFFFu | (lastMask << 24)), -1, -1, -1)};
}

// Short carry-less path, 1 to 16 bytes: gather, then byte reversal and right alignment in one
// shuffle (the reverse window at 16 - n: the message as one big-endian integer), then the
// reduction and the Barrett step.
template <uint64_t P>
TOV_CLMUL_TARGET TOV_INLINE uint32_t shortClmul(const uint8_t* p, uint32_t n, uint32_t firstMask, uint32_t lastMask,
                                                const CrcConstGroup* g) {
  __m128i v;
  switch (n) {
#define TOV_GATHER_CASE(N) \
  case N: v = gather<N>(p, firstMask, lastMask); break;
    TOV_GATHER_CASE(1)
    TOV_GATHER_CASE(2)
    TOV_GATHER_CASE(3)
    TOV_GATHER_CASE(4)
    TOV_GATHER_CASE(5)
    TOV_GATHER_CASE(6)
    TOV_GATHER_CASE(7)
    TOV_GATHER_CASE(8)
    TOV_GATHER_CASE(9)
    TOV_GATHER_CASE(10)
    TOV_GATHER_CASE(11)
    TOV_GATHER_CASE(12)
    TOV_GATHER_CASE(13)
    TOV_GATHER_CASE(14)
    TOV_GATHER_CASE(15)
#undef TOV_GATHER_CASE
    default: {  // 16: one load
      const EdgeMasks m = edgeMasks(firstMask, lastMask);
      v = _mm_and_si128(_mm_and_si128(loadBlock(p), m.first), m.last);
      break;
    }
  }
  const __m128i a =
      _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g->shuffles.reverse + 16 - n)));
  return reduceToCrc(a, GroupKeys{g}) >> FixedPoly<P>::kShift;
}

template <uint64_t P>
TOV_CLMUL_TARGET inline uint32_t clmulBits(const uint8_t* p, uint32_t n, uint32_t firstMask, uint32_t lastMask) {
  const CrcConstGroup* g = opaque(kGroup<P>);
  if (n <= 16) return shortClmul<P>(p, n, firstMask, lastMask, g);
  const EdgeMasks masks = edgeMasks(firstMask, lastMask);
  return crcFixedFold<P, true>(p, n, g, &masks);
}

template <uint64_t P>
inline uint32_t bitSerialBits(const uint8_t* p, uint32_t n, uint32_t firstMask, uint32_t lastMask) {
  using F = FixedPoly<P>;
  uint32_t s;
  if (n == 1) {
    s = bitSerialByte(0, p[0] & firstMask & lastMask, F::kAlignedLow);
  } else {
    s = bitSerialByte(0, p[0] & firstMask, F::kAlignedLow);
    s = bitSerialRun(s, p + 1, n - 2, F::kAlignedLow);
    s = bitSerialByte(s, p[n - 1] & lastMask, F::kAlignedLow);
  }
  return s >> F::kShift;
}

// Inline in the entry (as the byte CRCs' folding is, for the same reason: see bytes.cpp).
template <uint64_t P>
TOV_INLINE uint32_t messageCrc(const uint8_t* p, uint32_t n, uint32_t firstMask, uint32_t lastMask) {
  if (__builtin_expect(askClmul(), 1)) return clmulBits<P>(p, n, firstMask, lastMask);
  return bitSerialBits<P>(p, n, firstMask, lastMask);
}

template <uint64_t P>
TOV_INLINE Status bitCrc(const uint8_t* pData, int32_t dataBitOffset, uint8_t* pCrcDst, int32_t crcBitOffset,
                         int32_t dataBitLen) {
  if (pData == nullptr || pCrcDst == nullptr) return kStatusNullPointer;
  if (dataBitLen <= 0) return kStatusBadSize;
  if ((dataBitOffset | crcBitOffset) < 0) return kStatusBadBitOffset;

  const uint32_t bitLen = static_cast<uint32_t>(dataBitLen);
  const uint32_t n = (bitLen + 7) >> 3;  // unsigned: no overflow up to the int32 maximum
  const uint32_t r = bitLen & 7;
  // ((b >> s) << s) mod 256 with s = dataBitOffset mod 32, as a mask on b.
  const uint32_t firstMask = (0xFFFFFFFFu << (static_cast<uint32_t>(dataBitOffset) & 31)) & 0xFF;
  const uint32_t lastMask = r != 0 ? (1u << r) - 1 : 0xFF;  // the LOW r bits
  const uint32_t crc = messageCrc<P>(pData, n, firstMask, lastMask);

  // Every input byte has been read; only now is the destination touched.
  constexpr uint32_t nb = static_cast<uint32_t>(FixedPoly<P>::kWidth) / 8;
  if (crcBitOffset == 0) {
    pCrcDst[0] = static_cast<uint8_t>(crc);
    pCrcDst[1] = static_cast<uint8_t>(crc >> 8);
    if constexpr (nb == 3) pCrcDst[2] = static_cast<uint8_t>(crc >> 16);
  } else {
    const uint32_t v = crc << (static_cast<uint32_t>(crcBitOffset) & 31);
    pCrcDst[0] = static_cast<uint8_t>(pCrcDst[0] | v);
    pCrcDst[1] = static_cast<uint8_t>(v >> 8);
    if constexpr (nb == 3) pCrcDst[2] = static_cast<uint8_t>(v >> 16);
    pCrcDst[nb] = static_cast<uint8_t>(pCrcDst[nb] | (v >> (8 * nb)));
  }
  return kStatusOk;
}

}  // namespace

#define TOV_BITS_ENTRY(name, poly, ...)                                                                      \
  TOV_ENTRY Status crc##name##Bits(const uint8_t* d, int32_t dOff, uint8_t* c, int32_t cOff, int32_t bits) { \
    return bitCrc<poly>(d, dOff, c, cOff, bits);                                                             \
  }
TOV_FIXED_CRCS(TOV_BITS_ENTRY)
