// Test double of tovcore: counts the questions and answers as the test chose. The benchmarks
// build it uncounted: a locked add and a fenced store per question would keep independent
// calls from overlapping, which a real core library's cached answer does not.
#include <cpuid.h>

#include "harness/probe.h"

namespace {
int32_t gAnswer = -1;
int32_t gQuestions = 0;
uint64_t gLastMask = 0;
}  // namespace

// CPUID traps to the hypervisor on a virtual machine (microseconds): ask it once.
TOV_PROBE_API int32_t probeDoubleHostHasClmul() {
  static const int32_t kHasClmul = [] {
    unsigned eax, ebx, ecx = 0, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) ? 1 : 0;
  }();
  return kHasClmul;
}

TOV_PROBE_API void probeDoubleReset(int32_t answer) {
  __atomic_store_n(&gAnswer, answer, __ATOMIC_SEQ_CST);
  __atomic_store_n(&gQuestions, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&gLastMask, 0, __ATOMIC_SEQ_CST);
}

TOV_PROBE_API int32_t probeDoubleQuestions() { return __atomic_load_n(&gQuestions, __ATOMIC_SEQ_CST); }
TOV_PROBE_API uint64_t probeDoubleLastMask() { return __atomic_load_n(&gLastMask, __ATOMIC_SEQ_CST); }

#ifdef _WIN32
#define TOV_PROBE_EXPORT extern "C"  // exported by name through the .def file
#else
#define TOV_PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TOV_PROBE_EXPORT __attribute__((stdcall)) int32_t tovCpuProbe(uint64_t featureMask) {
#ifndef TOV_PROBE_DOUBLE_UNCOUNTED
  __atomic_add_fetch(&gQuestions, 1, __ATOMIC_SEQ_CST);
  __atomic_store_n(&gLastMask, featureMask, __ATOMIC_SEQ_CST);
#endif
  int32_t answer = __atomic_load_n(&gAnswer, __ATOMIC_SEQ_CST);
  if (answer < 0) answer = probeDoubleHostHasClmul();
  return featureMask == 0x800 ? answer : 0;
}
