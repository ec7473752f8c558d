/* tov: baseband signal processing for 32-bit x86 (CRC and MIMO MMSE detection).
 *
 * Five deliverables export these 15 functions, each built for one instruction-set level:
 *   tovek2  SSE2                                     cpuCode "k2"
 *   tovem3  SSSE3, tuned for low-power processors    cpuCode "m3"
 *   toven4  SSE4.2 and POPCNT                        cpuCode "n4"
 *   toveq5  AVX, POPCNT and PCLMULQDQ                cpuCode "q5"
 *   tover6  AVX2, FMA, BMI, BMI2 and PCLMULQDQ       cpuCode "r6"
 * toven4 runs carry-less multiplication only after tovCpuProbe says the processor has it, so
 * it also runs, through its bit-serial paths, on an SSE4.2 processor without PCLMULQDQ.
 * All five export the same names (and, as DLLs, the same ordinals 1 to 15) with the same
 * arguments, the stdcall convention and the same status codes; a process loads one of them
 * for its processor. Loading runs no library code, so a deliverable whose instructions the
 * processor lacks may be loaded and its version read, but no operation of it called. Each
 * deliverable imports tovCpuProbe from tovcore, which must lie beside it. On Windows the loader
 * looks for tovcore.dll in the folder of the deliverable only when the deliverable sits in
 * the application's folder or is loaded by full path with LOAD_WITH_ALTERED_SEARCH_PATH:
 *   LoadLibraryExW(L"C:\\path\\to\\tover6.dll", NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
 * otherwise put that folder on the DLL search path (SetDllDirectoryW, or AddDllDirectory with
 * LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) before loading it, or link against the import library and
 * keep the pair beside the program.
 *
 * Conventions shared by every export:
 * - Every export but toveGetLibVersion returns a Status: 0 success, negative an error,
 *   positive a warning (the result was produced and stored).
 * - The arguments are checked first, in the order that each export lists below; the first
 *   failing check decides the status. On an error nothing has been written: no output,
 *   no record, no destination byte.
 * - Beyond those checks the arguments are trusted: buffer sizes are the caller's contract.
 * - No state is kept between calls, nothing is allocated, logged or locked, no global error
 *   value exists. Any number of threads may call any exports at once on separate outputs.
 * - The library never changes the floating-point control state. The CRC results never depend
 *   on it; the MMSE results do: at the AVX level the float-to-int conversion and every float
 *   operation round in the caller's current MXCSR rounding mode, and at the SSE level the
 *   float operations do (the conversion truncates), so a directed rounding mode moves some
 *   outputs by one unit (tovek2: about 50 of 28,800) and the last bits of the metrics.
 *
 * CRC convention (every CRC here): bits enter most significant bit first, nothing is
 * reflected, there is no final XOR; a polynomial is a 64-bit value including its top term
 * (0x1864CFB). The CRC of bytes b0..b(n-1) is M(x)*x^w mod P(x), M the bytes read as one
 * big-endian bit string, w the width. Same results in all five deliverables and on every
 * internal path; only speed differs, except where tovsCRC_8u and tovsGenCRCOptPoly_8u say.
 */
#ifndef TOV_H
#define TOV_H

#include <stdint.h>

/* The deliverables are 32-bit x86 code with stdcall exports; on any other target nothing here
 * could be linked, so say so once instead of a page of ignored-attribute warnings. */
#if !defined(__i386__) && !defined(_M_IX86)
/* clang-format off */
#error "tov.h is for 32-bit x86 only (the tov libraries are i386 code with stdcall exports): compile with -m32, an i686 toolchain or the MSVC x86 tools"
/* clang-format on */
#define TOV_STDCALL
#elif defined(_WIN32)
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

