// The four byte CRCs. Up to 16 bytes the bit-serial loop runs without asking the processor;
// above, one question decides between block folding and the bit-serial loop.
#include "crc/engine.h"
#include "frame/entries.h"

namespace {

using namespace tov::crc;

// One constant group per export, each in its own read-only object.
alignas(64) constexpr CrcConstGroup kCrc16BytesConsts = makeConstGroup<0x11023>();
alignas(64) constexpr CrcConstGroup kCrc24aBytesConsts = makeConstGroup<0x1864CFB>();
alignas(64) constexpr CrcConstGroup kCrc24bBytesConsts = makeConstGroup<0x1800063>();
alignas(64) constexpr CrcConstGroup kCrc24cBytesConsts = makeConstGroup<0x1B2B117>();

// In tovek2 and tovem3 the folding is clmul-target code that only a yes may reach; it stays
// out of line there. From toven4 on it is ordinary code.
template <uint64_t P, const CrcConstGroup& G>
TOV_CLMUL_TARGET inline uint32_t foldBytes(const uint8_t* p, uint32_t n) {
  return crcFixedFold<P>(p, n, opaque(G));
}

// Above 16 bytes: one question, then folding or the bit-serial loop. Kept out of the entry
// so that the short path needs no access to the constant group or the import.
template <uint64_t P, const CrcConstGroup& G>
__attribute__((noinline)) uint32_t longInput(const uint8_t* p, uint32_t n) {
  if (tovCpuProbe(opaque(G)->featureMask) != 0) return foldBytes<P, G>(p, n);
  return crcBitSerial_8u<P>(p, n);
}

template <uint64_t P, const CrcConstGroup& G>
TOV_INLINE Status byteCrc(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut) {
  if (pData == nullptr || pCrcOut == nullptr) return kStatusNullPointer;
  if (dataLen <= 0) return kStatusBadSize;
  const uint32_t n = static_cast<uint32_t>(dataLen);
  *pCrcOut = n <= 16 ? crcBitSerial_8u<P>(pData, n) : longInput<P, G>(pData, n);
  return kStatusOk;
}

}  // namespace

TOV_ENTRY Status crc16Bytes(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut) {
  return byteCrc<0x11023, kCrc16BytesConsts>(pData, dataLen, pCrcOut);
}
TOV_ENTRY Status crc24aBytes(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut) {
  return byteCrc<0x1864CFB, kCrc24aBytesConsts>(pData, dataLen, pCrcOut);
}
TOV_ENTRY Status crc24bBytes(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut) {
  return byteCrc<0x1800063, kCrc24bBytesConsts>(pData, dataLen, pCrcOut);
}
TOV_ENTRY Status crc24cBytes(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut) {
  return byteCrc<0x1B2B117, kCrc24cBytesConsts>(pData, dataLen, pCrcOut);
}
