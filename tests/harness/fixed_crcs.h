// The four fixed-polynomial CRCs, as the tests and fuzz targets drive them: the byte and
// bit-granular export of each, its polynomial and width, and its check value (the CRC of
// the ASCII digits 1 to 9).
#pragma once

#include <stdint.h>

#include "harness/api.h"

namespace tovtest {

using ByteCrcFn = decltype(Api::crc16Bytes);
using BitCrcFn = decltype(Api::crc16Bits);

struct FixedCrc {
  const char* name;
  const char* bytesExport;
  const char* bitsExport;
  ByteCrcFn Api::*bytes;
  BitCrcFn Api::*bits;
  uint64_t poly;
  int width;
  uint32_t check;
};

inline const FixedCrc kFixedCrcs[4] = {
    {"CRC16", "tovsCRC16_8u", "tovsCRC16_1u", &Api::crc16Bytes, &Api::crc16Bits, 0x11023, 16, 0x9867},
    {"CRC24A", "tovsCRC24a_8u", "tovsCRC24a_1u", &Api::crc24aBytes, &Api::crc24aBits, 0x1864CFB, 24, 0xCDE703},
    {"CRC24B", "tovsCRC24b_8u", "tovsCRC24b_1u", &Api::crc24bBytes, &Api::crc24bBits, 0x1800063, 24, 0x23EF52},
    {"CRC24C", "tovsCRC24c_8u", "tovsCRC24c_1u", &Api::crc24cBytes, &Api::crc24cBits, 0x1B2B117, 24, 0xF48279},
};

}  // namespace tovtest
