// The two-layer MMSE exports (2X2, 2X4) in every deliverable on 12 rows of 1200 elements,
// beside a plain scalar per-element float implementation of the same estimate (the 2x2
// solve through the adjugate, the processor's reciprocal estimate). Elements per second and
// cycles per element; the ratios come from comparing runs in one invocation.
#include <stdint.h>
#include <xmmintrin.h>

#include <random>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

constexpr int kRows = 12;
constexpr int kElems = 1200;
constexpr int32_t kPlaneBytes = 4 * kElems;
// Byte offsets of the four 4800-byte planes in a channel row: layer 0 at 0 (even antenna) and 4800
// (odd), layer 1 at 9600 and 14400.
constexpr int32_t kOddOff = kPlaneBytes, kLayer1Off = 2 * kPlaneBytes, kOddLayer1Off = 14400;
constexpr int32_t kRowStride = 4 * kPlaneBytes;
// Four output rows are interleaved element by element, so a group takes 4 * 4800 = 19200 bytes; 12
// rows make three groups per layer, and layer 1 starts at byte 57600.
constexpr int32_t kGroupStride = 16 * kElems;
constexpr int32_t kOutLayer1Off = 3 * kGroupStride;
constexpr int32_t kNoiseVar = 900;

// The pointer tables refer to this object's own vectors, so a copy would still point into the
// source object; setup() hands out one instance by reference.
struct Setup {
  std::vector<Element16sc> chan[2];
  std::vector<Element16sc> rx;
  std::vector<Element16sc> out;
  const Element16sc* chanTable[2];
  const Element16sc* rxTable[48];

  Setup() {
    std::mt19937 gen(2);
    auto fill = [&](std::vector<Element16sc>& v, size_t n) {
      v.resize(n);
      // Values stay within -2000..2000, which keeps the int32 sums in scalarMmse small: four
      // antennas add at most 4 * 2 * 2000 * 2000 = 32,000,000.
      for (auto& e : v) e = {static_cast<int16_t>(gen() % 4001 - 2000), static_cast<int16_t>(gen() % 4001 - 2000)};
    };
    for (int c = 0; c < 2; ++c) {
      fill(chan[c], kRows * kRowStride / 4);
      chanTable[c] = chan[c].data();
    }
    fill(rx, 4 * kRows * kElems);
    // Entry r * 12 + i is row i of antenna r; scalarMmse indexes the table the same way.
    for (int e = 0; e < 48; ++e) rxTable[e] = rx.data() + e * kElems;
    out.resize(2 * kOutLayer1Off / 4);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

int16_t sat16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// What a user would write: per element, the integer sums, then the float solve.
template <int Antennas>
__attribute__((noinline)) void scalarMmse(Setup& s, float metric[2]) {
  float acc0 = 0, acc1 = 0;
  for (int i = 0; i < kRows; ++i) {
    const Element16sc* h[4][2];
    const Element16sc* y[4];
    for (int r = 0; r < Antennas; ++r) {
      // Antennas 0 and 1 share the first channel array, 2 and 3 the second; the parity of r
      // selects the plane inside the row.
      const uint8_t* base = reinterpret_cast<const uint8_t*>(s.chanTable[r / 2]) + i * kRowStride;
      h[r][0] = reinterpret_cast<const Element16sc*>(base + (r % 2 ? kOddOff : 0));
      h[r][1] = reinterpret_cast<const Element16sc*>(base + (r % 2 ? kOddLayer1Off : kLayer1Off));
      y[r] = s.rxTable[r * 12 + i];
    }
    // Row 5 goes to group 1, lane 1, so it starts at element 4800 + 1 and steps by 4.
    Element16sc* out0 = s.out.data() + (i / 4) * (kGroupStride / 4) + i % 4;
    Element16sc* out1 = out0 + kOutLayer1Off / 4;
    for (int k = 0; k < kElems; ++k) {
      // Noise seeds only the diagonal of the Hermitian matrix A; reG and imG hold its upper
      // off-diagonal entry, the sum of conj(p) * q, and the rz/iz pairs hold z, the channel
      // conjugate times the received value.
      int32_t a00 = kNoiseVar, a11 = kNoiseVar, reG = 0, imG = 0, rz0 = 0, iz0 = 0, rz1 = 0, iz1 = 0;
      for (int r = 0; r < Antennas; ++r) {
        const Element16sc p = h[r][0][k], q = h[r][1][k], v = y[r][k];
        a00 += p.re * p.re + p.im * p.im;
        a11 += q.re * q.re + q.im * q.im;
        reG += p.re * q.re + p.im * q.im;
        imG += p.re * q.im - p.im * q.re;
        rz0 += p.re * v.re + p.im * v.im;
        iz0 += p.re * v.im - p.im * v.re;
        rz1 += q.re * v.re + q.im * v.im;
        iz1 += q.re * v.im - q.im * v.re;
      }
      const float fa00 = static_cast<float>(a00), fa11 = static_cast<float>(a11);
      const float fre = static_cast<float>(reG), fim = static_cast<float>(imG);
      const float det = fa11 * fa00 - fre * fre - fim * fim;
      // The reciprocal is the processor's approximation, without a refinement step. Folding 2048
      // into it scales both estimates, so a solution of 1.0 is stored as 2048.
      const float sc = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(det))) * 2048.0f;
      // x = adj(A) z / det
      const float x0re = (fa11 * rz0 - (fre * rz1 - fim * iz1)) * sc;
      const float x0im = (fa11 * iz0 - (fre * iz1 + fim * rz1)) * sc;
      // Layer 1 uses the lower off-diagonal entry, the conjugate of the upper one, hence the
      // opposite signs on the fim terms.
      const float x1re = (fa00 * rz1 - (fre * rz0 + fim * iz0)) * sc;
      const float x1im = (fa00 * iz1 - (fre * iz0 - fim * rz0)) * sc;
      // Conversion to int32 rounds by the current SSE mode before sat16 clamps, unlike a
      // truncating cast.
      out0[4 * k] = {sat16(_mm_cvt_ss2si(_mm_set_ss(x0re))), sat16(_mm_cvt_ss2si(_mm_set_ss(x0im)))};
      out1[4 * k] = {sat16(_mm_cvt_ss2si(_mm_set_ss(x1re))), sat16(_mm_cvt_ss2si(_mm_set_ss(x1im)))};
      // fa11 / det is the first diagonal entry of the inverse of A, here still scaled by 2048;
      // fa00 gives the second.
      acc0 += fa11 * sc;
      acc1 += fa00 * sc;
    }
  }
  const float n = static_cast<float>(kRows * kElems);
  // The factor 2048 cancels the one inside acc0, leaving 1 / (noise * mean inverse diagonal).
  metric[0] = n / acc0 / kNoiseVar * 2048.0f;
  metric[1] = n / acc1 / kNoiseVar * 2048.0f;
}

