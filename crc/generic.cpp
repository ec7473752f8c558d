// Generic CRC and its record generator: not built yet; each entry reports an error and
// touches nothing.
#include "frame/entries.h"

TOV_ENTRY Status crcGeneric(const uint8_t*, int32_t, uint64_t, const CrcOptPolyRecord*, uint32_t, uint32_t*) {
  return kStatusBadSize;
}
TOV_ENTRY Status crcGenOptPoly(uint64_t, CrcOptPolyRecord*) { return kStatusBadSize; }
