// The four byte CRCs. Up to 16 bytes the bit-serial loop runs without asking the processor;
// above, one question decides between block folding and the bit-serial loop.
#include "crc/engine.h"
#include "frame/entries.h"

namespace {

using namespace tov::crc;

struct BytesFamily;  // the byte CRCs' own constant groups
template <uint64_t P>
const CrcConstGroup& kGroup = ConstGroupOf<P, BytesFamily>::kGroup;

// In tovek2 and tovem3 the folding is clmul-target code that only a yes may reach; it stays
// out of line there. From toven4 on it is ordinary code.
template <uint64_t P>
TOV_CLMUL_TARGET inline uint32_t foldBytes(const uint8_t* p, uint32_t n) {
  return crcFixedFold<P>(p, n, opaque(kGroup<P>));
}

// Above 16 bytes: one question, then folding or the bit-serial loop. Kept out of the entry
// so that the short path needs no access to the constant group or the import.
template <uint64_t P>
__attribute__((noinline)) uint32_t longInput(const uint8_t* p, uint32_t n) {
  if (tovCpuProbe(opaque(kGroup<P>)->featureMask) != 0) return foldBytes<P>(p, n);
  return crcBitSerial_8u<P>(p, n);
}

template <uint64_t P>
__attribute__((always_inline)) inline Status byteCrc(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut) {
  if (pData == nullptr || pCrcOut == nullptr) return kStatusNullPointer;
  if (dataLen <= 0) return kStatusBadSize;
  const uint32_t n = static_cast<uint32_t>(dataLen);
  *pCrcOut = n <= 16 ? crcBitSerial_8u<P>(pData, n) : longInput<P>(pData, n);
  return kStatusOk;
}

}  // namespace

#define TOV_BYTES_ENTRY(name, poly, ...) \
  TOV_ENTRY Status crc##name##Bytes(const uint8_t* d, int32_t n, uint32_t* o) { return byteCrc<poly>(d, n, o); }
TOV_FIXED_CRCS(TOV_BYTES_ENTRY)
