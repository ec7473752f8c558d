// The four byte CRCs. Up to 16 bytes the bit-serial loop runs without asking the processor;
// above, one question decides between block folding and the bit-serial loop.
//
// A short call is bound by what surrounds the folding: the stub and its slot jump, the entry's
// stack realignment and the question (calls and returns, about ten taken branches) cost more
// than folding 17 bytes. So the entry is one function with the folding inline (out of line
// only where it is clmul-target code, in tovek2 and tovem3) and calls the import through its
// GOT slot, without the PLT's jump.
#include "crc/engine.h"
#include "frame/entries.h"

namespace {

using namespace tov::crc;

struct BytesFamily;  // the byte CRCs' own constant groups
template <uint64_t P>
const CrcConstGroup& kGroup = ConstGroupOf<P, BytesFamily>::kGroup;

// In tovek2 and tovem3 the folding is clmul-target code that only a yes may reach; it stays
// out of line there. From toven4 on it is ordinary code, inline in the entry.
template <uint64_t P>
TOV_CLMUL_TARGET inline uint32_t foldBytes(const uint8_t* p, uint32_t n) {
  return crcFixedFold<P>(p, n, opaque(kGroup<P>));
}

template <uint64_t P>
TOV_INLINE Status byteCrc(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut) {
  if (pData == nullptr || pCrcOut == nullptr) return kStatusNullPointer;
  if (dataLen <= 0) return kStatusBadSize;
  const uint32_t n = static_cast<uint32_t>(dataLen);
  uint32_t crc;
  if (__builtin_expect(n > 16, 1) && __builtin_expect(askClmul(), 1))
    crc = foldBytes<P>(pData, n);
  else
    crc = crcBitSerial_8u<P>(pData, n);
  *pCrcOut = crc;
  return kStatusOk;
}

}  // namespace

#define TOV_BYTES_ENTRY(name, poly, ...) \
  TOV_ENTRY Status crc##name##Bytes(const uint8_t* d, int32_t n, uint32_t* o) { return byteCrc<poly>(d, n, o); }
TOV_FIXED_CRCS(TOV_BYTES_ENTRY)
