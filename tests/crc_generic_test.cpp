// The generic CRC tovsCRC_8u and its record generator tovsGenCRCOptPoly_8u in every
// deliverable: bit-serial in k2 and m3, folding in q5 and r6, and in n4 folding on a yes of
// the processor-feature question and bit-serial on a no. Results are compared bit for bit
// with the independent bit-at-a-time reference.
#include <string.h>

#include <random>
#include <vector>

#include "harness/call_checked.h"
#include "harness/crc_reference.h"
#include "harness/guard.h"
#include "harness/tov_test.h"

namespace tovtest {
namespace {

const uint8_t kDigits[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
constexpr uint32_t kUntouched = 0xDEADBEEF;

int widthOf(uint64_t poly) {
  for (int bit = 32; bit >= 0; --bit)
    if ((poly >> bit) & 1) return bit;
  return -1;
}
uint32_t widthMask(int width) { return width == 32 ? 0xFFFFFFFFu : (1u << width) - 1; }
uint32_t reference(const uint8_t* data, size_t n, uint64_t poly, uint32_t init = 0) {
  const int width = widthOf(poly);
  return crcReference(data, n, poly, width, init & widthMask(width));
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

CrcOptPolyRecord filledRecord(uint8_t fill) {
  CrcOptPolyRecord r;
  memset(&r, fill, sizeof r);
  return r;
}

const uint64_t kBuiltins[7] = {0x11023, 0x11021, 0x18BB7, 0x1864CFB, 0x1800063, 0x1B2B117, 0x104C11DB7};

// Two polynomials per width, none of them built in, fixed by the seed.
std::vector<uint64_t> randomPolys() {
  std::mt19937 rng(0x5EED0105);
  std::vector<uint64_t> polys;
  for (int width : {8, 16, 24, 32})
    for (int k = 0; k < 2; ++k) {
      const uint64_t low = (uint64_t{rng()} & widthMask(width)) | 1;
      polys.push_back((uint64_t{1} << width) | low);
    }
  return polys;
}

enum class Variant { A, B };

class GenericCrc : public DeliverableTest {
 protected:
  bool generatorFolds() const { return level() >= 3; }
  // The variant that tovsCRC_8u runs with the probe's current answer.
  Variant variant() const { return level() >= 4 || (level() == 3 && probeYes_) ? Variant::B : Variant::A; }

  // Runs f once per probe answer that matters: both in n4, a no elsewhere (q5 and r6 fold
  // without asking, k2 and m3 never fold).
  template <typename F>
  void forEachAnswer(F f) {
    for (bool yes : {false, true}) {
      if (yes && level() != 3) continue;
      if (!setProbe(yes)) continue;  // the processor cannot run a yes
      probeYes_ = yes;
      SCOPED_TRACE(yes ? "probe yes" : "probe no");
      f(variant());
    }
  }

  CrcOptPolyRecord generated(uint64_t poly) {
    CrcOptPolyRecord r = filledRecord(0);
    EXPECT_EQ(lib().genCrcOptPoly(poly, &r), kStatusOk);
    return r;
  }

  void askAgain() { setProbe(probeYes_); }

  Status crc(const uint8_t* p, int32_t n, uint64_t poly, const CrcOptPolyRecord* rec, uint32_t init, uint32_t* out) {
    return lib().crcGeneric(p, n, poly, rec, init, out);
  }

 private:
  bool probeYes_ = false;
};

TEST_P(GenericCrc, CheckValuesOfTheDigits) {
  struct Case {
    uint64_t poly;
    uint32_t crcInit0, crcInitOnes;
  };
  const Case cases[] = {
      {0x11023, 0x9867, 0xBF62},
      {0x11021, 0x31C3, 0x29B1},
      {0x18BB7, 0xD0DB, 0x8E3C},
      {0x1864CFB, 0xCDE703, 0xC3A394},
      {0x1800063, 0x23EF52, 0xDFF05A},
      {0x1B2B117, 0xF48279, 0x4F9FD0},
      {0x104C11DB7, 0x89A1897F, 0x0376E6E7},
  };
  forEachAnswer([&](Variant) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.poly);
      const uint32_t ones = widthMask(widthOf(c.poly));
      const CrcOptPolyRecord rec = generated(c.poly);
      for (const CrcOptPolyRecord* r : {static_cast<const CrcOptPolyRecord*>(nullptr), &rec}) {
        uint32_t out = kUntouched;
        EXPECT_EQ(crc(kDigits, 9, c.poly, r, 0, &out), kStatusOk);
        EXPECT_EQ(out, c.crcInit0);
        EXPECT_EQ(crc(kDigits, 9, c.poly, r, ones, &out), kStatusOk);
        EXPECT_EQ(out, c.crcInitOnes);
      }
    }
    uint32_t out = 0;
    EXPECT_EQ(crc(kDigits, 9, 0x104C11DB7, nullptr, 0xFFFFFFFF, &out), kStatusOk);
    EXPECT_EQ(out, 0x0376E6E7u);
    // Polynomials without a built-in record, with the record of the same deliverable.
    for (auto [poly, expected] : {std::pair<uint64_t, uint32_t>{0x107, 0xF4}, {0x18005, 0xFEE8}}) {
      const CrcOptPolyRecord rec = generated(poly);
      EXPECT_EQ(crc(kDigits, 9, poly, &rec, 0, &out), kStatusOk);
      EXPECT_EQ(out, expected);
    }
  });
}

// Every length from 1 to 600 (and past the eight-accumulator passes), at every alignment of
// the input, with a random initial value below 2^width: the built-in polynomials with and
// without a record, random polynomials of every width with their record, and without one
// (bit-serial, +53 in the folding variant).
TEST_P(GenericCrc, EveryLengthMatchesTheReference) {
  std::vector<uint64_t> polys(std::begin(kBuiltins), std::end(kBuiltins));
  const size_t builtinCount = polys.size();
  for (uint64_t p : randomPolys()) polys.push_back(p);
  std::vector<int32_t> lengths;
  for (int32_t n = 1; n <= 600; ++n) lengths.push_back(n);
  for (int32_t n : {1023, 1024, 1025, 1151, 1152, 1153, 2047, 4096 + 13}) lengths.push_back(n);
  const std::vector<uint8_t> data = randomBytes(4096 + 13 + 16, 0xC0FFEE);
  std::mt19937 rng(0x1106);

  forEachAnswer([&](Variant v) {
    for (size_t k = 0; k < polys.size(); ++k) {
      const uint64_t poly = polys[k];
      const bool builtin = k < builtinCount;
      SCOPED_TRACE(testing::Message() << "poly 0x" << std::hex << poly);
      const CrcOptPolyRecord rec = generated(poly);
      const uint32_t mask = widthMask(widthOf(poly));
      int failures = 0;
      for (int32_t n : lengths) {
        const uint8_t* p = data.data() + (n * 7) % 16;
        const uint32_t init = rng() & mask;
        const uint32_t expected = reference(p, n, poly, init);
        uint32_t out = kUntouched;
        ASSERT_EQ(crc(p, n, poly, &rec, init, &out), kStatusOk);
        if (out != expected && ++failures <= 5)
          ADD_FAILURE() << "n " << n << std::hex << ": 0x" << out << " not 0x" << expected;
        if (n % 37 == 0 || n <= 20) {
          out = kUntouched;
          const Status noRecord = builtin || v == Variant::A ? kStatusOk : kStatusNoOptPolyWarning;
          ASSERT_EQ(crc(p, n, poly, nullptr, init, &out), noRecord) << "n " << n;
          EXPECT_EQ(out, expected) << "without a record, n " << n;
        }
      }
    }
  });
}

// Inputs that end where an unreadable page begins, or start right after one, on every path.
TEST_P(GenericCrc, ReadsNothingOutsideTheInput) {
  const std::vector<uint8_t> data = randomBytes(1200, 77);
  GuardedBuffer guard(1200);
  const uint64_t polys[] = {0x18BB7, 0x104C11DB7, 0x1864CFB, 0x1000000AF, 0x107};
  const int32_t lengths[] = {1, 2, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 255, 256, 257, 300, 383, 384, 1151};
  forEachAnswer([&](Variant) {
    for (uint64_t poly : polys) {
      const CrcOptPolyRecord rec = generated(poly);
      for (int32_t n : lengths) {
        for (uint8_t* p : {guard.atEnd(n), guard.atStart()}) {
          memcpy(p, data.data(), n);
          guard.setReadOnly(true);
          uint32_t out = 0;
          EXPECT_EQ(crc(p, n, poly, &rec, 0x5A, &out), kStatusOk);
          EXPECT_EQ(out, reference(data.data(), n, poly, 0x5A)) << std::hex << poly << std::dec << " n " << n;
          guard.setReadOnly(false);
        }
      }
    }
  });
}

// The checks in their order, per variant, with what is stored and how often n4 asks.
TEST_P(GenericCrc, StatusesFollowTheCheckOrder) {
  enum Rec { kNone, kOwn, kOf };  // no record, the generator's record for poly, one for recPoly
  struct Case {
    const char* what;
    bool nullData, nullOut;
    int32_t len;
    uint64_t poly;
    Rec rec;
    uint64_t recPoly;
    Status a, b;
    bool checkCrc;  // a stored CRC is compared with the reference for poly
  };
  const Case cases[] = {
      {"NULL data with length 0", true, false, 0, 0x1021, kNone, 0, kStatusNullPointer, kStatusNullPointer, false},
      {"NULL output", false, true, 9, 0x1864CFB, kNone, 0, kStatusNullPointer, kStatusNullPointer, false},
      {"length 0", false, false, 0, 0x1021, kNone, 0, kStatusBadSize, kStatusBadSize, false},
      {"negative length", false, false, -1, 0x1864CFB, kNone, 0, kStatusBadSize, kStatusBadSize, false},
      {"top term missing", false, false, 9, 0x1021, kNone, 0, kStatusBadPolyWidth, kStatusBadPolyWidth, false},
      {"width 17", false, false, 9, 0x21021, kNone, 0, kStatusBadPolyWidth, kStatusBadPolyWidth, false},
      {"only bits above 32", false, false, 9, 0x200000000, kNone, 0, kStatusBadPolyWidth, kStatusBadPolyWidth, false},
      {"width before record", false, false, 9, 0x1021, kOf, 0x11021, kStatusBadPolyWidth, kStatusBadPolyWidth, false},
      {"built-in with another's record", false, false, 9, 0x1864CFB, kOf, 0x11023, kStatusOptPolyMismatch, kStatusOk,
       true},
      {"0x18BB7 with another's record", false, false, 40, 0x18BB7, kOf, 0x107, kStatusOptPolyMismatch, kStatusOk, true},
      {"no record, not built in", false, false, 9, 0x107, kNone, 0, kStatusOk, kStatusNoOptPolyWarning, true},
      {"own record", false, false, 9, 0x107, kOwn, 0, kStatusOk, kStatusOk, true},
      {"record differs in bit 40", false, false, 9, 0x107, kOf, 0x10000000107, kStatusOptPolyMismatch,
       kStatusOptPolyMismatch, false},
      {"bit 40 set, not built in", false, false, 9, 0x10000011023, kNone, 0, kStatusOk, kStatusNoOptPolyWarning, true},
      {"bit 40 set, own record", false, false, 300, 0x10000011023, kOwn, 0, kStatusOk, kStatusOk, true},
  };
  const std::vector<uint8_t> data = randomBytes(300, 3);
  forEachAnswer([&](Variant v) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CrcOptPolyRecord rec = filledRecord(0);
      if (c.rec == kOwn) rec = generated(c.poly);
      if (c.rec == kOf) rec = generated(c.recPoly);
      const uint8_t* p = c.nullData ? nullptr : (c.len == 9 ? kDigits : data.data());
      uint32_t out = kUntouched;
      askAgain();  // clears the question count
      const Status s = crc(p, c.len, c.poly, c.rec == kNone ? nullptr : &rec, 0, c.nullOut ? nullptr : &out);
      EXPECT_EQ(s, v == Variant::A ? c.a : c.b);
      const bool passedFirstChecks = !c.nullData && !c.nullOut && c.len > 0;
      EXPECT_EQ(probeQuestions(), level() == 3 && passedFirstChecks ? 1 : 0);
      if (s < 0) {
        EXPECT_EQ(out, kUntouched);
      } else if (c.checkCrc) {
        EXPECT_EQ(out, reference(p, c.len, c.poly));
      }
    }
  });
}

