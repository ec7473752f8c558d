/*
 * Picks the deliverables to benchmark, estimates the core clock and runs the registered
 * benchmarks. The list and the clock are computed on first use and kept in function-local statics,
 * so static initializers in other files can ask for them before main starts. main requests the
 * clock ahead of the runs, which keeps that measurement out of them, and reportCyclesPerElement
 * converts times with the same figure.
 */
#include <chrono>

#include "bench_util.h"

namespace tovbench {

const std::vector<std::pair<tovtest::Deliverable, const tovtest::Api*>>& runnable() {
  static const auto kRunnable = [] {
    std::vector<std::pair<tovtest::Deliverable, const tovtest::Api*>> v;
    for (const auto& d : tovtest::deliverables()) {
      std::string error;
      if (!tovtest::hostSupports(d)) continue;
      // A deliverable that fails to load is left out of the list and its error text is dropped.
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
        asm volatile("addl $1, %0\n\taddl $1, %0\n\taddl $1, %0\n\taddl $1, %0\n\t"
                     "addl $1, %0\n\taddl $1, %0\n\taddl $1, %0\n\taddl $1, %0"
                     : "+r"(x));
      }
      const auto t1 = std::chrono::steady_clock::now();
      const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
      // Adds per nanosecond equal GHz at one add per cycle: 200,000,000 adds in 50,000,000 ns give
      // 4.0.
      const double ghz = kAdds / ns;
      // An interruption lowers a round's rate, so the highest of the five is kept.
      if (ghz > best) best = ghz;
    }
    return best;
  }();
  return kGhz;
}

void reportCyclesPerElement(benchmark::State& state, double elementsPerIteration) {
  // The counter becomes time / (value * iterations): with value = elements / Hz that is the
  // core cycles spent per element.
  state.counters["cycles/elem"] = benchmark::Counter(
      elementsPerIteration / (coreGhz() * 1e9),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * elementsPerIteration));
}

}  // namespace tovbench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("core GHz (dependent adds)", std::to_string(tovbench::coreGhz()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
