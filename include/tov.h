/* tov: baseband signal processing for 32-bit x86 (CRC and MIMO MMSE detection).
 *
 * Five deliverables export these 15 functions, each built for one instruction-set level:
 * tovek2 (SSE2), tovem3 (low-power SSSE3), toven4 (SSE4.2), toveq5 (AVX), tover6 (AVX2).
 * Every export but toveGetLibVersion returns a Status: 0 success, negative an error
 * (nothing was written), positive a warning (the result was produced). */
#ifndef TOV_H
#define TOV_H

#include <stdint.h>

#if defined(_WIN32)
#define TOV_STDCALL __stdcall
#else
#define TOV_STDCALL __attribute__((stdcall))
#endif

#if defined(TOV_BUILDING_LIBRARY)
#define TOV_API
#elif defined(_WIN32)
#define TOV_API __declspec(dllimport)
#else
#define TOV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t Status;

enum {
  kStatusOk = 0,
  kStatusNullPointer = -8,
  kStatusBadSize = -6,
  kStatusOptPolyMismatch = -5,
  kStatusBadBitOffset = -32,
  kStatusBadPolyWidth = -228,
  kStatusNoOptPolyWarning = 53
};

/* The deliverable's constant version record; never written or freed by anyone. */
typedef struct LibVersionRecord {
  int32_t versionMajor;
  int32_t versionMinor;
  int32_t versionUpdate;
  uint32_t revision;
  char cpuCode[4];         /* two-letter level code and two zero bytes */
  const char* nameText;    /* e.g. "tovE SSE2 (k2)" */
  const char* versionText; /* e.g. "2021.12.0 (r0x9b172c15)" */
  const char* dateText;    /* e.g. "Apr 25 2024" */
} LibVersionRecord;

#if defined(__GNUC__)
#define TOV_ALIGN8 __attribute__((aligned(8)))
#elif defined(_MSC_VER)
#define TOV_ALIGN8 __declspec(align(8))
#else
#define TOV_ALIGN8
#endif

/* Filled by tovsGenCRCOptPoly_8u and read by tovsCRC_8u of the same deliverable: 96 bytes,
 * 8-byte alignment (on i386 Linux too, where a plain uint64_t would align to 4). */
typedef struct CrcOptPolyRecord {
  TOV_ALIGN8 uint64_t genPoly;
  uint64_t mu;
  uint32_t foldConst[19];
  uint32_t reserved; /* padding, never written by the library */
} CrcOptPolyRecord;

/* A complex 16-bit sample: real part first. */
typedef struct Element16sc {
  int16_t re;
  int16_t im;
} Element16sc;

/* Export ordinals (DLLs only). */
enum {
  kOrdinalToveGetLibVersion = 1,
  kOrdinalTovsCRC16_1u = 2,
  kOrdinalTovsCRC16_8u = 3,
  kOrdinalTovsCRC24a_1u = 4,
  kOrdinalTovsCRC24a_8u = 5,
  kOrdinalTovsCRC24b_1u = 6,
  kOrdinalTovsCRC24b_8u = 7,
  kOrdinalTovsCRC24c_1u = 8,
  kOrdinalTovsCRC24c_8u = 9,
  kOrdinalTovsCRC_8u = 10,
  kOrdinalTovsGenCRCOptPoly_8u = 11,
  kOrdinalTovsMimoMMSE_1X2_16sc = 12,
  kOrdinalTovsMimoMMSE_1X4_16sc = 13,
  kOrdinalTovsMimoMMSE_2X2_16sc = 14,
  kOrdinalTovsMimoMMSE_2X4_16sc = 15
};

TOV_API const LibVersionRecord* TOV_STDCALL toveGetLibVersion(void);

TOV_API Status TOV_STDCALL tovsCRC16_1u(const uint8_t* pData, int32_t dataBitOffset, uint8_t* pCrcDst,
                                        int32_t crcBitOffset, int32_t dataBitLen);
TOV_API Status TOV_STDCALL tovsCRC16_8u(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut);
TOV_API Status TOV_STDCALL tovsCRC24a_1u(const uint8_t* pData, int32_t dataBitOffset, uint8_t* pCrcDst,
                                         int32_t crcBitOffset, int32_t dataBitLen);
TOV_API Status TOV_STDCALL tovsCRC24a_8u(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut);
TOV_API Status TOV_STDCALL tovsCRC24b_1u(const uint8_t* pData, int32_t dataBitOffset, uint8_t* pCrcDst,
                                         int32_t crcBitOffset, int32_t dataBitLen);
TOV_API Status TOV_STDCALL tovsCRC24b_8u(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut);
TOV_API Status TOV_STDCALL tovsCRC24c_1u(const uint8_t* pData, int32_t dataBitOffset, uint8_t* pCrcDst,
                                         int32_t crcBitOffset, int32_t dataBitLen);
TOV_API Status TOV_STDCALL tovsCRC24c_8u(const uint8_t* pData, int32_t dataLen, uint32_t* pCrcOut);

/* Generic CRC for a polynomial of width 8, 16, 24 or 32 (its top term included), most
 * significant bit first, no reflection, no final XOR. initValue is the initial register;
 * only its low `width` bits are used (a larger value is taken mod 2^width), so the stored
 * value is always the CRC, below 2^width, in every deliverable, with or without a record. */
TOV_API Status TOV_STDCALL tovsCRC_8u(const uint8_t* pData, int32_t dataLen, uint64_t genPoly,
                                      const CrcOptPolyRecord* pPolyRecord, uint32_t initValue,
                                      uint32_t* pCrcOut);
TOV_API Status TOV_STDCALL tovsGenCRCOptPoly_8u(uint64_t genPoly, CrcOptPolyRecord* pPolyRecord);

/* MMSE detection; the 14 arguments are the same for the four exports. */
#define TOV_MMSE_ARGS                                                                              \
  const Element16sc* const* ppChan, int32_t chanRowStride, int32_t chanOddRxOffset,                \
      int32_t chanLayer1Offset, const Element16sc* const* ppRx, int32_t noiseVar, Element16sc* outPtr, \
      int32_t outLayer1Offset, int32_t outGroupStride, int32_t numRow, int32_t numElem,            \
      int32_t spareArg12, float* pMetric, int32_t spareArg14

TOV_API Status TOV_STDCALL tovsMimoMMSE_1X2_16sc(TOV_MMSE_ARGS);
TOV_API Status TOV_STDCALL tovsMimoMMSE_1X4_16sc(TOV_MMSE_ARGS);
TOV_API Status TOV_STDCALL tovsMimoMMSE_2X2_16sc(TOV_MMSE_ARGS);
TOV_API Status TOV_STDCALL tovsMimoMMSE_2X4_16sc(TOV_MMSE_ARGS);

#ifdef __cplusplus
}
#endif

#endif /* TOV_H */
