// The CRC optimisation record of the generic CRC: the width rule, the exponents of its
// folding remainders, the one rule that fills a record (run by the generator at call time
// and by the compiler for the built-in records), and the seven built-in records.
#pragma once

#include <stdint.h>

#include "crc/fixed_crcs.h"
#include "crc/poly_math.h"
#include "tov.h"

namespace tov::crc {

// The width rule of both generic exports: highest set bit among bits 32 down to 0, or -1.
constexpr int32_t crcPolyWidth(uint64_t genPoly) { return polyWidth(genPoly); }

constexpr bool crcWidthAccepted(int32_t width) { return width == 8 || width == 16 || width == 24 || width == 32; }

inline constexpr int kCrcFoldConstCount = 19;

// foldConst[j] = x^kCrcFoldExponents[j] mod P'. The kernels multiply by each constant times
// x^32, so folding by D bits takes the pair {x^(D-32), x^(D+32)}: 64 and 96 serve the final
// reduction, 96 + 64k (k = 0..15) the folds by 128 to 1024 bits, 2016 and 2080 are unused.
inline constexpr uint32_t kCrcFoldExponents[kCrcFoldConstCount] = {64,  96,  160, 224, 288, 352, 416,  480,  544, 608,
                                                                   672, 736, 800, 864, 928, 992, 1056, 2016, 2080};

// Fills what the carry-less generator writes: genPoly, mu and the 19 remainders (bytes 0 to
// 91). The padding is not touched. The caller has checked the width.
// A caller's record need not be aligned: the operations reach its fields through this view
// of alignment 1 (bytes 0 to 91; the padding is never touched).
struct __attribute__((packed)) OptRecordFields {
  uint64_t genPoly;
  uint64_t mu;
  uint32_t foldConst[19];
};
static_assert(sizeof(OptRecordFields) == 92 && alignof(OptRecordFields) == 1);

inline const OptRecordFields* recordFields(const CrcOptPolyRecord* r) {
  return reinterpret_cast<const OptRecordFields*>(r);
}
inline OptRecordFields* recordFields(CrcOptPolyRecord* r) { return reinterpret_cast<OptRecordFields*>(r); }

template <typename Record>
constexpr void fillOptRecord(uint64_t genPoly, Record& record) {
  const uint64_t aligned = alignedPoly(genPoly, crcPolyWidth(genPoly));
  record.genPoly = genPoly;
  record.mu = barrettMu(aligned);
  for (int j = 0; j < kCrcFoldConstCount; ++j) record.foldConst[j] = xPowMod(kCrcFoldExponents[j], aligned);
}

constexpr CrcOptPolyRecord makeOptRecord(uint64_t genPoly) {
  CrcOptPolyRecord record{};
  fillOptRecord(genPoly, record);
  return record;
}

// The polynomials with a built-in record, in table order. The generic CRC compares them in a
// different order (0x18BB7 first, it has its own kernel); record 2 is never read.
inline constexpr uint64_t kCrcBuiltinPolys[7] = {kFixedPolys[0], 0x11021,        0x18BB7,    kFixedPolys[1],
                                                 kFixedPolys[2], kFixedPolys[3], 0x104C11DB7};

inline constexpr CrcOptPolyRecord kCrcBuiltinRecords[7] = {
    makeOptRecord(kCrcBuiltinPolys[0]), makeOptRecord(kCrcBuiltinPolys[1]), makeOptRecord(kCrcBuiltinPolys[2]),
    makeOptRecord(kCrcBuiltinPolys[3]), makeOptRecord(kCrcBuiltinPolys[4]), makeOptRecord(kCrcBuiltinPolys[5]),
    makeOptRecord(kCrcBuiltinPolys[6])};

namespace opt_record_checks {

static_assert(sizeof(CrcOptPolyRecord) == 96 && alignof(CrcOptPolyRecord) == 8);
static_assert(__builtin_offsetof(CrcOptPolyRecord, mu) == 8 && __builtin_offsetof(CrcOptPolyRecord, foldConst) == 16);

constexpr bool exponentsFollowTheirRule() {
  if (kCrcFoldExponents[0] != 64 || kCrcFoldExponents[17] != 2016 || kCrcFoldExponents[18] != 2080) return false;
  for (uint32_t k = 0; k < 16; ++k)
    if (kCrcFoldExponents[1 + k] != 96 + 64 * k) return false;
  return true;
}
static_assert(exponentsFollowTheirRule());

// The width rule's examples.
static_assert(crcPolyWidth(0x1021) == 12 && crcPolyWidth(0x21021) == 17);
static_assert(crcPolyWidth(0) == -1 && crcPolyWidth(1) == 0 && crcPolyWidth(3) == 1);
static_assert(crcPolyWidth(0x200000000) == -1 && crcPolyWidth(0x1FF) == 8);
static_assert(crcPolyWidth(0x100) == 8 && crcPolyWidth(0x10000) == 16 && crcPolyWidth(0x100000000) == 32);
static_assert(crcPolyWidth(0x10000011023) == 16);

// Row i is built-in record i.
struct Published {
  int32_t width;
  uint64_t aligned, mu;
  uint32_t fc0, fc1, fc2, fc15, fc16, fc18;
};
inline constexpr Published kPublished[7] = {
    {16, 0x110230000, 0x111323677, 0xE4790000, 0x954E0000, 0x572B0000, 0xDA500000, 0x88630000, 0xAE7C0000},
    {16, 0x110210000, 0x111303471, 0xAA510000, 0xEB230000, 0x10E20000, 0xFA0D0000, 0x36FB0000, 0x3F680000},
    {16, 0x18BB70000, 0x1F65A57F8, 0x13680000, 0x2D560000, 0x06DF0000, 0x9D9D0000, 0x7CF50000, 0x4B0B0000},
    {24, 0x1864CFB00, 0x1F845FE24, 0xD9FE8C00, 0xFD7E0C00, 0xC4B14D00, 0x1A43EA00, 0xAEE5D500, 0x21342700},
    {24, 0x180006300, 0x1FFFF83FF, 0x90042100, 0x09000200, 0xA1496B00, 0xC6422500, 0x1466D300, 0xC562F600},
    {24, 0x1B2B11700, 0x1C52CDCAD, 0x74809300, 0x13979900, 0x3A08DC00, 0x33AB9900, 0x93BAF100, 0x1CB5CA00},
    {32, 0x104C11DB7, 0x104D101DF, 0x490D678D, 0xF200AA66, 0x17D3315D, 0x022FFCA5, 0x9D9EE22F, 0xA3DC8551},
};

constexpr bool builtinMatchesPublished(int i) {
  const CrcOptPolyRecord& r = kCrcBuiltinRecords[i];
  const Published& p = kPublished[i];
  return r.genPoly == kCrcBuiltinPolys[i] && crcPolyWidth(r.genPoly) == p.width &&
      alignedPoly(r.genPoly, p.width) == p.aligned && r.mu == p.mu && r.foldConst[0] == p.fc0 &&
      r.foldConst[1] == p.fc1 && r.foldConst[2] == p.fc2 && r.foldConst[15] == p.fc15 && r.foldConst[16] == p.fc16 &&
      r.foldConst[18] == p.fc18 && r.reserved == 0;
}
static_assert(builtinMatchesPublished(0) && builtinMatchesPublished(1) && builtinMatchesPublished(2) &&
              builtinMatchesPublished(3) && builtinMatchesPublished(4) && builtinMatchesPublished(5) &&
              builtinMatchesPublished(6));

// The records of the four fixed polynomials carry the fixed engine's published P', mu, k64 (as
// foldConst[0]) and k96 (as foldConst[1]).
constexpr int builtinIndex(uint64_t genPoly) {
  for (int i = 0; i < 7; ++i)
    if (kCrcBuiltinPolys[i] == genPoly) return i;
  return -1;
}
#define TOV_FIXED_RECORD_CHECK(name, poly, pAligned, k128, k192, k96, k64, pMu, ...)               \
  static_assert(builtinIndex(poly) >= 0 && kPublished[builtinIndex(poly)].aligned == (pAligned) && \
                kCrcBuiltinRecords[builtinIndex(poly)].mu == (pMu) &&                              \
                kCrcBuiltinRecords[builtinIndex(poly)].foldConst[0] == (k64) &&                    \
                kCrcBuiltinRecords[builtinIndex(poly)].foldConst[1] == (k96));
TOV_FIXED_CRCS(TOV_FIXED_RECORD_CHECK)
#undef TOV_FIXED_RECORD_CHECK

// The generator's own examples: P = x^width has mu = x^32 and no remainders; 0x1FF;
// bits above 32 stay in genPoly but change nothing else.
constexpr bool powerOfXRecord(uint64_t genPoly) {
  const CrcOptPolyRecord r = makeOptRecord(genPoly);
  for (uint32_t c : r.foldConst)
    if (c != 0) return false;
  return r.mu == 0x100000000 && r.genPoly == genPoly;
}
static_assert(powerOfXRecord(0x100) && powerOfXRecord(0x10000) && powerOfXRecord(0x100000000));
static_assert(alignedPoly(0x1FF, 8) == 0x1FF000000 && makeOptRecord(0x1FF).mu == 0x180C06030 &&
              makeOptRecord(0x1FF).foldConst[0] == 0x10000000 && makeOptRecord(0x1FF).foldConst[1] == 0x01000000);
constexpr bool highBitsChangeNothing() {
  const CrcOptPolyRecord a = makeOptRecord((uint64_t{1} << 40) | kFixedPolys[0]), b = makeOptRecord(kFixedPolys[0]);
  for (int j = 0; j < kCrcFoldConstCount; ++j)
    if (a.foldConst[j] != b.foldConst[j]) return false;
  return a.genPoly == ((uint64_t{1} << 40) | kFixedPolys[0]) && a.mu == b.mu;
}
static_assert(highBitsChangeNothing());

}  // namespace opt_record_checks

}  // namespace tov::crc
