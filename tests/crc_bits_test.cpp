// The four bit-granular CRCs in every deliverable, with the processor-feature query answering
// yes (short carry-less path up to 16 bytes, block folding above) and no (bit-serial),
// against an independent model: the message built bit by bit from the masking rules, its CRC
// from the bit-at-a-time reference, and the destination built bit by bit from the placement
// rules.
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

using BitCrc = FixedCrc;
const auto& kCrcs = kFixedCrcs;

size_t byteCount(int32_t dataBitLen) { return (static_cast<size_t>(dataBitLen) + 7) / 8; }

// The message: bit k of the first byte counts from k = dataBitOffset mod 32 up (none when
// that is 8 or more), bit k of the last byte below k = dataBitLen mod 8 (all when that is 0).
std::vector<uint8_t> modelMessage(const uint8_t* data, int32_t dataBitOffset, int32_t dataBitLen) {
  std::vector<uint8_t> m(data, data + byteCount(dataBitLen));
  const int s = dataBitOffset % 32, r = dataBitLen % 8;
  for (int k = 0; k < 8; ++k) {
    if (k < s) m.front() &= static_cast<uint8_t>(~(1u << k));
    if (r != 0 && k >= r) m.back() &= static_cast<uint8_t>(~(1u << k));
  }
  return m;
}

uint32_t modelCrc(const BitCrc& c, const uint8_t* data, int32_t dataBitOffset, int32_t dataBitLen) {
  const std::vector<uint8_t> m = modelMessage(data, dataBitOffset, dataBitLen);
  return crcReference(m.data(), m.size(), c.poly, c.width);
}

// The destination after the call, from the bytes before it: offset 0 stores the nb CRC
// bytes; otherwise bytes 1 to nb - 1 are replaced, and CRC bit k is ORed in at bit
// t + k (t = crcBitOffset mod 32) when that lies below bit 32 and within bytes 0 to nb.
void modelPlacement(uint8_t* dst, uint32_t crc, int width, int32_t crcBitOffset) {
  const int nb = width / 8;
  if (crcBitOffset == 0) {
    for (int i = 0; i < nb; ++i) dst[i] = static_cast<uint8_t>(crc >> (8 * i));
    return;
  }
  for (int i = 1; i < nb; ++i) dst[i] = 0;
  const int t = crcBitOffset % 32;
  for (int k = 0; k < width; ++k) {
    const int q = t + k;
    if (((crc >> k) & 1) && q < 32 && q < 8 * (nb + 1)) dst[q / 8] |= static_cast<uint8_t>(1u << (q % 8));
  }
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(gen());
  return v;
}

constexpr size_t kGuard = 8;  // destination guard bytes on either side

class CrcBits : public DeliverableTest {
 protected:
  BitCrcFn fn(const BitCrc& c) const { return lib().*(c.bits); }

  // One call against the model: the destination (with guard bytes around it) as predicted,
  // the input unchanged, one question asked.
  void expectModel(const BitCrc& c, const uint8_t* data, int32_t dataBitOffset, int32_t crcBitOffset,
                   int32_t dataBitLen, uint32_t seed) {
    const size_t n = byteCount(dataBitLen);
    const std::vector<uint8_t> input(data, data + n);
    std::vector<uint8_t> dst = randomBytes(2 * kGuard + 4, seed);
    std::vector<uint8_t> expected = dst;
    modelPlacement(expected.data() + kGuard, modelCrc(c, data, dataBitOffset, dataBitLen), c.width, crcBitOffset);
    const int asked = probeQuestions();
    ASSERT_EQ(fn(c)(data, dataBitOffset, dst.data() + kGuard, crcBitOffset, dataBitLen), kStatusOk);
    EXPECT_EQ(probeQuestions() - asked, 1);
    ASSERT_EQ(dst, expected) << c.name << " len=" << dataBitLen << " dataOff=" << dataBitOffset
                             << " crcOff=" << crcBitOffset;
    ASSERT_EQ(memcmp(input.data(), data, n), 0) << "input changed";
  }
};

