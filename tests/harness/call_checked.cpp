#include "harness/call_checked.h"

#include <cpuid.h>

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
  uint32_t flags;  // 1 set DF, 2 set MXCSR, 4 set x87 control word, 8 check upper AVX state
  uint32_t mxcsrWanted;
  uint16_t fpuWanted, pad0;
  uint32_t mxcsrOrig;
  uint16_t fpuOrig, pad1;
  uint32_t eflagsOut;
  uint16_t fpuTag, pad2;
  uint32_t canaryHits;
  uint32_t xinuse;
  uint8_t fpuEnv[28];
};
static_assert(sizeof(RawContext) == 112);
static_assert(__builtin_offsetof(RawContext, flags) == 48 && __builtin_offsetof(RawContext, fpuEnv) == 84);

extern "C" void callCheckedRaw(RawContext* ctx);
extern "C" void callCheckedSseOnly();
extern "C" void callCheckedAvxDirty();

// XGETBV with ECX = 1 reports which state components are in use (CPUID 0Dh.1 EAX bit 2).
// nullptr when it does, else why not.
const char* whyNoAvxInUseReport() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_AVX) || !(c & bit_OSXSAVE))
    return "this processor (or its system) has no AVX state";
  if (__get_cpuid_max(0, nullptr) < 0xD) return "this processor has no CPUID leaf 0Dh";
  __cpuid_count(0xD, 1, a, b, c, d);
  if (!(a & (1u << 2))) return "this processor does not report which state is in use (no XGETBV with ECX = 1)";
  uint32_t lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6u) != 6u) return "the system does not keep the AVX state";
  return nullptr;
}

// Some processors (or their hypervisors) report the AVX state in use after legacy SSE code
// too; their report cannot tell a missing vzeroupper, so it is used only where a legacy-SSE
// callee comes back clean and an AVX one dirty.
const char* whyAvxReportInexact() {
  if (const char* why = whyNoAvxInUseReport()) return why;
  const uint32_t args[2] = {0x12345678, 0x9ABCDEF0};
  auto dirtyAfter = [&](void (*fn)()) {
    RawContext ctx{};
    ctx.fn = reinterpret_cast<const void*>(fn);
    ctx.args = args;
    ctx.n = 2;
    ctx.flags = 8;
    callCheckedRaw(&ctx);
    return (ctx.xinuse & 4u) != 0;
  };
  // The AVX callee first: on some processors legacy SSE code is reported dirty only once the
  // upper halves have been used.
  if (!dirtyAfter(callCheckedAvxDirty))
    return "this processor reports the upper state clean after AVX code left it dirty";
  if (dirtyAfter(callCheckedSseOnly))
    return "this processor (or its hypervisor) reports the upper state in use after legacy SSE code too";
  return nullptr;
}

}  // namespace

namespace tovtest {

const char* upperAvxUncheckedWhy() {
  static const char* const kWhy = whyAvxReportInexact();
  return kWhy;
}

CallCheck callChecked(const void* fn, const uint32_t* args, int n, const CallSetup& setup) {
  const bool avx = upperAvxUncheckedWhy() == nullptr;
  RawContext ctx{};
  ctx.fn = fn;
  ctx.args = args;
  ctx.n = n;
  ctx.misalign = setup.misalign;
  ctx.flags =
      (setup.directionFlag ? 1u : 0u) | (setup.setMxcsr ? 2u : 0u) | (setup.setFpuControl ? 4u : 0u) | (avx ? 8u : 0u);
  ctx.mxcsrWanted = setup.mxcsr;
  ctx.fpuWanted = setup.fpuControl;
  callCheckedRaw(&ctx);
  CallCheck c;
  c.result = ctx.result;
  c.espDelta = ctx.espDelta;
  c.clobbered = ctx.clobbered;
  c.fpuControlIn = ctx.fpuIn;
  c.fpuControlOut = ctx.fpuOut;
  c.mxcsrIn = ctx.mxcsrIn;
  c.mxcsrOut = ctx.mxcsrOut;
  c.directionFlagIn = setup.directionFlag;
  c.directionFlagOut = (ctx.eflagsOut & 0x400u) != 0;
  c.fpuTagOut = ctx.fpuTag;
  c.canaryHits = ctx.canaryHits;
  c.avxChecked = avx;
  c.upperAvxDirty = avx && (ctx.xinuse & 4u) != 0;
  return c;
}

CallCheck callChecked(const void* fn, const uint32_t* args, int n, int misalign) {
  CallSetup setup;
  setup.misalign = misalign;
  return callChecked(fn, args, n, setup);
}

}  // namespace tovtest
