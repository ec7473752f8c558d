// The two-layer MMSE kernels (two and four receive antennas) against an independent scalar
// model of each deliverable's numeric profile, compared bit for bit: outputs, every byte of
// the output buffers around them, and the two layer metrics. Every buffer the kernel reads
// or writes ends at an inaccessible page, so an over-read or over-write faults.
#include <float.h>
#include <immintrin.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../mimo/params.h"
#include "harness/call_checked.h"
#include "harness/guard.h"
#include "harness/tov_test.h"

namespace tovtest {
namespace {

using tov::mimo::MmseParams;

constexpr int32_t kOddRxLayer1Bytes = 14400;  // antenna 1 (3) layer-1 plane after its row base
constexpr float kScale = 2048.0f;

struct C16 {
  int16_t re, im;
};

// ---------------------------------------------------------------------------------------
// The scalar model.

// The deliverable's numeric forms, from the level table.
using Profile = tov::NumericProfile;

float rcpEstimate(float x) { return _mm_cvtss_f32(_mm_rcp_ps(_mm_set1_ps(x))); }

__attribute__((target("fma"))) float fusedMulAdd(float a, float b, float c) {
  return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
}

uint32_t mulAdd16(int a0, int a1, int b0, int b1) {
  return static_cast<uint32_t>(static_cast<int64_t>(a0) * b0 + static_cast<int64_t>(a1) * b1);
}

int16_t negate16(int16_t v) { return static_cast<int16_t>(static_cast<uint16_t>(0u - static_cast<uint16_t>(v))); }

struct Integers {
  int32_t a00, a11, nRe, nIm, imG, rz0, iz0, rz1, iz1;
};

// Per-element integer part: 32-bit sums over the antennas, wrapping.
Integers integersOf(const C16 h[][2], const C16 y[], int antennas, int32_t noiseVar) {
  uint32_t g00 = 0, g11 = 0, reG = 0, imG = 0, rz0 = 0, iz0 = 0, rz1 = 0, iz1 = 0;
  for (int r = 0; r < antennas; ++r) {
    const C16 a = h[r][0], b = h[r][1], v = y[r];
    const int16_t na = negate16(a.im), nb = negate16(b.im);
    g00 += mulAdd16(a.re, a.im, a.re, a.im);
    g11 += mulAdd16(b.re, b.im, b.re, b.im);
    reG += mulAdd16(a.re, a.im, b.re, b.im);
    imG += mulAdd16(na, a.re, b.re, b.im);
    rz0 += mulAdd16(a.re, a.im, v.re, v.im);
    iz0 += mulAdd16(na, a.re, v.re, v.im);
    rz1 += mulAdd16(b.re, b.im, v.re, v.im);
    iz1 += mulAdd16(nb, b.re, v.re, v.im);
  }
  const uint32_t nv = static_cast<uint32_t>(noiseVar);
  return {static_cast<int32_t>(g00 + nv), static_cast<int32_t>(g11 + nv), static_cast<int32_t>(0u - reG),
          static_cast<int32_t>(0u - imG), static_cast<int32_t>(imG),      static_cast<int32_t>(rz0),
          static_cast<int32_t>(iz0),      static_cast<int32_t>(rz1),      static_cast<int32_t>(iz1)};
}

int32_t toInt32(float x, bool truncating) {
  if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
  if (truncating || fabsf(x) >= 8388608.0f) return static_cast<int32_t>(x);
  // Adding and removing 2^23 leaves the integer that the current rounding mode picks.
  const float r = x >= 0 ? (x + 8388608.0f) - 8388608.0f : (x - 8388608.0f) + 8388608.0f;
  return static_cast<int32_t>(r);
}

int16_t sat16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

struct ElementResult {
  C16 x[2];       // layer 0, layer 1
  float term[2];  // A11 * s and A00 * s, or the accumulator after them when fused
};

// Float part of one element; acc holds the element's accumulator lanes (updated).
ElementResult floatPart(const Integers& n, const Profile& p, float acc[2]) {
  const float a00 = static_cast<float>(n.a00), a11 = static_cast<float>(n.a11);
  const float nRe = static_cast<float>(n.nRe), nIm = static_cast<float>(n.nIm), imG = static_cast<float>(n.imG);
  const float rz0 = static_cast<float>(n.rz0), iz0 = static_cast<float>(n.iz0);
  const float rz1 = static_cast<float>(n.rz1), iz1 = static_cast<float>(n.iz1);
  float det, x[4];
  float num[4];
  if (p.fused) {
    det = fusedMulAdd(-nIm, nIm, fusedMulAdd(a11, a00, -(nRe * nRe)));
    num[0] = fusedMulAdd(-nIm, iz1, fusedMulAdd(a11, rz0, nRe * rz1));
    num[1] = fusedMulAdd(nIm, rz1, fusedMulAdd(a11, iz0, nRe * iz1));
    num[2] = fusedMulAdd(-imG, iz0, fusedMulAdd(a00, rz1, nRe * rz0));
    num[3] = fusedMulAdd(imG, rz0, fusedMulAdd(a00, iz1, nRe * iz0));
  } else {
    det = ((a11 * a00) - (nRe * nRe)) - (nIm * nIm);
    num[0] = ((a11 * rz0) + (nRe * rz1)) - (nIm * iz1);
    num[1] = ((a11 * iz0) + (nRe * iz1)) + (nIm * rz1);
    num[2] = ((a00 * rz1) + (nRe * rz0)) - (imG * iz0);
    num[3] = ((a00 * iz1) + (nRe * iz0)) + (imG * rz0);
  }
  const float r0 = rcpEstimate(det);
  float s;
  if (p.refinedReciprocal) {
    const float q = (det * r0) * r0;
    s = kScale * ((r0 + r0) - q);
  } else {
    s = r0 * kScale;
  }
  for (int j = 0; j < 4; ++j) x[j] = num[j] * s;
  ElementResult e;
  int16_t o[4];
  for (int j = 0; j < 4; ++j) o[j] = sat16(toInt32(x[j], p.truncating));
  e.x[0] = {o[0], o[1]};
  e.x[1] = {o[2], o[3]};
  if (p.fused) {
    acc[0] = fusedMulAdd(s, a11, acc[0]);
    acc[1] = fusedMulAdd(s, a00, acc[1]);
  } else {
    acc[0] = acc[0] + a11 * s;
    acc[1] = acc[1] + a00 * s;
  }
  e.term[0] = acc[0];
  e.term[1] = acc[1];
  return e;
}

float laneSum(const float l[8], bool pairwise) {
  if (pairwise) return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
  return ((((((l[0] + l[1]) + l[2]) + l[3]) + l[4]) + l[5]) + l[6]) + l[7];
}

C16 readC16(const uint8_t* p) {
  C16 v;
  memcpy(&v, p, 4);
  return v;
}

// The whole kernel on a filled block: writes the outputs at mirror + (address - outPtr).
void modelKernel(const MmseParams& p, int antennas, const Profile& prof, uint8_t* mirror, float metric[2]) {
  float acc[2][8] = {};
  // Rows beyond the receive table's 12 are not detected; nor are counts below 1.
  const int numRow = p.numRow > 12 ? 12 : p.numRow, numElem = p.numElem;
  const int full = numElem > 0 ? numElem / 8 : 0;
  const int count = full * 8 + (numElem > 0 && numElem % 8 >= 4 ? 4 : 0);
  const intptr_t blockElems = 12 * static_cast<intptr_t>(p.blockStart);
  for (int i = 0; i < numRow; ++i) {
    const uint8_t* base[2];
    for (int c = 0; c < 2; ++c)
      base[c] = reinterpret_cast<const uint8_t*>(p.chanPtr[c]) + 4 * blockElems +
          static_cast<intptr_t>(i) * 2 * p.chanRowStride;
    const intptr_t outOffset = static_cast<intptr_t>(i / 4) * 4 * p.outGroupStride + 16 * blockElems + 4 * (i % 4);
    for (int k = 0; k < count; ++k) {
      C16 h[4][2], y[4];
      for (int r = 0; r < antennas; ++r) {
        const uint8_t* b = base[r / 2] + 4 * k;
        const bool odd = r % 2 == 1;
        h[r][0] = readC16(odd ? b + 2 * p.chanOddRxOffset : b);
        h[r][1] = readC16(odd ? b + kOddRxLayer1Bytes : b + 2 * p.chanLayer1Offset);
        y[r] = readC16(reinterpret_cast<const uint8_t*>(p.rxPtr[r * 12 + i]) + 4 * (k + p.elemStart + blockElems));
      }
      const Integers n = integersOf(h, y, antennas, p.noiseVar);
      float laneAcc[2] = {acc[0][k % 8], acc[1][k % 8]};
      const ElementResult e = floatPart(n, prof, laneAcc);
      acc[0][k % 8] = e.term[0];
      acc[1][k % 8] = e.term[1];
      for (int l = 0; l < 2; ++l)
        memcpy(mirror + l * 4 * static_cast<intptr_t>(p.outLayer1Offset) + outOffset + 16 * k, &e.x[l], 4);
    }
  }
  const float n = static_cast<float>(static_cast<int32_t>(numElem * numRow));
  for (int l = 0; l < 2; ++l)
    metric[l] = ((n / laneSum(acc[l], prof.pairwiseSums)) / static_cast<float>(p.noiseVar)) * kScale;
}

// ---------------------------------------------------------------------------------------
// A kernel call: guarded buffers laid out as a caller of the export would lay them out.

struct Shape {
  int antennas = 2;
  int numRow = 1;
  int numElem = 8;
  int32_t noiseVar = 10;
  // Byte offsets, as the export takes them; the block receives them shifted.
  int32_t rowStride = -1;  // -1: rows one after another
  int32_t oddOff = -1;     // -1: chosen from numElem
  int32_t l1Off = -1;
  int32_t outL1Off = -1;  // -1: layer 1 right after layer 0
  int32_t outGroupStride = -1;
};

Shape resolved(Shape s) {
  const int32_t plane = 4 * (s.numElem > 0 ? s.numElem : 1);
  if (s.oddOff < 0 && s.l1Off < 0) {
    if (3 * plane <= kOddRxLayer1Bytes) {
      s.oddOff = plane, s.l1Off = 2 * plane;
    } else {
      s.oddOff = kOddRxLayer1Bytes + plane, s.l1Off = kOddRxLayer1Bytes + 2 * plane;
    }
  }
  if (s.rowStride < 0) s.rowStride = std::max({s.oddOff, s.l1Off, kOddRxLayer1Bytes}) + plane;
  const int groups = (std::max(s.numRow, 1) + 3) / 4;
  if (s.outGroupStride < 0) s.outGroupStride = 16 * (s.numElem > 0 ? s.numElem : 1);
  if (s.outL1Off < 0) s.outL1Off = groups * s.outGroupStride;
  return s;
}

class Call {
 public:
  explicit Call(const Shape& shape) : s_(resolved(shape)) {
    const int rows = std::max(s_.numRow, 1), elems = std::max(s_.numElem, 1);
    const int32_t plane = 4 * elems;
    // Channel arrays: the span of every plane of every row, ending at a guard page.
    const int32_t offs[4] = {0, s_.oddOff, s_.l1Off, kOddRxLayer1Bytes};
    int64_t lo = 0, hi = 0;
    for (int i = 0; i < rows; ++i)
      for (int32_t o : offs) {
        const int64_t start = static_cast<int64_t>(i) * s_.rowStride + o;
        lo = std::min(lo, start);
        hi = std::max(hi, start + plane);
      }
    chanBytes_ = static_cast<size_t>(hi - lo);
    chanLo_ = lo;
    for (int c = 0; c < s_.antennas / 2; ++c) {
      buffers_.push_back(std::make_unique<GuardedBuffer>(chanBytes_));
      chan_[c] = buffers_.back()->atEnd(chanBytes_) - lo;
      memset(chan_[c] + lo, 0, chanBytes_);
    }
    for (int r = 0; r < s_.antennas; ++r)
      for (int i = 0; i < rows; ++i) {
        buffers_.push_back(std::make_unique<GuardedBuffer>(plane));
        rx_[r * 12 + i] = buffers_.back()->atEnd(plane);
        memset(rx_[r * 12 + i], 0, plane);
      }
    // Output: both layers and every group, sentinel-filled.
    const int groups = (rows + 3) / 4;
    int64_t olo = 0, ohi = 0;
    for (int l = 0; l < 2; ++l)
      for (int g = 0; g < groups; ++g) {
        const int64_t start = static_cast<int64_t>(l) * s_.outL1Off + static_cast<int64_t>(g) * s_.outGroupStride;
        olo = std::min(olo, start);
        ohi = std::max(ohi, start + 16 * static_cast<int64_t>(elems));
      }
    outBytes_ = static_cast<size_t>(ohi - olo);
    buffers_.push_back(std::make_unique<GuardedBuffer>(outBytes_));
    outStart_ = buffers_.back()->atEnd(outBytes_);
    out_ = outStart_ - olo;
    memset(outStart_, 0xA5, outBytes_);
  }

