// tovsCRC_8u in every deliverable, bytes per second and cycles per byte: a built-in polynomial (no record) and a
// polynomial with a caller's record. n4 runs with the probe answering yes (folding) and no
// (bit-serial variant); the others do not ask. CrcGeneric/<code>/crc24a-vs-bytes: the built-in
// CRC24A through the core-bound copy, "vs" its speed as a multiple of the byte CRC24A.
#include <stdint.h>

#include <string>
#include <vector>

#include "crc_bench.h"

namespace {

constexpr uint64_t kBuiltinPoly = 0x104C11DB7;
constexpr uint64_t kRecordPoly = 0x1DEADBEEF;  // no built-in record

void crcGeneric(benchmark::State& state, const tovtest::Api* api, uint64_t poly, bool withRecord, int probe) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> data(n);
  uint32_t x = 12345;
  for (auto& b : data) b = static_cast<uint8_t>(x = x * 1103515245 + 12345) ^ static_cast<uint8_t>(x >> 16);
  CrcOptPolyRecord record{};
  if (api->genCrcOptPoly(poly, &record) != kStatusOk) {
    state.SkipWithError("generator failed");
    return;
  }
  probeDoubleReset(probe);
  uint32_t crc = 0;
  for (auto _ : state) {
    const Status s =
        api->crcGeneric(data.data(), static_cast<int32_t>(n), poly, withRecord ? &record : nullptr, 0xFFFFFFFF, &crc);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(crc);
  }
  // Core cycles per byte: time * GHz / bytes, per iteration.
  state.counters["cycles/byte"] =
      benchmark::Counter(static_cast<double>(n) / (tovbench::coreGhz() * 1e9),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
  probeDoubleReset(-1);
}

void versusBytes(benchmark::State& state, const tovtest::Api* api) {
  const uint8_t* p = tovbench::crcInput().data();
  const int32_t n = static_cast<int32_t>(state.range(0));
  uint32_t crcA = 0, crcB = 0;
  tovbench::runPaired(
      state, n,
      [&] {
        api->crcGeneric(p, n, 0x1864CFB, nullptr, 0, &crcA);
        benchmark::DoNotOptimize(crcA);
      },
      [&] {
        api->crc24aBytes(p, n, &crcB);
        benchmark::DoNotOptimize(crcB);
      });
}

const bool kRegistered = [] {
  for (const auto& [d, api] : tovbench::runnable()) {
    const tovtest::Api* bound = tovbench::coreBoundApi(d);
    if (bound != nullptr && d.level >= 3) {
      auto* b = benchmark::RegisterBenchmark((std::string("CrcGeneric/") + d.code + "/crc24a-vs-bytes").c_str(),
                                             versusBytes, bound);
      b->UseManualTime()->ComputeStatistics("min", tovbench::fastestRepetition);
      for (int64_t n : {1024, 16384, 65536, 1 << 20}) b->Arg(n);
    }
    std::vector<int> answers = {-1};
    if (d.level == 3) answers = {1, 0};
    for (int probe : answers) {
      const std::string suffix = probe == 0 ? "/probe-no" : (probe == 1 ? "/probe-yes" : "");
      struct Case {
        const char* name;
        uint64_t poly;
        bool record;
      };
      for (const Case& c : {Case{"builtin", kBuiltinPoly, false}, Case{"record", kRecordPoly, true}}) {
        const std::string name = std::string("CrcGeneric/") + d.code + "/" + c.name + suffix;
        auto* b = benchmark::RegisterBenchmark(name.c_str(), crcGeneric, api, c.poly, c.record, probe);
        for (int64_t n : {64, 256, 1024, 16384, 65536, 1 << 20}) b->Arg(n);
      }
    }
  }
  return true;
}();

}  // namespace
