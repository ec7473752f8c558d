// The two-layer kernel on four receive antennas: the two-antenna kernel's element step,
// accumulators and epilogue, with the integer sums taken over four antennas.
#include "mimo/kernel_2layer.h"

namespace tov::mimo {

Status mmseKernel_2X4_16sc(MmseParams* params) { return twolayer::runKernel<4>(params); }

}  // namespace tov::mimo
