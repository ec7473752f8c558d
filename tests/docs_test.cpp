// What the documents tell a user, run as they tell it: the worked call of docs/mmse-layout.md
// (its table read from the document itself), the noise units it puts side by side, its slot
// layouts of 14 rows and 3276 elements, and the claims of README.md's CRC paragraph.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "docs_text.h"
#include "harness/crc_reference.h"
#include "harness/fixed_crcs.h"
#include "harness/tov_test.h"

namespace tovtest {
namespace {

using MmseFn = decltype(Api::mmse1X2);
constexpr Element16sc kMarker = {0x5A5A, 0x5A5A};

bool isMarker(const Element16sc& e) { return e.re == kMarker.re && e.im == kMarker.im; }

struct Export {
  const char* name;
  MmseFn Api::*fn;
  int layers, antennas;
};
const Export kExports[4] = {{"1X2", &Api::mmse1X2, 1, 2},
                            {"1X4", &Api::mmse1X4, 1, 4},
                            {"2X2", &Api::mmse2X2, 2, 2},
                            {"2X4", &Api::mmse2X4, 2, 4}};

// ---- docs/mmse-layout.md: the worked call ------------------------------------------------

struct Cx {
  int re, im;
};
struct WorkedRow {
  int k;
  Cx h0, h1, y0, y1;
  int power, divisor;
  Cx x;
};

// The table rows "| k | (re, im) x4 | P | floor(P / 2048) | (re, im) |" and the line
// "const int32_t noiseVar = N;" of the document's worked call.
std::vector<WorkedRow> workedTable(int32_t* noiseVar) {
  std::vector<WorkedRow> rows;
  std::istringstream doc(kMmseLayoutDoc);
  std::string line;
  *noiseVar = -1;
  while (std::getline(doc, line)) {
    const char* nv = strstr(line.c_str(), "const int32_t noiseVar = ");
    if (nv) *noiseVar = atoi(nv + strlen("const int32_t noiseVar = "));
    WorkedRow r;
    char end = 0;
    if (sscanf(line.c_str(), "| %d | (%d, %d) | (%d, %d) | (%d, %d) | (%d, %d) | %d | %d | (%d, %d) %c", &r.k, &r.h0.re,
               &r.h0.im, &r.h1.re, &r.h1.im, &r.y0.re, &r.y0.im, &r.y1.re, &r.y1.im, &r.power, &r.divisor, &r.x.re,
               &r.x.im, &end) == 14 &&
        end == '|')
      rows.push_back(r);
  }
  return rows;
}

class MmseDoc : public DeliverableTest {};

TEST_P(MmseDoc, WorkedCallGivesTheTable) {
  int32_t noiseVar = 0;
  const std::vector<WorkedRow> rows = workedTable(&noiseVar);
  ASSERT_EQ(rows.size(), 4u) << "the worked table of docs/mmse-layout.md";
  ASSERT_GT(noiseVar, 0);

  Element16sc chan[8], y0[4], y1[4];
  for (int k = 0; k < 4; ++k) {
    const WorkedRow& r = rows[k];
    ASSERT_EQ(r.k, k);
    chan[k] = {int16_t(r.h0.re), int16_t(r.h0.im)};      // antenna 0's plane at +0
    chan[4 + k] = {int16_t(r.h1.re), int16_t(r.h1.im)};  // antenna 1's at +16
    y0[k] = {int16_t(r.y0.re), int16_t(r.y0.im)};
    y1[k] = {int16_t(r.y1.re), int16_t(r.y1.im)};

    // The document's own arithmetic: P, its divisor and the exact quotient, rounded.
    const int64_t power = int64_t(r.h0.re) * r.h0.re + int64_t(r.h0.im) * r.h0.im + int64_t(r.h1.re) * r.h1.re +
        int64_t(r.h1.im) * r.h1.im + noiseVar;
    EXPECT_EQ(r.power, power) << "k " << k;
    EXPECT_EQ(r.divisor, power / 2048) << "k " << k;
    const double re =
        double(r.h0.re) * r.y0.re + double(r.h0.im) * r.y0.im + double(r.h1.re) * r.y1.re + double(r.h1.im) * r.y1.im;
    const double im =
        double(r.h0.re) * r.y0.im - double(r.h0.im) * r.y0.re + double(r.h1.re) * r.y1.im - double(r.h1.im) * r.y1.re;
    EXPECT_EQ(r.x.re, lround(re / r.divisor)) << "k " << k;
    EXPECT_EQ(r.x.im, lround(im / r.divisor)) << "k " << k;
  }

  // The call as the document writes it.
  const Element16sc* ppChan[2] = {chan, chan};
  const Element16sc* ppRx[48] = {};
  ppRx[0] = y0;
  ppRx[12] = y1;
  Element16sc out[16];
  for (Element16sc& e : out) e = kMarker;
  float metric[2] = {-1, -1};
  ASSERT_EQ(lib().mmse1X2(ppChan, 32, 16, 0, ppRx, noiseVar, out, 0, 64, 1, 4, 0, metric, 0), kStatusOk);
  for (int k = 0; k < 4; ++k) {
    // Within one unit: the reciprocal is the processor's estimate, truncated or rounded.
    EXPECT_LE(abs(out[4 * k].re - rows[k].x.re), 1) << "k " << k << ": " << out[4 * k].re;
    EXPECT_LE(abs(out[4 * k].im - rows[k].x.im), 1) << "k " << k << ": " << out[4 * k].im;
    for (int slot = 1; slot < 4; ++slot) EXPECT_TRUE(isMarker(out[4 * k + slot])) << "k " << k << " slot " << slot;
  }
  EXPECT_EQ(metric[0], -1.0f);
  EXPECT_EQ(metric[1], -1.0f);
}

// ---- the noise units side by side -------------------------------------------------------

// One row of 1200 elements, planes 4800 bytes apart (the odd antenna's layer-1 plane at the
// fixed 14400): the one-layer export with its noise units against the two-layer export of
// the same antennas whose second layer is all zeros, which is then the one-layer MMSE. The
// noise is as strong as the signal, so the units show: the estimates agree to 1% (a
// least-squares gain), and the other units miss by more than 5%.
TEST_P(MmseDoc, OneLayerNoiseUnitsMatchTheTwoLayerOnes) {
  constexpr int kElems = 1200, kPlane = 4800;
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> coef(-8000, 8000), sample(-15200, 15200);
  const double sigma2 = 2.0 * 8000 * 8000 / 3;  // the mean |h|^2 of one antenna: 0 dB
  for (int antennas : {2, 4}) {
    const Export& one = kExports[antennas == 2 ? 0 : 1];
    const Export& two = kExports[antennas == 2 ? 2 : 3];
    std::vector<Element16sc> chan[2], rx[4];
    for (auto& c : chan) c.assign(4 * kElems, Element16sc{0, 0});
    const Element16sc* ppRx[48] = {};
    for (int r = 0; r < antennas; ++r) {
      rx[r].resize(kElems);
      for (int k = 0; k < kElems; ++k) {
        chan[r / 2][(r % 2) * kElems + k] = {int16_t(coef(rng)), int16_t(coef(rng))};
        rx[r][k] = {int16_t(sample(rng)), int16_t(sample(rng))};
      }
      ppRx[r * 12] = rx[r].data();
    }
    const Element16sc* ppChan[2] = {chan[0].data(), chan[1].data()};
    float metric[2];
    std::vector<Element16sc> ref(2 * kElems * 4);
    ASSERT_EQ((lib().*two.fn)(ppChan, 4 * kPlane, kPlane, 2 * kPlane, ppRx, int32_t(sigma2), ref.data(), kElems * 16,
                              kElems * 16, 1, kElems, 0, metric, 0),
              kStatusOk);
    const double units[2] = {antennas == 2 ? sigma2 : 2 * sigma2, antennas == 2 ? 2 * sigma2 : sigma2};
    for (int wrong = 0; wrong < 2; ++wrong) {
      std::vector<Element16sc> out(kElems * 4);
      ASSERT_EQ((lib().*one.fn)(ppChan, 4 * kPlane, kPlane, 2 * kPlane, ppRx, int32_t(units[wrong]), out.data(), 0,
                                kElems * 16, 1, kElems, 0, metric, 0),
                kStatusOk);
      double cross = 0, norm = 0;
      for (int k = 0; k < kElems; ++k) {
        const Element16sc a = out[4 * k], b = ref[4 * k];
        if (abs(b.re) > 16000 || abs(b.im) > 16000 || abs(a.re) > 16000 || abs(a.im) > 16000) continue;  // saturated
        cross += double(a.re) * b.re + double(a.im) * b.im;
        norm += double(b.re) * b.re + double(b.im) * b.im;
      }
      const double gain = cross / norm;
      if (wrong)
        EXPECT_GT(fabs(gain - 1), 0.05) << one.name << " with the other units: gain " << gain;
      else
        EXPECT_NEAR(gain, 1, 0.01) << one.name << " against " << two.name;
    }
  }
}

// ---- the slot: 14 rows of 3276 elements in two calls ----------------------------------------

// The document's layout of one export's slot: plane offsets and the row steps of the two arrays.
struct SlotLayout {
  int32_t rowStride[2], oddOffset, layer1Offset;
  size_t arrayBytes;
  int32_t planeOffset(int r, int l) const { return l == 0 ? (r % 2 ? oddOffset : 0) : (r % 2 ? 14400 : layer1Offset); }
};

SlotLayout slotLayout(const Export& e, int rows) {
  if (e.layers == 1 && e.antennas == 4)  // ppChan[1]'s rows fixed at 19200: odd planes after the slot
    return {{19200, 19200}, rows * 19200, 0, size_t(2) * rows * 19200};
  return {{57600, 57600}, 28800, 43200, size_t(rows) * 57600};
}

TEST_P(MmseDoc, SlotOfFourteenRowsAnd3276ElementsInTwoCalls) {
  constexpr int kRows = 14, kElems = 3276, kGroups = (kRows + 3) / 4;
  constexpr int32_t kGroupStride = 16 * kElems, kLayer1 = kGroups * kGroupStride;
  static_assert(kGroupStride == 52416 && kLayer1 == 209664, "the document's output numbers");
  std::mt19937 rng(3276);
  std::uniform_int_distribution<int> coef(-6000, 6000), sample(-12000, 12000);
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.name);
    const SlotLayout lay = slotLayout(e, kRows);
    std::vector<uint8_t> chan[2] = {std::vector<uint8_t>(lay.arrayBytes), std::vector<uint8_t>(lay.arrayBytes)};
    std::vector<Element16sc> rx[4];
    // h(r, l, i, k) where the document puts it; the same values kept for the small calls.
    std::vector<Element16sc> h(size_t(4) * 2 * kRows * kElems);
    auto hAt = [&](int r, int l, int i, int k) -> Element16sc& {
      return h[((size_t(r) * 2 + l) * kRows + i) * kElems + k];
    };
    for (int r = 0; r < e.antennas; ++r) {
      rx[r].resize(size_t(kRows) * kElems);
      for (auto& v : rx[r]) v = {int16_t(sample(rng)), int16_t(sample(rng))};
      for (int l = 0; l < e.layers; ++l)
        for (int i = 0; i < kRows; ++i)
          for (int k = 0; k < kElems; ++k) {
            hAt(r, l, i, k) = {int16_t(coef(rng)), int16_t(coef(rng))};
            const size_t at = size_t(i) * lay.rowStride[r / 2] + lay.planeOffset(r, l) + 4 * size_t(k);
            ASSERT_LE(at + 4, chan[r / 2].size());
            memcpy(&chan[r / 2][at], &hAt(r, l, i, k), 4);
          }
    }
    const int32_t noiseVar = e.layers == 1 && e.antennas == 4 ? 2 * 10000000 : 10000000;

