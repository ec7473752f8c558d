// The instruction-set level this deliverable is compiled for: a compile-time fact, so that
// one source serves all five builds through if constexpr and templates.
#pragma once

#ifndef TOV_LEVEL
#error "TOV_LEVEL must be defined by the build (1 = k2 ... 5 = r6)"
#endif

namespace tov {

enum class Level : int { k2 = 1, m3 = 2, n4 = 3, q5 = 4, r6 = 5 };

inline constexpr Level kLevel = static_cast<Level>(TOV_LEVEL);

// SSE-level deliverables use the 128-bit legacy encodings; AVX-level ones the VEX forms.
inline constexpr bool kSseLevel = kLevel <= Level::n4;
inline constexpr bool kAvxLevel = kLevel >= Level::q5;
// Carry-less multiplication is part of the compile-time level from n4 on; below, only a yes
// from the processor-feature query lets that code run.
inline constexpr bool kClmulBaseline = kLevel >= Level::n4;

}  // namespace tov

// Code that may run only after the query answered yes in tovek2 and tovem3. The attribute
// keeps those instructions out of baseline code: GCC will not inline such a function into a
// caller compiled without them.
#if TOV_LEVEL <= 2
#define TOV_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))
#else
#define TOV_CLMUL_TARGET
#endif
