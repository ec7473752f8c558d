#include "harness/call_checked.h"

namespace {
struct RawContext {
  const void* fn;
  const uint32_t* args;
  int32_t n;
  int32_t misalign;
  uint32_t result;
  int32_t espDelta;
  uint32_t clobbered;
  uint32_t savedEsp;
  uint16_t fpuIn, fpuOut;
  uint32_t mxcsrIn;
  uint32_t mxcsrOut;
  uint32_t espBefore;
};
static_assert(sizeof(RawContext) == 48);
}  // namespace

extern "C" void callCheckedRaw(RawContext* ctx);

namespace tovtest {

CallCheck callChecked(const void* fn, const uint32_t* args, int n, int misalign) {
  RawContext ctx{fn, args, n, misalign, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  callCheckedRaw(&ctx);
  CallCheck c;
  c.result = ctx.result;
  c.espDelta = ctx.espDelta;
  c.clobbered = ctx.clobbered;
  c.fpuControlIn = ctx.fpuIn;
  c.fpuControlOut = ctx.fpuOut;
  c.mxcsrIn = ctx.mxcsrIn;
  c.mxcsrOut = ctx.mxcsrOut;
  return c;
}

}  // namespace tovtest
