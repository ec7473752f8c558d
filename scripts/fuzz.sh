#!/usr/bin/env bash
# Builds the libFuzzer targets (clang -m32, tests/fuzz/) against the native deliverables and
# runs each: by default a short bounded run with a fixed seed, as CI does.
# usage: scripts/fuzz.sh [TARGET] [libFuzzer args...]
#   scripts/fuzz.sh                         every target, a bounded run with seed 1
#   scripts/fuzz.sh fuzz_crc_bits -max_total_time=600 -jobs=8 -workers=8
set -euo pipefail
source "$(dirname "$0")/env.sh"
[ -d "$TOV_BUILD/linux" ] || tov_configure_and_build linux
cmake --build "$TOV_BUILD/linux" -j "$TOV_JOBS" >/dev/null
dir=$TOV_BUILD/fuzz
cmake -S "$TOV_ROOT/tests/fuzz" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DTOV_LIB_DIR="$TOV_BUILD/linux/lib" >/dev/null
cmake --build "$dir" -j "$TOV_JOBS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
targets=(fuzz_crc_bytes fuzz_crc_bits fuzz_crc_generic fuzz_mmse)
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
  targets=("$1")
  shift
fi
# The bounded run: a fixed seed and input count per target (an MMSE input runs five
# deliverables over up to 55 guarded buffers, a CRC input over two).
bounded() {
  local runs=20000
  [ "$1" = fuzz_mmse ] && runs=400
  echo -seed=1 -runs=$((runs * ${TOV_FUZZ_SCALE:-1})) -max_len=4096 -len_control=0
}
mkdir -p "$dir/artifacts"
passed=0 failed=0
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t"
  args=("$@")
  [ ${#args[@]} -gt 0 ] || read -r -a args <<<"$(bounded "$t")"
  if (cd "$dir" && "bin/$t" -artifact_prefix="$dir/artifacts/$t-" "$dir/corpus/$t" "${args[@]}" 2>"$dir/$t.log"); then
    passed=$((passed + 1))
    echo "fuzz: $t passed ($(grep -Eo 'Done [0-9]+ runs in [0-9]+ second\(s\)' "$dir/$t.log" || echo done))"
  else
    failed=$((failed + 1))
    echo "fuzz: $t FAILED"
    grep -E 'FUZZ FAILURE|ERROR|runtime error' "$dir/$t.log" | head -5
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
