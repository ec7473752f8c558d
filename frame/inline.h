// TOV_INLINE: the library's one spelling of "always inline". It marks the lane operations,
// stores and CRC steps: a few instructions each, whose constant arguments (shuffle selectors,
// fold constants) must become immediates of each specialised caller, and which in the
// 8-register 32-bit code would cost more as calls than they compute. A lambda takes no inline
// specifier, so it carries the attribute alone: TOV_INLINE_LAMBDA (which also keeps a 256-bit
// value from being passed to or returned from a call).
#pragma once

#define TOV_INLINE_LAMBDA __attribute__((always_inline))
#define TOV_INLINE inline TOV_INLINE_LAMBDA
