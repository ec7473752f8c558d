// The folding kernels of the generic CRC, for white-box tests: present only where the
// generic CRC folds (n4 on).
#include "crc/fold_kernel.h"
#include "crc/opt_record.h"
#include "tests/internals/internals.h"

#if TOV_LEVEL >= 3

#define TOV_INTERNAL_CALL __attribute__((force_align_arg_pointer))

TOV_INTERNAL_EXPORT TOV_INTERNAL_CALL void internalCrcFoldKernel(const uint8_t* pData, uint32_t initValue,
                                                                 int32_t dataLen, int32_t width,
                                                                 const CrcOptPolyRecord* pPolyRecord,
                                                                 uint32_t* pCrcOut) {
  tov::crc::crcFoldKernel_8u(pData, initValue, dataLen, width, pPolyRecord, pCrcOut);
}

TOV_INTERNAL_EXPORT TOV_INTERNAL_CALL void internalCrcFoldKernel18BB7(const uint8_t* pData, uint32_t initValue,
                                                                      int32_t dataLen, int32_t width,
                                                                      const CrcOptPolyRecord* pPolyRecord,
                                                                      uint32_t* pCrcOut) {
  tov::crc::crcFoldKernel18BB7_8u(pData, initValue, dataLen, width, pPolyRecord, pCrcOut);
}

// The built-in records as the deliverable holds them.
TOV_INTERNAL_EXPORT const CrcOptPolyRecord* internalCrcBuiltinRecords() { return tov::crc::kCrcBuiltinRecords; }

#endif
