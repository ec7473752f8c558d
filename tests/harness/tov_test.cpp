#include "harness/tov_test.h"

namespace tovtest {

void DeliverableTest::SetUp() {
  if (!hostSupports(GetParam())) GTEST_SKIP() << GetParam().stem << ": this processor lacks " << hostLacks(GetParam());
  std::string error;
  api_ = loadApi(GetParam(), &error);
  ASSERT_NE(api_, nullptr) << error;
  probeDoubleReset(-1);
}

bool DeliverableTest::setProbe(bool yes) {
  if (yes && !hostHasClmul()) return false;
  probeDoubleReset(yes ? 1 : 0);
  return true;
}

}  // namespace tovtest
