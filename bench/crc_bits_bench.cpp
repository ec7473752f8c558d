// The four bit-granular CRCs in every deliverable, on fields with a 3-bit data offset and the
// CRC placed right after the data bits in the same buffer: a 3GPP-sized field (8424 bits)
// and short ones (up to 16 bytes: the short carry-less path against the bit-serial one). The
// probe double answers yes or no, so both paths pay the same for the question; the cost of
// one question to the double is measured beside them. CrcBits/codeblock24b: a 3GPP code block
// (8424 bits, CRC24B attached) through the core-bound copy, "vs" its speed as a multiple of
// the byte CRC24B over the same 1053 bytes.
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "crc_bench.h"

extern "C" __attribute__((stdcall)) int32_t tovCpuProbe(uint64_t featureMask);

namespace {

constexpr int32_t kDataBitOffset = 3;
const int32_t kFieldBits[] = {8, 20, 64, 100, 125, 8424};

using BitCrcFn = decltype(tovtest::Api::crc16Bits);

void runField(benchmark::State& state, BitCrcFn fn, int answer) {
  if (answer == 1 && !probeDoubleHostHasClmul()) {
    state.SkipWithError("this processor lacks carry-less multiplication");
    return;
  }
  probeDoubleReset(answer);
  const int32_t fieldBits = static_cast<int32_t>(state.range(0));
  const int32_t dataBitLen = kDataBitOffset + fieldBits;
  std::vector<uint8_t> buf(static_cast<size_t>(dataBitLen) / 8 + 8);
  std::mt19937 gen(fieldBits);
  for (auto& b : buf) b = static_cast<uint8_t>(gen());
  uint8_t* dst = buf.data() + dataBitLen / 8;
  for (auto _ : state) {
    dst[0] &= static_cast<uint8_t>((1u << (dataBitLen % 8)) - 1);  // zeros above the data
    fn(buf.data(), kDataBitOffset, dst, dataBitLen % 8, dataBitLen);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * ((dataBitLen + 7) / 8));
  probeDoubleReset(-1);
}

void codeBlock(benchmark::State& state, const tovtest::Api* api) {
  constexpr int32_t kBits = 8424;
  std::vector<uint8_t> buf(tovbench::crcInput().begin(), tovbench::crcInput().begin() + kBits / 8 + 3);
  uint8_t* dst = buf.data() + kBits / 8;
  uint32_t crc = 0;
  tovbench::runPaired(
      state, kBits / 8, [&] { api->crc24bBits(buf.data(), 0, dst, 0, kBits); },
      [&] {
        api->crc24bBytes(buf.data(), kBits / 8, &crc);
        benchmark::DoNotOptimize(crc);
      });
}

void probeDoubleCost(benchmark::State& state) {
  probeDoubleReset(1);
  for (auto _ : state) {
    int32_t answer = tovCpuProbe(0x800);
    benchmark::DoNotOptimize(answer);
  }
  probeDoubleReset(-1);
}

const bool kRegistered = [] {
  benchmark::RegisterBenchmark("CrcBits/probe-double-question", probeDoubleCost)
      ->ComputeStatistics("min", tovbench::fastestRepetition);
  for (const auto& [d, api] : tovbench::runnable()) {
    if (const tovtest::Api* bound = tovbench::coreBoundApi(d))
      benchmark::RegisterBenchmark((std::string("CrcBits/codeblock24b/") + d.code).c_str(), codeBlock, bound)
          ->UseManualTime()
          ->ComputeStatistics("min", tovbench::fastestRepetition);
    const std::pair<const char*, BitCrcFn> crcs[] = {{"crc16", api->crc16Bits},
                                                     {"crc24a", api->crc24aBits},
                                                     {"crc24b", api->crc24bBits},
                                                     {"crc24c", api->crc24cBits}};
    for (const auto& [name, fn] : crcs) {
      for (int32_t bits : kFieldBits) {
        for (int answer : {1, 0}) {
          const std::string label = std::string("CrcBits/") + name + "/" + d.code + (answer ? "/yes" : "/no");
          benchmark::RegisterBenchmark(label.c_str(), runField, fn, answer)
              ->Arg(bits)
              ->ComputeStatistics("min", tovbench::fastestRepetition);
        }
      }
    }
  }
  return true;
}();

}  // namespace
