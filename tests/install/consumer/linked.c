/* Links one deliverable through its import library (Windows) or its shared object and calls
 * it by the names tov.h declares. Every export is referenced, so each decorated name has to
 * resolve. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "tov.h"

/* The records cross the export boundary: a C caller must see the library's layout. */
_Static_assert(sizeof(LibVersionRecord) == 32 && offsetof(LibVersionRecord, cpuCode) == 16 &&
                   offsetof(LibVersionRecord, dateText) == 28,
               "LibVersionRecord layout");
_Static_assert(sizeof(CrcOptPolyRecord) == 96 && _Alignof(CrcOptPolyRecord) == 8 &&
                   offsetof(CrcOptPolyRecord, mu) == 8 && offsetof(CrcOptPolyRecord, foldConst) == 16,
               "CrcOptPolyRecord layout");
_Static_assert(sizeof(Element16sc) == 4, "Element16sc layout");

static int levelRuns(const char* code) {
  __builtin_cpu_init();
  if (strcmp(code, "k2") == 0) return __builtin_cpu_supports("sse2");
  if (strcmp(code, "m3") == 0) return __builtin_cpu_supports("ssse3");
  if (strcmp(code, "n4") == 0) return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul");
  if (strcmp(code, "q5") == 0) return __builtin_cpu_supports("avx") && __builtin_cpu_supports("pclmul");
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("pclmul");
}

int main(void) {
  void* exports[] = {(void*)toveGetLibVersion,     (void*)tovsCRC16_1u,
                     (void*)tovsCRC16_8u,          (void*)tovsCRC24a_1u,
                     (void*)tovsCRC24a_8u,         (void*)tovsCRC24b_1u,
                     (void*)tovsCRC24b_8u,         (void*)tovsCRC24c_1u,
                     (void*)tovsCRC24c_8u,         (void*)tovsCRC_8u,
                     (void*)tovsGenCRCOptPoly_8u,  (void*)tovsMimoMMSE_1X2_16sc,
                     (void*)tovsMimoMMSE_1X4_16sc, (void*)tovsMimoMMSE_2X2_16sc,
                     (void*)tovsMimoMMSE_2X4_16sc};
  for (unsigned i = 0; i < sizeof exports / sizeof exports[0]; ++i) {
    if (exports[i] == NULL) {
      printf("export %u not bound\n", i + 1);
      return 1;
    }
  }

  const LibVersionRecord* r = toveGetLibVersion();
  printf("%s %s (%s)\n", r->nameText, r->versionText, r->cpuCode);
  if (strcmp(r->cpuCode, EXPECTED_CODE) != 0) {
    printf("expected cpuCode %s\n", EXPECTED_CODE);
    return 1;
  }
  if (!levelRuns(EXPECTED_CODE)) {
    printf("this processor lacks the level; no operation called\n");
    return 0;
  }

  /* A failed check and a real call: both return through the stdcall convention intact. */
  uint32_t crc = 0xAAAAAAAAu;
  if (tovsCRC24a_8u(NULL, 9, &crc) != kStatusNullPointer || crc != 0xAAAAAAAAu) {
    printf("NULL data not refused\n");
    return 1;
  }
  const uint8_t digits[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  Status s = tovsCRC24a_8u(digits, 9, &crc);
  if (s == kStatusOk && crc != 0xCDE703u) {
    printf("CRC24A of 123456789 is 0x%06X, expected 0xCDE703\n", (unsigned)crc);
    return 1;
  }
  printf("tovsCRC24a_8u(\"123456789\") status %d crc 0x%06X\n", (int)s, (unsigned)crc);
  return 0;
}
