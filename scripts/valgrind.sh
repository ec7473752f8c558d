#!/usr/bin/env bash
# The native test suite under valgrind memcheck (i386): one valgrind per deliverable's tests
# and one for the rest, in parallel. A memcheck error or a crash fails the run; a test that
# fails only under valgrind does not (it passes natively in the same CI run): valgrind keeps
# neither non-default SSE rounding modes, flush-to-zero nor x87 precision, so the tests
# that compare float results under them differ there. Those failures are listed.
# valgrind's virtual processor has SSE2 and SSSE3 only (CPUID says so), so the tests of
# toven4, toveq5 and tover6 skip themselves visibly and the carry-less paths stay unasked.
# usage: scripts/valgrind.sh
set -euo pipefail
source "$(dirname "$0")/env.sh"
command -v valgrind >/dev/null || { echo "valgrind: not installed"; exit 1; }
# valgrind needs the i386 C library's symbols to run 32-bit programs.
if ! dpkg-query -W -f='${Status}' libc6-dbg:i386 2>/dev/null | grep -q 'install ok installed'; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "valgrind: installing libc6-dbg:i386"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends libc6-dbg:i386 >/dev/null
fi
[ -d "$TOV_BUILD/linux" ] || tov_configure_and_build linux
cmake --build "$TOV_BUILD/linux" -j "$TOV_JOBS" >/dev/null
exe=$TOV_BUILD/linux/tests/tov_tests
logs=$TOV_BUILD/valgrind
mkdir -p "$logs"
parts=(k2 m3 n4 q5 r6 common)
pids=()
for part in "${parts[@]}"; do
  filter="*/$part"
  [ "$part" = common ] && filter="-*/k2:*/m3:*/n4:*/q5:*/r6"
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=no --num-callers=30 -q \
    "$exe" --gtest_brief=1 --gtest_filter="$filter" >"$logs/$part.log" 2>&1 &
  pids+=($!)
done
passed=0 failed=0
for i in "${!parts[@]}"; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  log=$logs/${parts[$i]}.log
  if [ $rc -le 1 ] && ! grep -qE '^==[0-9]+== [A-Z]' "$log"; then
    passed=$((passed + 1))
    [ $rc -eq 1 ] && grep -E '^\[  FAILED  \] .*, where' "$log" | sed -E "s/^\[  FAILED  \] ([^,]*),.*/valgrind: ${parts[$i]}: differs under the emulator only: \1/"
  else
    failed=$((failed + 1))
    echo "valgrind: ${parts[$i]} FAILED (exit $rc, log $log)"
    grep -E '^==[0-9]+==|FAILED' "$log" | head -20
  fi
done
echo "valgrind: $passed passed, $failed failed"
[ $failed -eq 0 ]
