// The calling convention and the processor state, checked from assembly: every export on
// every path pops exactly its argument bytes, keeps EBX, ESI, EDI and EBP, works from a stack
// that is only 4-byte aligned, writes nothing in its caller's frame, and leaves the direction
// flag, the x87 control word and register stack, MXCSR's control bits and the upper AVX state
// as it found them; the MMSE exports under each rounding mode the caller may choose.
#include "harness/call_checked.h"
#include "harness/export_calls.h"
#include "harness/tov_test.h"

namespace tovtest {
namespace {

using calls::Outcome;
using calls::Placement;

struct Checked {
  Outcome outcome;
  CallCheck check;
};

Checked runChecked(const Api& api, const calls::Call& c, const CallSetup& setup) {
  calls::Placed p(c, Placement::kHeap);
  if (c.probe >= 0) probeDoubleReset(c.probe);
  Checked r;
  r.check = callChecked(exportAddress(api, c.exportIndex), p.words(), p.wordCount(), setup);
  if (r.check.upperAvxDirty) {
    // The in-use report can be set by an interrupt's state restore (seen once per few thousand
    // calls on a virtual machine); a callee without vzeroupper leaves it dirty every time.
    calls::Placed again(c, Placement::kHeap);
    r.check.upperAvxDirty =
        callChecked(exportAddress(api, c.exportIndex), again.words(), again.wordCount(), setup).upperAvxDirty;
  }
  if (c.probe >= 0) probeDoubleReset(-1);
  r.outcome.status = r.check.result;
  r.outcome.outputs = p.outputs();
  r.outcome.damage = p.damage();
  return r;
}

// Everything a callee must leave as it found it; empty when all is well.
std::string stateFaults(const CallCheck& c, const CallSetup& setup, int argWords) {
  std::string f;
  if (c.espDelta != 0) f += "popped " + std::to_string(4 * argWords + c.espDelta) + " argument bytes; ";
  if (c.clobbered & 1) f += "EBX changed; ";
  if (c.clobbered & 2) f += "ESI changed; ";
  if (c.clobbered & 4) f += "EDI changed; ";
  if (c.clobbered & 8) f += "EBP changed; ";
  if (c.fpuControlOut != c.fpuControlIn) f += "x87 control word changed; ";
  if (c.fpuTagOut != 0xFFFF) f += "x87 registers left in use (MMX without EMMS?); ";
  if ((c.mxcsrOut & kMxcsrControlBits) != (c.mxcsrIn & kMxcsrControlBits)) f += "MXCSR control changed; ";
  if (setup.setMxcsr && (c.mxcsrIn & kMxcsrControlBits) != (setup.mxcsr & kMxcsrControlBits))
    f += "harness: MXCSR not set; ";
  if (c.directionFlagOut != c.directionFlagIn) f += "direction flag changed; ";
  if (c.canaryHits) f += std::to_string(c.canaryHits) + " words of the caller's frame written; ";
  if (c.upperAvxDirty) f += "returned with the upper ymm state in use (no vzeroupper); ";
  return f;
}

// The harness itself catches each fault, from deliberately faulty callees.
extern "C" void badPopsTooFew();
extern "C" void badClobbersEsi();
extern "C" void badSetsDirection();
extern "C" void badChangesRounding();
extern "C" void badLeavesX87Value();
extern "C" void badWritesAboveArgs();
extern "C" void badDirtiesUpperAvx();
extern "C" void goodTwoArgs();
#ifdef _WIN32
#define ASM_SYM(x) "_" #x
#else
#define ASM_SYM(x) #x
#endif
asm(".text\n"
    ".globl " ASM_SYM(goodTwoArgs) "\n" ASM_SYM(goodTwoArgs) ": ret $8\n"
    ".globl " ASM_SYM(badPopsTooFew) "\n" ASM_SYM(badPopsTooFew) ": ret $4\n"
    ".globl " ASM_SYM(badClobbersEsi) "\n" ASM_SYM(badClobbersEsi) ": xorl %esi, %esi\n ret $8\n"
    ".globl " ASM_SYM(badSetsDirection) "\n" ASM_SYM(badSetsDirection) ": std\n ret $8\n"
    ".globl " ASM_SYM(badChangesRounding) "\n" ASM_SYM(badChangesRounding) ": subl $4, %esp\n stmxcsr (%esp)\n"
    " orl $0x6000, (%esp)\n ldmxcsr (%esp)\n addl $4, %esp\n ret $8\n"
    ".globl " ASM_SYM(badLeavesX87Value) "\n" ASM_SYM(badLeavesX87Value) ": fld1\n ret $8\n"
    ".globl " ASM_SYM(badWritesAboveArgs) "\n" ASM_SYM(badWritesAboveArgs) ": movl $0, 12(%esp)\n ret $8\n"
    ".globl " ASM_SYM(badDirtiesUpperAvx) "\n" ASM_SYM(badDirtiesUpperAvx) ": vcmptrueps %ymm1, %ymm1, %ymm1\n ret $8\n");

TEST(ReliabilityHarness, CallCheckerSeesEachFault) {
  const uint32_t args[2] = {1, 2};
  CallSetup s;
  struct Case {
    void (*fn)();
    const char* fault;  // expected in the report; "" for the well-behaved callee
  } cases[] = {{goodTwoArgs, ""},
               {badPopsTooFew, "popped 4 argument bytes"},
               {badClobbersEsi, "ESI changed"},
               {badSetsDirection, "direction flag changed"},
               {badChangesRounding, "MXCSR control changed"},
               {badLeavesX87Value, "x87 registers left in use"},
               {badWritesAboveArgs, "1 words of the caller's frame written"}};
  for (const Case& c : cases) {
    for (int misalign : {0, 4, 8, 12}) {
      s.misalign = misalign;
      const std::string f = stateFaults(callChecked(reinterpret_cast<const void*>(c.fn), args, 2, s), s, 2);
      if (*c.fault == 0) {
        EXPECT_EQ(f, "");
      } else {
        EXPECT_NE(f.find(c.fault), std::string::npos) << c.fault << " not reported: " << f;
      }
    }
  }
  // A direction flag that the caller set and the callee keeps is no fault.
  s.misalign = 0;
  s.directionFlag = true;
  EXPECT_EQ(stateFaults(callChecked(reinterpret_cast<const void*>(goodTwoArgs), args, 2, s), s, 2), "");
}

// The calls below check the upper AVX state only where the processor's in-use report is exact;
// elsewhere this test says so, and only the binary check (linux/win.upper_state) covers it.
TEST(ReliabilityHarness, UpperAvxStateIsChecked) {
  if (const char* why = upperAvxUncheckedWhy()) GTEST_SKIP() << "upper AVX state not checked at run time: " << why;
  const uint32_t args[2] = {1, 2};
  const CallSetup s;
  EXPECT_EQ(stateFaults(callChecked(reinterpret_cast<const void*>(goodTwoArgs), args, 2, s), s, 2), "");
  const std::string f = stateFaults(callChecked(reinterpret_cast<const void*>(badDirtiesUpperAvx), args, 2, s), s, 2);
  EXPECT_NE(f.find("upper ymm"), std::string::npos) << f;
}

class ReliabilityConvention : public DeliverableTest {};

TEST_P(ReliabilityConvention, EveryPathKeepsTheCallersState) {
  auto all = calls::sweepCalls(lib(), hostHasClmul());
  for (auto& r : calls::rejectedCalls(lib())) all.push_back(std::move(r));
  int i = 0;
  for (const calls::Call& c : all) {
    const Outcome reference = calls::run(lib(), c, Placement::kHeap);
    // Each call from an aligned stack and from one misalignment, in turn 4, 8 and 12.
    for (int misalign : {0, 4 + 4 * (i++ % 3)}) {
      CallSetup s;
      s.misalign = misalign;
      const Checked r = runChecked(lib(), c, s);
      EXPECT_EQ(stateFaults(r.check, s, kArgWords[c.exportIndex]), "") << c.name << " misalign " << misalign;
      EXPECT_TRUE(r.outcome == reference) << c.name << " misalign " << misalign << ": another result than a C caller's";
      EXPECT_EQ(r.outcome.damage, "") << c.name;
    }
  }
}

TEST_P(ReliabilityConvention, MmseUnderEveryRoundingModeAndX87Setting) {
  std::mt19937 rng(11);
  const uint32_t modes[] = {kMxcsrNearest, kMxcsrDown, kMxcsrUp, kMxcsrTowardZero};
  {  // An emulator (valgrind) may keep neither flush-to-zero nor the x87 precision.
    const uint32_t args[2] = {};
    CallSetup s;
    s.setMxcsr = true;
    s.mxcsr = kMxcsrTowardZero | 0x8040u;
    s.setFpuControl = true;
    s.fpuControl = 0x047F;
    const CallCheck c = callChecked(reinterpret_cast<const void*>(goodTwoArgs), args, 2, s);
    if (c.mxcsrIn != s.mxcsr || c.fpuControlIn != s.fpuControl)
      GTEST_SKIP() << "this processor or emulator does not keep the control state the caller sets";
  }
  for (int e : {exports::mmse1X2, exports::mmse1X4, exports::mmse2X2, exports::mmse2X4}) {
    for (const calls::MmseShape& shape : {calls::MmseShape{e, 5, 12}, calls::MmseShape{e, 12, 8}}) {
      const calls::Call c = calls::mmseCall(shape, rng);
      for (uint32_t mode : modes) {
        for (bool ftz : {false, true}) {
          CallSetup s;
          s.misalign = 4;
          s.setMxcsr = true;
          s.mxcsr = mode | (ftz ? 0x8040u : 0u);  // with flush-to-zero and denormals-are-zero too
          // An x87 control word other than the default: single precision, rounding down.
          s.setFpuControl = true;
          s.fpuControl = 0x047F;
          const Checked r = runChecked(lib(), c, s);
          EXPECT_EQ(stateFaults(r.check, s, 14), "") << c.name << " MXCSR " << std::hex << s.mxcsr;
          EXPECT_EQ(r.outcome.damage, "") << c.name;
          EXPECT_EQ(r.check.fpuControlIn, 0x047F);
        }
      }
    }
  }
}

TEST_P(ReliabilityConvention, ZeroFillStringStoreWithTheDirectionFlagSet) {
  // The one routine that promises to work with the flag set on entry: called from assembly
  // with STD right before the call, it clears forward and returns with the flag still set.
  auto variant = internal<int (*)()>("internalZeroFillVariant");
  const void* fill = internal<const void*>("internalZeroFill");
  if (variant == nullptr || fill == nullptr) GTEST_SKIP() << "no zero fill in the test-only twin";
  if (variant() != 'B') GTEST_SKIP() << "the string store is variant B's";
  for (int32_t len : {32769, 65536 + 7, 200000}) {
    std::vector<uint8_t> buf(len + 64, 0xEE);
    const uint32_t args[2] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buf.data() + 32)),
                              static_cast<uint32_t>(len)};
    CallSetup s;
    s.directionFlag = true;
    s.misalign = 4;
    const CallCheck c = callChecked(fill, args, 2, s);
    EXPECT_EQ(c.espDelta, -8) << "a cdecl routine leaves its arguments to the caller";
    EXPECT_EQ(c.clobbered, 0u);
    EXPECT_TRUE(c.directionFlagOut) << len;
    EXPECT_EQ(c.result, 0u) << len;
    size_t wrong = 0;
    for (int32_t i = 0; i < len + 64; ++i) wrong += buf[i] != ((i >= 32 && i < len + 32) ? 0 : 0xEE);
    EXPECT_EQ(wrong, 0u) << len;
  }
}

TOV_INSTANTIATE(ReliabilityConvention);

}  // namespace
}  // namespace tovtest
