// The four byte CRCs in every deliverable, beside the two ways a user would otherwise compute
// CRC24A: a bytewise 256-entry table and a plain bit-serial loop. Bytes per core cycle for
// independent calls (CrcBytes/...), core cycles per call where each call's data pointer
// depends on the previous CRC (CrcChained/...), each with the canary.
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "crc_bench.h"

namespace tovbench {

// The test double's bookkeeping costs more than a short CRC, so the copy is made under a fresh
// path and opened with RTLD_DEEPBIND: its own dependencies come before the executable's symbols.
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
// The sizes of the chained calls and of the figures the README quotes.
const int64_t kChainSizes[] = {17, 64, 256, 1024, 16384, 1 << 20};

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
  const uint8_t* p = tovbench::crcInput().data();
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    uint32_t crc = fn(p, n);
    benchmark::DoNotOptimize(crc);
  }
  tovbench::reportBytesPerCycle(state, static_cast<double>(n));
  tovbench::reportCyclesPerCall(state);
}

using ByteCrcFn = decltype(tovtest::Api::crc16Bytes);

// Independent calls through the core-bound copy: the probe answers as the processor does, at
// its real cost, and nothing keeps one call from overlapping the next.
void runExport(benchmark::State& state, ByteCrcFn fn) {
  const uint8_t* p = tovbench::crcInput().data();
  const int32_t n = static_cast<int32_t>(state.range(0));
  uint32_t crc = 0;
  for (auto _ : state) {
    fn(p, n, &crc);
    benchmark::DoNotOptimize(crc);
  }
  tovbench::reportBytesPerCycle(state, static_cast<double>(n));
  tovbench::reportCyclesPerCall(state);
}

// Chained calls: the stored CRC, reloaded, ANDed with an opaque zero, moves the next call's
// data pointer, so each call starts only when the previous one has stored its result.
void runChained(benchmark::State& state, ByteCrcFn fn) {
  const uint8_t* p = tovbench::crcInput().data();
  const int32_t n = static_cast<int32_t>(state.range(0));
  const uint32_t zero = tovbench::opaqueZero();
  uint32_t crc = 0;
  for (auto _ : state) fn(p + (crc & zero), n, &crc);
  benchmark::DoNotOptimize(crc);
  tovbench::reportCyclesPerCall(state);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

namespace tovbench {

double fastestRepetition(const std::vector<double>& v) {
  double m = v.empty() ? 0 : v[0];
  for (double x : v) m = x < m ? x : m;
  return m;
}

const std::vector<uint8_t>& crcInput() {
  static const std::vector<uint8_t> kData = [] {
    std::mt19937 gen(42);
    std::vector<uint8_t> v((1 << 20) + 64);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
  }();
  return kData;
}

}  // namespace tovbench

namespace {

const bool kRegistered = [] {
  using tovbench::fastestRepetition;
  for (int64_t n : kSizes) {
    benchmark::RegisterBenchmark("CrcBytes/baseline-table24a", runBaseline<decltype(&tableCrc24a)>, &tableCrc24a)
        ->Arg(n)
        ->ComputeStatistics("min", fastestRepetition);
    benchmark::RegisterBenchmark("CrcBytes/baseline-bitserial24a", runBaseline<decltype(&bitSerialCrc24a)>,
                                 &bitSerialCrc24a)
        ->Arg(n)
        ->ComputeStatistics("min", fastestRepetition);
  }
  for (const auto& entry : tovbench::runnable()) {
    const tovtest::Deliverable& d = entry.first;
    const tovtest::Api* api = tovbench::coreBoundApi(d);
    if (api == nullptr) continue;
    const std::pair<const char*, ByteCrcFn> crcs[] = {{"crc16", api->crc16Bytes},
                                                      {"crc24a", api->crc24aBytes},
                                                      {"crc24b", api->crc24bBytes},
                                                      {"crc24c", api->crc24cBytes}};
    for (const auto& [name, fn] : crcs) {
      for (int64_t n : kSizes)
        benchmark::RegisterBenchmark((std::string("CrcBytes/") + name + "/" + d.code).c_str(), runExport, fn)
            ->Arg(n)
            ->ComputeStatistics("min", fastestRepetition);
      for (int64_t n : kChainSizes)
        benchmark::RegisterBenchmark((std::string("CrcChained/") + name + "/" + d.code).c_str(), runChained, fn)
            ->Arg(n)
            ->ComputeStatistics("min", fastestRepetition);
    }
  }
  return true;
}();

}  // namespace
