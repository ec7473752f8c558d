// The four MMSE front ends: the same checks in the same order, the same block, then each
// variant's kernel.
#include <immintrin.h>

#include "frame/entries.h"
#include "mimo/fill/zero_fill.h"
#include "mimo/front_end.h"

namespace tov::mimo {

Status mmseCheckAndFill(MmseParams* block, bool twoLayer, TOV_MMSE_ARGS) {
  if (ppChan == nullptr || ppChan[0] == nullptr || ppChan[1] == nullptr) return kStatusNullPointer;
  if (ppRx == nullptr || outPtr == nullptr) return kStatusNullPointer;
  if (numRow <= 0 || numElem <= 0) return kStatusBadSize;
  // Last, after the counts, and in every variant, though only two layers write through it.
  if (pMetric == nullptr) return kStatusNullPointer;

  zeroFill(block, sizeof(MmseParams));  // cannot fail: the block is there and not empty

  // The whole table, whichever antennas the kernel reads, 16 bytes at a time.
  static_assert(sizeof(block->rxPtr) % 16 == 0);
  const uint8_t* from = reinterpret_cast<const uint8_t*>(ppRx);
  uint8_t* to = reinterpret_cast<uint8_t*>(block->rxPtr);
  for (unsigned i = 0; i < sizeof(block->rxPtr); i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));

  block->chanPtr[0] = ppChan[0];
  block->chanPtr[1] = ppChan[1];
  block->noiseVar = noiseVar;
  block->numElem = static_cast<int16_t>(numElem);  // the low 16 bits
  block->numRow = static_cast<int16_t>(numRow);
  block->outPtr = outPtr;
  // Byte distances to 16-bit and 4-byte units, rounding toward minus infinity.
  block->chanRowStride = chanRowStride >> 1;
  block->chanOddRxOffset = chanOddRxOffset >> 1;
  if (twoLayer) block->chanLayer1Offset = chanLayer1Offset >> 1;
  block->outLayer1Offset = outLayer1Offset >> 2;
  block->outGroupStride = outGroupStride >> 2;
  return kStatusOk;
}

}  // namespace tov::mimo

using tov::mimo::mmseFrontEnd;

TOV_ENTRY Status mmse1X2(TOV_MMSE_ARGS) {
  return mmseFrontEnd<tov::mimo::mmseKernel_1X2_16sc, false>(TOV_MMSE_ARG_NAMES);
}
TOV_ENTRY Status mmse1X4(TOV_MMSE_ARGS) {
  return mmseFrontEnd<tov::mimo::mmseKernel_1X4_16sc, false>(TOV_MMSE_ARG_NAMES);
}
TOV_ENTRY Status mmse2X2(TOV_MMSE_ARGS) {
  return mmseFrontEnd<tov::mimo::mmseKernel_2X2_16sc, true>(TOV_MMSE_ARG_NAMES);
}
TOV_ENTRY Status mmse2X4(TOV_MMSE_ARGS) {
  return mmseFrontEnd<tov::mimo::mmseKernel_2X4_16sc, true>(TOV_MMSE_ARG_NAMES);
}
