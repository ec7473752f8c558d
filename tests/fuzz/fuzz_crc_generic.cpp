// The generic CRC and its record generator. Random polynomials (the built-in ones, any of a
// valid width with or without bits above 32, any 64-bit value), records from this or another
// deliverable's generator or of random content, random initial values and data, both probe
// answers: statuses by the variant's order of checks, CRCs to the bit against the
// bit-at-a-time reference, records of the carry-less generators equal in every deliverable.
#include "fuzz_common.h"
#include "harness/crc_reference.h"

namespace {

const uint64_t kBuiltin[7] = {0x18BB7, 0x11023, 0x11021, 0x1864CFB, 0x1800063, 0x1B2B117, 0x104C11DB7};

int widthOf(uint64_t poly) {
  for (int bit = 32; bit >= 0; --bit)
    if ((poly >> bit) & 1) return bit;
  return -1;
}
bool validWidth(int w) { return w == 8 || w == 16 || w == 24 || w == 32; }
bool builtin(uint64_t p) {
  for (uint64_t b : kBuiltin)
    if (b == p) return true;
  return false;
}
// Variant B: the carry-less generic CRC (n4 on a yes, q5, r6).
bool carryless(const tovtest::Deliverable& d, bool yes) { return d.level >= 4 || (d.level == 3 && yes); }
bool carrylessGenerator(const tovtest::Deliverable& d) { return d.level >= 3; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const auto& all = tovfuzz::loaded();
  uint64_t poly;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: poly = kBuiltin[in.ConsumeIntegralInRange(0, 6)]; break;
    case 1:
    case 2: {
      const int w = 8 * in.ConsumeIntegralInRange(1, 4);
      poly = (uint64_t{1} << w) | (in.ConsumeIntegral<uint32_t>() & ((uint64_t{1} << w) - 1));
      if (in.ConsumeIntegralInRange(0, 3) == 0) poly |= static_cast<uint64_t>(in.ConsumeIntegral<uint32_t>()) << 33;
      break;
    }
    default: poly = in.ConsumeIntegral<uint64_t>();
  }
  const int width = widthOf(poly);
  // The record: 0 none, 1 this deliverable's generator, 2 another deliverable's, 3 random
  // content, 4 random content with this polynomial's genPoly.
  const int recordKind = in.ConsumeIntegralInRange(0, 4);
  const size_t other = in.ConsumeIntegralInRange<size_t>(0, all.size() - 1);
  std::vector<uint8_t> randomRecord = in.ConsumeBytes<uint8_t>(96);
  randomRecord.resize(96, 0x77);
  if (recordKind == 4) memcpy(randomRecord.data(), &poly, 8);
  uint32_t init = in.ConsumeIntegral<uint32_t>();
  if (validWidth(width) && width < 32) init &= (1u << width) - 1;
  const bool yes = in.ConsumeBool() && tovfuzz::hostClmul();
  const bool pageAfter = in.ConsumeBool();
  // Faults: bit 0 NULL data, 1 NULL output, 2 length <= 0.
  const int faults = in.ConsumeIntegralInRange(0, 15) < 13 ? 0 : in.ConsumeIntegralInRange(1, 7);
  const int32_t badLen = -in.ConsumeIntegralInRange<int32_t>(0, 0x7FFFFFFF);
  const std::vector<uint8_t> msg = in.ConsumeRemainingBytes<uint8_t>();
  if (msg.empty() && faults == 0) return 0;
  const std::string what = "poly " + tovfuzz::hex(poly) + " record " + std::to_string(recordKind) +
      " n=" + std::to_string(msg.size()) + " init " + tovfuzz::hex(init) + " faults=" + std::to_string(faults);
  const uint32_t reference = validWidth(width) ? tovtest::crcReference(msg.data(), msg.size(), poly, width, init) : 0;

