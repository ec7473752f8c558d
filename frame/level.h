// The five instruction-set levels and the facts that tell their deliverables apart: one table,
// read by the library (this build's row, kTraits), by the tests' models, by the test harness's
// host check and by the example's choice of deliverable. Without TOV_LEVEL (outside the
// library) only the table is defined.
#pragma once

#include <stdint.h>

namespace tov {

enum class Level : int { k2 = 1, m3 = 2, n4 = 3, q5 = 4, r6 = 5 };

// Instruction-set extensions beyond the i386 base, as bits of a set.
enum Isa : uint32_t {
  kIsaSse2 = 1u << 0,
  kIsaSse3 = 1u << 1,
  kIsaSsse3 = 1u << 2,
  kIsaSse41 = 1u << 3,
  kIsaSse42 = 1u << 4,
  kIsaPopcnt = 1u << 5,
  kIsaPclmul = 1u << 6,
  kIsaAvx = 1u << 7,
  kIsaAvx2 = 1u << 8,
  kIsaFma = 1u << 9,
  kIsaBmi = 1u << 10,
  kIsaBmi2 = 1u << 11,
};
inline constexpr int kIsaCount = 12;
// Bit k's name.
inline constexpr const char* kIsaNames[kIsaCount] = {"SSE2",      "SSE3", "SSSE3", "SSE4.1", "SSE4.2", "POPCNT",
                                                     "PCLMULQDQ", "AVX",  "AVX2",  "FMA",    "BMI",    "BMI2"};

// The MMSE kernels' numeric forms where the deliverables differ; the results follow from them
// to the bit.
struct NumericProfile {
  bool refinedReciprocal;  // one Newton step on the reciprocal estimate, else the bare estimate
  bool truncating;         // float to int32 toward zero, else in the current rounding mode
  bool fused;              // the two-layer float part's sums fused with a product (FMA)
  bool pairwiseSums;       // the two-layer metric's eight lane sums pairwise, else left to right
};

struct LevelTraits {
  Level level;
  const char* code;  // "k2": the version record's cpuCode; the deliverable is tove<code>
  // The extensions its code is compiled for: cmake/Levels.cmake's flags (checked below).
  uint32_t isa;
  // Every carry-less multiplication runs only after tovCpuProbe said yes, so a processor
  // without one runs the deliverable all the same.
  bool clmulAfterProbe;
  bool lowPowerTuning;  // scheduled for low-power cores (-mtune=silvermont)
  bool fourLaneCrc;     // byte and bit CRCs above 128 bytes fold four lanes 64 bytes apart
  char zeroFill;        // 'A' 16-byte and non-temporal stores, 'B' 32-byte and string stores
  NumericProfile mmse;

  constexpr bool has(uint32_t bits) const { return (isa & bits) == bits; }
  // The widest vector registers: 256 bits (8 float lanes in one register) from AVX on.
  constexpr int vectorBits() const { return has(kIsaAvx) ? 256 : 128; }
  // Carry-less multiplication in code compiled without a target attribute.
  constexpr bool clmulBaseline() const { return has(kIsaPclmul); }
  // The extensions a processor needs to run the deliverable.
  constexpr uint32_t hostNeeds() const { return clmulAfterProbe ? isa & ~uint32_t(kIsaPclmul) : isa; }
};

inline constexpr uint32_t kIsaK2 = kIsaSse2;
inline constexpr uint32_t kIsaM3 = kIsaK2 | kIsaSse3 | kIsaSsse3;
inline constexpr uint32_t kIsaN4 = kIsaM3 | kIsaSse41 | kIsaSse42 | kIsaPopcnt | kIsaPclmul;
inline constexpr uint32_t kIsaQ5 = kIsaN4 | kIsaAvx;
inline constexpr uint32_t kIsaR6 = kIsaQ5 | kIsaAvx2 | kIsaFma | kIsaBmi | kIsaBmi2;

// clang-format off
inline constexpr LevelTraits kLevels[5] = {
  // level      code  isa     clmul after probe  low-power  four-lane CRC  zero fill
  //                           mmse: {refined reciprocal, truncating, fused, pairwise sums}
    {Level::k2, "k2", kIsaK2, true,              false,     false,         'A', {true,  true,  false, false}},
    {Level::m3, "m3", kIsaM3, true,              true,      false,         'A', {true,  true,  false, true}},
    {Level::n4, "n4", kIsaN4, true,              false,     false,         'A', {true,  true,  false, true}},
    {Level::q5, "q5", kIsaQ5, false,             false,     false,         'B', {false, false, false, false}},
    {Level::r6, "r6", kIsaR6, false,             false,     true,          'B', {false, false, true,  true}},
};
// clang-format on

constexpr const LevelTraits& traitsOf(Level level) { return kLevels[static_cast<int>(level) - 1]; }

#ifndef TOV_BUILDING_LIBRARY
// The table's extensions that this processor has, as the compiler's runtime reads CPUID (with
// the system's support for the AVX registers). Outside the library only: it asks tovCpuProbe.
inline uint32_t hostIsa() {
  __builtin_cpu_init();
  uint32_t isa = 0;
  if (__builtin_cpu_supports("sse2")) isa |= kIsaSse2;
  if (__builtin_cpu_supports("sse3")) isa |= kIsaSse3;
  if (__builtin_cpu_supports("ssse3")) isa |= kIsaSsse3;
  if (__builtin_cpu_supports("sse4.1")) isa |= kIsaSse41;
  if (__builtin_cpu_supports("sse4.2")) isa |= kIsaSse42;
  if (__builtin_cpu_supports("popcnt")) isa |= kIsaPopcnt;
  if (__builtin_cpu_supports("pclmul")) isa |= kIsaPclmul;
  if (__builtin_cpu_supports("avx")) isa |= kIsaAvx;
  if (__builtin_cpu_supports("avx2")) isa |= kIsaAvx2;
  if (__builtin_cpu_supports("fma")) isa |= kIsaFma;
  if (__builtin_cpu_supports("bmi")) isa |= kIsaBmi;
  if (__builtin_cpu_supports("bmi2")) isa |= kIsaBmi2;
  return isa;
}
// The extensions a level needs that this processor lacks (none: it runs the deliverable).
inline uint32_t hostLacks(const LevelTraits& t) { return t.hostNeeds() & ~hostIsa(); }
#endif

}  // namespace tov

