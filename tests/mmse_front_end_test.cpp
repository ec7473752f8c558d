// The four MMSE front ends of every deliverable: the checks in their order with nothing
// written on an error, the parameter block each builds from its arguments, that an export is
// its check-and-fill followed by its kernel, the arguments that must not change the result,
// the stack alignment of the block, and what the kernels may write.
#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "../mimo/mmse_args.h"
#include "../mimo/params.h"
#include "harness/call_checked.h"
#include "harness/guard.h"
#include "harness/tov_test.h"

namespace tovtest {
namespace {

using tov::mimo::MmseParams;
using MmseFn = decltype(&tovsMimoMMSE_1X2_16sc);

struct Variant {
  const char* name;
  int index;  // as the test-only twin numbers them
  bool twoLayer;
  MmseFn Api::*fn;
};
const Variant kVariants[] = {{"1X2", 0, false, &Api::mmse1X2},
                             {"1X4", 1, false, &Api::mmse1X4},
                             {"2X2", 2, true, &Api::mmse2X2},
                             {"2X4", 3, true, &Api::mmse2X4}};

struct Args {
  const Element16sc* const* ppChan;
  int32_t chanRowStride, chanOddRxOffset, chanLayer1Offset;
  const Element16sc* const* ppRx;
  int32_t noiseVar;
  Element16sc* outPtr;
  int32_t outLayer1Offset, outGroupStride, numRow, numElem, spareArg12;
  float* pMetric;
  int32_t spareArg14;
};

#define TOV_ARGS_OF(a)                                                                                          \
  (a).ppChan, (a).chanRowStride, (a).chanOddRxOffset, (a).chanLayer1Offset, (a).ppRx, (a).noiseVar, (a).outPtr, \
      (a).outLayer1Offset, (a).outGroupStride, (a).numRow, (a).numElem, (a).spareArg12, (a).pMetric, (a).spareArg14

using CheckAndFillFn = int32_t (*)(int variant, MmseParams* block, TOV_MMSE_ARGS);
using KernelFn = int32_t (*)(int variant, MmseParams* block);

constexpr uint8_t kUntouched = 0xA5;
// The layout the scene's buffers follow: four channel planes of 4800 bytes per row (even and
// odd antenna, layers 0 and 1; the odd antenna's layer-1 plane at the fixed 14400), rows
// 19200 bytes apart (the fixed row stride of the 1X4 kernel's second array too).
constexpr int32_t kRowStride = 19200, kOddOffset = 4800, kLayer1Offset = 9600;
constexpr int32_t kElems = 8;
// Output cells: three groups 196 bytes apart, layer 1 at 1024 bytes.
constexpr int32_t kGroupStride = 196, kOutLayer1 = 1024, kOutBytes = 2048;

// Valid buffers for every variant with up to 12 rows of kElems elements, random samples.
class Scene {
 public:
  explicit Scene(uint32_t seed) : chanData_{planes(seed), planes(seed + 1)}, out_(kOutBytes) {
    std::mt19937 rng(seed + 2);
    rows_.resize(48);
    for (int r = 0; r < 48; ++r) {
      rows_[r].resize(kElems);
      for (auto& e : rows_[r]) e = {int16_t(int(rng() % 8192) - 4096), int16_t(int(rng() % 8192) - 4096)};
      rxTable_[r] = rows_[r].data();
    }
    chanTable_[0] = chanData_[0].data();
    chanTable_[1] = chanData_[1].data();
    args = {chanTable_,
            kRowStride,
            kOddOffset,
            kLayer1Offset,
            rxTable_,
            2500,
            reinterpret_cast<Element16sc*>(out_.data()),
            kOutLayer1,
            kGroupStride,
            12,
            kElems,
            0,
            metric_,
            0};
    reset();
  }
  void reset() {
    memset(out_.data(), kUntouched, out_.size());
    memset(metric_, kUntouched, sizeof metric_);
  }
  // The receive-table entries of antennas 2 and 3, for the two-antenna variants.
  void dropAntennas2And3() {
    for (int r = 24; r < 48; ++r) rxTable_[r] = nullptr;
  }
  const std::vector<uint8_t>& out() const { return out_; }
  const float* metric() const { return metric_; }

  Args args;

