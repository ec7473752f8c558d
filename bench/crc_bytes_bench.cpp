// The four byte CRCs in every deliverable, beside the two ways a user would otherwise compute
// CRC24A: a bytewise 256-entry table and a plain bit-serial loop. Bytes per second; the
// ratios come from comparing runs of the same size in one invocation.
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"

namespace tovbench {

// The deliverable loaded a second time and bound to the real stand-in core library rather
// than to the test double that the benchmark executable exports (whose bookkeeping costs more
// than a short CRC): a copy under a fresh path, opened with RTLD_DEEPBIND so that its own
// dependencies come before the executable's symbols. nullptr where that fails.
const tovtest::Api* coreBoundApi(const tovtest::Deliverable& d) {
  static std::map<std::string, tovtest::Api> bound;
  auto it = bound.find(d.stem);
  if (it != bound.end()) return &it->second;
  char dir[] = "/tmp/tovbench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return nullptr;
  const std::string copy = std::string(dir) + "/lib" + d.stem + ".so";
  {
    std::ifstream in(tovtest::libraryFile(d.stem), std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  void* h = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  unlink(copy.c_str());
  rmdir(dir);
  if (h == nullptr) return nullptr;
  tovtest::Api a{};
  tovtest::bindExports(a, [h](const char* name) { return dlsym(h, name); });
  return &bound.emplace(d.stem, a).first->second;
}

}  // namespace tovbench

namespace {

constexpr uint32_t kPoly24a = 0x1864CFB;
const int64_t kSizes[] = {16, 17, 64, 128, 129, 176, 192, 256, 512, 1024, 1056, 16384, 65536, 1 << 20};

const std::vector<uint8_t>& input() {
  static const std::vector<uint8_t> kData = [] {
    std::mt19937 gen(42);
    std::vector<uint8_t> v((1 << 20) + 64);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
  }();
  return kData;
}

struct Table24a {
  uint32_t t[256];
  Table24a() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 16;
      for (int k = 0; k < 8; ++k) r = (r & 0x800000) ? (r << 1) ^ kPoly24a : r << 1;
      t[i] = r & 0xFFFFFF;
    }
  }
};
const Table24a kTable;

// The usual table-driven CRC24A: one lookup per byte.
__attribute__((noinline)) uint32_t tableCrc24a(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) crc = ((crc << 8) ^ kTable.t[((crc >> 16) ^ p[i]) & 0xFF]) & 0xFFFFFF;
  return crc;
}

// The textbook bit-serial loop.
__attribute__((noinline)) uint32_t bitSerialCrc24a(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint32_t{p[i]} << 16;
    for (int k = 0; k < 8; ++k) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= kPoly24a;
    }
  }
  return crc;
}

template <typename Fn>
void runBaseline(benchmark::State& state, Fn fn) {
  const uint8_t* p = input().data();
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    uint32_t crc = fn(p, n);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

using ByteCrcFn = decltype(tovtest::Api::crc16Bytes);

// Through the core-bound copy: the probe answers as the processor does, at its real cost.
void runExport(benchmark::State& state, ByteCrcFn fn) {
  const uint8_t* p = input().data();
  const int32_t n = static_cast<int32_t>(state.range(0));
  uint32_t crc = 0;
  for (auto _ : state) {
    fn(p, n, &crc);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// With --benchmark_repetitions, the fastest repetition: the figure least disturbed by other
// load on the machine.
double fastest(const std::vector<double>& v) {
  double m = v.empty() ? 0 : v[0];
  for (double x : v) m = x < m ? x : m;
  return m;
}

}  // namespace

namespace tovbench {
double fastestRepetition(const std::vector<double>& v) { return fastest(v); }
}  // namespace tovbench

namespace {

const bool kRegistered = [] {
  for (int64_t n : kSizes) {
    benchmark::RegisterBenchmark("CrcBytes/baseline-table24a", runBaseline<decltype(&tableCrc24a)>, &tableCrc24a)
        ->Arg(n)
        ->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("CrcBytes/baseline-bitserial24a", runBaseline<decltype(&bitSerialCrc24a)>,
                                 &bitSerialCrc24a)
        ->Arg(n)
        ->ComputeStatistics("min", fastest);
  }
  for (const auto& entry : tovbench::runnable()) {
    const tovtest::Deliverable& d = entry.first;
    const tovtest::Api* api = tovbench::coreBoundApi(d);
    if (api == nullptr) continue;
    const std::pair<const char*, ByteCrcFn> crcs[] = {
        {"crc16", api->crc16Bytes}, {"crc24a", api->crc24aBytes}, {"crc24b", api->crc24bBytes},
        {"crc24c", api->crc24cBytes}};
    for (const auto& [name, fn] : crcs) {
      for (int64_t n : kSizes)
        benchmark::RegisterBenchmark((std::string("CrcBytes/") + name + "/" + d.code).c_str(), runExport, fn)
            ->Arg(n)
            ->ComputeStatistics("min", fastest);
    }
  }
  return true;
}();

}  // namespace