    // Two calls: rows 0..11, then rows 12 and 13 with everything advanced by 12 rows.
    std::vector<Element16sc> out(size_t(2) * kLayer1 / 4, kMarker);
    float metrics[2][2] = {};
    for (int call = 0; call < 2; ++call) {
      const int first = call * 12, count = call ? kRows - 12 : 12;
      const Element16sc* ppRx[48] = {};
      for (int r = 0; r < e.antennas; ++r)
        for (int i = 0; i < count; ++i) ppRx[r * 12 + i] = rx[r].data() + size_t(first + i) * kElems;
      const Element16sc* ppChan[2] = {
          reinterpret_cast<const Element16sc*>(chan[0].data() + size_t(first) * lay.rowStride[0]),
          reinterpret_cast<const Element16sc*>(chan[1].data() + size_t(first) * lay.rowStride[1])};
      Element16sc* outPtr = out.data() + size_t(first / 4) * kGroupStride / 4;
      ASSERT_EQ((lib().*e.fn)(ppChan, lay.rowStride[0], lay.oddOffset, lay.layer1Offset, ppRx, noiseVar, outPtr,
                              kLayer1, kGroupStride, count, kElems, 0, metrics[call], 0),
                kStatusOk);
    }

    // Each row and group of 4 elements again on the worked call's small layout (planes 16
    // bytes apart, the odd antenna's layer 1 at 14400): the same outputs, and the two calls'
    // metrics combined as the document says equal those of the small calls combined.
    double inverseSum[2] = {0, 0};
    for (int i = 0; i < kRows; ++i) {
      for (int k0 = 0; k0 < kElems; k0 += 4) {
        std::vector<Element16sc> small[2] = {std::vector<Element16sc>(3604), std::vector<Element16sc>(3604)};
        const Element16sc* ppRx[48] = {};
        for (int r = 0; r < e.antennas; ++r) {
          ppRx[r * 12] = rx[r].data() + size_t(i) * kElems + k0;
          for (int l = 0; l < e.layers; ++l)
            for (int k = 0; k < 4; ++k)
              small[r / 2][(l == 1 && r % 2 ? 3600 : 4 * (r % 2 + 2 * l)) + k] = hAt(r, l, i, k0 + k);
        }
        const Element16sc* ppChan[2] = {small[0].data(), small[1].data()};
        Element16sc cells[2][16];  // a layer's 4 cells of 16 bytes, layer 1 64 bytes on
        float metric[2] = {};
        ASSERT_EQ((lib().*e.fn)(ppChan, 19200, 16, 32, ppRx, noiseVar, cells[0], 64, 64, 1, 4, 0, metric, 0),
                  kStatusOk);
        for (int l = 0; l < e.layers; ++l) {
          if (e.layers == 2) inverseSum[l] += 4 / double(metric[l]);
          for (int k = 0; k < 4; ++k) {
            const Element16sc got =
                out[(size_t(l) * kLayer1 + size_t(i / 4) * kGroupStride) / 4 + 4 * (k0 + k) + i % 4];
            const Element16sc want = cells[l][4 * k];
            ASSERT_TRUE(got.re == want.re && got.im == want.im)
                << "layer " << l << " row " << i << " element " << k0 + k << ": " << got.re << "," << got.im
                << " against " << want.re << "," << want.im;
          }
        }
      }
    }
    // Rows 12 and 13 are slots 0 and 1 of group 3, so slots 2 and 3 there stay unwritten, and
    // so does the whole second layer of a one-layer export.
    for (int l = 0; l < 2; ++l)
      for (int g = 0; g < kGroups; ++g)
        for (int k = 0; k < kElems; ++k)
          for (int slot = 0; slot < 4; ++slot) {
            const Element16sc c = out[(size_t(l) * kLayer1 + size_t(g) * kGroupStride) / 4 + 4 * k + slot];
            if (l >= e.layers || (g == 3 && slot >= 2)) {
              ASSERT_TRUE(isMarker(c)) << "layer " << l << " group " << g << " element " << k << " slot " << slot;
            }
          }
    for (int l = 0; l < e.layers && e.layers == 2; ++l) {
      const double n1 = 12.0 * kElems, n2 = 2.0 * kElems;
      const double combined = (n1 + n2) / (n1 / metrics[0][l] + n2 / metrics[1][l]);
      EXPECT_NEAR(combined, (n1 + n2) / inverseSum[l], 1e-4 * combined) << "layer " << l;
    }
  }
}

