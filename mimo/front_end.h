// The shape shared by the four MMSE front ends: check the arguments and fill the block (one
// step, so the block it builds can be examined on its own), call the kernel with the block,
// copy the layer metrics out in the two-layer forms.
#pragma once

#include "frame/inline.h"
#include "frame/level.h"
#include "mimo/mmse_args.h"
#include "mimo/params.h"

namespace tov::mimo {

inline constexpr int kMmseParamsAlign = kLevel == Level::q5 ? 32 : 16;

// Runs the checks in their order and returns the first failure, writing nothing; otherwise
// clears *block, fills it from the arguments and returns kStatusOk. chanLayer1Offset is
// stored only for two layers: the one-layer kernels never read it, and it stays 0.
Status mmseCheckAndFill(MmseParams* block, bool twoLayer, TOV_MMSE_ARGS);

template <Status (*Kernel)(MmseParams*), bool kTwoLayer>
TOV_INLINE Status mmseFrontEnd(TOV_MMSE_ARGS) {
  alignas(kMmseParamsAlign) MmseParams block;
  Status status = mmseCheckAndFill(&block, kTwoLayer, TOV_MMSE_ARG_NAMES);
  if (status != kStatusOk) return status;
  status = Kernel(&block);
  if constexpr (kTwoLayer) {
    // As bits: the metrics reach the caller exactly as the kernel stored them.
    typedef uint32_t Bits __attribute__((may_alias));
    reinterpret_cast<Bits*>(pMetric)[0] = reinterpret_cast<const Bits*>(block.layerMetric)[0];
    reinterpret_cast<Bits*>(pMetric)[1] = reinterpret_cast<const Bits*>(block.layerMetric)[1];
  }
  return status;
}

}  // namespace tov::mimo
