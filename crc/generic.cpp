// The generic CRC tovsCRC_8u and its record generator tovsGenCRCOptPoly_8u, in two variants:
// bit-serial (k2, m3) and carry-less (n4, q5, r6; in n4 behind one processor-feature
// question per call, a no running the bit-serial variant for the rest of that call).
#include "crc/engine.h"
#include "crc/fold_kernel.h"
#include "crc/opt_record.h"
#include "frame/entries.h"
#include "frame/level.h"

namespace tov::crc {
namespace {

// The carry-less variant exists from n4 on; the generator of n4 is carry-less everywhere.
constexpr bool kFoldingVariant = kClmulBaseline;

// The engine's bit-serial loop, eight register steps per byte, on the register held with its
// top bit at bit 31 (the CRC times x^(32 - width)): bits move upward only, so those dropped
// (where x^width and the bits above of genPoly land) never reach the stored ones. initValue
// is taken mod 2^width by the shift, so the stored value is always the CRC, below 2^width,
// as in the folding kernels.
uint32_t crcBitSerialGeneric(const uint8_t* p, int32_t n, uint64_t genPoly, int32_t width, uint32_t initValue) {
  const int32_t s = 32 - width;
  return bitSerialRun(initValue << s, p, static_cast<uint32_t>(n), static_cast<uint32_t>(genPoly << s)) >> s;
}

// Steps after the pointer and length checks of the bit-serial variant.
Status genericBitSerial(const uint8_t* pData, int32_t dataLen, uint64_t genPoly, const CrcOptPolyRecord* pPolyRecord,
                        uint32_t initValue, uint32_t* pCrcOut) {
  const int32_t width = crcPolyWidth(genPoly);
  if (!crcWidthAccepted(width)) return kStatusBadPolyWidth;
  if (pPolyRecord != nullptr && recordFields(pPolyRecord)->genPoly != genPoly) return kStatusOptPolyMismatch;
  *pCrcOut = crcBitSerialGeneric(pData, dataLen, genPoly, width, initValue);
  return kStatusOk;
}

// Steps after the pointer and length checks (and the question of n4) of the carry-less
// variant: the built-in polynomials are dispatched before any width or record check.
Status genericFolding(const uint8_t* pData, int32_t dataLen, uint64_t genPoly, const CrcOptPolyRecord* pPolyRecord,
                      uint32_t initValue, uint32_t* pCrcOut) {
  if (genPoly == 0x18BB7) {
    crcFoldKernel18BB7_8u(pData, initValue, dataLen, 16, nullptr, pCrcOut);
    return kStatusOk;
  }
  static constexpr int kDispatchOrder[6] = {0, 1, 3, 4, 5, 6};
  static constexpr int32_t kBuiltinWidths[7] = {crcPolyWidth(kCrcBuiltinPolys[0]), crcPolyWidth(kCrcBuiltinPolys[1]),
                                                crcPolyWidth(kCrcBuiltinPolys[2]), crcPolyWidth(kCrcBuiltinPolys[3]),
                                                crcPolyWidth(kCrcBuiltinPolys[4]), crcPolyWidth(kCrcBuiltinPolys[5]),
                                                crcPolyWidth(kCrcBuiltinPolys[6])};
  for (int index : kDispatchOrder) {
    if (genPoly == kCrcBuiltinPolys[index]) {
      crcFoldKernel_8u(pData, initValue, dataLen, kBuiltinWidths[index], &kCrcBuiltinRecords[index], pCrcOut);
      return kStatusOk;
    }
  }
  const int32_t width = crcPolyWidth(genPoly);
  if (!crcWidthAccepted(width)) return kStatusBadPolyWidth;
  if (pPolyRecord == nullptr) {
    *pCrcOut = crcBitSerialGeneric(pData, dataLen, genPoly, width, initValue);
    return kStatusNoOptPolyWarning;
  }
  if (recordFields(pPolyRecord)->genPoly != genPoly) return kStatusOptPolyMismatch;
  crcFoldKernel_8u(pData, initValue, dataLen, width, pPolyRecord, pCrcOut);
  return kStatusOk;
}

}  // namespace
}  // namespace tov::crc

using namespace tov::crc;

TOV_ENTRY Status crcGeneric(const uint8_t* pData, int32_t dataLen, uint64_t genPoly,
                            const CrcOptPolyRecord* pPolyRecord, uint32_t initValue, uint32_t* pCrcOut) {
  if (pData == nullptr || pCrcOut == nullptr) return kStatusNullPointer;
  if (dataLen <= 0) return kStatusBadSize;
  if constexpr (kFoldingVariant) {
    if constexpr (tov::kTraits.clmulAfterProbe) {  // n4: carry-less only after a yes
      if (tovCpuProbe(kFeatureClmul) == 0) {
        return genericBitSerial(pData, dataLen, genPoly, pPolyRecord, initValue, pCrcOut);
      }
    }
    return genericFolding(pData, dataLen, genPoly, pPolyRecord, initValue, pCrcOut);
  } else {
    return genericBitSerial(pData, dataLen, genPoly, pPolyRecord, initValue, pCrcOut);
  }
}

TOV_ENTRY Status genCrcOptPoly(uint64_t genPoly, CrcOptPolyRecord* pPolyRecord) {
  if (pPolyRecord == nullptr) return kStatusNullPointer;
  if (!crcWidthAccepted(crcPolyWidth(genPoly))) return kStatusBadPolyWidth;
  if constexpr (kFoldingVariant) {
    fillOptRecord(genPoly, *recordFields(pPolyRecord));  // bytes 0 to 91
  } else {
    recordFields(pPolyRecord)->genPoly = genPoly;  // bytes 0 to 7
  }
  return kStatusOk;
}