TOV_INSTANTIATE(MmseDoc);

// ---- README.md: the CRC paragraph ------------------------------------------------------

class ReadmeCrc : public DeliverableTest {};

// A field that is not a whole number of bytes: its CRC is that of the masked bytes (the high
// bits of the last byte processed as zeros where they stand), not that of its bits; the
// field's own CRC comes from its bits right-aligned in whole bytes.
TEST_P(ReadmeCrc, NineteenBitFieldGivesTheCrcOfItsMaskedBytes) {
  const uint8_t field[3] = {0xB5, 0x3C, 0xE5}, masked[3] = {0xB5, 0x3C, 0x05}, rightAligned[3] = {0x05, 0xA9, 0xE5};
  uint8_t dst[3] = {};
  ASSERT_EQ(lib().crc24aBits(field, 0, dst, 0, 19), kStatusOk);
  const uint32_t attached = dst[0] | dst[1] << 8 | dst[2] << 16;
  EXPECT_EQ(attached, 0x88E6CCu);
  EXPECT_EQ(attached, crcReference(masked, 3, 0x1864CFB, 24));
  uint32_t own = 0;
  ASSERT_EQ(lib().crc24aBytes(rightAligned, 3, &own), kStatusOk);
  EXPECT_EQ(own, 0x0924B3u);
  // The CRC of the 19 bits, one at a time: bytes 0 and 1, then the low 3 bits of byte 2.
  uint32_t reg = 0;
  for (int b = 0; b < 19; ++b) {
    const int bit = b < 16 ? field[b / 8] >> (7 - b % 8) & 1 : field[2] >> (18 - b) & 1;
    const uint32_t feedback = (reg >> 23 ^ bit) & 1;
    reg = (reg << 1 & 0xFFFFFF) ^ (feedback ? 0x864CFB : 0);
  }
  EXPECT_EQ(own, reg);
}

