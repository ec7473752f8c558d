// The four byte CRCs: random inputs of any length (input at either edge of a guard page, on
// a read-only page), both probe answers, compared to the bit with the bit-at-a-time
// reference; and random bad arguments, which must give their status, write nothing and
// never ask the processor.
#include "fuzz_common.h"
#include "harness/crc_reference.h"
#include "harness/fixed_crcs.h"

namespace {

using tovtest::kFixedCrcs;

decltype(tovtest::Api::crc16Bytes) fnOf(const tovtest::Api& a, int which) { return a.*(kFixedCrcs[which].bytes); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int which = in.ConsumeIntegralInRange(0, 3);
  const bool pageAfter = in.ConsumeBool();
  const bool yes = in.ConsumeBool() && tovfuzz::hostClmul();
  // Faults: bit 0 NULL data, bit 1 NULL output, bit 2 a length of zero or less.
  const int faults = in.ConsumeIntegralInRange(0, 15) < 12 ? 0 : in.ConsumeIntegralInRange(1, 7);
  const int32_t badLen = -in.ConsumeIntegralInRange<int32_t>(0, 0x7FFFFFFF);
  const std::vector<uint8_t> msg = in.ConsumeRemainingBytes<uint8_t>();
  if (msg.empty() && faults == 0) return 0;
  const tovtest::FixedCrc& f = kFixedCrcs[which];
  const std::string what =
      std::string(f.bytesExport) + " n=" + std::to_string(msg.size()) + " faults=" + std::to_string(faults);
  const uint32_t expected = tovtest::crcReference(msg.data(), msg.size(), f.poly, f.width);
  for (const auto& l : tovfuzz::loaded()) {
    tovfuzz::Guarded buf(msg.data(), msg.size(), pageAfter, true);
    const uint32_t untouched[3] = {0xA5A5A5A5u, 0xC3C3C3C3u, 0x5A5A5A5Au};
    uint32_t out[3] = {untouched[0], untouched[1], untouched[2]};
    probeDoubleReset(yes ? 1 : 0);
    const int32_t len = (faults & 4) ? badLen : static_cast<int32_t>(msg.size());
    const Status s = fnOf(*l.api, which)((faults & 1) ? nullptr : buf.get(), len, (faults & 2) ? nullptr : &out[1]);
    const int questions = probeDoubleQuestions();
    probeDoubleReset(-1);
    FUZZ_EXPECT(out[0] == untouched[0] && out[2] == untouched[2], l.d.stem, what);
    if (faults) {
      const Status want = (faults & 3) ? kStatusNullPointer : kStatusBadSize;
      FUZZ_EXPECT(s == want, l.d.stem, what + " status " + std::to_string(s));
      FUZZ_EXPECT(out[1] == untouched[1], l.d.stem, what);
      FUZZ_EXPECT(questions == 0, l.d.stem, what);
    } else {
      FUZZ_EXPECT(s == kStatusOk, l.d.stem, what + " status " + std::to_string(s));
      FUZZ_EXPECT(out[1] == expected, l.d.stem,
                  what + " crc " + tovfuzz::hex(out[1]) + " want " + tovfuzz::hex(expected));
      FUZZ_EXPECT(questions == (msg.size() > 16 ? 1 : 0), l.d.stem, what + " questions " + std::to_string(questions));
    }
  }
  return 0;
}