// The folding variant uses a caller's record as it stands: one that holds only genPoly (as
// the bit-serial generator leaves it) is folded with and accepted; the bit-serial variant
// reads only genPoly and computes the CRC.
TEST_P(GenericCrc, OnlyTheRecordsGenPolyIsChecked) {
  CrcOptPolyRecord rec = filledRecord(0xAA);
  rec.genPoly = 0x1000000AF;
  forEachAnswer([&](Variant v) {
    uint32_t out = kUntouched;
    EXPECT_EQ(crc(kDigits, 9, 0x1000000AF, &rec, 0, &out), kStatusOk);
    if (v == Variant::A) {
      EXPECT_EQ(out, reference(kDigits, 9, 0x1000000AF));
    }
  });
}

// The folding variant reads bytes 0 to 83 of a caller's record, the bit-serial one bytes 0 to
// 7: a record placed so that the next byte is unreadable (and not 8-byte aligned) serves.
TEST_P(GenericCrc, ReadsOnlyTheRecordBytesItUses) {
  const std::vector<uint8_t> data = randomBytes(1100, 9);
  GuardedBuffer guard(4096);
  forEachAnswer([&](Variant v) {
    const CrcOptPolyRecord full = generated(0x1000000AF);
    const size_t used = v == Variant::B ? 84 : 8;
    uint8_t* bytes = guard.atEnd(used);
    memcpy(bytes, &full, used);
    guard.setReadOnly(true);
    const auto* rec = reinterpret_cast<const CrcOptPolyRecord*>(bytes);
    for (int32_t n : {3, 9, 20, 100, 1100}) {
      uint32_t out = 0;
      EXPECT_EQ(crc(data.data(), n, 0x1000000AF, rec, 0, &out), kStatusOk);
      EXPECT_EQ(out, reference(data.data(), n, 0x1000000AF)) << n;
    }
    guard.setReadOnly(false);
  });
}

