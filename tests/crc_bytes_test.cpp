// The four byte CRCs in every deliverable, with the processor-feature query answering yes
// (block folding above 16 bytes) and no (bit-serial throughout), against the independent
// bit-at-a-time reference.
#include <limits.h>
#include <string.h>

#include <random>
#include <vector>

#include "harness/crc_reference.h"
#include "harness/fixed_crcs.h"
#include "harness/guard.h"
#include "harness/tov_test.h"

namespace tovtest {
namespace {

using ByteCrc = FixedCrc;
const auto& kCrcs = kFixedCrcs;

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(gen());
  return v;
}

class CrcBytes : public DeliverableTest {
 protected:
  ByteCrcFn fn(const ByteCrc& c) const { return lib().*(c.bytes); }

  // The CRC as the export computes it; a failed status or a question count that breaks the
  // rule (one question above 16 bytes, none otherwise) fails the test.
  uint32_t crcOf(const ByteCrc& c, const uint8_t* p, int32_t n) {
    const int asked = probeQuestions();
    uint32_t out = 0xDEADBEEF;
    EXPECT_EQ(fn(c)(p, n, &out), kStatusOk) << c.name << " n=" << n;
    EXPECT_EQ(probeQuestions() - asked, n > 16 ? 1 : 0) << c.name << " n=" << n;
    return out;
  }
};

TEST_P(CrcBytes, CheckValuesOnBothPaths) {
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (const auto& c : kCrcs) {
      // Leading zero bytes leave the CRC unchanged and move the digits onto the folding path
      // (lengths 9 to 209: bit-serial, one lane with and without a tail, four lanes).
      for (size_t zeros : {0, 8, 16, 23, 119, 120, 200}) {
        std::vector<uint8_t> buf(zeros, 0);
        for (uint8_t d = '1'; d <= '9'; ++d) buf.push_back(d);
        EXPECT_EQ(crcOf(c, buf.data(), static_cast<int32_t>(buf.size())), c.check)
            << c.name << " zeros=" << zeros << " yes=" << yes;
      }
    }
  }
}

// Every length from 1 to 400 covers every path boundary (16/17, the multiples of 16 without
// a tail, 128/129 and 176 for the four lanes) and every tail length; a few long inputs run
// the loops for many passes. The start is moved across all 16 alignments.
TEST_P(CrcBytes, EveryLengthMatchesReference) {
  const std::vector<uint8_t> data = randomBytes(70000, 0xC0FFEE);
  std::vector<int32_t> lengths;
  for (int32_t n = 1; n <= 400; ++n) lengths.push_back(n);
  for (int32_t n : {1023, 1024, 1025, 1056, 4096 + 15, 16384, 65536 + 7}) lengths.push_back(n);
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (const auto& c : kCrcs) {
      for (int32_t n : lengths) {
        const uint8_t* p = data.data() + (n * 7) % 16;
        ASSERT_EQ(crcOf(c, p, n), crcReference(p, n, c.poly, c.width)) << c.name << " n=" << n << " yes=" << yes;
      }
    }
  }
}

// Inputs that end where an unreadable page begins, or start right after one, in read-only
// memory: any read outside the input or any write to it faults.
TEST_P(CrcBytes, ReadsOnlyTheInput) {
  const std::vector<uint8_t> data = randomBytes(4096, 0xBEEF);
  GuardedBuffer guard(4096);
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (int32_t n : {1, 2, 15, 16, 17, 18, 31, 32, 33, 47, 127, 128, 129, 143, 175, 176, 177, 191, 1000, 4096}) {
      for (bool atEnd : {true, false}) {
        guard.setReadOnly(false);
        uint8_t* p = atEnd ? guard.atEnd(n) : guard.atStart();
        memcpy(p, data.data(), n);
        guard.setReadOnly(true);
        for (const auto& c : kCrcs)
          EXPECT_EQ(crcOf(c, p, n), crcReference(data.data(), n, c.poly, c.width))
              << c.name << " n=" << n << (atEnd ? " at the end" : " at the start") << " yes=" << yes;
      }
    }
  }
  guard.setReadOnly(false);
}

// The checks in order (pData, pCrcOut, dataLen), with the output untouched and no question.
TEST_P(CrcBytes, StatusesInOrderWithNothingWritten) {
  const uint8_t data[32] = {1, 2, 3};
  uint32_t out = 0;
  struct Case {
    const uint8_t* p;
    int32_t n;
    uint32_t* out;
    Status expected;
  };
  const Case cases[] = {
      {nullptr, 0, &out, kStatusNullPointer},  {nullptr, 20, nullptr, kStatusNullPointer},
      {nullptr, -1, &out, kStatusNullPointer}, {data, 20, nullptr, kStatusNullPointer},
      {data, 0, nullptr, kStatusNullPointer},  {data, 0, &out, kStatusBadSize},
      {data, -1, &out, kStatusBadSize},        {data, INT_MIN, &out, kStatusBadSize},
  };
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (const auto& c : kCrcs) {
      for (const Case& k : cases) {
        out = 0x5A5A5A5A;
        EXPECT_EQ(fn(c)(k.p, k.n, k.out), k.expected) << c.name << " n=" << k.n;
        EXPECT_EQ(out, 0x5A5A5A5Au) << c.name;
      }
      EXPECT_EQ(probeQuestions(), 0) << c.name;
    }
  }
}

// The CRC is stored only after the whole input is read: an output over the input's last
// four bytes still receives the CRC of the original input.
TEST_P(CrcBytes, OutputOverTheInputGetsTheOriginalCrc) {
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (const auto& c : kCrcs) {
      for (int32_t n : {8, 16, 20, 64, 200}) {
        alignas(16) uint8_t buf[256];
        const std::vector<uint8_t> data = randomBytes(n, n);
        memcpy(buf, data.data(), n);
        uint32_t* out = reinterpret_cast<uint32_t*>(buf + n - 4);
        EXPECT_EQ(fn(c)(buf, n, out), kStatusOk);
        uint32_t stored;
        memcpy(&stored, out, 4);
        EXPECT_EQ(stored, crcReference(data.data(), n, c.poly, c.width)) << c.name << " n=" << n;
      }
    }
  }
}

TOV_INSTANTIATE(CrcBytes);

}  // namespace
}  // namespace tovtest
