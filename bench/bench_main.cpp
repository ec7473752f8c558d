/*
 * Measures the clock and the vector speed of the core the benchmarks run on, and turns benchmark
 * times into core cycles. The clock is measured on first use and then kept, while the canary is
 * measured afresh at each call and scaled by that clock. The main function records both, with the
 * processor's family and model, before it runs the registered benchmarks.
 */
#include <cpuid.h>

#include <algorithm>
#include <chrono>

#include "bench_util.h"

namespace tovbench {

const std::vector<std::pair<tovtest::Deliverable, const tovtest::Api*>>& runnable() {
  // Built on the first call and kept, so later callers share the same loaded libraries. The host
  // check comes before the load, and a deliverable that fails either is left out, its error text
  // dropped.
  static const auto kRunnable = [] {
    std::vector<std::pair<tovtest::Deliverable, const tovtest::Api*>> v;
    for (const auto& d : tovtest::deliverables()) {
      std::string error;
      if (!tovtest::hostSupports(d)) continue;
      if (const tovtest::Api* api = tovtest::loadApi(d, &error)) v.emplace_back(d, api);
    }
    return v;
  }();
  return kRunnable;
}

double coreGhz() {
  static const double kGhz = [] {
    double best = 0;
    for (int round = 0; round < 5; ++round) {
      constexpr unsigned kAdds = 200'000'000;
      unsigned x = 0;
      const auto t0 = std::chrono::steady_clock::now();
      for (unsigned i = 0; i < kAdds / 8; ++i) {
        // Eight dependent adds: one cycle each on every x86 core in use.
        asm volatile(
            "addl $1, %0\n\taddl $1, %0\n\taddl $1, %0\n\taddl $1, %0\n\t"
            "addl $1, %0\n\taddl $1, %0\n\taddl $1, %0\n\taddl $1, %0"
            : "+r"(x));
      }
      const auto t1 = std::chrono::steady_clock::now();
      const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
      // One add per cycle makes adds per nanosecond equal GHz: 200,000,000 adds in 50,000,000 ns
      // give 4.0. Interruptions only lengthen a round, so the highest of the five is kept.
      const double ghz = kAdds / ns;
      if (ghz > best) best = ghz;
    }
    return best;
  }();
  return kGhz;
}

// Seven independent chains of two 256-bit adds per iteration, registers only: issue-bound, so
// it shows the speed mode the host has put this core into (about 3.5 cycles quiet, 4.7 to 5.2
// loaded on the machines this was written on). Vector figures move with it.
__attribute__((target("avx2"))) static double canaryLoop() {
  constexpr unsigned kIterations = 200'000;
  const auto t0 = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < kIterations; ++i) {
    // Each register is written twice per iteration, so the dependencies alone need only two
    // cycles; the 14 adds take 3.5 cycles at four per cycle.
    asm volatile(
        "vpaddd %%ymm0, %%ymm0, %%ymm0\n\tvpaddd %%ymm1, %%ymm1, %%ymm1\n\t"
        "vpaddd %%ymm2, %%ymm2, %%ymm2\n\tvpaddd %%ymm3, %%ymm3, %%ymm3\n\t"
        "vpaddd %%ymm4, %%ymm4, %%ymm4\n\tvpaddd %%ymm5, %%ymm5, %%ymm5\n\t"
        "vpaddd %%ymm6, %%ymm6, %%ymm6\n\tvpaddd %%ymm0, %%ymm0, %%ymm0\n\t"
        "vpaddd %%ymm1, %%ymm1, %%ymm1\n\tvpaddd %%ymm2, %%ymm2, %%ymm2\n\t"
        "vpaddd %%ymm3, %%ymm3, %%ymm3\n\tvpaddd %%ymm4, %%ymm4, %%ymm4\n\t"
        "vpaddd %%ymm5, %%ymm5, %%ymm5\n\tvpaddd %%ymm6, %%ymm6, %%ymm6" ::
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6");
  }
  const auto t1 = std::chrono::steady_clock::now();
  // Clears the upper register halves so that later SSE code pays no transition penalty.
  asm volatile("vzeroupper");
  // For example, 200,000 iterations in 175,000 ns at 4 GHz give 3.5. A first coreGhz() measurement
  // here falls after t1, outside the timed span.
  return std::chrono::duration<double, std::nano>(t1 - t0).count() * coreGhz() / kIterations;
}

double canaryCycles() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) return 0;
  double best = canaryLoop();
  for (int round = 0; round < 2; ++round) best = std::min(best, canaryLoop());
  return best;
}

void reportCanary(benchmark::State& state) { state.counters["canary"] = canaryCycles(); }

void reportCyclesPerElement(benchmark::State& state, double elementsPerIteration) {
  reportCanary(state);
  // The counter becomes time / (value * iterations): with value = elements / Hz that is the
  // core cycles spent per element.
  state.counters["cycles/elem"] =
      benchmark::Counter(elementsPerIteration / (coreGhz() * 1e9),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * elementsPerIteration));
}

}  // namespace tovbench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("core GHz (dependent adds)", std::to_string(tovbench::coreGhz()));
  benchmark::AddCustomContext("canary at start (cycles; about 3.5 quiet, 4.7-5.2 loaded)",
                              std::to_string(tovbench::canaryCycles()));
  unsigned a, b, c, d;
  __builtin_cpu_init();
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    const unsigned family = ((a >> 8) & 0xF) + (((a >> 8) & 0xF) == 0xF ? (a >> 20) & 0xFF : 0);
    // The extended model bits count only from base family 6 up: signature 0x906EA gives family 6,
    // model 0x9E, printed as 6/158.
    const unsigned model = ((a >> 4) & 0xF) | (((a >> 8) & 0xF) >= 6 ? ((a >> 16) & 0xF) << 4 : 0);
    benchmark::AddCustomContext("processor (CPUID family/model)", std::to_string(family) + "/" + std::to_string(model));
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
