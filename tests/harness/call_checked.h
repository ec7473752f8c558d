// Calls a stdcall function from assembly, the way a foreign caller would, and reports what
// a well-behaved callee must leave as it found it.
#pragma once

#include <stdint.h>

namespace tovtest {

struct CallCheck {
  uint32_t result;         // EAX
  int32_t espDelta;        // ESP after the call minus ESP before the arguments were pushed (0 for stdcall)
  uint32_t clobbered;      // bit 0 EBX, 1 ESI, 2 EDI, 3 EBP changed
  uint16_t fpuControlIn, fpuControlOut;
  uint32_t mxcsrIn, mxcsrOut;
};

// Pushes args[n-1] ... args[0] and calls fn, with ESP lowered by misalign bytes first
// (4, 8 or 12 give a stack that is only 4-byte aligned at the call).
CallCheck callChecked(const void* fn, const uint32_t* args, int n, int misalign);

}  // namespace tovtest
