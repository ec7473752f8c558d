// TOV_INLINE: the library's one spelling of "always inline". It marks the lane operations,
// stores and CRC steps: a few instructions each, whose constant arguments (shuffle selectors,
// fold constants) must become immediates of each specialised caller, and which in the
// 8-register 32-bit code would cost more as calls than they compute.
#pragma once

#define TOV_INLINE inline __attribute__((always_inline))