  const Shape& shape() const { return s_; }

  // Coefficient h(r, l) and sample y(r) of row i, element k, at the addresses the kernel reads.
  void setH(int i, int r, int l, int k, C16 v) {
    uint8_t* b = chan_[r / 2] + static_cast<intptr_t>(i) * s_.rowStride + 4 * k;
    if (r % 2 == 0)
      b += l == 0 ? 0 : s_.l1Off;
    else
      b += l == 0 ? s_.oddOff : kOddRxLayer1Bytes;
    memcpy(b, &v, 4);
  }
  void setY(int i, int r, int k, C16 v) { memcpy(rx_[r * 12 + i] + 4 * k, &v, 4); }
  // Fills the whole channel span (gaps included) and every receive row.
  void fillAll(const std::function<C16()>& h, const std::function<C16()>& y) {
    for (int c = 0; c < s_.antennas / 2; ++c)
      for (size_t b = 0; b + 4 <= chanBytes_; b += 4) {
        const C16 v = h();
        memcpy(chan_[c] + chanLo_ + b, &v, 4);
      }
    for (int r = 0; r < s_.antennas; ++r)
      for (int i = 0; i < std::max(s_.numRow, 1); ++i)
        for (int k = 0; k < std::max(s_.numElem, 1); ++k) setY(i, r, k, y());
  }
  // One element repeated over every row and element.
  void fillConstant(const C16 h[4][2], const C16 y[4]) {
    for (int i = 0; i < std::max(s_.numRow, 1); ++i)
      for (int k = 0; k < std::max(s_.numElem, 1); ++k)
        for (int r = 0; r < s_.antennas; ++r) {
          setH(i, r, 0, k, h[r][0]);
          setH(i, r, 1, k, h[r][1]);
          setY(i, r, k, y[r]);
        }
  }

