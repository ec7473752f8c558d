// The 14 parameters of the four MMSE exports, as tov.h writes them out: for defining the
// front ends and the test-only functions that take the same arguments, and for passing them
// on. frame/entries.h declares the front ends with the exports' own types, so a list here
// that differs from tov.h does not compile.
#pragma once

#include "tov.h"

#define TOV_MMSE_ARGS                                                                                         \
  const Element16sc *const *ppChan, int32_t chanRowStride, int32_t chanOddRxOffset, int32_t chanLayer1Offset, \
      const Element16sc *const *ppRx, int32_t noiseVar, Element16sc *outPtr, int32_t outLayer1Offset,         \
      int32_t outGroupStride, int32_t numRow, int32_t numElem, int32_t spareArg12, float *pMetric, int32_t spareArg14

#define TOV_MMSE_ARG_NAMES                                                                                           \
  ppChan, chanRowStride, chanOddRxOffset, chanLayer1Offset, ppRx, noiseVar, outPtr, outLayer1Offset, outGroupStride, \
      numRow, numElem, spareArg12, pMetric, spareArg14
