// The four fixed-polynomial CRCs, named once: export name stem, polynomial with its top term,
// and the published values of its constants (P' = P * x^(32 - w), kE = x^E mod P', mu =
// floor(x^64 / P')), against which the compile-time derivation is checked. Every other list
// of the four (entries, constant groups, built-in records, checks) is expanded from this one.
#pragma once

// X(name, P, P', k128, k192, k96, k64, mu, k512, k576)
#define TOV_FIXED_CRCS(X)                                                                                             \
  X(16, 0x11023, 0x110230000, 0xB3650000, 0xEA080000, 0x954E0000, 0xE4790000, 0x111323677, 0x5CED0000, 0x58DF0000)    \
  X(24a, 0x1864CFB, 0x1864CFB00, 0x64E4D700, 0x2C8C9D00, 0xFD7E0C00, 0xD9FE8C00, 0x1F845FE24, 0x467D2400, 0x1F428700) \
  X(24b, 0x1800063, 0x180006300, 0x80140500, 0x42000100, 0x09000200, 0x90042100, 0x1FFFF83FF, 0xA0660100, 0xB5015B00) \
  X(24c, 0x1B2B117, 0x1B2B11700, 0x6CCC8E00, 0x8CFA5500, 0x13979900, 0x74809300, 0x1C52CDCAD, 0x74665600, 0x1C70EC00)

#include <stdint.h>

namespace tov::crc {

// The four polynomials in list order.
#define TOV_FIXED_POLY(name, poly, ...) poly,
inline constexpr uint64_t kFixedPolys[4] = {TOV_FIXED_CRCS(TOV_FIXED_POLY)};
#undef TOV_FIXED_POLY

}  // namespace tov::crc
