// The upper halves of the ymm registers, cleared by the code that dirtied them. Legacy SSE
// code that runs while they hold data pays for it (a state transition per instruction on some
// processors, a merge dependency on others), and the compiler's own vzeroupper insertion runs
// only when it optimises and could be switched off by a flag: so every function that writes a
// 256-bit register opens an UpperStateGuard before its first 256-bit instruction, and the guard
// clears the halves on every way out. tests/check_upper_state.py proves it on the binaries.
#pragma once

#include <immintrin.h>

#include "frame/inline.h"
#include "frame/level.h"

namespace tov {

struct UpperStateGuard {
  UpperStateGuard() = default;
  UpperStateGuard(const UpperStateGuard&) = delete;
  UpperStateGuard& operator=(const UpperStateGuard&) = delete;
#if TOV_LEVEL >= 4
  // The intrinsic exists only where AVX does; GCC keeps 256-bit values from living across it.
  TOV_INLINE ~UpperStateGuard() { _mm256_zeroupper(); }
#else
  ~UpperStateGuard() {}  // nothing to clear; user-provided, so a guard is never an unused variable
#endif
};

}  // namespace tov
