// Checks the core library stand-in: "cpuid" expects the processor's own PCLMULQDQ answer,
// "no" expects the forced no of TOVCORE_NO_CLMUL. Unknown bits are always answered no.
#include <cpuid.h>
#include <stdio.h>
#include <string.h>

#include "tovcore.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  unsigned eax, ebx, ecx = 0, edx;
  const int hasClmul = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) ? 1 : 0;
  const int expected = strcmp(argv[1], "no") == 0 ? 0 : hasClmul;
  int failures = 0;
  for (int i = 0; i < 3; ++i) {  // constant for the life of the process
    const int answer = tovCpuProbe(TOVCORE_FEATURE_CLMUL) != 0;
    if (answer != expected) {
      printf("tovCpuProbe(0x800) = %d, expected %d\n", answer, expected);
      ++failures;
    }
  }
  if (tovCpuProbe(0x1000) != 0 || tovCpuProbe(0) != 0 || tovCpuProbe(0x800 | (1ull << 40)) != 0) {
    printf("unknown feature bits must be answered no\n");
    ++failures;
  }
  printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
  return failures ? 1 : 0;
}