  // The block as the front end fills it.
  MmseParams params() const {
    MmseParams p;
    memset(&p, 0, sizeof p);
    for (int e = 0; e < 48; ++e) p.rxPtr[e] = reinterpret_cast<const Element16sc*>(rx_[e]);
    p.chanPtr[0] = reinterpret_cast<const Element16sc*>(chan_[0]);
    p.chanPtr[1] = reinterpret_cast<const Element16sc*>(chan_[1]);  // null: never read by 2X2
    p.noiseVar = s_.noiseVar;
    p.numElem = static_cast<int16_t>(s_.numElem);
    p.numRow = static_cast<int16_t>(s_.numRow);
    p.outPtr = reinterpret_cast<Element16sc*>(out_);
    p.chanRowStride = s_.rowStride >> 1;
    p.chanOddRxOffset = s_.oddOff >> 1;
    p.chanLayer1Offset = s_.l1Off >> 1;
    p.outLayer1Offset = s_.outL1Off >> 2;
    p.outGroupStride = s_.outGroupStride >> 2;
    return p;
  }

  // The 14 arguments of the export, with the metric array given.
  std::vector<uint32_t> exportArgs(float* metric) {
    chanTable_[0] = reinterpret_cast<const Element16sc*>(chan_[0]);
    chanTable_[1] = reinterpret_cast<const Element16sc*>(chan_[1] ? chan_[1] : chan_[0]);  // checked, not read
    for (int e = 0; e < 48; ++e) rxTable_[e] = reinterpret_cast<const Element16sc*>(rx_[e]);
    auto word = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
    return {word(chanTable_),
            static_cast<uint32_t>(s_.rowStride),
            static_cast<uint32_t>(s_.oddOff),
            static_cast<uint32_t>(s_.l1Off),
            word(rxTable_),
            static_cast<uint32_t>(s_.noiseVar),
            word(out_),
            static_cast<uint32_t>(s_.outL1Off),
            static_cast<uint32_t>(s_.outGroupStride),
            static_cast<uint32_t>(s_.numRow),
            static_cast<uint32_t>(s_.numElem),
            0xDEADBEEFu,
            word(metric),
            0x12345678u};
  }

  uint8_t* outStart() { return outStart_; }
  size_t outBytes() const { return outBytes_; }
  intptr_t outBias() const { return out_ - outStart_; }  // outPtr within the output span
  C16 output(int l, int i, int k) const {
    return readC16(out_ + static_cast<intptr_t>(l) * s_.outL1Off + static_cast<intptr_t>(i / 4) * s_.outGroupStride +
                   16 * k + 4 * (i % 4));
  }

 private:
  Shape s_;
  std::vector<std::unique_ptr<GuardedBuffer>> buffers_;
  uint8_t* chan_[2] = {nullptr, nullptr};
  uint8_t* rx_[48] = {};
  const Element16sc* chanTable_[2] = {};
  const Element16sc* rxTable_[48] = {};
  size_t chanBytes_ = 0;
  int64_t chanLo_ = 0;
  uint8_t* out_ = nullptr;
  uint8_t* outStart_ = nullptr;
  size_t outBytes_ = 0;
};

bool sameFloat(float a, float b) { return (isnan(a) && isnan(b)) || memcmp(&a, &b, 4) == 0; }

uint32_t mxcsrControl() { return _mm_getcsr() & ~0x3Fu; }  // without the sticky flags
uint16_t x87Control() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

using KernelFn = int (*)(void*);

class Mmse2Layer : public DeliverableTest {
 protected:
  KernelFn kernel(int antennas) const {
    return internal<KernelFn>(antennas == 2 ? "internalMmseKernel2X2" : "internalMmseKernel2X4");
  }
  // Every full group through the C++ element step (the SSE level's hand-placed loop off).
  KernelFn plainTwin(int antennas) const {
    return internal<KernelFn>(antennas == 2 ? "internalMmseKernel2X2Plain" : "internalMmseKernel2X4Plain");
  }
  Profile profile() const { return traits().mmse; }

  struct Result {
    std::vector<uint8_t> out;
    float metric[2];
  };

