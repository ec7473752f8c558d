// Bit-granular CRCs: not built yet; each entry reports an error and touches nothing.
#include "frame/entries.h"

TOV_ENTRY Status crc16Bits(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) { return kStatusBadSize; }
TOV_ENTRY Status crc24aBits(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) { return kStatusBadSize; }
TOV_ENTRY Status crc24bBits(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) { return kStatusBadSize; }
TOV_ENTRY Status crc24cBits(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) { return kStatusBadSize; }
