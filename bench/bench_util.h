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

// Cycles per iteration of a register-only 256-bit add loop, measured now: the host's speed
// mode (0 where the processor lacks AVX2). Every figure is worth comparing only at the quiet value.
double canaryCycles();

// Adds a "canary" counter, measured when called (at the end of a benchmark's run).
void reportCanary(benchmark::State& state);

// Adds a "cycles/elem" counter (and the canary) from the measured time per element and coreGhz().
void reportCyclesPerElement(benchmark::State& state, double elementsPerIteration);

}  // namespace tovbench