/* Every value an export returns; the same in all five deliverables. */
enum {
  kStatusOk = 0,               /* success; the result was produced */
  kStatusNullPointer = -8,     /* a required pointer (or one of the two channel pointers) is NULL */
  kStatusBadSize = -6,         /* a length or count is zero or negative */
  kStatusOptPolyMismatch = -5, /* tovsCRC_8u: the record's genPoly differs from genPoly */
  kStatusBadBitOffset = -32,   /* a _1u CRC: dataBitOffset or crcBitOffset is negative */
  kStatusBadPolyWidth = -228,  /* the polynomial's width is not 8, 16, 24 or 32 */
  kStatusNoOptPolyWarning = 53 /* warning, tovsCRC_8u: computed bit-serially, CRC stored */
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
 * 8-byte alignment (on i386 Linux too, where a plain uint64_t would align to 4).
 * genPoly is the polynomial as passed; mu = floor(x^64 / P'), foldConst[j] = x^e mod P' for the
 * exponents 64, 96, 160, ..., 1056, 2016, 2080, where P' is genPoly shifted up to degree 32.
 * tovek2 and tovem3 write and read only genPoly; toven4, toveq5 and tover6 write bytes 0..91
 * and read bytes 0..83, checking nothing but genPoly. So fill a record with the generator of
 * the deliverable that will read it. The caller owns the record; no operation needs it
 * aligned. */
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

/* toveGetLibVersion: the deliverable's record, the same pointer on every call and thread;
 * cannot fail. The values:
 *   tovek2, toveq5, tover6: 2021.12.0, revision 0x9B172C15, "Apr 25 2024"
 *   tovem3, toven4:         2021.11.0, revision 0xCD107B02, "Jan 30 2024"
 * nameText "tovE SSE2 (k2)", "tovE Tesk (m3)", "tovE SSE4.2 (n4)", "tovE AVX (q5)",
 * "tovE AVX2 (r6)"; versionText "2021.12.0 (r0x9b172c15)" (also the DLL's ProductVersion). */
TOV_API const LibVersionRecord* TOV_STDCALL toveGetLibVersion(void);

/* Bit-granular CRCs: tovsCRC16_1u (P = 0x11023, not 0x11021), tovsCRC24a_1u (gCRC24A,
 * 0x1864CFB), tovsCRC24b_1u (gCRC24B, 0x1800063), tovsCRC24c_1u (gCRC24C, 0x1B2B117).
 *   pData          input, only read: bytes pData[0] .. pData[n-1], n = ceil(dataBitLen / 8)
 *   dataBitOffset  low bits of pData[0] that lie below the data; they count as zero bits
 *                  (8 to 31, mod 32, clears the whole first byte; 32 acts as 0)
 *   pCrcDst        destination of the CRC
 *   crcBitOffset   bit of pCrcDst[0], counted from its least significant bit, that receives
 *                  CRC bit 0; the CRC is stored from there least significant bit first
 *   dataBitLen     bit position just past the data, counted from bit 0 of pData[0] (so it
 *                  includes dataBitOffset); a partial last byte keeps its LOW dataBitLen % 8
 *                  bits, its high bits count as zero
 * The message is the n bytes so masked, each processed whole, most significant bit first:
 * the masked bits take part as zeros where they stand, so only a field of whole bytes has
 * the CRC of its own bits. With dataBitOffset 0 and dataBitLen 8n the CRC equals the byte
 * CRC of the n bytes.
 * Checks, in order: pData NULL -8; pCrcDst NULL -8; dataBitLen <= 0 -6; dataBitOffset or
 * crcBitOffset negative -32. Otherwise returns 0 and writes, with nb = 2 (CRC16) or 3:
 * - crcBitOffset 0: pCrcDst[0..nb-1] = the CRC least significant byte first; nothing read.
 * - otherwise: v = CRC << (crcBitOffset % 32); pCrcDst[0] and pCrcDst[nb] get their bytes of
 *   v ORed in (their other bits are kept), pCrcDst[1..nb-1] are overwritten. The CRC is exact
 *   only where those two bytes held zeros in its positions; bits shifted past pCrcDst[nb]
 *   are lost, and pCrcDst[0..nb] are the only bytes touched.
 * All input is read before the destination is written, so pCrcDst = pData + dataBitLen / 8
 * with crcBitOffset = dataBitLen % 8 (and zeros above the data in that byte) attaches the
 * CRC right after the data in place. Note the byte order: a receiver-style check that runs
 * the CRC over data and parity and expects zero needs the parity most significant byte first.
 * Same bytes in every deliverable; every call asks tovCpuProbe once after its checks. */
TOV_API Status TOV_STDCALL tovsCRC16_1u(const uint8_t* pData, int32_t dataBitOffset, uint8_t* pCrcDst,
                                        int32_t crcBitOffset, int32_t dataBitLen);
/* Byte CRCs: tovsCRC16_8u (P = 0x11023, not 0x11021), tovsCRC24a_8u (0x1864CFB),
 * tovsCRC24b_8u (0x1800063), tovsCRC24c_8u (0x1B2B117).
 *   pData    the dataLen input bytes, only read (exactly those bytes)
 *   dataLen  number of bytes
 *   pCrcOut  receives the CRC as a 32-bit value, bits w and above zero (4 bytes written)
 * Checks, in order: pData NULL -8; pCrcOut NULL -8; dataLen <= 0 -6. Otherwise returns 0.
 * Check values over "123456789": 0x9867, 0xCDE703, 0x23EF52, 0xF48279. Same CRC in every
 * deliverable; asks tovCpuProbe once when dataLen > 16. */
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

/* tovsCRC_8u: CRC over bytes for any polynomial of width 8, 16, 24 or 32, from an initial
 * register value.
 *   pData, dataLen  the input bytes (only read)
 *   genPoly         the polynomial with its top term; width = index of its highest set bit
 *                   among bits 32..0 (bits 33..63 are not examined and do not change the CRC)
 *   pPolyRecord     optional record from tovsGenCRCOptPoly_8u of this deliverable; may be NULL
 *   initValue       initial register value, not reflected or complemented; only its low
 *                   width bits count (a larger value is taken mod 2^width in every
 *                   deliverable, with or without a record, so the stored value is always
 *                   the CRC)
 *   pCrcOut         receives the CRC, a value below 2^width
 * The CRC is ((initValue * x^(8 dataLen)) XOR (M * x^width)) mod P, the same in every
 * deliverable; the statuses differ:
 * tovek2, tovem3 (bit-serial): pData NULL -8; pCrcOut NULL -8; dataLen <= 0 -6; width not
 *   8/16/24/32 -228; a record whose genPoly differs -5; otherwise 0.
 * toveq5, tover6 (carry-less folding): the same pointer and length checks; then 0x18BB7,
 *   0x11023, 0x11021, 0x1864CFB, 0x1800063, 0x1B2B117 and 0x104C11DB7 (all 64 bits equal) are
 *   folded with built-in constants and return 0, any record ignored; otherwise width -228;
 *   no record: computed bit-serially, +53 (kStatusNoOptPolyWarning); record's genPoly
 *   differs -5; otherwise folded with the record, 0.
 * toven4: after the pointer and length checks asks tovCpuProbe once; yes acts as toveq5,
 *   no as tovek2 for the whole call. */
TOV_API Status TOV_STDCALL tovsCRC_8u(const uint8_t* pData, int32_t dataLen, uint64_t genPoly,
                                      const CrcOptPolyRecord* pPolyRecord, uint32_t initValue, uint32_t* pCrcOut);
/* tovsGenCRCOptPoly_8u: fills *pPolyRecord for genPoly.
 * Checks, in order: pPolyRecord NULL -8; width of genPoly (as tovsCRC_8u) not 8, 16, 24 or
 * 32 -228 (record untouched). Otherwise returns 0 after writing genPoly as passed (all 64
 * bits) and, in toven4, toveq5 and tover6, mu and foldConst[0..18] (bytes 0..91); tovek2
 * and tovem3 write genPoly only (bytes 0..7). reserved is never written. Never asks
 * tovCpuProbe. Fill once per polynomial, pass to every tovsCRC_8u call. */
TOV_API Status TOV_STDCALL tovsGenCRCOptPoly_8u(uint64_t genPoly, CrcOptPolyRecord* pPolyRecord);

/* MMSE detection; the 14 arguments are the same for the four exports.
 *   1X2: one layer, two receive antennas     2X2: two layers, two antennas
 *   1X4: one layer, four receive antennas    2X4: two layers, four antennas
 * Arguments (byte values are rounded down: channel ones to a multiple of 2, output ones to a
 * multiple of 4):
 *   ppChan            two channel array pointers, both non-NULL in every variant: [0] holds
 *                     antennas 0 and 1, [1] antennas 2 and 3 (read by 1X4 and 2X4 only)
 *   chanRowStride     bytes between the channel row bases of consecutive rows
 *   chanOddRxOffset   bytes from a row base to the odd antenna's (layer-0) plane
 *   chanLayer1Offset  bytes from a row base to the even antenna's layer-1 plane (2-layer)
 *   ppRx              table of 48 receive-row pointers, entry antenna * 12 + row; all 48 are
 *                     copied (the whole table must be readable), only used ones followed
 *   noiseVar          noise term added to the channel power; 1X4 uses only bits 16..31 (see
 *                     tovsMimoMMSE_1X4_16sc)
 *   outPtr            layer-0 output, in 16-byte output cells (below)
 *   outLayer1Offset   bytes from outPtr to the layer-1 output (2-layer)
 *   outGroupStride    bytes between the output cells of consecutive groups of 4 rows
 *   numRow, numElem   rows and elements per row, narrowed to their low 16 bits
 *   spareArg12/14     never read
 *   pMetric           float[2]: the two layer metrics (2-layer); must be non-NULL in all four,
 *                     the 1-layer exports never write it
 * Layout, row i, element k, antenna r, 16sc elements of 4 bytes:
 *   receive sample    ppRx[r * 12 + i] + 4k bytes
 *   channel row base  B = ppChan[r / 2] + i * chanRowStride; in 1X4 the rows of ppChan[1] lie
 *                     19200 bytes apart whatever chanRowStride says
 *   planes            even antenna layer 0 at B, odd antenna layer 0 at B + chanOddRxOffset,
 *                     even antenna layer 1 at B + chanLayer1Offset, odd antenna layer 1 at
 *                     B + 14400 (fixed, in both 2-layer exports); element k at +4k bytes.
 *                     So numElem up to 3600 keeps a 2-layer row's planes apart; 1200 elements
 *                     with the planes 4800 bytes apart make a row 19200 bytes long.
 *   output            outPtr + layer * outLayer1Offset + (i / 4) * outGroupStride + 16k
 *                     + 4 * (i % 4) bytes: each cell holds rows 4g..4g+3 of one element.
 * Caller contract, not checked: numRow 1..12, numElem 1..32767 and a multiple of 4, every
 * plane, row and cell so addressed valid.
 * Checks, in order: ppChan NULL, ppChan[0] NULL, ppChan[1] NULL, ppRx NULL, outPtr NULL
 * -8; numRow <= 0, numElem <= 0 -6; pMetric NULL -8 (the metric pointer comes last).
 * Otherwise returns 0 and writes numElem cells' slots per row and layer (and the 2 floats at
 * pMetric for 2-layer), nothing else.
 * Outputs are equalised symbols with 11 fraction bits (2048 stands for 1.0), saturated to
 * int16. Integer sums wrap in 32 bits: keep the channel power plus noiseVar below 2^31.
 * Deliverables differ in the last units (outputs) and last bits (metrics):
 *   tovek2, tovem3, toven4  reciprocal estimate refined once, float-to-int truncation
 *   toveq5, tover6          bare reciprocal estimate, conversion in the caller's rounding
 *                           mode (nearest-even by default); tover6 fuses multiply-adds in
 *                           the 2-layer exports
 *   2-layer metric sums     left to right in tovek2 and toveq5, pairwise in the others
 * The estimate's low bits come from the processor, so outputs can also differ by a unit
 * between processor models. A zero power (1X2: 0 to 2047, whose floor(P / 2048) is 0) or a
 * zero determinant (2-layer) gives outputs (-32768, -32768) and NaN metrics. A negative power
 * (1X2 with a negative noiseVar) divides by a negative floor(P / 2048) instead, which negates
 * the output: h0 = (1, 0), h1 = 0, noiseVar -2, y0 = (300, -200) gives (-299, 199) at the SSE
 * level (truncated) and (-300, 200) at the AVX level. See 1X4 for its own limits. */
/* tovsMimoMMSE_1X2_16sc: x = (conj(h0) y0 + conj(h1) y1) / floor(P / 2048) with
 * P = |h0|^2 + |h1|^2 + noiseVar (the power loses its low 11 bits before the division). */
TOV_API Status TOV_STDCALL tovsMimoMMSE_1X2_16sc(const Element16sc* const* ppChan, int32_t chanRowStride,
                                                 int32_t chanOddRxOffset, int32_t chanLayer1Offset,
                                                 const Element16sc* const* ppRx, int32_t noiseVar, Element16sc* outPtr,
                                                 int32_t outLayer1Offset, int32_t outGroupStride, int32_t numRow,
                                                 int32_t numElem, int32_t spareArg12, float* pMetric,
                                                 int32_t spareArg14);
/* tovsMimoMMSE_1X4_16sc: Q15 fixed point; x ~ 2048 * sum(conj(hr) yr) / (sum |hr|^2 +
 * 32768 * (noiseVar >> 16)): only bits 16..31 of noiseVar count and the noise term is about
 * noiseVar / 2, so pass twice the noise variance. Outputs lie in -16384..16383. The power
 * d = sum |hr|^2 / 32768 + (noiseVar >> 16) wraps at 65536 and its 16-bit reciprocal
 * saturates below 64: keep d between 64 and 65535 (d = 0 gives outputs of opposite sign). */
TOV_API Status TOV_STDCALL tovsMimoMMSE_1X4_16sc(const Element16sc* const* ppChan, int32_t chanRowStride,
                                                 int32_t chanOddRxOffset, int32_t chanLayer1Offset,
                                                 const Element16sc* const* ppRx, int32_t noiseVar, Element16sc* outPtr,
                                                 int32_t outLayer1Offset, int32_t outGroupStride, int32_t numRow,
                                                 int32_t numElem, int32_t spareArg12, float* pMetric,
                                                 int32_t spareArg14);
/* tovsMimoMMSE_2X2_16sc, tovsMimoMMSE_2X4_16sc: x = (H^H H + noiseVar I)^-1 H^H y for both
 * layers. pMetric[l] = N / (noiseVar * sum of d), d the layer's diagonal entry of
 * (H^H H + noiseVar I)^-1 and N = numRow * numElem: the reciprocal of the mean of
 * noiseVar * d (an SINR), written once per call; noiseVar 0 gives +infinity. */
TOV_API Status TOV_STDCALL tovsMimoMMSE_2X2_16sc(const Element16sc* const* ppChan, int32_t chanRowStride,
                                                 int32_t chanOddRxOffset, int32_t chanLayer1Offset,
                                                 const Element16sc* const* ppRx, int32_t noiseVar, Element16sc* outPtr,
                                                 int32_t outLayer1Offset, int32_t outGroupStride, int32_t numRow,
                                                 int32_t numElem, int32_t spareArg12, float* pMetric,
                                                 int32_t spareArg14);
TOV_API Status TOV_STDCALL tovsMimoMMSE_2X4_16sc(const Element16sc* const* ppChan, int32_t chanRowStride,
                                                 int32_t chanOddRxOffset, int32_t chanLayer1Offset,
                                                 const Element16sc* const* ppRx, int32_t noiseVar, Element16sc* outPtr,
                                                 int32_t outLayer1Offset, int32_t outGroupStride, int32_t numRow,
                                                 int32_t numElem, int32_t spareArg12, float* pMetric,
                                                 int32_t spareArg14);

/* Outside the caller contract, what the MMSE exports do (callers should not rely on it):
 * - numRow and numElem are narrowed to their low 16 bits (signed). A narrowed count of 0 or
 *   less returns 0 and writes no output: the 1-layer exports then write nothing at all, the
 *   2-layer exports still store both metrics, N / (noiseVar * 0) with N the narrowed
 *   numRow * numElem: NaN where N is 0 (numRow 65536, say), an infinity where it is negative.
 * - numRow above 12 (after narrowing) acts as 12: the receive table holds 12 rows per
 *   antenna, so no row past it is read or written (the 2-layer metrics count 12 rows).
 * - numElem not a multiple of 4: the 1-layer exports compute a last step of 1 to 3 elements
 *   exactly as a full one; the 2-layer exports leave the 1 to 3 elements past the last
 *   multiple of 4 unread and unwritten. Nothing at or past numElem is read or written. */

#ifdef __cplusplus
}
#endif

#endif /* TOV_H */
