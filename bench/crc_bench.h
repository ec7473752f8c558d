// Shared by the CRC benchmarks: the deliverables bound to the real core library, figures per
// core cycle, and the chained and paired measurements.
#pragma once

#include <chrono>
#include <vector>

#include "bench_util.h"

namespace tovbench {

// The deliverable loaded a second time and bound to the real stand-in core library rather than
// to the test double that the benchmark executable exports (crc_bytes_bench.cpp). nullptr where
// that fails.
const tovtest::Api* coreBoundApi(const tovtest::Deliverable& d);

// With --benchmark_repetitions, the fastest repetition: the figure least disturbed by other
// load on the machine.
double fastestRepetition(const std::vector<double>& v);

// 1 MiB + 64 bytes of fixed pseudo-random input.
const std::vector<uint8_t>& crcInput();

// "B/cycle": bytes per core cycle at the clock measured in this process, and the canary.
inline void reportBytesPerCycle(benchmark::State& state, double bytesPerIteration) {
  state.counters["B/cycle"] =
      benchmark::Counter(bytesPerIteration / (coreGhz() * 1e9), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerIteration));
  reportCanary(state);
}

// "cycles/call": core cycles per iteration, and the canary.
inline void reportCyclesPerCall(benchmark::State& state) {
  state.counters["cycles/call"] = benchmark::Counter(
      1 / (coreGhz() * 1e9), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  reportCanary(state);
}

// A zero the compiler cannot see through: ANDed with a CRC it makes the next call's data
// pointer depend on the previous call's result, at the cost of one AND.
inline uint32_t opaqueZero() {
  uint32_t z = 0;
  asm volatile("" : "+r"(z));
  return z;
}

// Runs `a` and `b` (each one call on the same bytes) in interleaved batches, so that both see
// the same speed mode of the host. The benchmark's time is that of `a`; "vs" is b's time
// over a's, that is a's speed as a multiple of b's.
template <typename A, typename B>
void runPaired(benchmark::State& state, double bytesPerCall, A a, B b) {
  using Clock = std::chrono::steady_clock;
  const int batch = bytesPerCall < 4096 ? 256 : 8;
  double secondsA = 0, secondsB = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < batch; ++i) a();
    const auto t1 = Clock::now();
    for (int i = 0; i < batch; ++i) b();
    const auto t2 = Clock::now();
    const double sa = std::chrono::duration<double>(t1 - t0).count();
    secondsA += sa;
    secondsB += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(sa);
  }
  state.counters["vs"] = secondsA > 0 ? secondsB / secondsA : 0;
  reportBytesPerCycle(state, bytesPerCall * batch);
}

}  // namespace tovbench
