// Load-time entry point of the DLLs: success for every reason, nothing else. The ELF build
// has no entry point of its own and no constructors.
#ifdef _WIN32
#include "frame/entries.h"

extern "C" __attribute__((stdcall, used)) int DllMain(void* instance, unsigned long reason, void* reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1;
}
#endif