#ifndef TOV_LEVEL
#ifdef TOV_BUILDING_LIBRARY
#error "TOV_LEVEL must be defined by the build (1 = k2 ... 5 = r6)"
#endif
#else

namespace tov {

// The level this deliverable is compiled for: a compile-time fact, so that one source serves
// all five builds through if constexpr and templates.
inline constexpr Level kLevel = static_cast<Level>(TOV_LEVEL);
inline constexpr const LevelTraits& kTraits = traitsOf(kLevel);
inline constexpr bool kClmulBaseline = kTraits.clmulBaseline();

#ifdef TOV_BUILDING_LIBRARY
// The library's compile flags against the table (a test fixture may name a level alone).
namespace level_detail {
// The extensions the compiler was told to use, as it states them.
constexpr uint32_t compiledIsa() {
  uint32_t isa = 0;
#ifdef __SSE2__
  isa |= kIsaSse2;
#endif
#ifdef __SSE3__
  isa |= kIsaSse3;
#endif
#ifdef __SSSE3__
  isa |= kIsaSsse3;
#endif
#ifdef __SSE4_1__
  isa |= kIsaSse41;
#endif
#ifdef __SSE4_2__
  isa |= kIsaSse42;
#endif
#ifdef __POPCNT__
  isa |= kIsaPopcnt;
#endif
#ifdef __PCLMUL__
  isa |= kIsaPclmul;
#endif
#ifdef __AVX__
  isa |= kIsaAvx;
#endif
#ifdef __AVX2__
  isa |= kIsaAvx2;
#endif
#ifdef __FMA__
  isa |= kIsaFma;
#endif
#ifdef __BMI__
  isa |= kIsaBmi;
#endif
#ifdef __BMI2__
  isa |= kIsaBmi2;
#endif
  return isa;
}
#ifdef __tune_silvermont__
inline constexpr bool kLowPowerTuning = true;
#else
inline constexpr bool kLowPowerTuning = false;
#endif
}  // namespace level_detail

static_assert(kTraits.isa == level_detail::compiledIsa(), "cmake/Levels.cmake's flags differ from the table");
static_assert(kTraits.lowPowerTuning == level_detail::kLowPowerTuning, "-mtune differs from the table");
static_assert(!kTraits.mmse.fused || kTraits.has(kIsaFma));
static_assert(kTraits.zeroFill == 'A' || kTraits.vectorBits() == 256, "variant B stores 32 bytes at a time");
#if __has_include("version_values.h")
}  // namespace tov
#include "version_values.h"
namespace tov {
namespace level_detail {
constexpr bool sameText(const char* a, const char* b) { return *a == *b && (*a == 0 || sameText(a + 1, b + 1)); }
}  // namespace level_detail
static_assert(level_detail::sameText(kTraits.code, TOV_CPU_CODE), "cmake/Levels.cmake's index names another level");
#endif
#endif  // TOV_BUILDING_LIBRARY

}  // namespace tov

// Code that may run only after the query answered yes in tovek2 and tovem3. The attribute
// keeps those instructions out of baseline code: GCC will not inline such a function into a
// caller compiled without them.
#if TOV_LEVEL <= 2
#define TOV_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))
#else
#define TOV_CLMUL_TARGET
#endif

#endif  // TOV_LEVEL