// The CRC attached in place is stored least significant byte first. The receiver either
// recomputes it and compares with those bytes read that way round, or puts the parity most
// significant byte first (the order on the air) and expects a zero CRC over data and parity.
TEST_P(ReadmeCrc, AttachedCrcAndTheReceiversChecks) {
  std::mt19937 rng(8);
  for (const FixedCrc& c : kFixedCrcs) {
    const int nb = c.width / 8, bytes = 125;
    std::vector<uint8_t> tb(bytes + nb);
    for (int i = 0; i < bytes; ++i) tb[i] = uint8_t(rng());
    ASSERT_EQ((lib().*c.bits)(tb.data(), 0, tb.data() + bytes, 0, 8 * bytes), kStatusOk);
    uint32_t stored = 0, again = 0, zero = 1, lsbFirst = 0;
    for (int j = 0; j < nb; ++j) stored |= uint32_t(tb[bytes + j]) << 8 * j;
    ASSERT_EQ((lib().*c.bytes)(tb.data(), bytes, &again), kStatusOk);
    EXPECT_EQ(stored, again) << c.name;
    ASSERT_EQ((lib().*c.bytes)(tb.data(), bytes + nb, &lsbFirst), kStatusOk);
    EXPECT_NE(lsbFirst, 0u) << c.name << ": the stored order is not the zero-remainder order";
    for (int j = 0; j < nb; ++j) tb[bytes + j] = uint8_t(stored >> 8 * (nb - 1 - j));
    ASSERT_EQ((lib().*c.bytes)(tb.data(), bytes + nb, &zero), kStatusOk);
    EXPECT_EQ(zero, 0u) << c.name;
  }
}

