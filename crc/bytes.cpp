// Byte CRCs: not built yet. Each entry runs the checks and the feature question in their
// order, then reports an error and writes nothing.
#include "frame/entries.h"

namespace {
Status notBuilt(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut) {
  if (pData == nullptr || pCrcOut == nullptr) return kStatusNullPointer;
  if (dataLen <= 0) return kStatusBadSize;
  if (dataLen > 16) (void)tovCpuProbe(0x800);
  return kStatusBadSize;
}
}  // namespace

TOV_ENTRY Status crc16Bytes(const uint8_t* p, int32_t n, uint32_t* out) { return notBuilt(p, n, out); }
TOV_ENTRY Status crc24aBytes(const uint8_t* p, int32_t n, uint32_t* out) { return notBuilt(p, n, out); }
TOV_ENTRY Status crc24bBytes(const uint8_t* p, int32_t n, uint32_t* out) { return notBuilt(p, n, out); }
TOV_ENTRY Status crc24cBytes(const uint8_t* p, int32_t n, uint32_t* out) { return notBuilt(p, n, out); }
