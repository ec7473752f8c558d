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