// An initValue of 2^width or more is taken mod 2^width by every variant and path, so the
// stored value is always the CRC of init mod 2^width, below 2^width.
TEST_P(GenericCrc, InitialValueIsTakenModTwoToTheWidth) {
  const std::vector<uint8_t> data = randomBytes(300, 21);
  const uint64_t polys[] = {0x107, 0x1D5, 0x11023, 0x18BB7, 0x1864CFB, 0x1000001};
  forEachAnswer([&](Variant) {
    for (uint64_t poly : polys) {
      const CrcOptPolyRecord rec = generated(poly);
      for (int32_t n : {1, 2, 3, 17, 300}) {
        for (uint32_t init : {0xFFFFFFFFu, 0x12345u, 0x80000100u}) {
          const uint32_t expected = reference(data.data(), n, poly, init);
          for (const CrcOptPolyRecord* r : {static_cast<const CrcOptPolyRecord*>(nullptr), &rec}) {
            uint32_t out = kUntouched;
            EXPECT_GE(crc(data.data(), n, poly, r, init, &out), 0);
            EXPECT_EQ(out, expected) << std::hex << poly << " init " << init << std::dec << " n " << n
                                     << (r ? " record" : " no record");
          }
        }
      }
    }
  });
}

// Called as a foreign stdcall caller would, on a stack only 4-byte aligned as well: the
// short-input stack buffer and the folding paths keep the stdcall contract and their result.
TEST_P(GenericCrc, SuccessfulCallsKeepTheStdcallContract) {
  const std::vector<uint8_t> data = randomBytes(300, 31);
  forEachAnswer([&](Variant) {
    for (uint64_t poly : {0x18BB7ull, 0x1000000AFull}) {
      CrcOptPolyRecord rec = filledRecord(0);
      uint32_t genArgs[3] = {static_cast<uint32_t>(poly), static_cast<uint32_t>(poly >> 32),
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&rec))};
      const CallCheck g = callChecked(reinterpret_cast<const void*>(lib().genCrcOptPoly), genArgs, 3, 4);
      EXPECT_EQ(g.result, 0u);
      EXPECT_EQ(g.espDelta, 0);
      EXPECT_EQ(g.clobbered, 0u);
      for (int32_t n : {3, 9, 300}) {
        for (int misalign : {0, 4, 8, 12}) {
          uint32_t out = kUntouched;
          const uint32_t args[7] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data.data())),
                                    static_cast<uint32_t>(n),
                                    static_cast<uint32_t>(poly),
                                    static_cast<uint32_t>(poly >> 32),
                                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&rec)),
                                    0x1234,
                                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&out))};
          const CallCheck c = callChecked(reinterpret_cast<const void*>(lib().crcGeneric), args, 7, misalign);
          EXPECT_EQ(c.result, 0u) << "n " << n << " misalign " << misalign;
          EXPECT_EQ(c.espDelta, 0);
          EXPECT_EQ(c.clobbered, 0u);
          EXPECT_EQ(c.fpuControlIn, c.fpuControlOut);
          EXPECT_EQ(c.mxcsrIn, c.mxcsrOut);
          EXPECT_EQ(out, reference(data.data(), n, poly, 0x1234));
        }
      }
    }
  });
}

