// The one-layer MMSE kernels (two and four antennas) of every deliverable, called with a block
// filled as the front end fills it: the worked examples and edge values, an independent scalar
// model per numeric profile compared bit for bit over random problems, the cells written and
// no others, partial last steps next to an unreadable page, and the rounding mode.
#include <stdint.h>
#include <string.h>
#include <xmmintrin.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../mimo/params.h"
#include "harness/call_checked.h"
#include "harness/guard.h"
#include "harness/tov_test.h"
#include "lane_model.h"

namespace tovtest {
namespace {

using tov::mimo::MmseParams;
using KernelFn = int32_t (*)(void*);

struct Elem {
  int16_t re, im;
  bool operator==(const Elem& o) const { return re == o.re && im == o.im; }
};

constexpr int32_t kChan1RowStride = 19200;

// ---- independent scalar models of the two kernels ("net result" per element) -----------

struct Profile {
  tov::NumericProfile forms;  // the deliverable's, from the level table
  float recip(float d) const {
    const float r0 = rcpEstimate1(d);
    return forms.refinedReciprocal ? refine(d, r0) : r0;
  }
  int32_t conv(float x) const { return forms.truncating ? f2iTrunc(x) : f2iRound(x); }
  // The profile whose outputs the worked examples fix exactly.
  bool refinedTruncating() const { return forms.refinedReciprocal && forms.truncating; }
};

Elem model1X2(const Profile& pr, const Elem h[2], const Elem y[2], int32_t noiseVar) {
  int64_t power = noiseVar, re = 0, im = 0;
  for (int r = 0; r < 2; ++r) {
    power += int64_t(h[r].re) * h[r].re + int64_t(h[r].im) * h[r].im;
    re += int64_t(h[r].re) * y[r].re + int64_t(h[r].im) * y[r].im;
    im += int64_t(wrap16(-int64_t(h[r].im))) * y[r].re + int64_t(h[r].re) * y[r].im;
  }
  const float recip = pr.recip(i2f(wrap32(power) >> 11));
  return Elem{int16_t(sat16(pr.conv(fmul(i2f(wrap32(re)), recip)))),
              int16_t(sat16(pr.conv(fmul(i2f(wrap32(im)), recip))))};
}

int16_t mulHiRound(int16_t a, int16_t b) { return wrap16(((int32_t(a) * b >> 14) + 1) >> 1); }
int16_t addSat(int16_t a, int16_t b) { return int16_t(sat16(int32_t(a) + b)); }

Elem model1X4(const Profile& pr, const Elem h[4], const Elem y[4], int32_t noiseVar) {
  int16_t sre = 0, sim = 0;
  int16_t are = 0, aim = 0, bre = 0, bim = 0;
  for (int r = 0; r < 4; ++r) {
    sre = wrap16(sre + mulHiRound(h[r].re, h[r].re));
    sim = wrap16(sim + mulHiRound(h[r].im, h[r].im));
    const int16_t rotRe = wrap16(-int32_t(h[r].im)), rotIm = h[r].re;
    if (r == 0) {
      are = mulHiRound(h[r].re, y[r].re), aim = mulHiRound(h[r].im, y[r].im);
      bre = mulHiRound(rotRe, y[r].re), bim = mulHiRound(rotIm, y[r].im);
    } else {
      are = addSat(are, mulHiRound(h[r].re, y[r].re)), aim = addSat(aim, mulHiRound(h[r].im, y[r].im));
      bre = addSat(bre, mulHiRound(rotRe, y[r].re)), bim = addSat(bim, mulHiRound(rotIm, y[r].im));
    }
  }
  const uint16_t s = uint16_t(sre + sim);
  const uint16_t w = uint16_t(uint32_t(noiseVar) >> 16);
  const int32_t d = uint16_t(s + w);
  const int32_t inv = int32_t(sat16(pr.conv(fmul(pr.recip(i2f(d)), 2097152.0f))));
  const int32_t nre = int32_t(sat16(int32_t(are) + aim)), nim = int32_t(sat16(int32_t(bre) + bim));
  return Elem{int16_t(int16_t(sat16((nre * inv) >> 9)) >> 1), int16_t(int16_t(sat16((nim * inv) >> 9)) >> 1)};
}

// ---- a problem: buffers laid out as the caller would, and the block the front end fills ---

struct Problem {
  int antennas = 2;
  int numRow = 1, numElem = 4;
  int32_t noiseVar = 0;
  int32_t chanRowStride = 0;    // bytes, even
  int32_t chanOddRxOffset = 0;  // bytes, even, may be negative
  int32_t outGroupStride = 0;   // bytes, multiple of 4
  // Channel arrays with row 0's base at chanBase[c] bytes; receive rows per antenna and row.
  std::vector<uint8_t> chan[2];
  size_t chanBase[2] = {0, 0};
  std::vector<Elem> rx[4][12];