  // Runs the kernel on the call and checks it against the model: the whole output span,
  // both metrics, the rest of the block unchanged, the control state kept.
  Result runAndCompare(Call& call, const std::string& what) {
    MmseParams p = call.params();
    std::vector<uint8_t> expected(call.outStart(), call.outStart() + call.outBytes());
    float metric[2];
    modelKernel(p, call.shape().antennas, profile(), expected.data() + call.outBias(), metric);

    MmseParams before = p;
    const uint32_t csr = mxcsrControl();
    const uint16_t cw = x87Control();
    KernelFn fn = kernel(call.shape().antennas);
    EXPECT_NE(fn, nullptr);
    Result r{};
    if (fn == nullptr) return r;
    EXPECT_EQ(fn(&p), kStatusOk) << what;
    EXPECT_EQ(mxcsrControl(), csr) << what;
    EXPECT_EQ(x87Control(), cw) << what;
    memcpy(r.metric, p.layerMetric, sizeof r.metric);
    memcpy(before.layerMetric, p.layerMetric, sizeof before.layerMetric);
    EXPECT_EQ(memcmp(&before, &p, sizeof p), 0) << what << ": the kernel wrote into its block";
    for (int l = 0; l < 2; ++l)
      EXPECT_TRUE(sameFloat(r.metric[l], metric[l]))
          << what << ": metric " << l << " " << r.metric[l] << " model " << metric[l];
    r.out.assign(call.outStart(), call.outStart() + call.outBytes());
    if (r.out != expected) {
      size_t b = 0;
      while (r.out[b] == expected[b]) ++b;
      ADD_FAILURE() << what << ": output differs from the model at byte " << (static_cast<intptr_t>(b) - call.outBias())
                    << " from outPtr";
    }
    return r;
  }
};

// ---------------------------------------------------------------------------------------

// Coefficients and samples of one element (antennas beyond the kernel's are ignored).
struct Element {
  C16 h[4][2];
  C16 y[4];
};

const Element kExample2x2 = {{{{3, 4}, {2, -1}}, {{1, -2}, {0, 3}}}, {{50, 25}, {-15, 40}}};
const Element kExample2x4 = {{{{3, 1}, {1, -2}}, {{2, -1}, {0, 3}}, {{-1, 2}, {2, 2}}, {{1, 1}, {-3, 1}}},
                             {{10, 4}, {-3, 7}, {5, -6}, {2, 9}}};

// How far an output may move with the estimate: one unit of the conversion, plus the
// estimate's relative error where it is used bare.
int unitsFor(const Profile& p, int value) {
  return 1 + (p.refinedReciprocal ? 0 : static_cast<int>(ceil(fabs(value) * 1.5 / 4096.0)));
}
double metricTolerance(const Profile& p) { return p.refinedReciprocal ? 2e-6 : 1.5 / 4096.0 + 1e-6; }

TEST_P(Mmse2Layer, WorkedExamples) {
  struct Example {
    int antennas;
    const Element* e;
    int32_t noiseVar;
    float det;
    C16 sse[2], nearest[2];
    double metric[2];
  };
  const Example kExamples[] = {
      {2,
       &kExample2x2,
       10,
       880.0f,
       {{7773, -1442}, {17454, 9541}},
       {{7773, -1443}, {17455, 9542}},
       {880.0 / 240, 880.0 / 400}},
      {4,
       &kExample2x4,
       5,
       986.0f,
       {{1364, 1304}, {1507, -1036}},
       {{1365, 1304}, {1508, -1036}},
       {986.0 / 185, 986.0 / 135}},
  };
  const Profile prof = profile();
  for (const Example& ex : kExamples) {
    float metrics[3][2];
    const int kElems[3] = {4, 8, 16};
    for (int n = 0; n < 3; ++n) {
      Shape s;
      s.antennas = ex.antennas, s.numElem = kElems[n], s.noiseVar = ex.noiseVar;
      Call call(s);
      call.fillConstant(ex.e->h, ex.e->y);
      const std::string what = "2X" + std::to_string(ex.antennas) + " numElem " + std::to_string(kElems[n]);
      const Result r = runAndCompare(call, what);
      // The nearest-even outputs hold for the correctly rounded estimate only.
      const bool exact = prof.refinedReciprocal || rcpEstimate(ex.det) == 1.0f / ex.det;
      for (int k = 0; k < kElems[n]; ++k)
        for (int l = 0; l < 2; ++l) {
          const C16 want = prof.refinedReciprocal ? ex.sse[l] : ex.nearest[l], got = call.output(l, 0, k);
          if (exact) {
            EXPECT_EQ(got.re, want.re) << what << " layer " << l << " element " << k;
            EXPECT_EQ(got.im, want.im) << what << " layer " << l << " element " << k;
          } else {
            EXPECT_NEAR(got.re, want.re, unitsFor(prof, want.re)) << what << " layer " << l;
            EXPECT_NEAR(got.im, want.im, unitsFor(prof, want.im)) << what << " layer " << l;
          }
        }
      for (int l = 0; l < 2; ++l) {
        EXPECT_NEAR(r.metric[l], ex.metric[l], ex.metric[l] * metricTolerance(prof)) << what;
        metrics[n][l] = r.metric[l];
      }
    }
    // Pairwise lane sums of equal terms are exact, so a tail group, one group and two
    // groups give the same metrics; left to right they may differ in the last bit.
    if (prof.pairwiseSums)
      for (int l = 0; l < 2; ++l) {
        EXPECT_EQ(metrics[0][l], metrics[1][l]);
        EXPECT_EQ(metrics[1][l], metrics[2][l]);
      }
  }
}

// Single-element cases repeated over a group and a tail: the model bit for bit, and the
// stated values, exactly where no estimate can move them, within its bound elsewhere.
TEST_P(Mmse2Layer, EdgeCases) {
  enum OutKind { kExact, kWithinBound, kModelOnly };
  enum MetricKind { kNear, kNaN, kPlusInf, kModel };
  struct Case {
    const char* name;
    int antennas;
    Element e;
    int32_t noiseVar;
    OutKind outKind;
    C16 out[2];
    MetricKind metricKind;
    double metric[2];
  };
  Element noLayer1 = kExample2x2;
  noLayer1.h[0][1] = noLayer1.h[1][1] = {0, 0};
  Element equalColumns = kExample2x2;
  equalColumns.h[0][1] = equalColumns.h[0][0];
  equalColumns.h[1][1] = equalColumns.h[1][0];
  Element loud = kExample2x2;
  for (C16& v : loud.y) v = {static_cast<int16_t>(v.re * 10), static_cast<int16_t>(v.im * 10)};
  const Element zero = {};
  // -Im h(0, 0) stays -32768: ImG, Iz0 and with them layer 0's imaginary part flip sign.
  const Element minImag = {{{{0, -32768}, {1, 0}}, {{0, 0}, {0, 1}}}, {{1000, 0}, {0, 0}}};
  const Element orthogonal4 = {{{{1, 0}, {0, 1}}, {{1, 0}, {0, 1}}, {{1, 0}, {0, 1}}, {{1, 0}, {0, 1}}},
                               {{7, 7}, {7, 7}, {7, 7}, {7, 7}}};
  const Element wrapping = {{{{-32768, -32768}, {-32768, -32768}}, {{-32768, -32768}, {32767, -32768}}},
                            {{-32768, 32767}, {32767, -32768}}};
  const C16 kMin = {-32768, -32768};
  const Case kCases[] = {
      {"no layer-1 channel", 2, noLayer1, 10, kWithinBound, {{7936, -5888}, {0, 0}}, kNear, {4.0, 1.0}},
      {"zero noise", 2, kExample2x2, 0, kWithinBound, {{10782, 3192}, {32767, 15962}}, kPlusInf, {}},
      {"zero channel, zero noise", 2, zero, 0, kExact, {kMin, kMin}, kNaN, {}},
      {"equal columns, zero noise", 2, equalColumns, 0, kExact, {kMin, kMin}, kNaN, {}},
      {"zero channel, unit noise", 2, zero, 1, kExact, {{0, 0}, {0, 0}}, kNear, {1.0, 1.0}},
      {"imaginary part -32768", 2, minImag, 0, kWithinBound, {{0, -62}, {0, 0}}, kPlusInf, {}},
      {"saturation", 2, loud, 10, kWithinBound, {{32767, -14429}, {32767, 32767}}, kNear, {880.0 / 240, 880.0 / 400}},
      {"negative noise", 2, kExample2x2, -30, kModelOnly, {}, kModel, {}},
      {"wrapping power sums", 2, wrapping, 7, kModelOnly, {}, kModel, {}},
      {"four antennas, singular", 4, orthogonal4, 0, kExact, {kMin, kMin}, kNaN, {}},
  };
  const Profile prof = profile();
  for (const Case& c : kCases) {
    for (int numElem : {8, 12}) {
      Shape s;
      s.antennas = c.antennas, s.numElem = numElem, s.noiseVar = c.noiseVar;
      Call call(s);
      call.fillConstant(c.e.h, c.e.y);
      const std::string what = std::string(c.name) + ", numElem " + std::to_string(numElem);
      const Result r = runAndCompare(call, what);
      if (c.outKind != kModelOnly)
        for (int k = 0; k < numElem; ++k)
          for (int l = 0; l < 2; ++l) {
            const C16 got = call.output(l, 0, k), want = c.out[l];
            const bool exact = c.outKind == kExact;
            EXPECT_NEAR(got.re, want.re, exact ? 0 : unitsFor(prof, want.re)) << what << " layer " << l;
            EXPECT_NEAR(got.im, want.im, exact ? 0 : unitsFor(prof, want.im)) << what << " layer " << l;
          }
      for (int l = 0; l < 2; ++l) {
        switch (c.metricKind) {
          case kNear: EXPECT_NEAR(r.metric[l], c.metric[l], c.metric[l] * metricTolerance(prof)) << what; break;
          case kNaN: EXPECT_TRUE(isnan(r.metric[l])) << what; break;
          case kPlusInf: EXPECT_EQ(r.metric[l], INFINITY) << what; break;
          case kModel: break;
        }
      }
    }
  }
}

// Counts that leave nothing to do (after the front end's narrowing): no output written,
// the metrics from N / 0.
TEST_P(Mmse2Layer, EmptyCalls) {
  struct Counts {
    int16_t numRow, numElem;
  };
  const Counts kCounts[] = {{0, 8}, {1, 0}, {0, 0}, {-1, 8}, {2, -4}, {-32768, 4}};
  for (int antennas : {2, 4})
    for (const Counts& c : kCounts) {
      Shape s;
      s.antennas = antennas, s.numRow = 2, s.numElem = 8;
      Call call(s);
      std::mt19937 rng(7);
      auto gen = [&] { return C16{static_cast<int16_t>(rng() % 200), static_cast<int16_t>(rng() % 200)}; };
      call.fillAll(gen, gen);
      MmseParams p = call.params();
      p.numRow = c.numRow, p.numElem = c.numElem;
      std::vector<uint8_t> before(call.outStart(), call.outStart() + call.outBytes());
      float metric[2];
      std::vector<uint8_t> mirror = before;
      modelKernel(p, antennas, profile(), mirror.data() + call.outBias(), metric);
      ASSERT_EQ(kernel(antennas)(&p), kStatusOk);
      EXPECT_EQ(std::vector<uint8_t>(call.outStart(), call.outStart() + call.outBytes()), before);
      for (int l = 0; l < 2; ++l)
        EXPECT_TRUE(sameFloat(p.layerMetric[l], metric[l]))
            << "numRow " << c.numRow << " numElem " << c.numElem << ": " << p.layerMetric[l];
      if (c.numRow == 0 || c.numElem == 0) {
        EXPECT_TRUE(isnan(p.layerMetric[0]) && isnan(p.layerMetric[1]));
      }
    }
}

// Row counts beyond the receive table's 12 (narrowed, outside the caller contract) detect
// the 12 rows it holds: the outputs and metrics of numRow 12.
TEST_P(Mmse2Layer, RowsBeyondTheTable) {
  for (int antennas : {2, 4}) {
    Shape s;
    s.antennas = antennas, s.numRow = 12, s.numElem = 12, s.noiseVar = 99;
    Call call(s);
    std::mt19937 rng(12);
    std::function<C16()> gen = [&] {
      return C16{static_cast<int16_t>(rng() % 999), static_cast<int16_t>(rng() % 999)};
    };
    call.fillAll(gen, gen);
    MmseParams p = call.params();
    ASSERT_EQ(kernel(antennas)(&p), kStatusOk);
    const std::vector<uint8_t> twelve(call.outStart(), call.outStart() + call.outBytes());
    for (int16_t rows : {13, 32767}) {
      memset(call.outStart(), 0xA5, call.outBytes());
      MmseParams q = call.params();
      q.numRow = rows;
      ASSERT_EQ(kernel(antennas)(&q), kStatusOk);
      EXPECT_EQ(std::vector<uint8_t>(call.outStart(), call.outStart() + call.outBytes()), twelve) << rows;
      EXPECT_EQ(memcmp(q.layerMetric, p.layerMetric, sizeof p.layerMetric), 0) << rows;
    }
  }
}

// Random inputs of every magnitude, row counts 1 to 12, element counts up to a few hundred,
// varied strides and offsets (rows sharing one channel row among them).
TEST_P(Mmse2Layer, MatchesScalarModel) {
  std::mt19937 rng(20261221);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int antennas : {2, 4})
    for (int round = 0; round < 40; ++round) {
      Shape s;
      s.antennas = antennas;
      s.numRow = 1 + pick(12);
      s.numElem = 4 * (1 + pick(round < 30 ? 40 : 100));
      const int32_t plane = 4 * s.numElem;
      switch (pick(4)) {
        case 0: break;  // packed defaults
        case 1: s.oddOff = kOddRxLayer1Bytes + 2 + 4 * pick(64), s.l1Off = 6 + 4 * pick(300); break;
        case 2: s.oddOff = 2 * pick(2000), s.l1Off = kOddRxLayer1Bytes + plane + 2 * pick(100); break;
        case 3: s.oddOff = -2 * pick(5000), s.l1Off = -2 * pick(3000); break;
      }
      if (pick(3) == 0) s.rowStride = pick(2) ? 0 : 2 * pick(3000);
      if (pick(2)) {
        s.outGroupStride = 16 * s.numElem + 4 * pick(40);
        s.outL1Off = pick(2) ? -(((s.numRow + 3) / 4) * s.outGroupStride + 4 * pick(20))
                             : ((s.numRow + 3) / 4) * s.outGroupStride + 4 * pick(20);
      }
      const int32_t noise[] = {0, 1, 1 + pick(1000), 1 + pick(1 << 20), -1 - pick(1000), static_cast<int32_t>(rng())};
      s.noiseVar = noise[pick(6)];
      const int hBits = 1 + pick(16), yBits = 1 + pick(16);
      auto value = [&](int bits) {
        if (pick(64) == 0) return static_cast<int16_t>(-32768);
        const int32_t m = 1 << (bits - 1);
        return static_cast<int16_t>(static_cast<int32_t>(rng() % (2u * m)) - m);
      };
      auto h = [&] { return C16{value(hBits), value(hBits)}; };
      auto y = [&] { return C16{value(yBits), value(yBits)}; };
      Call call(s);
      call.fillAll(h, y);
      runAndCompare(call,
                    "2X" + std::to_string(antennas) + " round " + std::to_string(round) + " rows " +
                        std::to_string(s.numRow) + " elems " + std::to_string(s.numElem));
    }
}

// The largest element count the block holds: 4095 groups and a tail per row.
TEST_P(Mmse2Layer, LargestElementCount) {
  for (int antennas : {2, 4}) {
    Shape s;
    s.antennas = antennas, s.numRow = 2, s.numElem = 32764, s.noiseVar = 300;
    s.rowStride = 8;  // overlapping planes and rows: still only what the addressing reaches
    Call call(s);
    std::mt19937 rng(99);
    std::function<C16()> gen = [&] {
      return C16{static_cast<int16_t>(rng() % 4001 - 2000), static_cast<int16_t>(rng() % 4001 - 2000)};
    };
    call.fillAll(gen, gen);
    runAndCompare(call, "numElem 32764");
  }
}

// With antennas 2 and 3 silent the four-antenna kernel is the two-antenna one, bit for bit,
// whatever the samples of antennas 2 and 3.
TEST_P(Mmse2Layer, SilentAntennasGiveTheTwoAntennaResult) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 6; ++round) {
    Shape s;
    s.numRow = 1 + static_cast<int>(rng() % 12);
    s.numElem = 4 * (1 + static_cast<int>(rng() % 30));
    s.noiseVar = static_cast<int32_t>(rng() % 5000);
    Shape s4 = s;
    s4.antennas = 4;
    Call two(s), four(s4);
    for (int i = 0; i < s.numRow; ++i)
      for (int k = 0; k < s.numElem; ++k) {
        for (int r = 0; r < 4; ++r) {
          const C16 y = {static_cast<int16_t>(rng()), static_cast<int16_t>(rng())};
          if (r < 2) two.setY(i, r, k, y);
          four.setY(i, r, k, y);
          for (int l = 0; l < 2; ++l) {
            const C16 h = {static_cast<int16_t>(rng() % 8001 - 4000), static_cast<int16_t>(rng() % 8001 - 4000)};
            if (r < 2) two.setH(i, r, l, k, h);
            four.setH(i, r, l, k, r < 2 ? h : C16{0, 0});
          }
        }
      }
    const Result a = runAndCompare(two, "2X2");
    const Result b = runAndCompare(four, "2X4");
    EXPECT_EQ(a.out, b.out) << "round " << round;
    for (int l = 0; l < 2; ++l) EXPECT_EQ(memcmp(&a.metric[l], &b.metric[l], 4), 0) << "round " << round;
  }
}