// --- the generator ---

// An independent check of a record: mu is the 33-bit q with deg(x^64 XOR q P') < 33, and
// foldConst[j] is x^e mod P', which is the CRC over width 32 of 0x01 and (e - 32)/8 zeros.
void expectRecordFor(uint64_t poly, const CrcOptPolyRecord& r) {
  static const uint32_t kExponents[19] = {64,  96,  160, 224, 288, 352, 416,  480,  544, 608,
                                          672, 736, 800, 864, 928, 992, 1056, 2016, 2080};
  const int width = widthOf(poly);
  const uint64_t aligned = poly << (32 - width);
  EXPECT_EQ(r.genPoly, poly);
  // q * P' over GF(2), as bits 0..65.
  uint64_t lo = 0, hi = 0;
  const uint64_t p33 = aligned & 0x1FFFFFFFF;
  for (int i = 0; i < 33; ++i)
    if ((r.mu >> i) & 1) {
      lo ^= p33 << i;
      if (i > 0) hi ^= p33 >> (64 - i);
    }
  EXPECT_EQ(r.mu >> 32, 1u) << "mu is 33 bits with bit 32 set";
  EXPECT_EQ(hi, 1u) << "x^64 term";
  EXPECT_EQ(lo >> 33, 0u) << "remainder below x^33";
  std::vector<uint8_t> bytes(1 + 2080 / 8, 0);
  bytes[0] = 1;
  for (int j = 0; j < 19; ++j)
    EXPECT_EQ(r.foldConst[j], crcReference(bytes.data(), 1 + (kExponents[j] - 32) / 8, aligned, 32)) << "j " << j;
}