 private:
  static std::vector<Element16sc> planes(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Element16sc> v((12 * kRowStride + 14400) / 4 + kElems);
    for (auto& e : v) e = {int16_t(int(rng() % 8192) - 4096), int16_t(int(rng() % 8192) - 4096)};
    return v;
  }
  std::vector<Element16sc> chanData_[2];
  std::vector<std::vector<Element16sc>> rows_;
  const Element16sc* chanTable_[2];
  const Element16sc* rxTable_[48];
  std::vector<uint8_t> out_;
  float metric_[4];
};

struct Result {
  int32_t status;
  std::vector<uint8_t> out;
  uint8_t metric[16];
  bool operator==(const Result& o) const {
    return status == o.status && out == o.out && memcmp(metric, o.metric, 16) == 0;
  }
};

class MmseFrontEnd : public DeliverableTest {
 protected:
  void SetUp() override {
    DeliverableTest::SetUp();
    if (IsSkipped()) return;
    checkAndFill_ = internal<CheckAndFillFn>("internalMmseCheckAndFill");
    kernel_ = internal<KernelFn>("internalMmseKernel");
    ASSERT_NE(checkAndFill_, nullptr);
    ASSERT_NE(kernel_, nullptr);
  }
  Result run(const Variant& v, Scene& s, const Args& a) {
    s.reset();
    Result r;
    r.status = (lib().*v.fn)(TOV_ARGS_OF(a));
    r.out = s.out();
    memcpy(r.metric, s.metric(), 16);
    return r;
  }
  // The block as check-and-fill leaves it, starting from garbage.
  int32_t block(const Variant& v, const Args& a, MmseParams* b) {
    memset(b, kUntouched, sizeof *b);
    return checkAndFill_(v.index, b, TOV_ARGS_OF(a));
  }

  CheckAndFillFn checkAndFill_ = nullptr;
  KernelFn kernel_ = nullptr;
};

bool untouched(const void* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<const uint8_t*>(p)[i] != kUntouched) return false;
  return true;
}

TEST_P(MmseFrontEnd, ChecksInOrderWriteNothing) {
  Scene s(1);
  const Element16sc* nullFirst[2] = {nullptr, s.args.ppChan[1]};
  const Element16sc* nullSecond[2] = {s.args.ppChan[0], nullptr};
  struct Case {
    const char* what;
    void (*change)(Args&, const Element16sc* const*, const Element16sc* const*);
    int32_t status;
  };
  const Case cases[] = {
      {"ppChan NULL", [](Args& a, auto, auto) { a.ppChan = nullptr; }, -8},
      {"ppChan NULL before everything",
       [](Args& a, auto, auto) {
         a.ppChan = nullptr, a.ppRx = nullptr, a.outPtr = nullptr, a.numRow = 0, a.numElem = -1, a.pMetric = nullptr;
       },
       -8},
      {"ppChan[0] NULL", [](Args& a, auto n0, auto) { a.ppChan = n0; }, -8},
      {"ppChan[1] NULL", [](Args& a, auto, auto n1) { a.ppChan = n1; }, -8},
      {"ppChan[1] NULL before ppRx", [](Args& a, auto, auto n1) { a.ppChan = n1, a.ppRx = nullptr; }, -8},
      {"ppRx NULL", [](Args& a, auto, auto) { a.ppRx = nullptr; }, -8},
      {"outPtr NULL", [](Args& a, auto, auto) { a.outPtr = nullptr; }, -8},
      {"outPtr NULL before numRow 0", [](Args& a, auto, auto) { a.outPtr = nullptr, a.numRow = 0; }, -8},
      {"numRow 0", [](Args& a, auto, auto) { a.numRow = 0; }, -6},
      {"numRow -1", [](Args& a, auto, auto) { a.numRow = -1; }, -6},
      {"numRow INT32_MIN", [](Args& a, auto, auto) { a.numRow = INT32_MIN; }, -6},
      {"numRow 0 before pMetric NULL", [](Args& a, auto, auto) { a.numRow = 0, a.pMetric = nullptr; }, -6},
      {"numElem 0", [](Args& a, auto, auto) { a.numElem = 0; }, -6},
      {"numElem -1", [](Args& a, auto, auto) { a.numElem = -1; }, -6},
      {"numElem -1 before pMetric NULL", [](Args& a, auto, auto) { a.numElem = -1, a.pMetric = nullptr; }, -6},
      {"pMetric NULL", [](Args& a, auto, auto) { a.pMetric = nullptr; }, -8},
  };
  for (const Variant& v : kVariants) {
    for (const Case& c : cases) {
      Args a = s.args;
      c.change(a, nullFirst, nullSecond);
      const Result r = run(v, s, a);
      EXPECT_EQ(r.status, c.status) << v.name << ": " << c.what;
      EXPECT_TRUE(untouched(r.out.data(), r.out.size())) << v.name << ": " << c.what;
      EXPECT_TRUE(untouched(r.metric, 16)) << v.name << ": " << c.what;
      MmseParams b;
      EXPECT_EQ(block(v, a, &b), c.status) << v.name << ": " << c.what;
      EXPECT_TRUE(untouched(&b, sizeof b)) << v.name << ": " << c.what << ": block written";
    }
  }
}

// The block each front end builds: every field, from garbage, over a table of argument sets
// (odd and negative strides rounding toward minus infinity, counts narrowed to 16 bits).
TEST_P(MmseFrontEnd, BlockFromArguments) {
  auto size = internal<int32_t (*)()>("internalMmseParamsSize");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size(), int32_t(sizeof(MmseParams))) << "the tests and the library see different blocks";

