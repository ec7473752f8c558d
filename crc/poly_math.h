// Carry-less (GF(2)) polynomial arithmetic at compile time: the one rule from which every
// folding constant and Barrett quotient of the library is derived, for the fixed CRCs and
// for the optimisation-record generator alike.
#pragma once

#include <stdint.h>

namespace tov::crc {

// Width of a polynomial that includes its top term: index of the highest set bit among
// bits 32 down to 0, or -1 when none is set. Bits 33 to 63 are never examined.
constexpr int32_t polyWidth(uint64_t poly) {
  const uint32_t low = static_cast<uint32_t>(poly);
  if ((poly >> 32) & 1u) return 32;
  return low != 0 ? 31 - __builtin_clz(low) : -1;
}

// P' = P * x^(32 - w): the polynomial moved so that its top term is x^32.
constexpr uint64_t alignedPoly(uint64_t poly, int32_t width) { return poly << (32 - width); }

// x^e mod P' for an aligned polynomial (top term x^32): a remainder below 2^32.
constexpr uint32_t xPowMod(uint32_t e, uint64_t aligned) {
  const uint32_t p = static_cast<uint32_t>(aligned);  // P' without its x^32 term
  uint32_t r = 1;                                     // x^0
  for (uint32_t i = 0; i < e; ++i) {
    const bool carry = (r >> 31) != 0;
    r = (r << 1) ^ (carry ? p : 0u);
  }
  return r;
}

// mu = floor(x^64 / P'): a 33-bit carry-less quotient whose bit 32 is set.
constexpr uint64_t barrettMu(uint64_t aligned) {
  const uint32_t p = static_cast<uint32_t>(aligned);
  uint64_t q = uint64_t{1} << 32;
  uint32_t r = p;  // remainder after the quotient's top bit
  for (int i = 31; i >= 0; --i) {
    const bool bit = (r >> 31) != 0;
    if (bit) q |= uint64_t{1} << i;
    r = (r << 1) ^ (bit ? p : 0u);
  }
  return q;
}

}  // namespace tov::crc
