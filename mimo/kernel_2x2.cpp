// The 2X2 kernel: not built yet; it writes nothing.
#include "mimo/params.h"

namespace tov::mimo {

Status mmseKernel_2X2_16sc(MmseParams*) { return kStatusOk; }

}  // namespace tov::mimo
