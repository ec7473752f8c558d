// Shared by the one-layer kernels: the addressing of MmseParams (receive rows, channel row
// bases, output cells) in 32-bit wrapping byte arithmetic and the stores of a step's cells.
// Their steps are templates over the lane type: one step of 4 elements (Vec128) and, in r6,
// two steps side by side (Vec256). The 256-bit form gives exactly the lanes of two 128-bit
// steps: every operation used works within each 128-bit half (the byte shuffles, packs,
// unpacks and pair sums of AVX2 do), so it only halves the instruction count where the
// 8-register 32-bit code is issue-bound.
#pragma once

#include <stdint.h>

#include "frame/upper_state.h"
#include "mimo/lanes.h"
#include "mimo/params.h"

// The steps are templates over the lane type; GCC notes that __m128i's alignment attribute is
// not part of a template argument, which changes nothing here.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace tov::mimo::one_layer {

typedef int32_t __attribute__((aligned(1), may_alias)) I32u;

inline const uint8_t* byteOffset(const void* p, uint32_t bytes) {
  return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(p) + bytes);
}

// Element 0 of receive row i of antenna r.
inline const uint8_t* rxRow(const MmseParams& p, int r, int i) {
  return byteOffset(p.rxPtr[r * kRxTableRows + i], uint32_t(4 * (p.elemStart + 12 * p.blockStart)));
}

// Channel row base of row i in array c, rows rowBytes apart.
inline const uint8_t* chanRow(const MmseParams& p, int c, int i, uint32_t rowBytes) {
  return byteOffset(p.chanPtr[c], uint32_t(48 * p.blockStart) + uint32_t(i) * rowBytes);
}

// Row i's slot in the output cell of element 0.
inline uint8_t* outSlot(const MmseParams& p, int i) {
  return const_cast<uint8_t*>(byteOffset(
      p.outPtr, uint32_t(i >> 2) * (4u * uint32_t(p.outGroupStride)) + uint32_t(16 * 12 * p.blockStart) +
                    uint32_t(4 * (i & 3))));
}

// The four results of a step into their cells, 16 bytes apart; a partial step stores n < 4.
// From n4 on each lane is extracted straight to its cell; below, without a 32-bit extraction,
// through a stack copy and plain 4-byte moves, which run beside the vector work.
TOV_LANE void storeCells(uint8_t* out, Vec128 z, int n) {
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

#if TOV_LEVEL >= 5
// Two steps side by side (r6): the first step's cells, then the second's 64 bytes on.
TOV_LANE void storeCells(uint8_t* out, Vec256 z) {
  storeCells(out, extractHalf(z, 0), 4);
  storeCells(out + 64, extractHalf(z, 1), 4);
}
#endif

}  // namespace tov::mimo::one_layer
