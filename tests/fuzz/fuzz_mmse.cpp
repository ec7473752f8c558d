// The four MMSE exports: random shapes (rows, elements, plane layouts), channel, receive data
// and noise, under a random rounding mode, with every buffer against inaccessible pages and
// inputs on read-only pages. Outputs go only to the cells of the call's rows and elements,
// and deliverables of one numeric profile agree to the bit: the SSE-level ones on every
// output, the AVX-level ones on the one-layer outputs, tovem3 and toven4 (both adding the
// metric lanes pairwise) on the metrics, as the level table's forms say. Random bad arguments
// give the status of the first failing check and write nothing.
#include <xmmintrin.h>

#include <random>

#include "frame/level.h"
#include "fuzz_common.h"
#include "harness/export_calls.h"

namespace calls = tovtest::calls;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  calls::MmseShape shape;
  shape.exportIndex = tovtest::exports::mmse1X2 + in.ConsumeIntegralInRange(0, 3);
  shape.numRow = in.ConsumeIntegralInRange(1, 12);
  // Mostly the contract's multiples of 4; any count now and then, which may still read and
  // write nothing at or past element numElem.
  shape.numElem =
      in.ConsumeIntegralInRange(0, 3) ? 4 * in.ConsumeIntegralInRange(1, 24) : in.ConsumeIntegralInRange(1, 96);
  shape.oddBelow = in.ConsumeBool();
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: shape.noiseVar = in.ConsumeIntegral<int32_t>(); break;
    case 1: shape.noiseVar = 0; break;
    default: shape.noiseVar = in.ConsumeIntegralInRange(0, 1 << 20);
  }
  static const int kRanges[] = {0, 1, 127, 1000, 3000, 12000, 32767};
  shape.chanRange = kRanges[in.ConsumeIntegralInRange(0, 6)];
  shape.rxRange = kRanges[in.ConsumeIntegralInRange(0, 6)];
  static const uint32_t kModes[] = {0x1F80, 0x3F80, 0x5F80, 0x7F80};
  const uint32_t mxcsr = kModes[in.ConsumeIntegralInRange(0, 3)];
  const bool pageAfter = in.ConsumeBool();
  // The checks in their order; a set bit makes that one fail.
  const int faults = in.ConsumeIntegralInRange(0, 15) < 13 ? 0 : in.ConsumeIntegralInRange(1, 255);
  std::mt19937 rng(in.ConsumeIntegral<uint32_t>());
  calls::Call c = calls::mmseCall(shape, rng);
  Status want = kStatusOk;
  static const Status kCheckStatus[8] = {kStatusNullPointer, kStatusNullPointer, kStatusNullPointer,
                                         kStatusNullPointer, kStatusNullPointer, kStatusBadSize,
                                         kStatusBadSize,     kStatusNullPointer};
  for (int k = 0; k < 8; ++k) {
    if (!(faults & (1 << k))) continue;
    if (want == kStatusOk) want = kCheckStatus[k];
    switch (k) {
      case 0: c.args[0] = calls::null(); break;
      case 1:
      case 2: {
        const int table = c.args[0].buffer;
        if (table < 0) break;  // ppChan itself already NULL
        const size_t at = 4 * (k - 1);
        c.fixups.erase(std::remove_if(c.fixups.begin(), c.fixups.end(),
                                      [&](const calls::Fixup& f) { return f.buffer == table && f.at == at; }),
                       c.fixups.end());
        break;
      }
      case 3: c.args[4] = calls::null(); break;
      case 4: c.args[6] = calls::null(); break;
      case 5: c.args[9] = calls::word(static_cast<uint32_t>(-in.ConsumeIntegralInRange<int32_t>(0, 0x7FFFFFFF))); break;
      case 6:
        c.args[10] = calls::word(static_cast<uint32_t>(-in.ConsumeIntegralInRange<int32_t>(0, 0x7FFFFFFF)));
        break;
      case 7: c.args[12] = calls::null(); break;
    }
  }
  if (faults)
    for (auto& b : c.buffers) b.writable.clear();
  const std::string what = c.name + " noise " + std::to_string(shape.noiseVar) + " ranges " +
      std::to_string(shape.chanRange) + "/" + std::to_string(shape.rxRange) + " mxcsr " + tovfuzz::hex(mxcsr) +
      " faults " + std::to_string(faults);
  const bool twoLayer = calls::layersOf(shape.exportIndex) == 2;
  std::vector<calls::Outcome> outcomes;
  std::vector<int> levels;
  const uint32_t saved = _mm_getcsr();
  for (const auto& l : tovfuzz::loaded()) {
    _mm_setcsr(mxcsr);
    const calls::Outcome o =
        calls::run(*l.api, c, pageAfter ? calls::Placement::kGuardAfter : calls::Placement::kGuardBefore);
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(saved);
    FUZZ_EXPECT((after & 0xFFC0) == (mxcsr & 0xFFC0), l.d.stem, what + ": MXCSR control changed");
    FUZZ_EXPECT(static_cast<Status>(o.status) == want, l.d.stem,
                what + " status " + std::to_string(static_cast<int32_t>(o.status)));
    FUZZ_EXPECT(o.damage.empty(), l.d.stem, what + ": " + o.damage);
    outcomes.push_back(o);
    levels.push_back(l.d.level);
  }
  if (faults) return 0;
  // Deliverables agree to the bit where the level table gives them the same numeric forms: on
  // the outputs where the forms a layer count uses are the same, on the metrics where all are.
  for (size_t i = 0; i < outcomes.size(); ++i) {
    for (size_t j = i + 1; j < outcomes.size(); ++j) {
      const int a = levels[i], b = levels[j];
      const tov::NumericProfile& pa = tov::traitsOf(static_cast<tov::Level>(a)).mmse;
      const tov::NumericProfile& pb = tov::traitsOf(static_cast<tov::Level>(b)).mmse;
      const bool sameOutputs = pa.refinedReciprocal == pb.refinedReciprocal && pa.truncating == pb.truncating &&
          (!twoLayer || pa.fused == pb.fused);
      const std::string pair = std::to_string(a) + " and " + std::to_string(b);
      if (sameOutputs) {
        FUZZ_EXPECT(outcomes[i].outputs[0] == outcomes[j].outputs[0], tovtest::deliverables()[b - 1].stem,
                    what + ": outputs differ between levels " + pair);
      }
      if (twoLayer && sameOutputs && pa.pairwiseSums == pb.pairwiseSums) {
        FUZZ_EXPECT(outcomes[i].outputs[1] == outcomes[j].outputs[1], tovtest::deliverables()[b - 1].stem,
                    what + ": metrics differ between levels " + pair);
      }
    }
  }
  return 0;
}