template <int Antennas>
void runScalar(benchmark::State& state) {
  // Fetched before the timed loop, so building the random data on first use is not measured.
  Setup& s = setup();
  float metric[2];
  for (auto _ : state) {
    scalarMmse<Antennas>(s, metric);
    benchmark::DoNotOptimize(metric);
    benchmark::ClobberMemory();
  }
  tovbench::reportCyclesPerElement(state, kRows * kElems);
}

using MmseFn = decltype(tovtest::Api::mmse2X2);

void runExport(benchmark::State& state, MmseFn fn) {
  Setup& s = setup();
  float metric[2];
  for (auto _ : state) {
    const Status st = fn(s.chanTable, kRowStride, kOddOff, kLayer1Off, s.rxTable, kNoiseVar, s.out.data(),
                         kOutLayer1Off, kGroupStride, kRows, kElems, 0, metric, 0);
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
  tovbench::reportCyclesPerElement(state, kRows * kElems);
}

// Registration happens during static initialization, ahead of main, and calls runnable(), so the
// deliverables are already loaded by then.
const bool kRegistered = [] {
  benchmark::RegisterBenchmark("Mmse2Layer/2X2/scalar", runScalar<2>);
  benchmark::RegisterBenchmark("Mmse2Layer/2X4/scalar", runScalar<4>);
  for (const auto& [d, api] : tovbench::runnable()) {
    benchmark::RegisterBenchmark((std::string("Mmse2Layer/2X2/") + d.code).c_str(), runExport, api->mmse2X2);
    benchmark::RegisterBenchmark((std::string("Mmse2Layer/2X4/") + d.code).c_str(), runExport, api->mmse2X4);
  }
  return true;
}();

}  // namespace
