// The two-layer kernel on two receive antennas.
#include "mimo/kernel_2layer.h"

namespace tov::mimo {

Status mmseKernel_2X2_16sc(MmseParams* params) { return twolayer::runKernel<2>(params); }

}  // namespace tov::mimo
