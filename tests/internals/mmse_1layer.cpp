// The one-layer kernels called with a block that the test fills as the front end would, and
// the 1X4 kernel's full steps in each of their forms.
#include "mimo/kernel_1x4.h"
#include "mimo/params.h"
#include "tests/internals/internals.h"

TOV_INTERNAL_EXPORT int32_t internalMmseKernel1X2(void* params) {
  return tov::mimo::mmseKernel_1X2_16sc(static_cast<tov::mimo::MmseParams*>(params));
}
TOV_INTERNAL_EXPORT int32_t internalMmseKernel1X4(void* params) {
  return tov::mimo::mmseKernel_1X4_16sc(static_cast<tov::mimo::MmseParams*>(params));
}

// One row's full steps of the 1X4 kernel: form 0 the readable step, 1 k2's step from SSE2 parts,
// 2 k2's hand-placed loop (in the SSE level only: legacy SSE code). streams holds h0 to h3 and
// y0 to y3, each bytes long (a multiple of 16); the cells go to out as the kernel stores them,
// 16 bytes apart over 4 * bytes. Returns -1 where the form is not there. The stack is realigned
// here because a Windows caller keeps only 4-byte alignment.
TOV_INTERNAL_EXPORT __attribute__((force_align_arg_pointer)) int32_t internalMmse1X4FullSteps(
    int form, const uint8_t* const streams[8], int32_t noiseVar, uint8_t* out, uint32_t bytes) {
  using namespace tov::mimo;
  using namespace tov::mimo::one_layer;
  const Streams st{streams[0], streams[1], streams[2], streams[3], streams[4], streams[5], streams[6], streams[7]};
  const int16_t w = int16_t(uint32_t(noiseVar) >> 16);
  const StepK2 ck2 = constantsK2(w);
  if (form == 2) {
    if constexpr (tov::kTraits.vectorBits() == 128) {
      fullStepsK2(ck2, st, out, bytes);
      return 0;
    }
    return -1;
  }
  const Step<Vec128> c{setI16(w, 0, w, 0, w, 0, w, 0), set1F32<Vec128>(2048.0f * 1024.0f), kRotSign, kLowWordMask};
  const auto whole = [](const uint8_t* q) { return load<Vec128>(q); };
  for (uint32_t at = 0; at < bytes; at += 16)
    storeCells(out + 4 * at, form == 0 ? step(c, st, at, whole) : stepK2(ck2, st, at, whole), 4);
  return 0;
}

// internalMmseParamsSize (the block's size as the library sees it) is in mmse_front_end.cpp.