  int32_t chanRowBytes(int c) const { return c == 1 && antennas == 4 ? kChan1RowStride : chanRowStride; }
  // The coefficient of antenna r for row i, element k, by the documented addressing.
  Elem h(int r, int i, int k) const {
    const int c = r / 2;
    const int64_t off = int64_t(chanBase[c]) + int64_t(i) * chanRowBytes(c) + (r & 1) * chanOddRxOffset + 4 * k;
    Elem e;
    memcpy(&e, chan[c].data() + off, 4);
    return e;
  }

  // Lays out the channel arrays for the current sizes and offsets, filled by gen.
  void allocate(const std::function<Elem()>& gen) {
    const int arrays = antennas / 2;
    for (int c = 0; c < arrays; ++c) {
      chanBase[c] = chanOddRxOffset < 0 ? size_t(-chanOddRxOffset) : 0;
      const size_t bytes = chanBase[c] + size_t(numRow - 1) * size_t(chanRowBytes(c)) +
          size_t(chanOddRxOffset > 0 ? chanOddRxOffset : 0) + 4 * size_t(numElem);
      chan[c].assign(bytes, 0);
      for (size_t k = 0; k + 4 <= bytes; k += 4) {
        const Elem e = gen();
        memcpy(chan[c].data() + k, &e, 4);
      }
    }
    for (int r = 0; r < antennas; ++r)
      for (int i = 0; i < numRow; ++i) {
        rx[r][i].resize(size_t(numElem));
        for (Elem& e : rx[r][i]) e = gen();
      }
  }

  MmseParams block(uint8_t* out) const {
    MmseParams p;
    memset(&p, 0, sizeof p);
    for (int r = 0; r < 4; ++r)
      for (int i = 0; i < 12; ++i)
        p.rxPtr[r * 12 + i] =
            r < antennas && i < numRow ? reinterpret_cast<const Element16sc*>(rx[r][i].data()) : nullptr;
    for (int c = 0; c < 2; ++c)
      p.chanPtr[c] = c < antennas / 2 ? reinterpret_cast<const Element16sc*>(chan[c].data() + chanBase[c])
                                      : reinterpret_cast<const Element16sc*>(chan[0].data() + chanBase[0]);
    p.noiseVar = noiseVar;
    p.numElem = int16_t(numElem);
    p.numRow = int16_t(numRow);
    p.outPtr = reinterpret_cast<Element16sc*>(out);
    p.chanRowStride = chanRowStride >> 1;
    p.chanOddRxOffset = chanOddRxOffset >> 1;
    p.outGroupStride = outGroupStride >> 2;
    return p;
  }

  Elem expected(const Profile& pr, int i, int k) const {
    Elem hs[4], ys[4];
    for (int r = 0; r < antennas; ++r) hs[r] = h(r, i, k), ys[r] = rx[r][i][size_t(k)];
    return antennas == 2 ? model1X2(pr, hs, ys, noiseVar) : model1X4(pr, hs, ys, noiseVar);
  }
};

// Output area with sentinel bytes before, between and after the cells.
struct OutputArea {
  static constexpr size_t kMargin = 64;
  std::vector<uint8_t> bytes;
  explicit OutputArea(const Problem& pb) {
    const int groups = (pb.numRow + 3) / 4;
    bytes.resize(2 * kMargin + size_t(groups) * size_t(pb.outGroupStride) + 16 * size_t(pb.numElem));
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(k * 37 + 11);
  }
  uint8_t* out() { return bytes.data() + kMargin; }
  static size_t cell(const Problem& pb, int i, int k) {
    return kMargin + size_t(i / 4) * size_t(pb.outGroupStride) + 16 * size_t(k) + 4 * size_t(i % 4);
  }
};

class Mmse1Layer : public DeliverableTest {
 protected:
  void SetUp() override {
    DeliverableTest::SetUp();
    if (IsSkipped()) return;
    const auto size = internal<int32_t (*)()>("internalMmseParamsSize");
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(size(), int32_t(sizeof(MmseParams)));
    k1X2_ = internal<KernelFn>("internalMmseKernel1X2");
    k1X4_ = internal<KernelFn>("internalMmseKernel1X4");
    ASSERT_TRUE(k1X2_ && k1X4_);
  }
  Profile profile() const { return Profile{traits().mmse}; }
  KernelFn kernel(int antennas) const { return antennas == 2 ? k1X2_ : k1X4_; }

