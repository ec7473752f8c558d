// The independent reference for every CRC of the library: one bit at a time, straight from
// the definition (most significant bit first, no reflection, no final XOR), for any width
// from 8 to 32 and any initial register value below 2^width.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tovtest {

// ((init mod 2^width) * x^(8n) XOR M * x^width) mod P, with P = poly mod 2^(width+1).
inline uint32_t crcReference(const uint8_t* data, size_t n, uint64_t poly, int width, uint32_t init = 0) {
  const uint64_t mask = (uint64_t{1} << width) - 1;
  const uint64_t p = poly & mask;  // the x^width term is implied by the feedback
  uint64_t reg = init & mask;
  for (size_t i = 0; i < n; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const uint64_t feedback = ((reg >> (width - 1)) ^ (data[i] >> bit)) & 1u;
      reg = (reg << 1) & mask;
      if (feedback) reg ^= p;
    }
  }
  return static_cast<uint32_t>(reg);
}

}  // namespace tovtest
