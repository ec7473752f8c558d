// The MMSE front ends' steps, for white-box tests: the check-and-fill step into a caller's
// block, each variant's kernel on a caller's block, and the front end's shape run with a
// kernel that reports the address of the block it was given.
#include "mimo/front_end.h"
#include "tests/internals/internals.h"

using namespace tov::mimo;

namespace {

Status (*const kKernels[4])(MmseParams*) = {mmseKernel_1X2_16sc, mmseKernel_1X4_16sc, mmseKernel_2X2_16sc,
                                            mmseKernel_2X4_16sc};

const MmseParams* gSeenBlock;
Status recordBlock(MmseParams* block) {
  gSeenBlock = block;
  return kStatusOk;
}

}  // namespace

// variant: 0 1X2, 1 1X4, 2 2X2, 3 2X4.
TOV_INTERNAL_EXPORT int32_t internalMmseCheckAndFill(int variant, MmseParams* block, TOV_MMSE_ARGS) {
  return mmseCheckAndFill(block, variant >= 2, TOV_MMSE_ARG_NAMES);
}

TOV_INTERNAL_EXPORT int32_t internalMmseKernel(int variant, MmseParams* block) { return kKernels[variant](block); }

TOV_INTERNAL_EXPORT int32_t internalMmseParamsSize() { return sizeof(MmseParams); }

// A two-layer front end whose kernel records its block: returns the block's address. Entered
// like an export (callers may give only 4-byte stack alignment), but cdecl.
TOV_INTERNAL_EXPORT __attribute__((force_align_arg_pointer)) uint32_t internalMmseBlockAddress(TOV_MMSE_ARGS) {
  gSeenBlock = nullptr;
  if (mmseFrontEnd<recordBlock, true>(TOV_MMSE_ARG_NAMES) != kStatusOk) return 0;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(gSeenBlock));
}