  Scene s(2);
  Element16sc* fakeRows[48];  // copied, never followed
  for (int r = 0; r < 48; ++r) fakeRows[r] = reinterpret_cast<Element16sc*>(uintptr_t(0x10000 + 0x1111 * r));
  struct Case {
    int32_t chanRow, chanOdd, chanLayer1, outLayer1, outGroup, numRow, numElem, noise;
    int32_t wantChanRow, wantChanOdd, wantChanLayer1, wantOutLayer1, wantOutGroup;
    int16_t wantRow, wantElem;
  };
  const Case cases[] = {
      {9600, 4800, 9600, 80000, 19200, 12, 32764, 2500, 4800, 2400, 4800, 20000, 4800, 12, 32764},
      {4801, 4799, 1, 198, 197, 4, 8, -7, 2400, 2399, 0, 49, 49, 4, 8},
      {-3, -1, -2, -1, -5, 1, 4, 0, -2, -1, -1, -1, -2, 1, 4},
      {-4, -4801, 0, -4, -8, 65537, 65540, INT32_MIN, -2, -2401, 0, -1, -2, 1, 4},
      {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 0x1000C, 40000, INT32_MAX, 0x3FFFFFFF, -0x40000000,
       0x3FFFFFFF, 0x1FFFFFFF, -0x20000000, 12, -25536},
      {0, 0, 0, 0, 0, 65536, 65536, 1, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 32768, INT32_MAX, 1, 0, 0, 0, 0, 0, -32768, -1},
  };
  for (const Variant& v : kVariants) {
    for (const Case& c : cases) {
      Args a = s.args;
      a.ppRx = fakeRows;
      a.chanRowStride = c.chanRow, a.chanOddRxOffset = c.chanOdd, a.chanLayer1Offset = c.chanLayer1;
      a.outLayer1Offset = c.outLayer1, a.outGroupStride = c.outGroup;
      a.numRow = c.numRow, a.numElem = c.numElem, a.noiseVar = c.noise;
      a.spareArg12 = 0x5A5A5A5A, a.spareArg14 = -1;
      MmseParams b;
      ASSERT_EQ(block(v, a, &b), 0) << v.name;
      SCOPED_TRACE(::testing::Message() << v.name << " chanRowStride " << c.chanRow << " numRow " << c.numRow);
      for (int r = 0; r < 48; ++r) EXPECT_EQ(b.rxPtr[r], fakeRows[r]) << "entry " << r;
      EXPECT_EQ(b.chanPtr[0], a.ppChan[0]);
      EXPECT_EQ(b.chanPtr[1], a.ppChan[1]);
      EXPECT_EQ(b.noiseVar, c.noise);
      EXPECT_EQ(b.elemStart, 0);
      EXPECT_EQ(b.blockStart, 0);
      EXPECT_EQ(b.numElem, c.wantElem);
      EXPECT_EQ(b.numRow, c.wantRow);
      EXPECT_EQ(b.outPtr, a.outPtr);
      uint32_t metricBits[2];
      memcpy(metricBits, b.layerMetric, 8);
      EXPECT_EQ(metricBits[0], 0u);
      EXPECT_EQ(metricBits[1], 0u);
      EXPECT_EQ(b.chanRowStride, c.wantChanRow);
      EXPECT_EQ(b.chanOddRxOffset, c.wantChanOdd);
      EXPECT_EQ(b.chanLayer1Offset, v.twoLayer ? c.wantChanLayer1 : 0) << "one layer: left as cleared";
      EXPECT_EQ(b.outLayer1Offset, c.wantOutLayer1);
      EXPECT_EQ(b.outGroupStride, c.wantOutGroup);
    }
  }
}

