// Shared by the one-layer kernels: the stores of a step's cells. Their steps are templates
// over the lane type: one step of 4 elements (Vec128) and, in r6, two steps side by side
// (Vec256). The 256-bit form gives exactly the lanes of two 128-bit steps: every operation
// used works within each 128-bit half (the byte shuffles, packs, unpacks and pair sums of AVX2
// do), so it only halves the instruction count where the 8-register 32-bit code is issue-bound.
// The addressing is mimo/layout.h's.
#pragma once

#include <stdint.h>

#include "frame/upper_state.h"
#include "mimo/lanes.h"
#include "mimo/layout.h"
#include "mimo/params.h"

// The steps are templates over the lane type; GCC notes that __m128i's alignment attribute is
// not part of a template argument, which changes nothing here.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace tov::mimo::one_layer {

typedef int32_t __attribute__((aligned(1), may_alias)) I32u;

// The four results of a step into their cells, 16 bytes apart; a partial step stores n < 4.
// From n4 on each lane is extracted straight to its cell; below, without a 32-bit extraction,
// through a stack copy and plain 4-byte moves, which run beside the vector work.
TOV_INLINE void storeCells(uint8_t* out, Vec128 z, int n) {
  if constexpr (kTraits.has(kIsaSse41)) {
    storeLaneI32(out, z, 0);
    if (n > 1) storeLaneI32(out + 16, z, 1);
    if (n > 2) storeLaneI32(out + 32, z, 2);
    if (n > 3) storeLaneI32(out + 48, z, 3);
  } else {
    alignas(16) int32_t lanes[4];
    store(lanes, z);
    asm("" : "+m"(lanes));  // read the lanes back from memory, not as extractions
    *reinterpret_cast<I32u*>(out) = lanes[0];
    if (n > 1) *reinterpret_cast<I32u*>(out + 16) = lanes[1];
    if (n > 2) *reinterpret_cast<I32u*>(out + 32) = lanes[2];
    if (n > 3) *reinterpret_cast<I32u*>(out + 48) = lanes[3];
  }
}

// Two steps side by side (r6): the first step's cells, then the second's 64 bytes on.
TOV_INLINE void storeCells(uint8_t* out, Vec256 z) {
  storeCells(out, extractHalf(z, 0), 4);
  storeCells(out + 64, extractHalf(z, 1), 4);
}

}  // namespace tov::mimo::one_layer