// Products, sums, the int32-to-float conversion and (AVX level) the output conversion
// follow the caller's rounding mode, which the kernel leaves as it was.
TEST_P(Mmse2Layer, FollowsTheRoundingMode) {
  const unsigned kModes[] = {_MM_ROUND_NEAREST, _MM_ROUND_DOWN, _MM_ROUND_UP, _MM_ROUND_TOWARD_ZERO};
  for (int antennas : {2, 4}) {
    std::vector<std::vector<uint8_t>> outs;
    for (unsigned mode : kModes) {
      Shape s;
      s.antennas = antennas, s.numRow = 3, s.numElem = 44, s.noiseVar = 77;
      Call call(s);
      std::mt19937 rng(5);
      std::function<C16()> gen = [&] {
        return C16{static_cast<int16_t>(rng() % 20001 - 10000), static_cast<int16_t>(rng() % 20001 - 10000)};
      };
      call.fillAll(gen, gen);
      const unsigned saved = _mm_getcsr();
      _MM_SET_ROUNDING_MODE(mode);
      outs.push_back(runAndCompare(call, "mode " + std::to_string(mode >> 13)).out);
      _mm_setcsr(saved);
    }
    if (!profile().truncating) {
      for (size_t m = 1; m < outs.size(); ++m) EXPECT_NE(outs[m], outs[0]) << "mode " << m;
    }
  }
}

