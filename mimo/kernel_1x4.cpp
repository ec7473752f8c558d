// The 1X4 kernel: not built yet; it writes nothing.
#include "mimo/params.h"

namespace tov::mimo {

Status mmseKernel_1X4_16sc(MmseParams*) { return kStatusOk; }

}  // namespace tov::mimo