TEST_P(GenericCrc, GeneratorFillsTheRecordItsVariantWrites) {
  std::vector<uint64_t> polys(std::begin(kBuiltins), std::end(kBuiltins));
  for (uint64_t p : randomPolys()) polys.push_back(p);
  for (uint64_t p : {0x1FFull, 0x100ull, 0x10000ull, 0x100000000ull, 0x10000011023ull}) polys.push_back(p);
  probeDoubleReset(0);
  for (uint64_t poly : polys) {
    SCOPED_TRACE(testing::Message() << std::hex << poly);
    CrcOptPolyRecord r = filledRecord(0xAA);
    ASSERT_EQ(lib().genCrcOptPoly(poly, &r), kStatusOk);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    if (generatorFolds()) {
      CrcOptPolyRecord low = r;
      low.genPoly = poly & 0x1FFFFFFFF;  // bits above 32 enter neither mu nor foldConst
      expectRecordFor(low.genPoly, low);
      EXPECT_EQ(r.genPoly, poly);
      for (int i = 92; i < 96; ++i) EXPECT_EQ(bytes[i], 0xAA) << "padding byte " << i;
    } else {
      EXPECT_EQ(r.genPoly, poly) << "all 64 bits";
      for (int i = 8; i < 96; ++i) ASSERT_EQ(bytes[i], 0xAA) << "byte " << i;
    }
  }
  EXPECT_EQ(probeQuestions(), 0) << "the generator never asks, in n4 neither";
}

TEST_P(GenericCrc, GeneratorExamples) {
  if (!generatorFolds()) GTEST_SKIP() << "the bit-serial generator stores genPoly only";
  struct Case {
    uint64_t poly, mu;
    uint32_t fc0, fc1, fc2, fc15, fc16, fc18;
  };
  const Case cases[] = {
      {0x1FF, 0x180C06030, 0x10000000, 0x01000000, 0, 0, 0, 0},
      {0x100, 0x100000000, 0, 0, 0, 0, 0, 0},
      {0x11023, 0x111323677, 0xE4790000, 0x954E0000, 0x572B0000, 0xDA500000, 0x88630000, 0xAE7C0000},
      {0x10000011023, 0x111323677, 0xE4790000, 0x954E0000, 0x572B0000, 0xDA500000, 0x88630000, 0xAE7C0000},
      {0x104C11DB7, 0x104D101DF, 0x490D678D, 0xF200AA66, 0x17D3315D, 0x022FFCA5, 0x9D9EE22F, 0xA3DC8551},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.poly);
    CrcOptPolyRecord r = filledRecord(0xAA);
    ASSERT_EQ(lib().genCrcOptPoly(c.poly, &r), kStatusOk);
    EXPECT_EQ(r.mu, c.mu);
    EXPECT_EQ(r.foldConst[0], c.fc0);
    EXPECT_EQ(r.foldConst[1], c.fc1);
    if (c.poly != 0x1FF) {
      EXPECT_EQ(r.foldConst[2], c.fc2);
      EXPECT_EQ(r.foldConst[15], c.fc15);
      EXPECT_EQ(r.foldConst[16], c.fc16);
      EXPECT_EQ(r.foldConst[18], c.fc18);
    }
  }
  // The built-in records hold exactly what the generator writes, and zero padding.
  using Records = const CrcOptPolyRecord* (*)();
  const auto builtins = internal<Records>("internalCrcBuiltinRecords");
  ASSERT_NE(builtins, nullptr);
  for (int i = 0; i < 7; ++i) {
    CrcOptPolyRecord r = filledRecord(0);
    ASSERT_EQ(lib().genCrcOptPoly(kBuiltins[i], &r), kStatusOk);
    EXPECT_EQ(memcmp(&r, &builtins()[i], 96), 0) << "record " << i;
  }
}