// The AVX level's hand-placed loop (mimo/kernel_2layer_avx.h) against its plain C++ twin,
// elementStep on every group, bit for bit: outputs and metrics in every rounding mode, with the
// channel planes and receive rows on and off 16- and 32-byte boundaries, so that rows run
// their groups in place or 4 elements later, with and without a tail group.
TEST_P(Mmse2Layer, PlannedLoopMatchesElementStep) {
  const KernelFn plain[2] = {internal<KernelFn>("internalMmseKernel2X2Plain"),
                             internal<KernelFn>("internalMmseKernel2X4Plain")};
  ASSERT_NE(plain[0], nullptr);
  ASSERT_NE(plain[1], nullptr);
  struct Placement {
    int chan, rx;  // bytes past a 64-byte boundary
  };
  const Placement kPlacements[] = {{0, 0}, {16, 16}, {16, 0}, {0, 16}, {48, 48}, {4, 20}};
  const int kElems[] = {4, 8, 12, 16, 20, 52, 100};
  const unsigned kModes[] = {_MM_ROUND_NEAREST, _MM_ROUND_DOWN, _MM_ROUND_UP, _MM_ROUND_TOWARD_ZERO};
  constexpr int kRows = 5;
  std::mt19937 rng(31);
  auto value = [&] { return rng() % 32 == 0 ? static_cast<int16_t>(-32768) : static_cast<int16_t>(rng()); };
  auto placed = [&](std::vector<uint8_t>& store, size_t bytes, int offset) {
    store.resize(bytes + 128);
    for (size_t b = 0; b + 2 <= store.size(); b += 2) {
      const int16_t v = value();
      memcpy(&store[b], &v, 2);
    }
    return reinterpret_cast<uint8_t*>(((reinterpret_cast<uintptr_t>(store.data()) + 63) & ~uintptr_t(63)) + offset);
  };
  for (int antennas : {2, 4})
    for (const Placement& at : kPlacements)
      for (int numElem : kElems) {
        // Planes a whole number of groups apart, so that all of a row's planes share an alignment.
        const int32_t plane = 32 * ((numElem + 7) / 8), rowStride = kOddRxLayer1Bytes + plane;
        const int32_t groupStride = 16 * numElem;
        std::vector<uint8_t> chanStore[2], rxStore, outStore(4 * groupStride);
        MmseParams p;
        memset(&p, 0, sizeof p);
        for (int c = 0; c < 2; ++c)
          p.chanPtr[c] = reinterpret_cast<const Element16sc*>(placed(chanStore[c], kRows * rowStride, at.chan));
        const uint8_t* rx = placed(rxStore, 48 * plane, at.rx);
        for (int e = 0; e < 48; ++e) p.rxPtr[e] = reinterpret_cast<const Element16sc*>(rx + e * plane);
        p.noiseVar = rng() % 3 == 0 ? 0 : static_cast<int32_t>(rng() % 100000);
        p.numElem = static_cast<int16_t>(numElem);
        p.numRow = kRows;
        p.outPtr = reinterpret_cast<Element16sc*>(outStore.data());
        p.chanRowStride = rowStride / 2;
        p.chanOddRxOffset = plane / 2;
        p.chanLayer1Offset = plane;
        p.outLayer1Offset = 2 * groupStride / 4;
        p.outGroupStride = groupStride / 4;
        for (unsigned mode : kModes) {
          const std::string what = "2X" + std::to_string(antennas) + " chan +" + std::to_string(at.chan) + " rx +" +
              std::to_string(at.rx) + " numElem " + std::to_string(numElem) + " mode " + std::to_string(mode >> 13);
          MmseParams a = p, b = p;
          const unsigned saved = _mm_getcsr();
          _MM_SET_ROUNDING_MODE(mode);
          memset(outStore.data(), 0xA5, outStore.size());
          const int sa = plain[antennas / 4](&a);
          const std::vector<uint8_t> want = outStore;
          memset(outStore.data(), 0xA5, outStore.size());
          const int sb = kernel(antennas)(&b);
          _mm_setcsr(saved);
          EXPECT_EQ(sa, kStatusOk) << what;
          EXPECT_EQ(sb, kStatusOk) << what;
          EXPECT_TRUE(outStore == want) << what;
          for (int l = 0; l < 2; ++l)
            EXPECT_EQ(memcmp(&a.layerMetric[l], &b.layerMetric[l], 4), 0)
                << what << ": metric " << l << " " << b.layerMetric[l] << " twin " << a.layerMetric[l];
        }
      }
}

