// The one-layer MMSE detection, 12 rows of 1200 elements (a 20 MHz carrier's subcarriers per
// symbol row), in every deliverable and, for comparison, as a plain per-element float loop
// of the same estimate. Elements per second and cycles per element.
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "../mimo/params.h"
#include "bench_util.h"

namespace tovbench {
namespace {

constexpr int kRows = 12;
constexpr int kElems = 1200;
constexpr int32_t kPlaneBytes = 4 * kElems;          // 4800
constexpr int32_t kChanRowStride = 2 * kPlaneBytes;  // both antennas' planes per row
constexpr int32_t kChan1RowStride = 19200;           // the fixed row step of the second array
constexpr int32_t kOutGroupStride = 16 * kElems;

struct Elem {
  int16_t re, im;
};

// Channel arrays, receive rows and outputs laid out as a caller would.
struct Data {
  std::vector<Elem> chan[2];
  std::vector<Elem> rx[4][kRows];
  std::vector<Elem> out;
  const Element16sc* chanPtr[2];
  const Element16sc* rxPtr[48];
  int32_t noiseVar;

  explicit Data(int antennas) {
    std::mt19937 rng(3);
    auto gen = [&] { return Elem{int16_t(int(rng() % 8001) - 4000), int16_t(int(rng() % 8001) - 4000)}; };
    const size_t rowStep[2] = {size_t(kChanRowStride / 4), size_t(kChan1RowStride / 4)};
    for (int c = 0; c < 2; ++c) {
      chan[c].resize(rowStep[c] * kRows);
      for (Elem& e : chan[c]) e = gen();
      chanPtr[c] = reinterpret_cast<const Element16sc*>(chan[c].data());
    }
    for (int r = 0; r < 4; ++r)
      for (int i = 0; i < kRows; ++i) {
        rx[r][i].resize(kElems);
        for (Elem& e : rx[r][i]) e = gen();
        rxPtr[r * kRows + i] = reinterpret_cast<const Element16sc*>(rx[r][i].data());
      }
    out.resize(size_t(kOutGroupStride / 4) * 3);
    noiseVar = antennas == 2 ? 200000 : 20 << 16;
  }
  Elem h(int c, int odd, int i, int k) const {
    const size_t step = c ? size_t(kChan1RowStride / 4) : size_t(kChanRowStride / 4);
    return chan[c][step * size_t(i) + size_t(odd) * (kPlaneBytes / 4) + size_t(k)];
  }
};

int16_t satFloat(float x) {
  if (!(x > -32768.0f)) return -32768;  // NaN included
  if (x > 32767.0f) return 32767;
  return int16_t(x);
}

// What a user would otherwise write: per element, in float, the estimate
// 2048 * (sum of conj(h_r) y_r) / (sum of |h_r|^2 + noise).
template <int kAntennas>
void scalarFloat(const Data& d, Elem* out) {
  const float noise = kAntennas == 2 ? float(d.noiseVar) : 32768.0f * float(d.noiseVar >> 16);
  for (int i = 0; i < kRows; ++i) {
    Elem* o = out + (i / 4) * (kOutGroupStride / 4) + (i % 4);
    const Elem* h[4];
    for (int r = 0; r < kAntennas; ++r)
      h[r] = &d.chan[r / 2][(r / 2 ? kChan1RowStride : kChanRowStride) / 4 * i + (r & 1) * (kPlaneBytes / 4)];
    const Elem* y[4];
    for (int r = 0; r < kAntennas; ++r) y[r] = d.rx[r][i].data();
    for (int k = 0; k < kElems; ++k) {
      float power = noise, re = 0, im = 0;
      for (int r = 0; r < kAntennas; ++r) {
        const float hr = h[r][k].re, hi = h[r][k].im, yr = y[r][k].re, yi = y[r][k].im;
        power += hr * hr + hi * hi;
        re += hr * yr + hi * yi;
        im += hr * yi - hi * yr;
      }
      const float scale = 2048.0f / power;
      o[4 * k] = Elem{satFloat(re * scale), satFloat(im * scale)};
    }
  }
}

using KernelFn = int32_t (*)(void*);

template <int kAntennas>
void runDeliverable(benchmark::State& state, const tovtest::Deliverable* dl, const tovtest::Api* api) {
  Data d(kAntennas);
  auto exportFn = kAntennas == 2 ? api->mmse1X2 : api->mmse1X4;
  float metric[2] = {0, 0};
  auto callExport = [&] {
    return exportFn(d.chanPtr, kChanRowStride, kPlaneBytes, 0, d.rxPtr, d.noiseVar,
                    reinterpret_cast<Element16sc*>(d.out.data()), 0, kOutGroupStride, kRows, kElems, 0, metric, 0);
  };
  // Through the export once its front end is in place, else the kernel itself through the
  // test-only twin, with the block the front end would fill.
  if (callExport() == kStatusOk) {
    for (auto _ : state) {
      benchmark::DoNotOptimize(callExport());
      benchmark::ClobberMemory();
    }
  } else {
    const auto kernel = reinterpret_cast<KernelFn>(
        tovtest::internalSymbol(*dl, kAntennas == 2 ? "internalMmseKernel1X2" : "internalMmseKernel1X4"));
    if (!kernel) {
      state.SkipWithError("neither the export nor the test-only kernel entry is available");
      return;
    }
    state.SetLabel("kernel");
    tov::mimo::MmseParams p;
    memset(&p, 0, sizeof p);
    for (int k = 0; k < 48; ++k) p.rxPtr[k] = d.rxPtr[k];
    p.chanPtr[0] = d.chanPtr[0], p.chanPtr[1] = d.chanPtr[1];
    p.noiseVar = d.noiseVar;
    p.numElem = kElems, p.numRow = kRows;
    p.outPtr = reinterpret_cast<Element16sc*>(d.out.data());
    p.chanRowStride = kChanRowStride >> 1, p.chanOddRxOffset = kPlaneBytes >> 1;
    p.outGroupStride = kOutGroupStride >> 2;
    for (auto _ : state) {
      benchmark::DoNotOptimize(kernel(&p));
      benchmark::ClobberMemory();
    }
  }
  reportCyclesPerElement(state, double(kRows) * kElems);
}

template <int kAntennas>
void runScalar(benchmark::State& state) {
  Data d(kAntennas);
  for (auto _ : state) {
    scalarFloat<kAntennas>(d, d.out.data());
    benchmark::ClobberMemory();
  }
  reportCyclesPerElement(state, double(kRows) * kElems);
}

const bool kRegistered = [] {
  for (const auto& [dl, api] : runnable()) {
    const tovtest::Deliverable* d = &dl;
    const tovtest::Api* a = api;
    benchmark::RegisterBenchmark((std::string("Mmse1X2/") + dl.code).c_str(),
                                 [d, a](benchmark::State& s) { runDeliverable<2>(s, d, a); });
    benchmark::RegisterBenchmark((std::string("Mmse1X4/") + dl.code).c_str(),
                                 [d, a](benchmark::State& s) { runDeliverable<4>(s, d, a); });
  }
  benchmark::RegisterBenchmark("Mmse1X2/scalar-float", [](benchmark::State& s) { runScalar<2>(s); });
  benchmark::RegisterBenchmark("Mmse1X4/scalar-float", [](benchmark::State& s) { runScalar<4>(s); });
  return true;
}();

}  // namespace
}  // namespace tovbench
