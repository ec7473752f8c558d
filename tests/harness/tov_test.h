// One test source runs against all five deliverables: tests derive from DeliverableTest and
// are instantiated with TOV_INSTANTIATE, which names each instance by the deliverable
// (".../k2" ... ".../r6"). A deliverable whose instruction set this processor lacks is
// skipped visibly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/level.h"
#include "harness/api.h"
#include "harness/probe.h"

namespace tovtest {

inline bool hostHasClmul() { return probeDoubleHostHasClmul() != 0; }

class DeliverableTest : public ::testing::TestWithParam<Deliverable> {
 protected:
  void SetUp() override;
  const Api& lib() const { return *api_; }
  // An internal function of this deliverable's build, from its test-only twin library
  // (tests/internals/): nullptr when that library does not export the name.
  template <typename Fn>
  Fn internal(const char* name) const {
    return reinterpret_cast<Fn>(internalSymbol(GetParam(), name));
  }
  const Deliverable& deliverable() const { return GetParam(); }
  int level() const { return GetParam().level; }
  // The deliverable's row of the level table: its instruction set, numeric profile, variants.
  const tov::LevelTraits& traits() const { return tov::traitsOf(static_cast<tov::Level>(level())); }
  // Sets the probe's answer and clears its count; a yes is skipped where the processor
  // lacks carry-less multiplication (the deliverable would run it).
  bool setProbe(bool yes);
  static int probeQuestions() { return probeDoubleQuestions(); }

 private:
  const Api* api_ = nullptr;
};

struct DeliverableName {
  std::string operator()(const ::testing::TestParamInfo<Deliverable>& info) const { return info.param.code; }
};

}  // namespace tovtest

#define TOV_INSTANTIATE(Suite) \
  INSTANTIATE_TEST_SUITE_P(All, Suite, ::testing::ValuesIn(::tovtest::deliverables()), ::tovtest::DeliverableName())

// Within a DeliverableTest: answer the probe yes or no, skipping where a yes cannot run.
#define TOV_PROBE(yes)                                                                    \
  do {                                                                                    \
    if (!setProbe(yes)) GTEST_SKIP() << "this processor lacks carry-less multiplication"; \
  } while (0)
