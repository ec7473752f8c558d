// The upper-state check's own fixture: three functions that leave the upper ymm halves dirty
// where legacy SSE code can run next, and two that do the same work cleanly. Built at -O1 and
// without the compiler's vzeroupper insertion, as an unguarded sanitizer build would be.
#include <immintrin.h>

#include "frame/upper_state.h"

#ifdef _WIN32
#define FIXTURE extern "C" __declspec(dllexport)
#else
#define FIXTURE extern "C" __attribute__((visibility("default")))
#endif

namespace {
inline void addEight(float* p) { _mm256_storeu_ps(p, _mm256_add_ps(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8))); }
}  // namespace

// No guard: back to the caller with the halves dirty.
FIXTURE void dirtyReturn(float* p) { addEight(p); }

FIXTURE void guardedReturn(float* p) {
  const tov::UpperStateGuard clean;
  addEight(p);
}

// Cleared on one way out, not on the other.
FIXTURE int clearsOnOnePath(float* p, int n) {
  addEight(p);
  if (n > 0) {
    _mm256_zeroupper();
    return 1;
  }
  return 0;
}

// A call out while dirty: the callee may be legacy SSE code.
FIXTURE void dirtyCall(float* p, void (*legacy)()) {
  addEight(p);
  legacy();
}

FIXTURE void guardedCall(float* p, void (*legacy)()) {
  {
    const tov::UpperStateGuard clean;
    addEight(p);
  }
  legacy();
}