// The fixed CRCs start from zero: tovsCRC_8u with their polynomial and initValue 0 gives the
// same, and initValue set to the CRC of the first piece continues it over the rest (3000 +
// 7000 bytes equal the 10000).
TEST_P(ReadmeCrc, GenericCrcContinuesTheFixedOnesThroughInitValue) {
  std::mt19937 rng(10000);
  std::vector<uint8_t> data(10000);
  for (uint8_t& b : data) b = uint8_t(rng());
  for (const FixedCrc& c : kFixedCrcs) {
    uint32_t whole = 0, first = 0, fromZero = 1, continued = 0;
    ASSERT_EQ((lib().*c.bytes)(data.data(), 10000, &whole), kStatusOk);
    ASSERT_EQ((lib().*c.bytes)(data.data(), 3000, &first), kStatusOk);
    ASSERT_GE(lib().crcGeneric(data.data(), 10000, c.poly, nullptr, 0, &fromZero), 0);
    ASSERT_GE(lib().crcGeneric(data.data() + 3000, 7000, c.poly, nullptr, first, &continued), 0);
    EXPECT_EQ(fromZero, whole) << c.name;
    EXPECT_EQ(continued, whole) << c.name;
  }
  // And any polynomial in pieces, with the record of this deliverable's generator.
  CrcOptPolyRecord rec;
  ASSERT_EQ(lib().genCrcOptPoly(0x18005, &rec), kStatusOk);
  uint32_t first = 0, continued = 0;
  ASSERT_EQ(lib().crcGeneric(data.data(), 3000, 0x18005, &rec, 0, &first), kStatusOk);
  ASSERT_EQ(lib().crcGeneric(data.data() + 3000, 7000, 0x18005, &rec, first, &continued), kStatusOk);
  EXPECT_EQ(continued, crcReference(data.data(), 10000, 0x18005, 16));
}

TOV_INSTANTIATE(ReadmeCrc);

}  // namespace
}  // namespace tovtest