  // The generator: status, bytes 92 to 95 never written, variant A writes genPoly alone,
  // the carry-less generators all write the same record.
  std::vector<std::vector<uint8_t>> generated(all.size());
  int firstCarryless = -1;
  for (size_t i = 0; i < all.size(); ++i) {
    const auto& l = all[i];
    std::vector<uint8_t> before(96, 0xAA);
    tovfuzz::Guarded rec(before.data(), 96, true, false);
    probeDoubleReset(yes ? 1 : 0);
    const Status s = l.api->genCrcOptPoly(poly, reinterpret_cast<CrcOptPolyRecord*>(rec.get()));
    FUZZ_EXPECT(probeDoubleQuestions() == 0, l.d.stem, what + ": the generator asked");
    probeDoubleReset(-1);
    FUZZ_EXPECT(s == (validWidth(width) ? kStatusOk : kStatusBadPolyWidth), l.d.stem,
                what + " generator status " + std::to_string(s));
    const uint8_t* r = rec.get();
    if (s != kStatusOk) {
      FUZZ_EXPECT(rec.same(before.data()), l.d.stem, what + ": refused, yet wrote");
      continue;
    }
    FUZZ_EXPECT(memcmp(r, &poly, 8) == 0, l.d.stem, what + ": genPoly");
    FUZZ_EXPECT(memcmp(r + 92, before.data() + 92, 4) == 0, l.d.stem, what + ": bytes 92 to 95 written");
    generated[i].assign(r, r + 96);
    if (!carrylessGenerator(l.d)) {
      FUZZ_EXPECT(memcmp(r + 8, before.data() + 8, 84) == 0, l.d.stem, what + ": variant A wrote beyond genPoly");
    } else if (firstCarryless < 0) {
      firstCarryless = static_cast<int>(i);
    } else {
      FUZZ_EXPECT(memcmp(r, generated[firstCarryless].data(), 92) == 0, l.d.stem,
                  what + ": another record than the other carry-less generators'");
    }
  }

  for (size_t i = 0; i < all.size(); ++i) {
    const auto& l = all[i];
    const bool b = carryless(l.d, yes);
    const std::vector<uint8_t>* record = nullptr;
    bool foldable = false;  // a record whose constants a carry-less kernel may fold with
    if (recordKind == 1 || recordKind == 2) {
      const size_t from = recordKind == 1 ? i : other;
      if (!generated[from].empty()) {
        record = &generated[from];
        foldable = carrylessGenerator(all[from].d);
      }
    } else if (recordKind >= 3) {
      record = &randomRecord;
    }
    tovfuzz::Guarded src(msg.data(), msg.size(), pageAfter, true);
    std::unique_ptr<tovfuzz::Guarded> rec;
    if (record) rec = std::make_unique<tovfuzz::Guarded>(record->data(), 96, !pageAfter, true);
    uint32_t out[3] = {0x11111111u, 0x22222222u, 0x33333333u};
    probeDoubleReset(yes ? 1 : 0);
    const Status s = l.api->crcGeneric(
        (faults & 1) ? nullptr : src.get(), (faults & 4) ? badLen : static_cast<int32_t>(msg.size()), poly,
        rec ? reinterpret_cast<const CrcOptPolyRecord*>(rec->get()) : nullptr, init, (faults & 2) ? nullptr : &out[1]);
    const int questions = probeDoubleQuestions();
    probeDoubleReset(-1);
    FUZZ_EXPECT(out[0] == 0x11111111u && out[2] == 0x33333333u, l.d.stem, what);
    FUZZ_EXPECT(questions == (l.d.level == 3 && faults == 0 ? 1 : 0), l.d.stem,
                what + " questions " + std::to_string(questions));
    uint64_t recPoly = 0;
    if (record) memcpy(&recPoly, record->data(), 8);
    Status want;
    bool crcKnown = true;
    if (faults) {
      want = (faults & 3) ? kStatusNullPointer : kStatusBadSize;
    } else if (b && builtin(poly)) {
      want = kStatusOk;
    } else if (!validWidth(width)) {
      want = kStatusBadPolyWidth;
    } else if (!record) {
      want = b ? kStatusNoOptPolyWarning : kStatusOk;
    } else if (recPoly != poly) {
      want = kStatusOptPolyMismatch;
    } else {
      want = kStatusOk;
      crcKnown = !b || foldable;  // a carry-less kernel folds with whatever the record holds
    }
    FUZZ_EXPECT(s == want, l.d.stem, what + " status " + std::to_string(s) + " want " + std::to_string(want));
    if (want < 0) {
      FUZZ_EXPECT(out[1] == 0x22222222u, l.d.stem, what + ": rejected, yet wrote");
    } else if (crcKnown) {
      FUZZ_EXPECT(out[1] == reference, l.d.stem,
                  what + " crc " + tovfuzz::hex(out[1]) + " want " + tovfuzz::hex(reference));
    }
  }
  return 0;
}
