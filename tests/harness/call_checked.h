// Calls a stdcall function from assembly, the way a foreign caller would, and reports what
// a well-behaved callee must leave as it found it.
#pragma once

#include <stdint.h>

namespace tovtest {

struct CallCheck {
  uint32_t result;     // EAX
  int32_t espDelta;    // ESP after the call minus ESP before the arguments were pushed (0 for stdcall)
  uint32_t clobbered;  // bit 0 EBX, 1 ESI, 2 EDI, 3 EBP changed
  uint16_t fpuControlIn, fpuControlOut;
  uint32_t mxcsrIn, mxcsrOut;
  bool directionFlagIn, directionFlagOut;
  uint16_t fpuTagOut;   // x87 tag word after the call: 0xFFFF when no register is left in use
  uint32_t canaryHits;  // words changed in the caller's frame above the arguments
  bool avxChecked;      // upperAvxDirty is meaningful (the processor reports it)
  bool upperAvxDirty;   // the callee returned with the upper halves of the ymm registers in use
};

// What the caller sets up before the call.
struct CallSetup {
  int misalign = 0;            // ESP lowered by this many bytes (4, 8, 12: only 4-byte aligned)
  bool directionFlag = false;  // STD right before the call
  bool setMxcsr = false;       // MXCSR for the call (the caller's is restored afterwards)
  uint32_t mxcsr = 0x1F80;
  bool setFpuControl = false;  // x87 control word for the call (restored afterwards)
  uint16_t fpuControl = 0x037F;
};

// Pushes args[n-1] ... args[0] and calls fn, with ESP lowered by misalign bytes first
// (4, 8 or 12 give a stack that is only 4-byte aligned at the call). One thread at a time.
CallCheck callChecked(const void* fn, const uint32_t* args, int n, int misalign);
CallCheck callChecked(const void* fn, const uint32_t* args, int n, const CallSetup& setup);

// Why this processor's report of the upper AVX state cannot be trusted, so that callChecked
// leaves avxChecked false; nullptr where it can. tests/check_upper_state.py checks the same
// property from the binaries, wherever they run.
const char* upperAvxUncheckedWhy();

// MXCSR rounding-control values (bits 13 and 14) with all exceptions masked.
inline constexpr uint32_t kMxcsrNearest = 0x1F80, kMxcsrDown = 0x3F80, kMxcsrUp = 0x5F80, kMxcsrTowardZero = 0x7F80;
// The MXCSR bits that are control, not sticky exception flags: DAZ, masks, rounding, FTZ.
inline constexpr uint32_t kMxcsrControlBits = 0xFFC0;

}  // namespace tovtest
