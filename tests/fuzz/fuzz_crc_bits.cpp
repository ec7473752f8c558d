// The four bit-granular CRCs: random fields (any bit offsets, lengths and CRC placements,
// offsets of 8 and more included), destination bytes with random content, both probe
// answers, compared with a model of the message masking and the CRC placement over the
// bit-at-a-time reference; and random bad arguments in every combination.
#include "fuzz_common.h"
#include "harness/crc_reference.h"
#include "harness/fixed_crcs.h"

namespace {

using tovtest::kFixedCrcs;

decltype(tovtest::Api::crc16Bits) fnOf(const tovtest::Api& a, int which) { return a.*(kFixedCrcs[which].bits); }

// The CRC of the field: the first byte loses its bits below the offset (mod 32), the last
// keeps its low dataBitLen mod 8 bits.
uint32_t fieldCrc(const std::vector<uint8_t>& data, int32_t dataBitOffset, int32_t dataBitLen,
                  const tovtest::FixedCrc& f) {
  const size_t n = (static_cast<uint32_t>(dataBitLen) + 7) / 8;
  std::vector<uint8_t> m(data.begin(), data.begin() + n);
  const int s = dataBitOffset % 32;
  m[0] = static_cast<uint8_t>((static_cast<uint32_t>(m[0]) >> s) << s);
  const int r = dataBitLen % 8;
  if (r) m[n - 1] &= static_cast<uint8_t>((1u << r) - 1);
  return tovtest::crcReference(m.data(), n, f.poly, f.width);
}

// The destination after placing crc at crcBitOffset.
void place(std::vector<uint8_t>& dst, uint32_t crc, int32_t crcBitOffset, int nb) {
  if (crcBitOffset == 0) {
    for (int i = 0; i < nb; ++i) dst[i] = static_cast<uint8_t>(crc >> (8 * i));
    return;
  }
  const uint32_t v = crc << (crcBitOffset % 32);
  dst[0] |= static_cast<uint8_t>(v);
  for (int i = 1; i < nb; ++i) dst[i] = static_cast<uint8_t>(v >> (8 * i));
  dst[nb] |= static_cast<uint8_t>(v >> (8 * nb));
}

int32_t offsetFrom(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: return 0;
    case 1: return in.ConsumeIntegralInRange<int32_t>(0, 0x7FFFFFFF);
    case 2: return 32 * in.ConsumeIntegralInRange<int32_t>(1, 4);
    default: return in.ConsumeIntegralInRange<int32_t>(0, 40);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int which = in.ConsumeIntegralInRange(0, 3);
  const bool pageAfter = in.ConsumeBool();
  const bool yes = in.ConsumeBool() && tovfuzz::hostClmul();
  // Faults: bit 0 NULL data, 1 NULL destination, 2 length <= 0, 3 data offset < 0, 4 CRC offset < 0.
  const int faults = in.ConsumeIntegralInRange(0, 15) < 12 ? 0 : in.ConsumeIntegralInRange(1, 31);
  int32_t dataBitOffset = offsetFrom(in);
  int32_t crcBitOffset = offsetFrom(in);
  const uint16_t lenPick = in.ConsumeIntegral<uint16_t>();
  const int32_t badLen = -in.ConsumeIntegralInRange<int32_t>(0, 0x7FFFFFFF);
  const int32_t badOffset = in.ConsumeIntegralInRange<int32_t>(INT32_MIN, -1);
  const tovtest::FixedCrc& f = kFixedCrcs[which];
  const int nb = f.width / 8;
  std::vector<uint8_t> dst0 = in.ConsumeBytes<uint8_t>(nb + 1);
  dst0.resize(nb + 1, 0);
  const std::vector<uint8_t> msg = in.ConsumeRemainingBytes<uint8_t>();
  if (msg.empty()) return 0;
  // dataBitLen within the bytes given: 1 to 8 * size.
  const int32_t dataBitLen = 1 + static_cast<int32_t>(lenPick % (8 * msg.size()));
  if (faults & 8) dataBitOffset = badOffset;
  if (faults & 16) crcBitOffset = badOffset;
  const size_t n = (static_cast<uint32_t>(dataBitLen) + 7) / 8;
  const size_t dstBytes = crcBitOffset == 0 ? nb : nb + 1;
  std::vector<uint8_t> want(dst0.begin(), dst0.begin() + dstBytes);
  Status wantStatus = kStatusOk;
  if (faults & 1)
    wantStatus = kStatusNullPointer;
  else if (faults & 2)
    wantStatus = kStatusNullPointer;
  else if (faults & 4)
    wantStatus = kStatusBadSize;
  else if (faults & 24)
    wantStatus = kStatusBadBitOffset;
  else
    place(want, fieldCrc(msg, dataBitOffset, dataBitLen, f), crcBitOffset, nb);
  const std::string what = std::string(f.bitsExport) + " offset=" + std::to_string(dataBitOffset) +
      " len=" + std::to_string(dataBitLen) + " crcOffset=" + std::to_string(crcBitOffset) +
      " faults=" + std::to_string(faults);
  for (const auto& l : tovfuzz::loaded()) {
    // Exactly the n bytes read and the destination bytes written, each against a guard page.
    tovfuzz::Guarded src(msg.data(), n, pageAfter, true);
    tovfuzz::Guarded dst(dst0.data(), dstBytes, !pageAfter, false);
    probeDoubleReset(yes ? 1 : 0);
    const Status s =
        fnOf(*l.api, which)((faults & 1) ? nullptr : src.get(), dataBitOffset, (faults & 2) ? nullptr : dst.get(),
                            crcBitOffset, (faults & 4) ? badLen : dataBitLen);
    const int questions = probeDoubleQuestions();
    probeDoubleReset(-1);
    FUZZ_EXPECT(s == wantStatus, l.d.stem, what + " status " + std::to_string(s));
    FUZZ_EXPECT(dst.same(want.data()), l.d.stem, what);
    FUZZ_EXPECT(questions == (wantStatus == kStatusOk ? 1 : 0), l.d.stem,
                what + " questions " + std::to_string(questions));
  }
  return 0;
}