  // Runs the kernel, returns the outputs of every (row, element), and checks that nothing else
  // changed and that the floating-point control state is as it was.
  std::vector<Elem> run(const Problem& pb, int numRowField = -1, bool viaExport = false) {
    OutputArea area(pb);
    const std::vector<uint8_t> before = area.bytes;
    MmseParams p = pb.block(area.out());
    if (numRowField != -1) p.numRow = int16_t(numRowField);
    if (viaExport) {
      callExport(pb, p);
    } else {
      const unsigned csr = _mm_getcsr();
      EXPECT_EQ(kernel(pb.antennas)(&p), 0);
      EXPECT_EQ(_mm_getcsr() & ~0x3Fu, csr & ~0x3Fu);  // the control bits; the status flags are sticky
    }
    std::vector<Elem> got(size_t(pb.numRow) * size_t(pb.numElem));
    std::vector<uint8_t> untouched = area.bytes;
    for (int i = 0; i < pb.numRow; ++i)
      for (int k = 0; k < pb.numElem; ++k) {
        const size_t at = OutputArea::cell(pb, i, k);
        memcpy(&got[size_t(i) * size_t(pb.numElem) + size_t(k)], &area.bytes[at], 4);
        memcpy(&untouched[at], &before[at], 4);
      }
    for (size_t k = 0; k < before.size(); ++k)
      if (untouched[k] != before[k]) {
        ADD_FAILURE() << "byte " << long(k) - long(OutputArea::kMargin) << " from outPtr was written";
        break;
      }
    return got;
  }

  // The export with the byte arguments the block was made from, called as a foreign caller
  // would, on a stack only 4-byte aligned: status, stack and registers, and the caller's x87
  // control word and MXCSR control bits as they were.
  void callExport(const Problem& pb, const MmseParams& p) {
    float metric[2] = {1.5f, -2.5f};
    const uint32_t args[14] = {uint32_t(uintptr_t(p.chanPtr)), uint32_t(pb.chanRowStride),
                               uint32_t(pb.chanOddRxOffset),   0,
                               uint32_t(uintptr_t(p.rxPtr)),   uint32_t(pb.noiseVar),
                               uint32_t(uintptr_t(p.outPtr)),  0,
                               uint32_t(pb.outGroupStride),    uint32_t(pb.numRow),
                               uint32_t(pb.numElem),           0x5A5A5A5Au,
                               uint32_t(uintptr_t(metric)),    0xA5A5A5A5u};
    const void* fn = reinterpret_cast<const void*>(pb.antennas == 2 ? lib().mmse1X2 : lib().mmse1X4);
    const CallCheck c = callChecked(fn, args, 14, 4);
    EXPECT_EQ(c.result, 0u);
    EXPECT_EQ(c.espDelta, 0);
    EXPECT_EQ(c.clobbered, 0u);
    EXPECT_EQ(c.fpuControlOut, c.fpuControlIn);
    EXPECT_EQ(c.mxcsrOut & ~0x3Fu, c.mxcsrIn & ~0x3Fu);
    EXPECT_TRUE(metric[0] == 1.5f && metric[1] == -2.5f) << "a one-layer call wrote pMetric";
  }

