/* Built the way MSVC builds C (clang for i686-pc-windows-msvc, lld-link) and linked through
 * one deliverable's .lib import library, with no C runtime: every export is referenced, so
 * each decorated name (_tovsCRC24a_8u@12) has to resolve to the DLL's undecorated export.
 * The entry point's return value is the exit code. */
#include <stddef.h>

#include "tov.h"

/* The header's MSVC branch (__declspec alignment) gives the library's layouts. */
_Static_assert(sizeof(LibVersionRecord) == 32 && offsetof(LibVersionRecord, cpuCode) == 16, "LibVersionRecord layout");
_Static_assert(sizeof(CrcOptPolyRecord) == 96 && _Alignof(CrcOptPolyRecord) == 8 &&
                   offsetof(CrcOptPolyRecord, foldConst) == 16,
               "CrcOptPolyRecord layout");

int __stdcall start(void) {
  const void* volatile exports[15] = {/* volatile: every reference stays */
                                      (const void*)toveGetLibVersion,     (const void*)tovsCRC16_1u,
                                      (const void*)tovsCRC16_8u,          (const void*)tovsCRC24a_1u,
                                      (const void*)tovsCRC24a_8u,         (const void*)tovsCRC24b_1u,
                                      (const void*)tovsCRC24b_8u,         (const void*)tovsCRC24c_1u,
                                      (const void*)tovsCRC24c_8u,         (const void*)tovsCRC_8u,
                                      (const void*)tovsGenCRCOptPoly_8u,  (const void*)tovsMimoMMSE_1X2_16sc,
                                      (const void*)tovsMimoMMSE_1X4_16sc, (const void*)tovsMimoMMSE_2X2_16sc,
                                      (const void*)tovsMimoMMSE_2X4_16sc};
  for (int i = 0; i < 15; ++i)
    if (exports[i] == NULL) return 10 + i;
  const LibVersionRecord* r = toveGetLibVersion();
  if (r->cpuCode[0] != 'k' || r->cpuCode[1] != '2') return 2;
  static const uint8_t digits[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  uint32_t crc = 0;
  return tovsCRC24a_8u(digits, 9, &crc) == kStatusOk && crc == 0xCDE703u ? 0 : 1;
}