TEST_P(CrcBits, WorkedExample) {
  const uint8_t digits[9] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
  struct Row {
    uint32_t crc;
    uint8_t offset4[5];  // dataBitOffset 3, dataBitLen 70, crcBitOffset 4
    uint8_t offset0[5];  // dataBitOffset 0, dataBitLen 72, crcBitOffset 0: the check value
  };
  const Row rows[] = {
      {0x0D29, {0xBA, 0xD2, 0xAA, 0xAA, 0xAA}, {0x67, 0x98, 0xAA, 0xAA, 0xAA}},
      {0x30990F, {0xFA, 0x90, 0x09, 0xAB, 0xAA}, {0x03, 0xE7, 0xCD, 0xAA, 0xAA}},
      {0x2AEF50, {0xAA, 0xF5, 0xAE, 0xAA, 0xAA}, {0x52, 0xEF, 0x23, 0xAA, 0xAA}},
      {0xE715E0, {0xAA, 0x5E, 0x71, 0xAE, 0xAA}, {0x79, 0x82, 0xF4, 0xAA, 0xAA}},
  };
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (int i = 0; i < 4; ++i) {
      const BitCrc& c = kCrcs[i];
      EXPECT_EQ(modelCrc(c, digits, 3, 70), rows[i].crc) << c.name;
      uint8_t dst[5];
      memset(dst, 0xAA, 5);
      ASSERT_EQ(fn(c)(digits, 3, dst, 4, 70), kStatusOk);
      EXPECT_EQ(memcmp(dst, rows[i].offset4, 5), 0) << c.name << " yes=" << yes;
      memset(dst, 0xAA, 5);
      ASSERT_EQ(fn(c)(digits, 0, dst, 0, 72), kStatusOk);
      EXPECT_EQ(memcmp(dst, rows[i].offset0, 5), 0) << c.name << " yes=" << yes;
    }
    EXPECT_EQ(probeQuestions(), 8);
  }
}

// The model itself against the rules' own examples, and the CRC16 placement cases.
TEST_P(CrcBits, MessageAndPlacementExamples) {
  struct MessageCase {
    uint8_t data[2];
    int32_t dataBitOffset, dataBitLen;
    uint8_t message[2];
  };
  const MessageCase messages[] = {
      {{0xFF}, 3, 5, {0x18}},                // bits 3 and 4
      {{0xFF}, 1, 1, {0x00}},                // nothing left of one bit
      {{0xFF}, 0, 1, {0x01}},                //
      {{0xFF}, 31, 7, {0x00}},               // offset past the length
      {{0xFF, 0xFF}, 8, 16, {0x00, 0xFF}},   // offset 8 clears the whole first byte
      {{0xFF, 0xFF}, 32, 16, {0xFF, 0xFF}},  // a multiple of 32 clears nothing
      {{0xFF, 0xFF}, 35, 12, {0xF8, 0x0F}},  // 35 acts as 3; the LOW 4 bits of the last byte
  };
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (const auto& m : messages) {
      const size_t n = byteCount(m.dataBitLen);
      EXPECT_EQ(modelMessage(m.data, m.dataBitOffset, m.dataBitLen), std::vector<uint8_t>(m.message, m.message + n));
      for (const auto& c : kCrcs) {
        uint8_t dst[4] = {};
        ASSERT_EQ(fn(c)(m.data, m.dataBitOffset, dst, 0, m.dataBitLen), kStatusOk);
        const uint32_t crc = dst[0] | dst[1] << 8 | (c.width == 24 ? dst[2] << 16 : 0);
        EXPECT_EQ(crc, crcReference(m.message, n, c.poly, c.width)) << c.name;
      }
    }
  }
  // CRC16 0x0D29 (the worked example's): offset 8 leaves byte 0, stores 0x29 in byte 1 and
  // ORs 0x0D into byte 2; 32 ORs 0x29 into byte 0 where 0 would store it.
  struct PlacementCase {
    int32_t crcBitOffset;
    uint8_t after[4];
  };
  const PlacementCase placements[] = {
      {0, {0x29, 0x0D, 0xAA, 0xAA}}, {8, {0xAA, 0x29, 0xAF, 0xAA}},  {32, {0xAB, 0x0D, 0xAA, 0xAA}},
      {4, {0xBA, 0xD2, 0xAA, 0xAA}}, {20, {0xAA, 0x00, 0xBA, 0xAA}}, {31, {0xAA, 0x00, 0xAA, 0xAA}},
  };
  for (const auto& p : placements) {
    uint8_t before[4] = {0xAA, 0xAA, 0xAA, 0xAA}, model[4];
    memcpy(model, before, 4);
    modelPlacement(model, 0x0D29, 16, p.crcBitOffset);
    EXPECT_EQ(memcmp(model, p.after, 4), 0) << "offset " << p.crcBitOffset;
  }
}

