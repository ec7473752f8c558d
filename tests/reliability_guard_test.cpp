// Every export, on every path, with each of its buffers placed against inaccessible pages,
// first ending at one, then starting right after one; inputs on read-only pages. A read or
// write outside a buffer faults; writes inside an output outside the bytes the call may
// change are found by their canaries. The outcome must not depend on the placement.
#include "harness/export_calls.h"
#include "harness/tov_test.h"

namespace tovtest {
namespace {

using calls::Outcome;
using calls::Placement;

// The sweep's own check of the bytes a call must not change, on deliberately faulty callees.
Status TOV_STDCALL writesItsInput(const uint8_t* pData, int32_t, uint32_t* pCrcOut) {
  const_cast<uint8_t*>(pData)[0] ^= 1;
  *pCrcOut = 0;
  return kStatusOk;
}
Status TOV_STDCALL writesNothing(const uint8_t*, int32_t, uint32_t*) { return kStatusOk; }
Status TOV_STDCALL rejectsButWrites(const uint8_t*, int32_t, uint32_t* pCrcOut) {
  *pCrcOut = 1;
  return kStatusNullPointer;
}

TEST(ReliabilityHarness, SweepSeesChangedBytes) {
  Api fake{};
  const std::vector<uint8_t> data(20, 7);
  const calls::Call c = calls::crcBytesCall(exports::crc16Bytes, data, -1);
  fake.crc16Bytes = writesItsInput;
  EXPECT_NE(calls::run(fake, c, Placement::kHeap).damage.find("(input)"), std::string::npos);
  fake.crc16Bytes = writesNothing;
  const Outcome nothing = calls::run(fake, c, Placement::kGuardAfter);
  EXPECT_EQ(nothing.damage, "");
  EXPECT_EQ(nothing.outputs[0], calls::canary(4)) << "the output is seen as the callee left it";
  // A rejected call may write nothing at all: its outputs have no writable bytes.
  calls::Call r = c;
  for (auto& b : r.buffers) b.writable.clear();
  fake.crc16Bytes = rejectsButWrites;
  EXPECT_NE(calls::run(fake, r, Placement::kHeap).damage.find("(output)"), std::string::npos);
}

class ReliabilityGuards : public DeliverableTest {};

TEST_P(ReliabilityGuards, EveryPathStaysInsideItsBuffers) {
  for (const calls::Call& c : calls::sweepCalls(lib(), hostHasClmul())) {
    const Outcome heap = calls::run(lib(), c, Placement::kHeap);
    EXPECT_EQ(heap.damage, "") << c.name;
    for (Placement p : {Placement::kGuardAfter, Placement::kGuardBefore}) {
      const Outcome g = calls::run(lib(), c, p);
      EXPECT_EQ(g.damage, "") << c.name;
      EXPECT_TRUE(g == heap) << c.name << ": the outcome depends on where the buffers lie";
    }
  }
}

TEST_P(ReliabilityGuards, RejectedCallsTouchNothing) {
  for (const calls::Call& c : calls::rejectedCalls(lib())) {
    probeDoubleReset(-1);
    const Outcome o = calls::run(lib(), c, Placement::kGuardAfter);
    EXPECT_LT(static_cast<int32_t>(o.status), 0) << c.name;
    EXPECT_EQ(o.damage, "") << c.name;
    // The fixed CRCs reject before they ask; the generic CRC of n4 may ask before its later checks.
    if (calls::isCrcBytes(c.exportIndex) || calls::isCrcBits(c.exportIndex)) {
      EXPECT_EQ(probeQuestions(), 0) << c.name << ": a rejected call asked the processor";
    }
  }
}

TOV_INSTANTIATE(ReliabilityGuards);

}  // namespace
}  // namespace tovtest
