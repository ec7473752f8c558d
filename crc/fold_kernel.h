// Record-driven folding kernels of the generic CRC, present in the deliverables whose generic
// CRC folds (n4 on). They compute, for any polynomial the width rule accepts,
//   CRC = ((initValue mod 2^width) * x^(8 dataLen) XOR M * x^width) mod P
// by carry-less multiplication, with every constant of a CrcOptPolyRecord entering its
// product as c * x^32 (so every value is carried 32 bits above the fixed engine's).
#pragma once

#include <stdint.h>

#include "frame/level.h"
#include "tov.h"

namespace tov::crc {

// Byte-shuffle windows: for r = 1..15 the 16 bytes from 16 - r (W) move a value up by r
// bytes, and W XOR 0x80 moves its top r bytes to the bottom; the bit-7 pattern of the latter
// is the tail's blend mask.
inline constexpr uint8_t kCrcShiftMasks[32] = {
    0x00, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,  //
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x00,
};

// Reads genPoly, mu and foldConst[0..16] of the record (bytes 0 to 83) and nothing else.
// dataLen 0 stores initValue mod 2^width; the generic CRC always passes 1 or more.
void crcFoldKernel_8u(const uint8_t* pData, uint32_t initValue, int32_t dataLen, int32_t width,
                      const CrcOptPolyRecord* pPolyRecord, uint32_t* pCrcOut);
// The same kernel with the constants of 0x18BB7 built in; pPolyRecord is not read.
void crcFoldKernel18BB7_8u(const uint8_t* pData, uint32_t initValue, int32_t dataLen, int32_t width,
                           const CrcOptPolyRecord* pPolyRecord, uint32_t* pCrcOut);

}  // namespace tov::crc
