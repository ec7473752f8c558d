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

// Reads genPoly, mu and foldConst[0..16] of the record (bytes 0 to 83) and nothing else.
// dataLen 0 stores initValue mod 2^width; the generic CRC always passes 1 or more.
void crcFoldKernel_8u(const uint8_t* pData, uint32_t initValue, int32_t dataLen, int32_t width,
                      const CrcOptPolyRecord* pPolyRecord, uint32_t* pCrcOut);
// The same kernel with the constants of 0x18BB7 built in; pPolyRecord is not read.
void crcFoldKernel18BB7_8u(const uint8_t* pData, uint32_t initValue, int32_t dataLen, int32_t width,
                           const CrcOptPolyRecord* pPolyRecord, uint32_t* pCrcOut);

}  // namespace tov::crc