  // Compares a run with the model, reporting the first few differing elements.
  void expectModel(const Problem& pb, const std::string& what, bool viaExport = false) {
    const std::vector<Elem> got = run(pb, -1, viaExport);
    int shown = 0;
    for (int i = 0; i < pb.numRow && shown < 3; ++i)
      for (int k = 0; k < pb.numElem && shown < 3; ++k) {
        const Elem want = pb.expected(profile(), i, k), g = got[size_t(i) * size_t(pb.numElem) + size_t(k)];
        if (!(want == g)) {
          ++shown;
          std::string inputs;
          for (int r = 0; r < pb.antennas; ++r) {
            const Elem hh = pb.h(r, i, k), yy = pb.rx[r][i][size_t(k)];
            inputs += " h" + std::to_string(r) + "=(" + std::to_string(hh.re) + "," + std::to_string(hh.im) + ") y" +
                std::to_string(r) + "=(" + std::to_string(yy.re) + "," + std::to_string(yy.im) + ")";
          }
          ADD_FAILURE() << what << ": row " << i << " element " << k << " noiseVar " << pb.noiseVar << inputs
                        << "\n want (" << want.re << "," << want.im << ") got (" << g.re << "," << g.im << ")";
        }
      }
  }

 private:
  KernelFn k1X2_ = nullptr, k1X4_ = nullptr;
};

// One row of up to a few elements given directly.
Problem single(int antennas, const std::vector<std::vector<Elem>>& hy, int32_t noiseVar) {
  Problem pb;
  pb.antennas = antennas;
  pb.numElem = int(hy.size());
  pb.noiseVar = noiseVar;
  pb.chanOddRxOffset = 4 * pb.numElem;
  pb.chanRowStride = 8 * pb.numElem;
  pb.outGroupStride = 16 * pb.numElem;
  pb.allocate([] { return Elem{0, 0}; });
  for (int k = 0; k < pb.numElem; ++k)
    for (int r = 0; r < antennas; ++r) {
      const int c = r / 2;
      memcpy(pb.chan[c].data() + pb.chanBase[c] + (r & 1) * pb.chanOddRxOffset + 4 * k, &hy[size_t(k)][size_t(r)], 4);
      pb.rx[r][0][size_t(k)] = hy[size_t(k)][size_t(antennas + r)];
    }
  return pb;
}

TEST_P(Mmse1Layer, WorkedExample1X2) {
  const Problem pb = single(2,
                            {{{1000, -500}, {300, 800}, {2000, 1500}, {-700, 1200}},
                             {{-2000, 3000}, {1500, -1000}, {-4000, 2500}, {3000, 3000}},
                             {{0, 0}, {30, 40}, {100, -200}, {5000, 5001}},
                             {{20000, 20000}, {-15000, 25000}, {30000, -30000}, {-20000, 10000}}},
                            100000);
  const std::vector<Elem> got = run(pb);
  // Quotients Re / D and Im / D of the table; the refined, truncating profile gives them exactly.
  const double quotient[4][2] = {{1970.44, 3369.46}, {2129.53, 1816.36}, {7000.80, -999.40}, {682.63, -1054.97}};
  const Elem sse[4] = {{1970, 3369}, {2129, 1816}, {7000, -999}, {682, -1054}};
  for (int k = 0; k < 4; ++k) {
    if (profile().refinedTruncating()) {
      EXPECT_EQ(got[size_t(k)], sse[k]) << "element " << k;
    } else {  // rounded, within the bare estimate's relative error
      for (int part = 0; part < 2; ++part) {
        const double q = quotient[k][part], g = part ? got[size_t(k)].im : got[size_t(k)].re;
        EXPECT_NEAR(g, q, 0.5 + 4e-4 * (q < 0 ? -q : q) + 0.01) << "element " << k;
      }
    }
  }
  expectModel(pb, "worked example");
}

TEST_P(Mmse1Layer, WorkedExample1X4) {
  const Problem pb = single(
      4,
      {{{8000, -6000},
        {-4000, 9000},
        {5000, 2000},
        {-3000, -7000},
        {10000, 4000},
        {-2000, 7000},
        {6000, -1000},
        {3000, 3000}},
       {{12000, 3000},
        {-7000, 5000},
        {2000, -11000},
        {9000, 4000},
        {-6000, 9000},
        {5000, 5000},
        {-8000, 2000},
        {7000, -4000}},
       {{100, -50}, {60, 90}, {-120, 30}, {70, 100}, {20000, -20000}, {15000, 12000}, {-9000, 16000}, {11000, 13000}},
       {{20000, 20000},
        {16000, -16000},
        {-18000, 15000},
        {12000, 19000},
        {1000, 2000},
        {-3000, 500},
        {2500, -1500},
        {-500, 4000}}},
      13111860);
  const std::vector<Elem> got = run(pb);
  if (profile().refinedTruncating()) {
    const Elem want[4] = {{879, 541}, {-206, -367}, {2692, -1086}, {58, 245}};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[size_t(k)], want[k]) << "element " << k;
  }
  expectModel(pb, "worked example");
}

// The listed edge values: exact outputs where they do not hang on the estimate, and always
// the model's bits.
TEST_P(Mmse1Layer, EdgeValues) {
  struct Case {
    const char* what;
    int antennas;
    std::vector<std::vector<Elem>> hy;  // per element: h0.., y0..
    int32_t noiseVar;
    std::vector<Elem> all;  // every deliverable (empty: none fixed)
    std::vector<Elem> sse;  // the refined, truncating profile (empty: none fixed)
  };
  const Elem z{0, 0};
  const Case cases[] = {
      {"zero channel, noise 0 and 2047", 2, {{z, z, {123, -45}, {-6, 7}}}, 0, {{-32768, -32768}}, {}},
      {"zero channel, noise 2047", 2, {{z, z, {123, -45}, {-6, 7}}}, 2047, {{-32768, -32768}}, {}},
      {"zero channel, noise 2048", 2, {{z, z, {123, -45}, {-6, 7}}}, 2048, {{0, 0}}, {}},
      {"both coefficients -32768: P is the noise",
       2,
       {{{-32768, -32768}, {-32768, -32768}, {100, 0}, {0, 0}}},
       2048 * 3000,
       {{-1092, -1092}},
       {}},
      {"imaginary -32768 keeps its sign", 2, {{{0, -32768}, z, {1000, 0}, z}}, 0, {}, {{0, -62}}},
      {"real part saturates", 2, {{{100, 0}, z, {30000, 0}, z}}, 0, {{32767, 0}}, {}},
      {"zero channel 1X4, noise 0", 4, {{z, z, z, z, {500, 600}, {-7, 8}, {9, 10}, {32767, -32768}}}, 0, {{0, 0}}, {}},
      {"zero channel 1X4, noise -1",
       4,
       {{z, z, z, z, {500, 600}, {-7, 8}, {9, 10}, {32767, -32768}}},
       -1,
       {{0, 0}},
       {}},
      {"squares round to 0: inv -32768", 4, {{{100, 0}, z, z, z, {20000, 0}, z, z, z}}, 0, {{-1952, 0}}, {}},
      {"d = 64 saturates the output", 4, {{{1448, 0}, z, z, z, {20000, 0}, z, z, z}}, 0, {{16383, 0}}, {}},
      {"square of -32768 read unsigned", 4, {{{0, -32768}, z, z, z, {1000, 0}, z, z, z}}, 100 << 16, {}, {{0, -62}}},
  };
  for (const Case& c : cases) {
    const Problem pb = single(c.antennas, c.hy, c.noiseVar);
    const std::vector<Elem> got = run(pb);
    for (size_t k = 0; k < c.all.size(); ++k) EXPECT_EQ(got[k], c.all[k]) << c.what;
    if (profile().refinedTruncating()) {
      for (size_t k = 0; k < c.sse.size(); ++k) EXPECT_EQ(got[k], c.sse[k]) << c.what;
    }
    expectModel(pb, c.what);
  }
  // noiseVar -2048, h0 = (64, 0): D = 1, so the numerator times the reciprocal of 1; refined,
  // that is the numerator or one unit less in magnitude.
  const Problem pb = single(2, {{{64, 0}, z, {300, -200}, z}}, -2048);
  const Elem got = run(pb)[0];
  if (profile().refinedTruncating()) {
    EXPECT_TRUE(got == (Elem{19200, -12800}) || got == (Elem{19199, -12799})) << got.re << "," << got.im;
  }
  expectModel(pb, "D = 1");
}

// 1X4 reads only the upper 16 bits of noiseVar.
TEST_P(Mmse1Layer, FourAntennaNoiseIsTheUpperHalf) {
  std::mt19937 rng(5);
  Problem pb;
  pb.antennas = 4, pb.numRow = 3, pb.numElem = 24;
  pb.chanRowStride = 200, pb.chanOddRxOffset = 96, pb.outGroupStride = 16 * 24;
  pb.allocate([&] { return Elem{int16_t(int(rng() % 12001) - 6000), int16_t(int(rng() % 12001) - 6000)}; });
  for (auto [a, b] : {std::pair<int32_t, int32_t>{0, 65535}, {300 << 16, (300 << 16) + 4660}, {-65536, -1}}) {
    pb.noiseVar = a;
    const std::vector<Elem> first = run(pb);
    pb.noiseVar = b;
    EXPECT_EQ(run(pb), first) << a << " and " << b;
    expectModel(pb, "noise");
  }
}

// A random problem: 1 to 12 rows, up to 300 elements (mostly not a multiple of 4), odd-antenna
// planes after or before the even ones, row strides of 0 and more, gaps between the output
// groups, and coefficients and samples over the whole int16 range, mostly at its extremes, or
// small enough to keep the sums in range.
Problem randomProblem(std::mt19937& rng, int antennas) {
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  Problem pb;
  pb.antennas = antennas;
  pb.numRow = 1 + pick(12);
  pb.numElem = pick(3) == 0 ? 4 * (1 + pick(75)) : 1 + pick(300);
  const int32_t plane = 4 * pb.numElem;
  pb.chanOddRxOffset = pick(4) == 0 ? -plane - 2 * pick(8) : plane + 2 * pick(8);
  pb.chanRowStride = pick(5) == 0 ? 0 : 2 * plane + 4 * pick(16) + 2 * pick(2);
  pb.outGroupStride = 16 * pb.numElem + 4 * pick(9);
  const int scale = pick(3);
  pb.allocate([&] {
    auto v = [&]() -> int16_t {
      if (scale == 1) {
        static const int16_t kEdge[] = {-32768, -32767, -1, 0, 1, 32767};
        if (pick(2)) return kEdge[pick(6)];
      }
      const int32_t x = int32_t(rng());
      return scale == 2 ? int16_t(x % (antennas == 2 ? 8000 : 12000)) : int16_t(x);
    };
    const int16_t re = v();
    return Elem{re, v()};
  });
  static const int32_t kNoise[] = {0, 2047, 2048, -2048, 65535, -1, INT32_MIN, INT32_MAX, 100 << 16};
  pb.noiseVar = pick(3) == 0 ? kNoise[pick(9)] : pick(2) ? int32_t(rng()) : int32_t(rng() % (1 << 26));
  return pb;
}

// The 1X4 kernel's full steps in each form it has give the same cells, bit for bit: the
// readable step, k2's step from SSE2 parts and k2's hand-placed loop (in the SSE level), on
// random rows with the edge values, at the noise values whose upper half k2 splits into parts.
TEST_P(Mmse1Layer, FullStepFormsAgree) {
  using StepsFn = int32_t (*)(int, const uint8_t* const*, int32_t, uint8_t*, uint32_t);
  const auto steps = internal<StepsFn>("internalMmse1X4FullSteps");
  ASSERT_NE(steps, nullptr);
  std::mt19937 rng(1404);
  static const int16_t kEdge[] = {-32768, -32767, -16384, -1, 0, 1, 16384, 32767};
  static const int32_t kNoise[] = {0, 1 << 16, 2 << 16, 3 << 16, 0x7FFF0000, INT32_MIN, -1, 0x5555FFFF};
  for (int round = 0; round < 24; ++round) {
    const uint32_t bytes = 16 * (1 + rng() % 40);
    const bool edges = round % 3 == 0, small = round % 3 == 1;
    std::vector<uint8_t> data[8];
    const uint8_t* streams[8];
    for (int s = 0; s < 8; ++s) {
      data[s].resize(bytes);
      for (uint32_t k = 0; k < bytes; k += 2) {
        const int16_t v = edges && rng() % 2 ? kEdge[rng() % 8]
            : small                          ? int16_t(int(rng() % 12001) - 6000)
                                             : int16_t(rng());
        memcpy(&data[s][k], &v, 2);
      }
      streams[s] = data[s].data();
    }
    const int32_t noiseVar = round < 8 ? kNoise[round] : int32_t(rng());
    std::vector<uint8_t> want(4 * bytes, 0xA5);
    ASSERT_EQ(steps(0, streams, noiseVar, want.data(), bytes), 0);
    for (int form = 1; form <= 2; ++form) {
      std::vector<uint8_t> got(4 * bytes, 0xA5);
      if (steps(form, streams, noiseVar, got.data(), bytes) != 0) {
        EXPECT_TRUE(form == 2 && traits().vectorBits() == 256) << "form " << form << " missing";
        continue;
      }
      for (uint32_t k = 0; k < 4 * bytes; ++k)
        ASSERT_EQ(got[k], want[k]) << "form " << form << ", round " << round << ", byte " << k << " (element " << k / 16
                                   << ")";
    }
  }
}

// Random problems against the model, in every rounding mode (fixed seeds).
TEST_P(Mmse1Layer, MatchModelOnRandomProblems) {
  const unsigned modes = roundingModesHonoured() ? 4 : 1;
  for (int antennas : {2, 4}) {
    for (unsigned rc = 0; rc < modes; ++rc) {
      std::mt19937 rng(1000 * antennas + rc);
      RoundingMode mode(rc);
      for (int iter = 0; iter < 12; ++iter)
        expectModel(randomProblem(rng, antennas),
                    std::to_string(antennas) + " antennas, rounding mode " + std::to_string(rc) + ", problem " +
                        std::to_string(iter));
    }
  }
}

// Through the exports: the front end's block reaches the kernel, and the call leaves the
// caller's state as it found it, in a non-default rounding mode too.
TEST_P(Mmse1Layer, ExportsMatchModel) {
  const unsigned modes = roundingModesHonoured() ? 4 : 1;
  for (int antennas : {2, 4}) {
    for (unsigned rc = 0; rc < modes; ++rc) {
      std::mt19937 rng(77 * antennas + rc);
      RoundingMode mode(rc);
      for (int iter = 0; iter < 3; ++iter)
        expectModel(randomProblem(rng, antennas),
                    "export, " + std::to_string(antennas) + " antennas, rounding mode " + std::to_string(rc), true);
    }
  }
}

// A rounding conversion follows the caller's rounding mode: rounding down instead of to
// nearest changes outputs (a truncating one ignores the mode, so only its products can move).
TEST_P(Mmse1Layer, RoundingConversionFollowsTheRoundingMode) {
  if (profile().forms.truncating) GTEST_SKIP() << "this profile truncates";
  if (!roundingModesHonoured()) GTEST_SKIP() << "this processor or emulator rounds to nearest in every mode";
  std::mt19937 rng(31);
  Problem pb = randomProblem(rng, 2);
  pb.noiseVar = 1 << 20;
  std::vector<Elem> nearest, down;
  {
    RoundingMode mode(0);
    nearest = run(pb, -1, true);
  }
  {
    RoundingMode mode(1);
    down = run(pb, -1, true);
  }
  int lower = 0;
  for (size_t k = 0; k < nearest.size(); ++k) {
    EXPECT_LE(down[k].re, nearest[k].re);
    lower += down[k].re < nearest[k].re;
  }
  EXPECT_GT(lower, int(nearest.size()) / 4);
}

// Row and element counts: none or negative write nothing; a count above the 12 rows of the
// receive table runs the 12; the largest element counts run to their end.
TEST_P(Mmse1Layer, Counts) {
  for (int antennas : {2, 4}) {
    std::mt19937 rng(9);
    Problem pb;
    pb.antennas = antennas, pb.numRow = 12, pb.numElem = 8;
    pb.chanRowStride = 64, pb.chanOddRxOffset = 32, pb.outGroupStride = 16 * 8 + 4;
    pb.allocate([&] { return Elem{int16_t(rng() % 4000), int16_t(rng() % 4000)}; });
    const std::vector<Elem> twelve = run(pb);
    for (auto [rows, elems] : {std::pair<int, int>{0, 8}, {-1, 8}, {-32768, 8}, {12, 0}, {12, -4}, {12, -32768}}) {
      OutputArea area(pb);
      const std::vector<uint8_t> before = area.bytes;
      MmseParams p = pb.block(area.out());
      p.numRow = int16_t(rows), p.numElem = int16_t(elems);
      EXPECT_EQ(kernel(antennas)(&p), 0);
      EXPECT_EQ(area.bytes, before) << rows << " rows, " << elems << " elements";
    }
    // 13 and 32767 rows: rows 0 to 11 as before, nothing in a fourth group.
    for (int rows : {13, 32767}) EXPECT_EQ(run(pb, rows), twelve) << rows << " rows";
  }
  for (int antennas : {2, 4}) {
    for (int elems : {32764, 32767}) {
      std::mt19937 rng{uint32_t(elems)};
      Problem pb;
      pb.antennas = antennas, pb.numElem = elems;
      pb.chanOddRxOffset = 4 * elems, pb.chanRowStride = 0, pb.outGroupStride = 16 * elems;
      pb.allocate([&] { return Elem{int16_t(rng() % 9000), int16_t(rng() % 9000)}; });
      expectModel(pb, std::to_string(elems) + " elements");
    }
  }
}

// A partial last step reads no byte past the last element: every stream ends at an
// unreadable page, with the odd antenna's plane after the even one's and before it.
TEST_P(Mmse1Layer, PartialStepNextToUnreadablePage) {
  for (int antennas : {2, 4}) {
    for (int numElem : {1, 2, 3, 5, 6, 7, 9, 14, 31}) {
      for (int oddFirst = 0; oddFirst < 2; ++oddFirst) {
        std::mt19937 rng(uint32_t(numElem * 8 + antennas + oddFirst));
        auto gen = [&] { return Elem{int16_t(rng() % 20000 - 10000), int16_t(rng() % 20000 - 10000)}; };
        const size_t plane = 4 * size_t(numElem);
        GuardedBuffer chanBuf[2] = {GuardedBuffer(2 * plane), GuardedBuffer(2 * plane)};
        std::vector<std::unique_ptr<GuardedBuffer>> rxBufs;
        for (int r = 0; r < antennas; ++r) rxBufs.push_back(std::make_unique<GuardedBuffer>(plane));
        const Element16sc* chanPtr[2];
        for (int c = 0; c < 2; ++c) {
          uint8_t* p = chanBuf[c].atEnd(2 * plane);
          for (size_t k = 0; k < 2 * plane; k += 4) {
            const Elem e = gen();
            memcpy(p + k, &e, 4);
          }
          // Even plane first (the odd one ends at the page) or the odd plane first.
          chanPtr[c] = reinterpret_cast<const Element16sc*>(oddFirst ? p + plane : p);
        }
        MmseParams p;
        memset(&p, 0, sizeof p);
        for (int r = 0; r < antennas; ++r) {
          uint8_t* row = rxBufs[size_t(r)]->atEnd(plane);
          for (size_t k = 0; k < plane; k += 4) {
            const Elem e = gen();
            memcpy(row + k, &e, 4);
          }
          p.rxPtr[r * 12] = reinterpret_cast<const Element16sc*>(row);
        }
        std::vector<uint8_t> out(16 * size_t(numElem) + 16, 0xAB);
        p.chanPtr[0] = chanPtr[0], p.chanPtr[1] = chanPtr[1];
        p.noiseVar = 4096;
        p.numElem = int16_t(numElem), p.numRow = 1;
        p.outPtr = reinterpret_cast<Element16sc*>(out.data());
        p.chanOddRxOffset = int32_t(oddFirst ? -int32_t(plane) : int32_t(plane)) >> 1;
        p.outGroupStride = 0;
        EXPECT_EQ(kernel(antennas)(&p), 0);
        for (int k = 0; k < numElem; ++k) {
          Elem hs[4], ys[4], got;
          for (int r = 0; r < antennas; ++r) {
            memcpy(&hs[r],
                   reinterpret_cast<const uint8_t*>(chanPtr[r / 2]) +
                       ((r & 1) ? (oddFirst ? -1 : 1) * long(plane) : 0) + 4 * k,
                   4);
            memcpy(&ys[r], reinterpret_cast<const uint8_t*>(p.rxPtr[r * 12]) + 4 * k, 4);
          }
          memcpy(&got, out.data() + 16 * k, 4);
          const Elem want =
              antennas == 2 ? model1X2(profile(), hs, ys, p.noiseVar) : model1X4(profile(), hs, ys, p.noiseVar);
          EXPECT_EQ(got, want) << antennas << " antennas, " << numElem << " elements, element " << k;
          for (int b = 4; b < 16; ++b) EXPECT_EQ(out[size_t(16 * k + b)], 0xAB);
        }
        for (size_t b = 16 * size_t(numElem); b < out.size(); ++b) EXPECT_EQ(out[b], 0xAB) << "byte " << b;
      }
    }
  }
}

TOV_INSTANTIATE(Mmse1Layer);

}  // namespace
}  // namespace tovtest
