// MmseParams: the parameter block each MMSE front end clears, fills from its arguments and
// hands to its kernel. Channel strides and offsets are in 16-bit units, output strides and
// offsets in 4-byte units (the byte arguments shifted arithmetically). The front ends keep
// the block aligned to 16 bytes (32 in toveq5).
#pragma once

#include <stdint.h>

#include "tov.h"

namespace tov::mimo {

inline constexpr int kRxTableRows = 12;     // rows per antenna in the receive table
inline constexpr int kRxTableAntennas = 4;  // antennas in the receive table

struct MmseParams {
  const Element16sc* rxPtr[kRxTableAntennas * kRxTableRows];  // entry antenna * 12 + row
  const Element16sc* chanPtr[2];                              // [0]: antennas 0 and 1, [1]: antennas 2 and 3
  int32_t noiseVar;
  int16_t elemStart;   // never set: zero from the clearing
  int16_t blockStart;  // never set: zero from the clearing
  int16_t numElem;
  int16_t numRow;
  Element16sc* outPtr;
  float layerMetric[2];
  int32_t chanRowStride;     // 16-bit units
  int32_t chanOddRxOffset;   // 16-bit units
  int32_t chanLayer1Offset;  // 16-bit units; set by the two-layer front ends only (else 0)
  int32_t outLayer1Offset;   // 4-byte units
  int32_t outGroupStride;    // 4-byte units
};
static_assert(sizeof(MmseParams) == 244, "the block is plain 32-bit fields, no padding");

// Counts outside the caller contract. The block holds the low 16 bits of the count arguments
// as given, so a narrowed numRow may be above 12 or not positive, and a narrowed numElem not
// positive. The receive table holds 12 rows per antenna: a kernel detects the rows
// mmseRowCount() gives (numRow limited to 0..12) and the elements mmseElemCount() gives (0
// for a numElem below 1), so it never follows a pointer outside the 48 entries nor a row the
// table does not hold. With no rows or no elements it writes no output cell.
inline int mmseRowCount(const MmseParams& p) {
  return p.numRow < 0 ? 0 : (p.numRow > kRxTableRows ? kRxTableRows : p.numRow);
}
inline int mmseElemCount(const MmseParams& p) { return p.numElem < 0 ? 0 : p.numElem; }
// The rows the two-layer metric counts, N = numElem x mmseMetricRows() with both as the block
// holds them: numRow limited to the 12 rows the kernel detects, from above only (a count below
// 1 stays as it is, as numElem does).
inline int32_t mmseMetricRows(const MmseParams& p) { return p.numRow > kRxTableRows ? kRxTableRows : p.numRow; }

// The kernels validate nothing and return kStatusOk; the two-layer ones store layerMetric.
Status mmseKernel_1X2_16sc(MmseParams* params);
Status mmseKernel_1X4_16sc(MmseParams* params);
Status mmseKernel_2X2_16sc(MmseParams* params);
Status mmseKernel_2X4_16sc(MmseParams* params);

}  // namespace tov::mimo