// The worked addresses, from the block's units: the kernels' byte distances come out whole.
TEST_P(MmseFrontEnd, WorkedAddressesFromTheBlock) {
  Scene s(3);
  Args a = s.args;
  a.outGroupStride = 19200, a.outLayer1Offset = 80000, a.chanRowStride = 9600, a.chanOddRxOffset = 4800;
  MmseParams b;
  ASSERT_EQ(block(kVariants[3], a, &b), 0);
  auto outByte = [&](int layer, int row, int elem) {
    return layer * 4 * b.outLayer1Offset + (row / 4) * 4 * b.outGroupStride + 16 * elem + 4 * (row % 4);
  };
  EXPECT_EQ(outByte(0, 5, 3), 19252);
  EXPECT_EQ(outByte(1, 5, 3), 99252);
  // Antenna 1 (odd, layer 0) of row 2, element 7; in a 2X4 call antenna 3 of chanPtr[1] alike.
  EXPECT_EQ(2 * (2 * b.chanRowStride) + 2 * b.chanOddRxOffset + 4 * 7, 24028);
}

// An export is its check-and-fill and its kernel: the same outputs, the metrics of the block
// in the two-layer forms and nothing else at pMetric, no output cell of a group beyond the
// rows asked for, of layer 1 in the one-layer forms, or past numElem.
TEST_P(MmseFrontEnd, ExportIsCheckFillAndKernel) {
  Scene s(4);
  for (const Variant& v : kVariants) {
    for (int32_t rows : {1, 4, 5, 8, 12}) {
      SCOPED_TRACE(::testing::Message() << v.name << " numRow " << rows);
      Args a = s.args;
      a.numRow = rows;
      const Result viaExport = run(v, s, a);
      EXPECT_EQ(viaExport.status, 0);

      s.reset();
      alignas(32) MmseParams b;
      ASSERT_EQ(block(v, a, &b), 0);
      EXPECT_EQ(kernel_(v.index, &b), 0);
      EXPECT_EQ(viaExport.out, s.out());
      EXPECT_EQ(memcmp(viaExport.metric, v.twoLayer ? static_cast<const void*>(b.layerMetric) : s.metric(), 8), 0)
          << "metrics";
      EXPECT_TRUE(untouched(viaExport.metric + 8, 8)) << "past the two metrics";

      const int groups = (rows + 3) / 4;
      for (int layer = 0; layer < 2; ++layer)
        for (int g = 0; g < 3; ++g) {
          const bool written = g < groups && (layer == 0 || v.twoLayer);
          const uint8_t* cells = viaExport.out.data() + layer * kOutLayer1 + g * kGroupStride;
          if (!written) {
            EXPECT_TRUE(untouched(cells, 16 * kElems)) << "layer " << layer << " group " << g;
          }
          EXPECT_TRUE(untouched(cells + 16 * kElems, kGroupStride - 16 * kElems)) << "past numElem";
        }
    }
  }
}

// Arguments that must not change the result: the spare ones, strides and offsets that round
// to the same units, counts with the same low 16 bits, rows above the table's 12, and in the
// two-antenna forms NULL receive entries of antennas 2 and 3. The blocks agree as well.
TEST_P(MmseFrontEnd, ArgumentsThatDoNotChangeTheResult) {
  struct Case {
    const char* what;
    void (*change)(Args&);
    bool twoAntennasOnly;
    bool sameBlock;
  };
  const Case cases[] = {
      {"spare arguments", [](Args& a) { a.spareArg12 = 0x7FFFFFFF, a.spareArg14 = int32_t(0xDEADBEEF); }, false, true},
      {"chanRowStride + 1", [](Args& a) { a.chanRowStride += 1; }, false, true},
      {"chanOddRxOffset + 1", [](Args& a) { a.chanOddRxOffset += 1; }, false, true},
      {"chanLayer1Offset + 1", [](Args& a) { a.chanLayer1Offset += 1; }, false, true},
      {"outGroupStride + 2", [](Args& a) { a.outGroupStride += 2; }, false, true},
      {"outLayer1Offset + 3", [](Args& a) { a.outLayer1Offset += 3; }, false, true},
      {"numRow + 65536", [](Args& a) { a.numRow += 65536; }, false, true},
      {"numElem + 65536", [](Args& a) { a.numElem += 65536; }, false, true},
      {"numRow 13", [](Args& a) { a.numRow = 13; }, false, false},
      {"numRow 32767", [](Args& a) { a.numRow = 32767; }, false, false},
      {"no entries for antennas 2 and 3", nullptr, true, false},
  };
  for (const Variant& v : kVariants) {
    for (const Case& c : cases) {
      const bool fourAntennas = v.index == 1 || v.index == 3;
      if (c.twoAntennasOnly && fourAntennas) continue;
      SCOPED_TRACE(::testing::Message() << v.name << ": " << c.what);
      Scene s(5);
      const Result base = run(v, s, s.args);
      MmseParams baseBlock;
      ASSERT_EQ(block(v, s.args, &baseBlock), 0);
      Args a = s.args;
      if (c.change)
        c.change(a);
      else
        s.dropAntennas2And3();
      const Result changed = run(v, s, a);
      EXPECT_TRUE(changed == base);
      MmseParams b;
      ASSERT_EQ(block(v, a, &b), 0);
      if (c.sameBlock) {
        EXPECT_EQ(memcmp(&b, &baseBlock, sizeof b), 0);
      }
    }
  }
}

