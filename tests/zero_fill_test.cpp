// The zero fill of every deliverable (variant A in k2, m3, n4; variant B in q5, r6): exactly
// the asked bytes cleared at every length and alignment, the length thresholds, the cache
// descriptors of made-up processors, the direction flag, and variant B's value fills and
// copies, all through the test-only twin of each deliverable.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "harness/guard.h"
#include "harness/tov_test.h"

namespace tovtest {
namespace {

using ZeroFillFn = int32_t (*)(void*, int32_t);
using DirectionFlagFn = int (*)(int which, int setFlag, void* dst, const void* src, int32_t len);
using CacheSizeFn = uint32_t (*)(const uint32_t* leaf0, const uint32_t* leaf2);
using CoreMadeUpFn = void* (*)(void*, int32_t, const uint32_t*, const uint32_t*, int32_t*, int32_t*);
using FillFn = void* (*)(int unit, uint32_t value, void* dst, int32_t count);
using CopyFn = void* (*)(const void* src, void* dst, int32_t len);
using StringCopyFn = void (*)(const void* src, void* dst, int32_t len);

constexpr uint8_t kUntouched = 0xA5;
constexpr int32_t kNonTemporalMin = 0x80000;
constexpr int32_t kStringMin = 0x8000;
constexpr uint32_t MiB = 1u << 20, KiB = 1u << 10;

// A buffer with a 64-byte aligned base and room on both sides of any range placed in it at an
// offset below 64: up to 63 bytes go to the alignment, up to 63 to the offset.
class Arena {
 public:
  explicit Arena(size_t bytes) : store_(bytes + 2 * 64 + 2 * kMargin, kUntouched) {}
  // The byte at this offset from a 64-byte boundary, kMargin bytes in.
  uint8_t* at(size_t offset) {
    uintptr_t base = (reinterpret_cast<uintptr_t>(store_.data()) + 63) & ~uintptr_t{63};
    return reinterpret_cast<uint8_t*>(base) + kMargin + offset;
  }
  static constexpr size_t kMargin = 64;

