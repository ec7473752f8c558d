#include "harness/tov_test.h"

#include <stdio.h>

namespace tovtest {

namespace {
// One line per deliverable this processor cannot run, before any test: CTest reads it to
// report that deliverable's entry as skipped.
struct HostReport : ::testing::Environment {
  void SetUp() override {
    for (const Deliverable& d : deliverables())
      if (!hostSupports(d)) printf("%s skipped: this processor lacks %s\n", d.stem, hostLacks(d).c_str());
    fflush(stdout);
  }
};
[[maybe_unused]] ::testing::Environment* const kHostReport = ::testing::AddGlobalTestEnvironment(new HostReport);
}  // namespace

void DeliverableTest::SetUp() {
  if (!hostSupports(GetParam())) GTEST_SKIP() << GetParam().stem << ": this processor lacks " << hostLacks(GetParam());
  std::string error;
  api_ = loadApi(GetParam(), &error);
  ASSERT_NE(api_, nullptr) << error;
  probeDoubleReset(-1);
}

bool DeliverableTest::setProbe(bool yes) {
  // A refused yes leaves answer and count unchanged.
  if (yes && !hostHasClmul()) return false;
  probeDoubleReset(yes ? 1 : 0);
  return true;
}

}  // namespace tovtest