// Element counts around the tail, in layouts where each channel plane in turn ends at the
// guard page, so a tail that reads or writes past element numElem faults.
TEST_P(Mmse2Layer, ReadsAndWritesNothingPastTheLastElement) {
  for (int antennas : {2, 4})
    for (int numElem : {4, 8, 12, 20})
      for (int layout = 0; layout < 3; ++layout) {
        Shape s;
        s.antennas = antennas, s.numRow = 4, s.numElem = numElem, s.rowStride = 0;
        const int32_t plane = 4 * numElem;
        if (layout == 0) s.oddOff = plane, s.l1Off = 2 * plane;                  // h(1, 1) last
        if (layout == 1) s.oddOff = kOddRxLayer1Bytes + plane, s.l1Off = plane;  // h(1, 0) last
        if (layout == 2) s.oddOff = plane, s.l1Off = kOddRxLayer1Bytes + plane;  // h(0, 1) last
        Call call(s);
        std::mt19937 rng(numElem * 3 + layout);
        std::function<C16()> gen = [&] { return C16{static_cast<int16_t>(rng()), static_cast<int16_t>(rng())}; };
        call.fillAll(gen, gen);
        runAndCompare(call, "numElem " + std::to_string(numElem) + " layout " + std::to_string(layout));
      }
  // Outside the contract (not a multiple of 4) the one bound still holds: the receive rows
  // and the last plane end at guard pages, and a gap after layer 0's last cell stays as it was.
  for (int antennas : {2, 4})
    for (int numElem : {1, 2, 3, 5, 6, 7, 9, 10, 11, 13}) {
      Shape s;
      s.antennas = antennas, s.numElem = numElem, s.oddOff = 4 * numElem, s.l1Off = 8 * numElem;
      s.outL1Off = 16 * numElem + 256;
      Call call(s);
      std::mt19937 rng(numElem);
      std::function<C16()> gen = [&] {
        return C16{static_cast<int16_t>(rng() % 99), static_cast<int16_t>(rng() % 99)};
      };
      call.fillAll(gen, gen);
      MmseParams p = call.params();
      ASSERT_EQ(kernel(antennas)(&p), kStatusOk);
      const uint8_t* gap = call.outStart() + call.outBias() + 16 * numElem;
      for (int b = 0; b < 256; ++b) EXPECT_EQ(gap[b], 0xA5) << "numElem " << numElem << " byte " << b;
    }
}