 private:
  std::vector<uint8_t> store_;
};

// Bytes [p - margin, p) and [p + len, p + len + margin) still hold kUntouched, and [p, p + len)
// equals want (or zero when want is null). Restores kUntouched around and inside the range.
::testing::AssertionResult exactRange(uint8_t* p, size_t len, const uint8_t* want = nullptr,
                                      size_t margin = Arena::kMargin) {
  for (size_t i = 1; i <= margin; ++i)
    if (p[-static_cast<ptrdiff_t>(i)] != kUntouched)
      return ::testing::AssertionFailure() << "byte " << i << " before the range written";
  for (size_t i = 0; i < margin; ++i)
    if (p[len + i] != kUntouched) return ::testing::AssertionFailure() << "byte " << i << " after the range written";
  for (size_t i = 0; i < len; ++i) {
    const uint8_t w = want ? want[i] : 0;
    if (p[i] != w)
      return ::testing::AssertionFailure()
          << "byte " << i << " of " << len << " is " << int(p[i]) << ", not " << int(w);
  }
  memset(p, kUntouched, len);
  return ::testing::AssertionSuccess();
}

class ZeroFill : public DeliverableTest {
 protected:
  bool variantB() const { return traits().zeroFill == 'B'; }
  ZeroFillFn zeroFill() const {
    auto f = internal<ZeroFillFn>("internalZeroFill");
    EXPECT_NE(f, nullptr);
    return f;
  }
};

TEST_P(ZeroFill, VariantIsTheDeliverables) {
  auto variant = internal<int (*)()>("internalZeroFillVariant");
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant(), variantB() ? 'B' : 'A');
}

TEST_P(ZeroFill, StatusesWriteNothingOnError) {
  ZeroFillFn fill = zeroFill();
  ASSERT_NE(fill, nullptr);
  Arena arena(16);
  struct Case {
    bool null;
    int32_t len;
    int32_t status;
  };
  const Case cases[] = {{true, 0, -8},   {true, -1, -8},         {true, 16, -8}, {false, 0, -6},
                        {false, -1, -6}, {false, INT32_MIN, -6}, {false, 16, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(fill(c.null ? nullptr : arena.at(0), c.len), c.status) << c.null << " " << c.len;
    EXPECT_TRUE(exactRange(arena.at(0), c.status == 0 ? 16 : 0)) << c.len;
  }
}

// All of both variants' short paths: tails, alignment stores, 16- and 64-byte steps, the
// 256-byte blocks of variant B.
TEST_P(ZeroFill, EveryLengthToSixHundredAtEveryAlignment) {
  ZeroFillFn fill = zeroFill();
  ASSERT_NE(fill, nullptr);
  Arena arena(600 + 32);
  for (int32_t len = 1; len <= 600; ++len) {
    for (int off = 0; off < 32; ++off) {
      ASSERT_EQ(fill(arena.at(off), len), 0);
      ASSERT_TRUE(exactRange(arena.at(off), len)) << "length " << len << " at " << off;
    }
  }
}

TEST_P(ZeroFill, StaysWithinGuardPages) {
  ZeroFillFn fill = zeroFill();
  ASSERT_NE(fill, nullptr);
  GuardedBuffer buf(kNonTemporalMin + 8192);
  std::vector<int32_t> lengths;
  for (int32_t len = 1; len <= 600; ++len) lengths.push_back(len);
  for (int32_t len : {kStringMin - 1, kStringMin, kStringMin + 1, kNonTemporalMin, kNonTemporalMin + 17})
    lengths.push_back(len);
  for (int32_t len : lengths) {
    memset(buf.atStart(), kUntouched, len);
    ASSERT_EQ(fill(buf.atStart(), len), 0);
    memset(buf.atEnd(len), kUntouched, len);
    ASSERT_EQ(fill(buf.atEnd(len), len), 0);
    for (int32_t i = 0; i < len; ++i) ASSERT_EQ(buf.atEnd(len)[i] | buf.atStart()[i], 0) << len;
  }
}

// Around the thresholds that change the way of storing: the string store of variant B, the
// cache-size lookup of variant A (512 KiB left after alignment), and far beyond.
TEST_P(ZeroFill, LengthsAroundTheLargeThresholds) {
  ZeroFillFn fill = zeroFill();
  ASSERT_NE(fill, nullptr);
  Arena arena(kNonTemporalMin + 64 * KiB);
  const int32_t lengths[] = {
      kStringMin - 1,  kStringMin,          kStringMin + 1,       kStringMin + 255,     kNonTemporalMin - 1,
      kNonTemporalMin, kNonTemporalMin + 1, kNonTemporalMin + 15, kNonTemporalMin + 16, kNonTemporalMin + 63 * KiB};
  for (int32_t len : lengths) {
    for (int off : {0, 1, 15, 16, 17, 31}) {
      ASSERT_EQ(fill(arena.at(off), len), 0);
      ASSERT_TRUE(exactRange(arena.at(off), len)) << "length " << len << " at " << off;
    }
  }
}

// The flag a caller left set stays set and the range is still cleared forward (a backward
// string store would clear the bytes before it); a clear flag stays clear.
TEST_P(ZeroFill, DirectionFlagAsTheCallerLeftIt) {
  auto run = internal<DirectionFlagFn>("internalRunWithDirectionFlag");
  ASSERT_NE(run, nullptr);
  Arena arena(2 * kStringMin);
  struct Case {
    int which;
    int32_t len;
  };
  std::vector<Case> cases = {{0, 1}, {0, 255}, {0, kStringMin}, {0, kStringMin + 1}, {0, 2 * kStringMin - 3}};
  if (variantB())
    for (int32_t len : {1, 2, 3, 31, 32, 33, 1000}) cases.push_back({1, len});
  for (const Case& c : cases) {
    for (int setFlag : {1, 0}) {
      EXPECT_EQ(run(c.which, setFlag, arena.at(3), nullptr, c.len), setFlag) << c.which << " " << c.len;
      EXPECT_TRUE(exactRange(arena.at(3), c.len)) << c.which << " " << c.len << " flag " << setFlag;
    }
  }
}

// --- Variant A: the cache-size lookup -----------------------------------------------------

constexpr uint32_t kIntel[4] = {0x16, 0x756E6547, 0x6C65746E, 0x49656E69};  // EAX, EBX, ECX, EDX
constexpr uint32_t kOtherVendor[4] = {0x16, 0x68747541, 0x444D4163, 0x69746E65};
constexpr uint32_t kNearlyIntel[4] = {0x16, 0x756E6547, 0x6C65746E, 0x49656E68};

// Leaf-2 words (iteration count 1) holding the given descriptors, from byte 1 of EAX on.
std::vector<uint32_t> leaf2With(std::initializer_list<uint8_t> descriptors) {
  std::vector<uint32_t> w = {1, 0, 0, 0};
  int pos = 1;
  for (uint8_t d : descriptors) {
    w[pos / 4] |= uint32_t{d} << (8 * (pos % 4));
    ++pos;
  }
  return w;
}

// The descriptor sizes, written out independently of the library's table.
struct KnownDescriptor {
  uint8_t descriptor;
  uint32_t bytes;
};
const KnownDescriptor kKnown[] = {
    {0xEC, 24 * MiB},  {0xEB, 18 * MiB},  {0x4D, 16 * MiB},  {0xEA, 12 * MiB},  {0x4C, 12 * MiB},  {0xE4, 8 * MiB},
    {0xDE, 8 * MiB},   {0x4B, 8 * MiB},   {0x47, 8 * MiB},   {0x4E, 6 * MiB},   {0x4A, 6 * MiB},   {0xE3, 4 * MiB},
    {0xDD, 4 * MiB},   {0xD8, 4 * MiB},   {0x49, 4 * MiB},   {0x29, 4 * MiB},   {0x46, 4 * MiB},   {0x48, 3 * MiB},
    {0xE2, 2 * MiB},   {0xDC, 2 * MiB},   {0xD7, 2 * MiB},   {0xD2, 2 * MiB},   {0x25, 2 * MiB},   {0x7D, 2 * MiB},
    {0x85, 2 * MiB},   {0x45, 2 * MiB},   {0xD6, 1 * MiB},   {0xD1, 1 * MiB},   {0x23, 1 * MiB},   {0x87, 1 * MiB},
    {0x7C, 1 * MiB},   {0x78, 1 * MiB},   {0x84, 1 * MiB},   {0x44, 1 * MiB},   {0xD0, 512 * KiB}, {0x22, 512 * KiB},
    {0x7B, 512 * KiB}, {0x80, 512 * KiB}, {0x86, 512 * KiB}, {0x3E, 512 * KiB}, {0x7F, 512 * KiB}, {0x83, 512 * KiB},
    {0x43, 512 * KiB},
};

class ZeroFillVariantA : public ZeroFill {
 protected:
  void SetUp() override {
    ZeroFill::SetUp();
    if (IsSkipped()) return;
    if (variantB()) GTEST_SKIP() << "variant B deliverable";
  }
};

TEST_P(ZeroFillVariantA, MadeUpProcessorsCacheSizes) {
  auto size = internal<CacheSizeFn>("internalCacheSizeFromCpuid");
  ASSERT_NE(size, nullptr);
  struct Case {
    const uint32_t* leaf0;
    std::vector<uint32_t> leaf2;
    uint32_t bytes;
    const char* what;
  };
  const Case cases[] = {
      {kIntel, leaf2With({0x43}), 512 * KiB, "0x43 alone"},
      {kIntel, leaf2With({0x49, 0xE4}), 8 * MiB, "0x49 with 0xE4: the earlier entry"},
      {kIntel, leaf2With({0xE4, 0x49}), 8 * MiB, "order in the words does not matter"},
      {kIntel, leaf2With({0x2C, 0xF0, 0xFF, 0x01, 0x30, 0x43}), 512 * KiB, "unknown ones around"},
      {kIntel, leaf2With({0x2C, 0xF0, 0xFF, 0xB0}), 0, "no known descriptor"},
      {kIntel, {1, 0, 0, 0x00000043}, 512 * KiB, "in EDX"},
      {kIntel, {1, 0x80000043, 0, 0}, 0, "EBX with bit 31 set is dropped"},
      {kIntel, {0x80004301, 0, 0, 0}, 0, "EAX with bit 31 set is dropped"},
      {kIntel, {0x80004301, 0x80000049, 0x000000E4, 0}, 8 * MiB, "kept words still count"},
      {kIntel, {0x4302, 0, 0, 0}, 0, "iteration count 2"},
      {kIntel, {0x4300, 0, 0, 0}, 0, "iteration count 0"},
      {kOtherVendor, leaf2With({0x43}), 0, "another vendor"},
      {kNearlyIntel, leaf2With({0x43}), 0, "a vendor one letter off"},
  };
  for (const Case& c : cases) EXPECT_EQ(size(c.leaf0, c.leaf2.data()), c.bytes) << c.what;

  // Every descriptor gives its size alone; with any other, the larger one wins, which holds
  // only if the table is ordered largest first.
  for (const KnownDescriptor& a : kKnown) {
    EXPECT_EQ(size(kIntel, leaf2With({a.descriptor}).data()), a.bytes) << std::hex << int(a.descriptor);
    for (const KnownDescriptor& b : kKnown)
      ASSERT_EQ(size(kIntel, leaf2With({a.descriptor, b.descriptor}).data()), std::max(a.bytes, b.bytes))
          << std::hex << int(a.descriptor) << " " << int(b.descriptor);
  }
}

// Variant A's large path on made-up processors: when it asks, what it then stores, and that
// the non-temporal path clears exactly the range too.
TEST_P(ZeroFillVariantA, CacheLookupAndNonTemporalStores) {
  auto core = internal<CoreMadeUpFn>("internalZeroFillCoreMadeUp");
  ASSERT_NE(core, nullptr);
  const std::vector<uint32_t> only43 = leaf2With({0x43}), l3of8 = leaf2With({0x49, 0xE4}), count2 = {0x4302, 0, 0, 0};
  struct Case {
    int off;  // misalignment of the start: 1 leaves len - 15 after the alignment stores
    int32_t len;
    const uint32_t* leaf0;
    const std::vector<uint32_t>* leaf2;
    int32_t questions, streamed;
    const char* what;
  };
  const int32_t nt = kNonTemporalMin;
  const Case cases[] = {
      {1, 15 + nt, kIntel, &only43, 0, 0, "exactly 512 KiB left: no question"},
      {1, 16 + nt, kIntel, &only43, 2, (nt + 1) / 16, "512 KiB + 1 left asks"},
      {0, nt + 1, kIntel, &only43, 2, (nt + 1) / 16, "aligned, 512 KiB + 1"},
      {5, nt + 4095, kIntel, &only43, 2, (nt + 4095 - 11) / 16, "with a tail"},
      {0, nt + 1, kOtherVendor, &only43, 1, 0, "another vendor: regular stores"},
      {0, nt + 1, kIntel, &count2, 2, 0, "iteration count 2: regular stores"},
      {0, int32_t(8 * MiB) - 1, kIntel, &l3of8, 2, 0, "below the 8 MiB found"},
      {0, int32_t(8 * MiB), kIntel, &l3of8, 2, int32_t(8 * MiB / 16), "at the 8 MiB found"},
      {3, int32_t(8 * MiB) + 12, kIntel, &l3of8, 2, 0, "8 MiB - 1 after alignment"},
  };
  Arena arena(8 * MiB + 64);
  for (const Case& c : cases) {
    int32_t questions = -1, streamed = -1;
    EXPECT_EQ(core(arena.at(c.off), c.len, c.leaf0, c.leaf2->data(), &questions, &streamed), arena.at(c.off));
    EXPECT_EQ(questions, c.questions) << c.what;
    EXPECT_EQ(streamed, c.streamed) << c.what;
    EXPECT_TRUE(exactRange(arena.at(c.off), c.len)) << c.what;
  }
}

// --- Variant B: the routines of the section that nothing calls ---------------------------

// A stray store of a value byte equal to kUntouched beside the range would go unseen.
uint32_t valueWithoutUntouchedBytes(uint32_t v) {
  for (int b = 0; b < 32; b += 8)
    if (((v >> b) & 0xFF) == kUntouched) v ^= 1u << b;
  return v;
}

class ZeroFillVariantB : public ZeroFill {
 protected:
  void SetUp() override {
    ZeroFill::SetUp();
    if (IsSkipped()) return;
    if (!variantB()) GTEST_SKIP() << "variant A deliverable";
  }
};

TEST_P(ZeroFillVariantB, RoutinesReturnTheirDestination) {
  auto vec = internal<void* (*)(void*, int32_t)>("internalZeroFillVec256");
  auto large = internal<void* (*)(void*, int32_t)>("internalZeroFillLarge");
  ASSERT_NE(vec, nullptr);
  ASSERT_NE(large, nullptr);
  Arena arena(2 * kStringMin);
  for (int32_t len : {1, 255, 256, 1000, kStringMin, kStringMin + 1, 2 * kStringMin}) {
    EXPECT_EQ(vec(arena.at(7), len), arena.at(7));
    EXPECT_TRUE(exactRange(arena.at(7), len)) << len;
    EXPECT_EQ(large(arena.at(9), len), arena.at(9));
    EXPECT_TRUE(exactRange(arena.at(9), len)) << len;
  }
}

// Value fills of 1, 2 and 4-byte units: every byte length to 600, lengths around the 256-byte
// blocks and the 32 KiB backward fill, at every start modulo 32 (odd and non-multiple-of-4
// starts take the one-unit-at-a-time path).
TEST_P(ZeroFillVariantB, ValueFills) {
  auto fill = internal<FillFn>("internalFillVec256");
  ASSERT_NE(fill, nullptr);
  std::mt19937 rng(12);
  Arena arena(40 * KiB);
  std::vector<uint8_t> want(40 * KiB);
  for (int unit : {1, 2, 4}) {
    std::vector<int32_t> counts;
    for (int32_t bytes = unit; bytes <= 600; bytes += unit) counts.push_back(bytes / unit);
    for (int32_t bytes : {32 * 1024 - 256, 32 * 1024 - 4, 32 * 1024, 32 * 1024 + 4, 32 * 1024 + 68, 40 * 1024 - 36})
      counts.push_back(bytes / unit);
    for (int32_t count : counts) {
      for (int off = 0; off < 32; ++off) {
        if (count * unit > 1024 && off % 4 == 2) continue;  // the long ones at fewer starts
        const uint32_t v = valueWithoutUntouchedBytes(rng());
        for (int32_t i = 0; i < count * unit; ++i) want[i] = static_cast<uint8_t>(v >> (8 * (i % unit)));
        ASSERT_EQ(fill(unit, v, arena.at(off), count), arena.at(off));
        ASSERT_TRUE(exactRange(arena.at(off), count * unit, want.data()))
            << "unit " << unit << " count " << count << " at " << off;
      }
    }
  }
}

TEST_P(ZeroFillVariantB, Copies) {
  auto copy = internal<CopyFn>("internalCopyVec256");
  auto stringCopy = internal<StringCopyFn>("internalCopyStringOp");
  auto run = internal<DirectionFlagFn>("internalRunWithDirectionFlag");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(stringCopy, nullptr);
  ASSERT_NE(run, nullptr);
  std::mt19937 rng(34);
  std::vector<uint8_t> source(40 * KiB + 64);
  for (auto& b : source) b = static_cast<uint8_t>(rng());
  Arena arena(40 * KiB);
  auto src = [&](int off) { return source.data() + off; };

  // copyVec256: every length to 600 at every destination start, sources at several offsets
  // (16-byte aligned or not); lengths around the 256-byte blocks and the 16 KiB backward copy.
  for (int32_t len = 1; len <= 600; ++len)
    for (int off = 0; off < 32; ++off) {
      const int soff = static_cast<int>(rng() % 48);
      ASSERT_EQ(copy(src(soff), arena.at(off), len), arena.at(off));
      ASSERT_TRUE(exactRange(arena.at(off), len, src(soff))) << "length " << len << " at " << off << " from " << soff;
    }
  for (int32_t len : {16 * 1024 - 33, 16 * 1024 - 1, 16 * 1024, 16 * 1024 + 31, 16 * 1024 + 64 + 7, 40 * 1024 - 40})
    for (int off : {0, 1, 31})
      for (int soff : {0, 16, 5, 33}) {
        ASSERT_EQ(copy(src(soff), arena.at(off), len), arena.at(off));
        ASSERT_TRUE(exactRange(arena.at(off), len, src(soff))) << "length " << len << " at " << off << " from " << soff;
      }

  // copyStringOp: sources and destinations at every pair of offsets modulo 4 (4-, 2- and
  // 1-byte moves), and with the caller's direction flag set.
  for (int32_t len : {1, 2, 3, 4, 5, 7, 8, 9, 63, 64, 65, 1001})
    for (int off = 0; off < 4; ++off)
      for (int soff = 0; soff < 4; ++soff) {
        stringCopy(src(soff), arena.at(off), len);
        ASSERT_TRUE(exactRange(arena.at(off), len, src(soff))) << "length " << len << " at " << off << " from " << soff;
        EXPECT_EQ(run(2, 1, arena.at(off), src(soff), len), 1);
        ASSERT_TRUE(exactRange(arena.at(off), len, src(soff))) << "flag set: length " << len;
      }
}

// A copy reads no byte past either end of its source and writes none past its destination.
TEST_P(ZeroFillVariantB, CopiesStayWithinGuardPages) {
  auto copy = internal<CopyFn>("internalCopyVec256");
  auto stringCopy = internal<StringCopyFn>("internalCopyStringOp");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(stringCopy, nullptr);
  GuardedBuffer from(20 * KiB), to(20 * KiB);
  for (size_t i = 0; i < from.capacity(); ++i) from.atStart()[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<int32_t> lengths;
  for (int32_t len = 1; len <= 600; ++len) lengths.push_back(len);
  for (int32_t len : {16 * 1024 - 1, 16 * 1024, 16 * 1024 + 3, 20 * 1024}) lengths.push_back(len);
  for (int32_t len : lengths) {
    copy(from.atEnd(len), to.atStart(), len);
    ASSERT_EQ(memcmp(to.atStart(), from.atEnd(len), len), 0) << len;
    copy(from.atStart(), to.atEnd(len), len);
    ASSERT_EQ(memcmp(to.atEnd(len), from.atStart(), len), 0) << len;
    stringCopy(from.atEnd(len), to.atEnd(len), len);
    ASSERT_EQ(memcmp(to.atEnd(len), from.atEnd(len), len), 0) << len;
  }
}

TOV_INSTANTIATE(ZeroFill);
TOV_INSTANTIATE(ZeroFillVariantA);
TOV_INSTANTIATE(ZeroFillVariantB);

}  // namespace
}  // namespace tovtest
