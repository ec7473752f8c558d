// Stand-in for the core library: answers the processor-feature question of the
// deliverables. CPUID traps to the hypervisor on a virtual machine, so the answer is found
// once and afterwards only returned.
#include "tovcore.h"

#include <cpuid.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#define TOVCORE_EXPORT  // exported by name through tovcore.def
#else
#define TOVCORE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr uint64_t kKnownFeatures = TOVCORE_FEATURE_CLMUL;

bool clmulForcedOff() {
#ifdef _WIN32
  char value[8];
  const DWORD n = GetEnvironmentVariableA("TOVCORE_NO_CLMUL", value, sizeof value);
  return n > 0 && !(n == 1 && value[0] == '0');
#else
  const char* value = getenv("TOVCORE_NO_CLMUL");
  return value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
#endif
}

uint64_t detectFeatures() {
  uint64_t features = 0;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL)) features |= TOVCORE_FEATURE_CLMUL;
  if (clmulForcedOff()) features &= ~uint64_t{TOVCORE_FEATURE_CLMUL};
  return features;
}

// The known features fit in 32 bits, so the cached answer is one plain 32-bit load (a 64-bit
// atomic load on i386 goes through the x87 unit and the stack). Bit 31 marks it as found;
// detection is idempotent, so a race only repeats it.
static_assert(kKnownFeatures < (uint64_t{1} << 31));
constexpr uint32_t kFound = uint32_t{1} << 31;
uint32_t gFeatures = 0;

}  // namespace

extern "C" TOVCORE_EXPORT int32_t TOVCORE_STDCALL tovCpuProbe(uint64_t featureMask) {
  uint32_t features = __atomic_load_n(&gFeatures, __ATOMIC_ACQUIRE);
  if (!(features & kFound)) {
    features = static_cast<uint32_t>(detectFeatures()) | kFound;
    __atomic_store_n(&gFeatures, features, __ATOMIC_RELEASE);
  }
  if (featureMask == 0 || (featureMask & ~kKnownFeatures) != 0) return 0;
  return (features & featureMask) == featureMask ? 1 : 0;
}
