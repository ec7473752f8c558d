/* tovcore: the core library the deliverables import their one function from. This
 * project ships a small stand-in for it (platform/tovcore.cpp). */
#ifndef TOVCORE_H
#define TOVCORE_H

#include <stdint.h>

#if defined(_WIN32)
#define TOVCORE_STDCALL __stdcall
#else
#define TOVCORE_STDCALL __attribute__((stdcall))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Feature bits of tovCpuProbe; unknown bits are answered no. */
#define TOVCORE_FEATURE_CLMUL 0x800u /* PCLMULQDQ (CPUID leaf 1, ECX bit 1) */

/* Nonzero when the processor has every feature of the mask. The answer is found once per
 * process and constant afterwards. Setting the environment variable TOVCORE_NO_CLMUL to
 * anything but "" or "0" before the first question makes it answer no for
 * TOVCORE_FEATURE_CLMUL, so that the fallback paths can be run on any processor. */
int32_t TOVCORE_STDCALL tovCpuProbe(uint64_t featureMask);

#ifdef __cplusplus
}
#endif

#endif