// Counts whose low 16 bits are 0 or negative pass the checks, detect nothing and write no
// output cell.
TEST_P(MmseFrontEnd, NarrowedCountsOfNothingWriteNoCell) {
  Scene s(6);
  for (const Variant& v : kVariants) {
    for (auto [rows, elems] :
         {std::pair{65536, kElems}, {12, 65536}, {0x8000, kElems}, {12, 0x8000}, {0xFFFF, 0xFFFF}}) {
      Args a = s.args;
      a.numRow = rows, a.numElem = elems;
      const Result r = run(v, s, a);
      EXPECT_EQ(r.status, 0) << v.name;
      EXPECT_TRUE(untouched(r.out.data(), r.out.size())) << v.name << " numRow " << rows << " numElem " << elems;
    }
  }
}

// The receive table is read whole and only read, up to its last byte and from its first;
// the channel-pointer pair likewise.
TEST_P(MmseFrontEnd, TablesReadWholeAndOnlyRead) {
  Scene s(7);
  GuardedBuffer tables(4096);
  for (const Variant& v : kVariants) {
    for (bool atEnd : {true, false}) {
      tables.setReadOnly(false);
      uint8_t* rx = atEnd ? tables.atEnd(48 * sizeof(void*)) : tables.atStart();
      uint8_t* chan = atEnd ? tables.atStart() : tables.atEnd(2 * sizeof(void*));
      memcpy(rx, s.args.ppRx, 48 * sizeof(void*));
      memcpy(chan, s.args.ppChan, 2 * sizeof(void*));
      tables.setReadOnly(true);
      Args a = s.args;
      a.ppRx = reinterpret_cast<const Element16sc* const*>(rx);
      a.ppChan = reinterpret_cast<const Element16sc* const*>(chan);
      EXPECT_EQ(run(v, s, a).status, 0) << v.name;
    }
  }
  tables.setReadOnly(false);
}

// Entered from a caller whose stack is only 4-byte aligned: each export keeps the stdcall
// contract, and the block stays aligned to 16 bytes (32 in q5).
TEST_P(MmseFrontEnd, MisalignedCallersStack) {
  auto blockAddress = internal<const void*>("internalMmseBlockAddress");
  ASSERT_NE(blockAddress, nullptr);
  Scene s(8);
  uint32_t words[14];
  static_assert(sizeof(Args) == sizeof(words));
  memcpy(words, &s.args, sizeof words);
  const uint32_t align = level() == 4 ? 32 : 16;
  for (int misalign = 0; misalign < 32; misalign += 4) {
    for (const Variant& v : kVariants) {
      s.reset();
      const CallCheck c = callChecked(reinterpret_cast<const void*>(lib().*v.fn), words, 14, misalign);
      EXPECT_EQ(c.result, 0u) << v.name;
      EXPECT_EQ(c.espDelta, 0) << v.name << " misalign " << misalign;
      EXPECT_EQ(c.clobbered, 0u) << v.name;
      EXPECT_EQ(c.fpuControlIn, c.fpuControlOut);
      EXPECT_EQ(c.mxcsrIn, c.mxcsrOut);
    }
    const CallCheck c = callChecked(blockAddress, words, 14, misalign);
    ASSERT_NE(c.result, 0u);
    EXPECT_EQ(c.result % align, 0u) << "misalign " << misalign;
  }
}

TOV_INSTANTIATE(MmseFrontEnd);

}  // namespace
}  // namespace tovtest