TEST_P(GenericCrc, GeneratorChecksAndWritesNothingOnFailure) {
  EXPECT_EQ(lib().genCrcOptPoly(0x1021, nullptr), kStatusNullPointer) << "the record test comes first";
  EXPECT_EQ(lib().genCrcOptPoly(0x11021, nullptr), kStatusNullPointer);
  for (uint64_t poly : {0x1021ull, 0x21021ull, 0ull, 1ull, 3ull, 0x200000000ull}) {
    CrcOptPolyRecord r = filledRecord(0xAA);
    EXPECT_EQ(lib().genCrcOptPoly(poly, &r), kStatusBadPolyWidth) << std::hex << poly;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    for (int i = 0; i < 96; ++i) ASSERT_EQ(bytes[i], 0xAA) << std::hex << poly << std::dec << " byte " << i;
  }
  // Written bytes end where an unwritable page begins: 92 in the folding variant, 8 in the
  // bit-serial one.
  GuardedBuffer guard(4096);
  const size_t written = generatorFolds() ? 92 : 8;
  auto* r = reinterpret_cast<CrcOptPolyRecord*>(guard.atEnd(written));
  EXPECT_EQ(lib().genCrcOptPoly(0x1000000AF, r), kStatusOk);
  EXPECT_EQ(r->genPoly, 0x1000000AFu);
}

// --- the kernels, white-box (n4 on) ---

using Kernel = void (*)(const uint8_t*, uint32_t, int32_t, int32_t, const CrcOptPolyRecord*, uint32_t*);

TEST_P(GenericCrc, Kernel18BB7IsTheRecordKernelWithRecord2) {
  const auto kernel = internal<Kernel>("internalCrcFoldKernel");
  const auto kernel18BB7 = internal<Kernel>("internalCrcFoldKernel18BB7");
  using Records = const CrcOptPolyRecord* (*)();
  const auto builtins = internal<Records>("internalCrcBuiltinRecords");
  if (level() < 3) {
    EXPECT_EQ(kernel, nullptr) << "no folding kernel in the bit-serial deliverables";
    return;
  }
  if (!hostHasClmul()) GTEST_SKIP() << "this processor lacks carry-less multiplication";
  ASSERT_TRUE(kernel && kernel18BB7 && builtins);
  const CrcOptPolyRecord* record2 = &builtins()[2];
  ASSERT_EQ(record2->genPoly, 0x18BB7u);
  const std::vector<uint8_t> data = randomBytes(1100, 0x18BB7);
  std::mt19937 rng(5);
  for (int32_t n = 0; n <= 1100; n += (n < 600 ? 1 : 97)) {
    const uint32_t init = rng();  // bits above the width are dropped by both
    uint32_t a = kUntouched, b = kUntouched;
    kernel(data.data(), init, n, 16, record2, &a);
    kernel18BB7(data.data(), init, n, 16, nullptr, &b);
    ASSERT_EQ(a, b) << "n " << n;
    ASSERT_EQ(a, n == 0 ? (init & 0xFFFF) : reference(data.data(), n, 0x18BB7, init)) << "n " << n;
  }
  // Length 0 stores initValue mod 2^width, in every width.
  const CrcOptPolyRecord rec = generated(0x1000000AF);
  uint32_t out = 0;
  kernel(data.data(), 0x12345678, 0, 32, &rec, &out);
  EXPECT_EQ(out, 0x12345678u);
  const CrcOptPolyRecord rec8 = generated(0x107);
  kernel(data.data(), 0x12345678, 0, 8, &rec8, &out);
  EXPECT_EQ(out, 0x78u);
}

TOV_INSTANTIATE(GenericCrc);

}  // namespace
}  // namespace tovtest
