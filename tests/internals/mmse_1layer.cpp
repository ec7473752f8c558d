// The one-layer kernels called with a block that the test fills as the front end would.
#include "mimo/params.h"
#include "tests/internals/internals.h"

TOV_INTERNAL_EXPORT int32_t internalMmseKernel1X2(void* params) {
  return tov::mimo::mmseKernel_1X2_16sc(static_cast<tov::mimo::MmseParams*>(params));
}
TOV_INTERNAL_EXPORT int32_t internalMmseKernel1X4(void* params) {
  return tov::mimo::mmseKernel_1X4_16sc(static_cast<tov::mimo::MmseParams*>(params));
}
// internalMmseParamsSize (the block's size as the library sees it) is in mmse_front_end.cpp.
