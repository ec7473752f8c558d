// The MMSE layout as the kernels address it from the parameter block, in byte arithmetic that
// wraps in 32 bits as the addresses do:
// - receive data: row i of antenna r at rxPtr[r * 12 + i], elements 4 bytes apart;
// - channel: antennas 0 and 1 in the array at chanPtr[0], antennas 2 and 3 in the one at
//   chanPtr[1]; row i of an array i row strides after its start. Within a row, an even
//   antenna's layer 0 lies at the row base and its layer 1 2 * chanLayer1Offset after it; an odd
//   antenna's layer 0 2 * chanOddRxOffset after it and its layer 1 kChanOddRxLayer1Offset after
//   it. The second array's rows lie kChan1RowStride apart in the one-layer kernel and
//   2 * chanRowStride apart (as the first array's) in the two-layer one;
// - output: row i's cell of element k at outPtr + (i / 4) * 4 * outGroupStride + 16 * k +
//   4 * (i % 4), layer 1's 4 * outLayer1Offset after layer 0's.
// The block's elemStart and blockStart (zero from the front ends) move every stream to element
// elemStart + 12 * blockStart.
#pragma once

#include <stdint.h>

#include "frame/inline.h"
#include "mimo/params.h"

namespace tov::mimo {

// Antenna 1's (and 3's) layer-1 plane lies this many bytes after its channel row base,
// whatever the offset arguments say.
inline constexpr uint32_t kChanOddRxLayer1Offset = 14400;
// The rows of the one-layer kernel's second channel array lie this far apart, whatever
// chanRowStride holds.
inline constexpr uint32_t kChan1RowStride = 19200;

inline const uint8_t* byteOffset(const void* p, uint32_t bytes) {
  return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(p) + bytes);
}

// Bytes from a channel row to the next one of the first array, and from an even antenna's
// layer-0 plane to the odd antenna's.
inline uint32_t chanRowBytes(const MmseParams& p) { return 2u * uint32_t(p.chanRowStride); }
inline uint32_t chanOddBytes(const MmseParams& p) { return 2u * uint32_t(p.chanOddRxOffset); }

// Element 0 of receive row i of antenna r.
inline const uint8_t* rxRow(const MmseParams& p, int r, int i) {
  const uintptr_t block = static_cast<uintptr_t>(static_cast<intptr_t>(p.blockStart));
  const uintptr_t rxElem = 4 * (static_cast<uintptr_t>(static_cast<intptr_t>(p.elemStart)) + 12 * block);
  const uintptr_t rx0 = reinterpret_cast<uintptr_t>(p.rxPtr[r * kRxTableRows + i]);
  return reinterpret_cast<const uint8_t*>(rx0 + rxElem);
}

// Channel row base of row i in array c, rows rowBytes apart (the one-layer kernels).
inline const uint8_t* chanRow(const MmseParams& p, int c, int i, uint32_t rowBytes) {
  return byteOffset(p.chanPtr[c], uint32_t(48 * p.blockStart) + uint32_t(i) * rowBytes);
}
// The same address in the first array, in pointer arithmetic (the two-layer kernel). GCC's
// register allocation in the kernels' loops follows how their row base is spelled, and each
// family keeps the spelling it is fast with: chanRow costs toveq5's 2X2 a fifth of its speed,
// this one toven4's 1X4 a sixth (measured; the loops otherwise unchanged).
inline const uint8_t* chanRowFirstArray(const MmseParams& p, int i, uintptr_t rowBytes) {
  const uintptr_t block = static_cast<uintptr_t>(static_cast<intptr_t>(p.blockStart));
  return reinterpret_cast<const uint8_t*>(p.chanPtr[0]) + 48 * block + static_cast<uintptr_t>(i) * rowBytes;
}

// Row i's slot in the output cell of element 0 (layer 0).
inline uint8_t* outSlot(const MmseParams& p, int i) {
  const uintptr_t block = static_cast<uintptr_t>(static_cast<intptr_t>(p.blockStart));
  return reinterpret_cast<uint8_t*>(p.outPtr) +
      static_cast<uintptr_t>(i / 4) * (4 * static_cast<uintptr_t>(p.outGroupStride)) + 16 * 12 * block +
      4 * static_cast<uintptr_t>(i % 4);
}

// The two-layer kernel's planes relative to the first array's row base (the even antenna's
// layer 1, the odd antenna's layer 0, the second array), and layer 1's output relative to
// layer 0's.
struct PlaneOffsets {
  uintptr_t layer1, odd, array1, outLayer1;
};

inline PlaneOffsets planeOffsets(const MmseParams& p) {
  return {2 * static_cast<uintptr_t>(p.chanLayer1Offset), 2 * static_cast<uintptr_t>(p.chanOddRxOffset),
          reinterpret_cast<uintptr_t>(p.chanPtr[1]) - reinterpret_cast<uintptr_t>(p.chanPtr[0]),
          4 * static_cast<uintptr_t>(p.outLayer1Offset)};
}

// h(r, l) of the two-layer kernel, from the first array's row base at the current element
// (the one-layer kernels take the odd antenna's plane chanOddBytes() after the even one's).
TOV_INLINE const uint8_t* chanAt(const uint8_t* rowBase, const PlaneOffsets& L, int r, int l) {
  const uint8_t* base = r >= 2 ? rowBase + L.array1 : rowBase;
  if (r % 2 == 0) return l == 0 ? base : base + L.layer1;
  return l == 0 ? base + L.odd : base + kChanOddRxLayer1Offset;
}

}  // namespace tov::mimo
