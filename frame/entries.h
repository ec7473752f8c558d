// The 15 implementation entry points that exportSlotTable lists in ordinal order. Callers
// may arrive with only 4-byte stack alignment, so every entry realigns before it runs.
#pragma once

#include <stdint.h>

#include "tov.h"

// With stdcall the callee pops its own arguments, so a caller that disagrees on the parameter list
// is left with a wrong stack pointer.
#define TOV_ENTRY extern "C" __attribute__((stdcall, force_align_arg_pointer))

// The slot table stores these addresses as const void*, which drops their types, so the compiler
// cannot notice a signature here that differs from the export's in tov.h; change both together.
TOV_ENTRY const LibVersionRecord* getLibVersion();

TOV_ENTRY Status crc16Bits(const uint8_t* pData, int32_t dataBitOffset, uint8_t* pCrcDst, int32_t crcBitOffset,
                           int32_t dataBitLen);
TOV_ENTRY Status crc24aBits(const uint8_t* pData, int32_t dataBitOffset, uint8_t* pCrcDst, int32_t crcBitOffset,
                            int32_t dataBitLen);
TOV_ENTRY Status crc24bBits(const uint8_t* pData, int32_t dataBitOffset, uint8_t* pCrcDst, int32_t crcBitOffset,
                            int32_t dataBitLen);
TOV_ENTRY Status crc24cBits(const uint8_t* pData, int32_t dataBitOffset, uint8_t* pCrcDst, int32_t crcBitOffset,
                            int32_t dataBitLen);

TOV_ENTRY Status crc16Bytes(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut);
TOV_ENTRY Status crc24aBytes(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut);
TOV_ENTRY Status crc24bBytes(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut);
TOV_ENTRY Status crc24cBytes(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut);

// genPoly takes two 4-byte stack slots, so the six parameters make 28 bytes to pop.
TOV_ENTRY Status crcGeneric(const uint8_t* pData, int32_t dataLen, uint64_t genPoly,
                            const CrcOptPolyRecord* pPolyRecord, uint32_t initValue, uint32_t* pCrcOut);
TOV_ENTRY Status crcGenOptPoly(uint64_t genPoly, CrcOptPolyRecord* pPolyRecord);

// The shared macro keeps these four in step with the exports' prototypes. The spare arguments
// count among the 14 slots (56 bytes popped), so they must stay although they are unread.
TOV_ENTRY Status mmseFrontEnd1X2(TOV_MMSE_ARGS);
TOV_ENTRY Status mmseFrontEnd1X4(TOV_MMSE_ARGS);
TOV_ENTRY Status mmseFrontEnd2X2(TOV_MMSE_ARGS);
TOV_ENTRY Status mmseFrontEnd2X4(TOV_MMSE_ARGS);

// The one import of every deliverable (tovcore).
extern "C" __attribute__((stdcall)) int32_t tovCpuProbe(uint64_t featureMask);
