// Addressing shared by the one-layer kernels: the receive rows, channel row bases and output
// cells of MmseParams, in 32-bit wrapping byte arithmetic (strides and offsets may be negative).
#pragma once

#include <stdint.h>

#include "mimo/lanes.h"
#include "mimo/params.h"

namespace tov::mimo::one_layer {

typedef int32_t __attribute__((aligned(1), may_alias)) I32u;

inline const uint8_t* byteOffset(const void* p, uint32_t bytes) {
  return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(p) + bytes);
}

// Rows the kernel runs: the narrowed count, but never past the 12 rows of the receive table
// (a count above 12 must not follow pointers outside it).
inline int rowsToRun(const MmseParams& p) {
  return p.numRow <= 0 ? 0 : p.numRow > kRxTableRows ? kRxTableRows : p.numRow;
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
TOV_LANE void storeCells(uint8_t* out, Vec128 z, int n) {
  vecStoreLaneI32(out, z, 0);
  if (n > 1) vecStoreLaneI32(out + 16, z, 1);
  if (n > 2) vecStoreLaneI32(out + 32, z, 2);
  if (n > 3) vecStoreLaneI32(out + 48, z, 3);
}

}  // namespace tov::mimo::one_layer
