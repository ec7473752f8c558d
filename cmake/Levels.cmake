# The five deliverables: one validated list, from which every target, flag set and version
# record is made. Each entry's values are the single source for its LibVersionRecord and
# its version resource.
set(TOV_LEVELS k2 m3 n4 q5 r6)

# Index used by the sources as a compile-time fact (ordered by instruction-set level).
set(TOV_k2_INDEX 1)
set(TOV_m3_INDEX 2)
set(TOV_n4_INDEX 3)
set(TOV_q5_INDEX 4)
set(TOV_r6_INDEX 5)

set(TOV_k2_FLAGS -march=pentium4 -mtune=generic)
set(TOV_m3_FLAGS -march=pentium4 -mssse3 -mtune=silvermont)
set(TOV_n4_FLAGS -march=pentium4 -msse4.2 -mpopcnt -mpclmul -mtune=generic)
set(TOV_q5_FLAGS -march=pentium4 -mavx -mpopcnt -mpclmul -mtune=sandybridge)
set(TOV_r6_FLAGS -march=pentium4 -mavx2 -mfma -mbmi -mbmi2 -mpopcnt -mpclmul -mtune=haswell)

set(TOV_k2_ISA "SSE2")
set(TOV_m3_ISA "SSSE3 (low-power)")
set(TOV_n4_ISA "SSE4.2")
set(TOV_q5_ISA "AVX")
set(TOV_r6_ISA "AVX2")

# major minor update revision(hex digits) name date
set(TOV_k2_VERSION 2021 12 0 9b172c15 "tovE SSE2 (k2)" "Apr 25 2024")
set(TOV_m3_VERSION 2021 11 0 cd107b02 "tovE Tesk (m3)" "Jan 30 2024")
set(TOV_n4_VERSION 2021 11 0 cd107b02 "tovE SSE4.2 (n4)" "Jan 30 2024")
set(TOV_q5_VERSION 2021 12 0 9b172c15 "tovE AVX (q5)" "Apr 25 2024")
set(TOV_r6_VERSION 2021 12 0 9b172c15 "tovE AVX2 (r6)" "Apr 25 2024")

set(TOV_k2_TARGETS "processors with SSE2")
set(TOV_m3_TARGETS "low-power processors with SSSE3")
set(TOV_n4_TARGETS "processors with SSE4.2 and POPCNT; carry-less multiplication where present")
set(TOV_q5_TARGETS "processors with AVX and carry-less multiplication")
set(TOV_r6_TARGETS "processors with AVX2, FMA, BMI, BMI2 and carry-less multiplication")