// Random buffers against the model: offsets 0 to 40 for both, lengths at every path boundary
// (1 to 16 bytes short, 128/129 bits, 249, 1024/1025 for the four lanes) and random ones.
TEST_P(CrcBits, MatchesModel) {
  const std::vector<uint8_t> data = randomBytes(8192, 0x5EED);
  std::vector<int32_t> lengths;
  for (int32_t len = 1; len <= 136; ++len) lengths.push_back(len);
  for (int32_t len : {247, 248, 249, 255, 256, 257, 1016, 1023, 1024, 1025, 1031, 1032, 1033, 1400, 1407, 1408, 1409})
    lengths.push_back(len);
  std::mt19937 gen(7);
  for (int i = 0; i < 12; ++i) lengths.push_back(1 + static_cast<int32_t>(gen() % 6000));
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (const auto& c : kCrcs) {
      for (int32_t len : lengths) {
        for (int32_t dataOff = 0; dataOff <= 40; ++dataOff) {
          const int32_t crcOff = (dataOff * 17 + len) % 41;
          const uint8_t* p = data.data() + (len * 5 + dataOff) % 64;
          expectModel(c, p, dataOff, crcOff, len, len * 41 + dataOff);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// The checks in order, with nothing read or written and no question: the pointers that pass
// point at an inaccessible page.
TEST_P(CrcBits, StatusesInOrderTouchNothing) {
  GuardedBuffer guard(4096);
  uint8_t* noAccess = guard.atEnd(0);
  struct Case {
    bool dataNull, dstNull;
    int32_t dataBitOffset, crcBitOffset, dataBitLen;
    Status expected;
  };
  const Case cases[] = {
      {true, false, 0, 0, 0, kStatusNullPointer},         {true, true, -1, -1, -1, kStatusNullPointer},
      {false, true, 0, 0, 8, kStatusNullPointer},         {false, true, -1, 0, 0, kStatusNullPointer},
      {false, false, -1, 0, 0, kStatusBadSize},           {false, false, 0, -1, INT_MIN, kStatusBadSize},
      {false, false, -1, -1, 8, kStatusBadBitOffset},     {false, false, -1, 0, 8, kStatusBadBitOffset},
      {false, false, 0, INT_MIN, 8, kStatusBadBitOffset},
  };
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (const auto& c : kCrcs) {
      for (const Case& k : cases) {
        EXPECT_EQ(fn(c)(k.dataNull ? nullptr : noAccess, k.dataBitOffset, k.dstNull ? nullptr : noAccess,
                        k.crcBitOffset, k.dataBitLen),
                  k.expected)
            << c.name << " len=" << k.dataBitLen;
      }
    }
    EXPECT_EQ(probeQuestions(), 0);
  }
}

// The CRC written right after the data bits in the same buffer: every input byte is read
// before the destination is written, on every path.
TEST_P(CrcBits, InPlaceAfterTheData) {
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (const auto& c : kCrcs) {
      for (int32_t len : {1, 5, 8, 12, 100, 127, 128, 129, 136, 249, 1024, 1025, 1030, 3000}) {
        std::vector<uint8_t> buf = randomBytes(byteCount(len) + 8, len);
        const size_t at = len / 8;
        // Zeros above the data bits and in the bytes the CRC will take; random beyond.
        if (len % 8) buf[at] &= static_cast<uint8_t>((1u << (len % 8)) - 1);
        for (size_t i = at + 1; i <= at + c.width / 8; ++i) buf[i] = 0;
        std::vector<uint8_t> expected = buf;
        const uint32_t crc = modelCrc(c, buf.data(), 0, len);
        modelPlacement(expected.data() + at, crc, c.width, len % 8);
        ASSERT_EQ(fn(c)(buf.data(), 0, buf.data() + at, len % 8, len), kStatusOk);
        EXPECT_EQ(buf, expected) << c.name << " len=" << len << " yes=" << yes;
        // The data bits followed directly by the CRC bits.
        for (int k = 0; k < c.width; ++k) {
          const size_t q = len + k;
          ASSERT_EQ((buf[q / 8] >> (q % 8)) & 1, (crc >> k) & 1) << c.name << " len=" << len << " bit " << k;
        }
      }
    }
  }
}

// Inputs that end where an unreadable page begins or start right after one, read-only: any
// read outside the n bytes, and any write to them even for a moment, faults.
TEST_P(CrcBits, ReadsOnlyTheInputBytes) {
  const std::vector<uint8_t> data = randomBytes(2048, 0xF00D);
  GuardedBuffer guard(2048);
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (int32_t len : {1,   7,   8,   9,   17,  64,   65,   120,  121,  127,  128,  129,
                        135, 136, 137, 249, 256, 1024, 1025, 1031, 1032, 1033, 1408, 16384}) {
      const size_t n = byteCount(len);
      for (bool atEnd : {true, false}) {
        guard.setReadOnly(false);
        uint8_t* p = atEnd ? guard.atEnd(n) : guard.atStart();
        memcpy(p, data.data(), n);
        guard.setReadOnly(true);
        for (const auto& c : kCrcs) {
          expectModel(c, p, 3, 5, len, len);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  guard.setReadOnly(false);
}

// The destination bytes, nb with crcBitOffset 0 and nb + 1 otherwise, end where an
// inaccessible page begins or start right after one: no byte outside them is touched.
TEST_P(CrcBits, TouchesOnlyItsDestinationBytes) {
  const std::vector<uint8_t> data = randomBytes(200, 0xD57);
  GuardedBuffer guard(64);
  for (bool yes : {true, false}) {
    TOV_PROBE(yes);
    for (const auto& c : kCrcs) {
      for (int32_t len : {13, 1300}) {
        for (int32_t crcOff : {0, 1, 7, 8, 23, 31, 32, 40}) {
          const size_t span = c.width / 8 + (crcOff != 0 ? 1 : 0);
          for (bool atEnd : {true, false}) {
            uint8_t* dst = atEnd ? guard.atEnd(span) : guard.atStart();
            memset(dst, 0x5A, span);
            std::vector<uint8_t> expected(dst, dst + span);
            modelPlacement(expected.data(), modelCrc(c, data.data(), 2, len), c.width, crcOff);
            ASSERT_EQ(fn(c)(data.data(), 2, dst, crcOff, len), kStatusOk);
            EXPECT_EQ(std::vector<uint8_t>(dst, dst + span), expected) << c.name << " crcOff=" << crcOff;
          }
        }
      }
    }
  }
}

// dataBitLen at the int32 maximum: 2^28 input bytes, computed as specified. Zeros ahead of
// the last bytes leave the CRC unchanged, so the model needs only the tail.
TEST_P(CrcBits, LongestField) {
  TOV_PROBE(true);
  const size_t n = byteCount(INT_MAX);
  ASSERT_EQ(n, size_t{1} << 28);
  GuardedBuffer guard(n);
  uint8_t* p = guard.atEnd(n);
  const uint8_t tail[4] = {0x12, 0x34, 0x56, 0xFF};  // the last byte keeps its low 7 bits
  memcpy(p + n - 4, tail, 4);
  const uint8_t message[4] = {0x12, 0x34, 0x56, 0x7F};
  const BitCrc& c = kCrcs[1];
  uint8_t dst[3] = {};
  ASSERT_EQ(fn(c)(p, 0, dst, 0, INT_MAX), kStatusOk);
  EXPECT_EQ(dst[0] | dst[1] << 8 | dst[2] << 16, static_cast<int>(crcReference(message, 4, c.poly, c.width)));
}

TOV_INSTANTIATE(CrcBits);

}  // namespace
}  // namespace tovtest