// The kernel (in the SSE level the hand-placed loop for the full groups) against its plain
// twin, bit for bit: outputs and metric bits, on inputs that reach the wrapping sums, the
// -32768 negations, saturated and singular outputs, under two rounding modes.
TEST_P(Mmse2Layer, MatchesItsPlainTwin) {
  struct Inputs {
    const char* name;
    int hBits, yBits;  // magnitudes; 16 with -32768 mixed in
    int minPercent;    // share of components set to -32768
    int32_t noiseVar;
  };
  const Inputs kInputs[] = {
      {"small", 6, 8, 0, 40},    {"full range", 16, 16, 5, 1000}, {"wrapping sums", 16, 16, 40, -7},
      {"singular", 1, 16, 0, 0}, {"loud samples", 9, 16, 2, 3},   {"large noise", 12, 12, 1, 0x7FFF0000},
  };
  for (int antennas : {2, 4})
    for (const Inputs& in : kInputs)
      for (unsigned mode : {_MM_ROUND_NEAREST, _MM_ROUND_UP}) {
        std::mt19937 rng(antennas * 131 + in.hBits * 7 + in.yBits + (mode >> 13));
        Shape s;
        s.antennas = antennas, s.numRow = 1 + static_cast<int>(rng() % 12);
        s.numElem = 4 * (2 + static_cast<int>(rng() % 60)), s.noiseVar = in.noiseVar;
        auto value = [&](int bits) {
          if (static_cast<int>(rng() % 100) < in.minPercent) return static_cast<int16_t>(-32768);
          const int32_t m = 1 << (bits - 1);
          return static_cast<int16_t>(static_cast<int32_t>(rng() % (2u * m)) - m);
        };
        Call call(s);
        std::function<C16()> h = [&] { return C16{value(in.hBits), value(in.hBits)}; };
        std::function<C16()> y = [&] { return C16{value(in.yBits), value(in.yBits)}; };
        call.fillAll(h, y);
        const std::string what =
            "2X" + std::to_string(antennas) + " " + in.name + " mode " + std::to_string(mode >> 13);
        std::vector<uint8_t> out[2];
        uint32_t metric[2][2];
        const KernelFn fns[2] = {kernel(antennas), plainTwin(antennas)};
        ASSERT_NE(fns[1], nullptr);
        for (int k = 0; k < 2; ++k) {
          memset(call.outStart(), 0xA5, call.outBytes());
          MmseParams p = call.params();
          const unsigned saved = _mm_getcsr();
          _MM_SET_ROUNDING_MODE(mode);
          const int status = fns[k](&p);
          _mm_setcsr(saved);
          ASSERT_EQ(status, kStatusOk) << what;
          out[k].assign(call.outStart(), call.outStart() + call.outBytes());
          memcpy(metric[k], p.layerMetric, sizeof metric[k]);
        }
        EXPECT_TRUE(out[0] == out[1]) << what;
        EXPECT_EQ(metric[0][0], metric[1][0]) << what;
        EXPECT_EQ(metric[0][1], metric[1][1]) << what;
      }
}

// Through the exports, called as a foreign caller would (4-byte stack alignment), under a
// changed rounding mode: the model's outputs, exactly two floats at pMetric, and the
// callee-saved registers and floating-point control state as they were.
TEST_P(Mmse2Layer, ThroughTheExports) {
  std::mt19937 rng(31337);
  for (int antennas : {2, 4})
    for (unsigned mode : {_MM_ROUND_NEAREST, _MM_ROUND_UP}) {
      Shape s;
      s.antennas = antennas, s.numRow = 7, s.numElem = 36, s.noiseVar = 1234;
      Call call(s);
      std::function<C16()> gen = [&] {
        return C16{static_cast<int16_t>(rng() % 6001 - 3000), static_cast<int16_t>(rng() % 6001 - 3000)};
      };
      call.fillAll(gen, gen);
      float metric[4] = {-1.0f, -1.0f, -7.0f, -7.0f};
      const std::vector<uint32_t> args = call.exportArgs(metric);
      const unsigned saved = _mm_getcsr();
      _MM_SET_ROUNDING_MODE(mode);
      std::vector<uint8_t> expected(call.outStart(), call.outStart() + call.outBytes());
      float want[2];
      modelKernel(call.params(), antennas, profile(), expected.data() + call.outBias(), want);
      const void* fn = reinterpret_cast<const void*>(antennas == 2 ? lib().mmse2X2 : lib().mmse2X4);
      const CallCheck c = callChecked(fn, args.data(), 14, 4);
      _mm_setcsr(saved);
      const std::string what = "2X" + std::to_string(antennas) + " mode " + std::to_string(mode >> 13);
      EXPECT_EQ(c.result, 0u) << what;
      EXPECT_EQ(c.espDelta, 0) << what;
      EXPECT_EQ(c.clobbered, 0u) << what;
      EXPECT_EQ(c.fpuControlOut, c.fpuControlIn) << what;
      EXPECT_EQ(c.mxcsrOut & ~0x3Fu, c.mxcsrIn & ~0x3Fu) << what;
      EXPECT_TRUE(std::vector<uint8_t>(call.outStart(), call.outStart() + call.outBytes()) == expected) << what;
      EXPECT_TRUE(sameFloat(metric[0], want[0]) && sameFloat(metric[1], want[1])) << what;
      EXPECT_EQ(metric[2], -7.0f);
      EXPECT_EQ(metric[3], -7.0f);
    }
}

TOV_INSTANTIATE(Mmse2Layer);

}  // namespace
}  // namespace tovtest
