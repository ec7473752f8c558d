// One test source runs against all five deliverables: tests derive from DeliverableTest and
// are instantiated with TOV_INSTANTIATE, which names each instance by the deliverable
// (".../k2" ... ".../r6"). A deliverable whose instruction set this processor lacks is
// skipped visibly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/loader.h"
#include "harness/probe.h"
#include "tov.h"

namespace tovtest {

struct Deliverable {
  const char* stem;  // "tovek2"
  const char* code;  // "k2", the record's cpuCode
  const char* isa;   // "SSE2"
  int level;         // 1 (k2) to 5 (r6)
};

inline void PrintTo(const Deliverable& d, std::ostream* os) { *os << d.stem; }

const std::vector<Deliverable>& deliverables();
bool hostSupports(const Deliverable& d);

// The 15 exports, resolved by name.
struct Api {
  decltype(&toveGetLibVersion) getLibVersion;
  decltype(&tovsCRC16_1u) crc16Bits;
  decltype(&tovsCRC16_8u) crc16Bytes;
  decltype(&tovsCRC24a_1u) crc24aBits;
  decltype(&tovsCRC24a_8u) crc24aBytes;
  decltype(&tovsCRC24b_1u) crc24bBits;
  decltype(&tovsCRC24b_8u) crc24bBytes;
  decltype(&tovsCRC24c_1u) crc24cBits;
  decltype(&tovsCRC24c_8u) crc24cBytes;
  decltype(&tovsCRC_8u) crcGeneric;
  decltype(&tovsGenCRCOptPoly_8u) genCrcOptPoly;
  decltype(&tovsMimoMMSE_1X2_16sc) mmse1X2;
  decltype(&tovsMimoMMSE_1X4_16sc) mmse1X4;
  decltype(&tovsMimoMMSE_2X2_16sc) mmse2X2;
  decltype(&tovsMimoMMSE_2X4_16sc) mmse2X4;
  const Library* library;
};

// The export names in ordinal order (ordinal k at index k - 1).
extern const char* const kExportNames[15];

// Loads the deliverable once per process (never unloaded); fails the test if it cannot.
const Api& api(const Deliverable& d);

inline bool hostHasClmul() { return probeDoubleHostHasClmul() != 0; }

class DeliverableTest : public ::testing::TestWithParam<Deliverable> {
 protected:
  void SetUp() override;
  const Api& lib() const { return *api_; }
  const Deliverable& deliverable() const { return GetParam(); }
  int level() const { return GetParam().level; }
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

#define TOV_INSTANTIATE(Suite)                                                                    \
  INSTANTIATE_TEST_SUITE_P(All, Suite, ::testing::ValuesIn(::tovtest::deliverables()), \
                           ::tovtest::DeliverableName())

// Within a DeliverableTest: answer the probe yes or no, skipping where a yes cannot run.
#define TOV_PROBE(yes)                                                                  \
  do {                                                                                  \
    if (!setProbe(yes)) GTEST_SKIP() << "this processor lacks carry-less multiplication"; \
  } while (0)
