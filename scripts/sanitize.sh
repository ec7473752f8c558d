#!/usr/bin/env bash
# The native build with AddressSanitizer and UndefinedBehaviorSanitizer, deliverables and test
# programs alike, in build/asan, and its whole test suite. Any report fails the run.
# usage: scripts/sanitize.sh [ctest args...]
set -euo pipefail
source "$(dirname "$0")/env.sh"
dir=$TOV_BUILD/asan
cmake -S "$TOV_ROOT" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOV_ROOT/cmake/toolchain-linux-i386.cmake" \
  -DTOV_SANITIZE=address,undefined -DTOV_BUILD_BENCH=OFF -DTOV_BUILD_EXAMPLES=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$dir" -j "$TOV_JOBS"
# Leak checking is off: the tests keep their loaded libraries for the life of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1}
# One known report suppressed: the generic CRC tests end a record at a guard page (to show
# that no more of it is read or written), so they cannot keep it 8-byte aligned, and touch it
# through a misaligned pointer themselves (the library reads caller records byte-aligned).
cat >"$dir/ubsan.supp" <<'SUPP'
alignment:*crc_generic_test.cpp
SUPP
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$dir/ubsan.supp}
# linux.binaries checks the shipped form (no runtime linked), which this build is not by design.
cd "$dir" && ctest -j "$TOV_JOBS" --output-on-failure -E '^linux\.binaries$' "$@"
