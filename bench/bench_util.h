// Shared by the benchmarks: the deliverables this processor can run, loaded once, and the
// probe's answer per benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "harness/api.h"
#include "harness/probe.h"

namespace tovbench {

// The deliverables that load and run on this processor.
const std::vector<std::pair<tovtest::Deliverable, const tovtest::Api*>>& runnable();

// Core cycles per nanosecond, measured once with a chain of dependent adds (one per cycle).
double coreGhz();

// Adds a "cycles/elem" counter from the measured time per element and coreGhz().
void reportCyclesPerElement(benchmark::State& state, double elementsPerIteration);

}  // namespace tovbench
