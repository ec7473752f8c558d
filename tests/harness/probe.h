// Control of the test double of tovcore's tovCpuProbe: the tests choose its answer and
// count its questions. On Windows the double is a tovcore.dll beside the test executable;
// on Linux the test executable exports tovCpuProbe itself, which interposes.
#pragma once

#include <stdint.h>

#if defined(_WIN32) && defined(TOV_PROBE_DOUBLE_BUILD)
#define TOV_PROBE_API extern "C" __declspec(dllexport)
#elif defined(_WIN32)
#define TOV_PROBE_API extern "C" __declspec(dllimport)
#else
#define TOV_PROBE_API extern "C" __attribute__((visibility("default")))
#endif

// answer: 1 yes, 0 no, -1 the processor's real answer (the default).
TOV_PROBE_API void probeDoubleReset(int32_t answer);
TOV_PROBE_API int32_t probeDoubleQuestions();
TOV_PROBE_API uint64_t probeDoubleLastMask();
// Whether this processor has carry-less multiplication (CPUID leaf 1, ECX bit 1).
TOV_PROBE_API int32_t probeDoubleHostHasClmul();
