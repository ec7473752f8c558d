// The two-layer kernels, called with a parameter block that the test fills as the front end
// would, and their plain twins: every full group through the C++ element step, which the hand-placed
// loops of both levels must match bit for bit. The stack is realigned here because a
// Windows caller keeps only 4-byte alignment.
#include "mimo/kernel_2layer.h"
#include "mimo/params.h"
#include "tests/internals/internals.h"

TOV_INTERNAL_EXPORT __attribute__((force_align_arg_pointer)) int internalMmseKernel2X2(void* params) {
  return tov::mimo::mmseKernel_2X2_16sc(static_cast<tov::mimo::MmseParams*>(params));
}

TOV_INTERNAL_EXPORT __attribute__((force_align_arg_pointer)) int internalMmseKernel2X4(void* params) {
  return tov::mimo::mmseKernel_2X4_16sc(static_cast<tov::mimo::MmseParams*>(params));
}

TOV_INTERNAL_EXPORT __attribute__((force_align_arg_pointer)) int internalMmseKernel2X2Plain(void* params) {
  return tov::mimo::twolayer::runKernel<2, false>(static_cast<tov::mimo::MmseParams*>(params));
}

TOV_INTERNAL_EXPORT __attribute__((force_align_arg_pointer)) int internalMmseKernel2X4Plain(void* params) {
  return tov::mimo::twolayer::runKernel<4, false>(static_cast<tov::mimo::MmseParams*>(params));
}
