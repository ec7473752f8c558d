#!/usr/bin/env bash
# Builds both flavours and runs every test: the DLLs under wine, the ELF objects natively,
# then the native suite under the sanitizers, bounded fuzz runs and valgrind memcheck.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$TOV_ROOT/scripts/setup.sh"
phase() { echo "== $1 (at ${SECONDS}s)"; }
status=0
# Wine makes its prefix while the compilers run; one persistent server then serves every test.
mkdir -p "$WINEPREFIX"
(wineboot --init >/dev/null 2>&1; wineserver -p) &
wine_ready=$!
phase "format"
"$TOV_ROOT/scripts/format.sh" || status=1
# A warning in the project's own code fails the run (GoogleTest is exempt).
phase "build: win"
tov_configure_and_build win -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
phase "build: linux"
tov_configure_and_build linux -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
wait "$wine_ready" || true
for platform in linux win; do
  phase "tests: $platform"
  (cd "$TOV_BUILD/$platform" && ctest -j "$TOV_JOBS" --output-on-failure) || status=1
done
wineserver -k 2>/dev/null || true
phase "tests: sanitizers"
"$TOV_ROOT/scripts/sanitize.sh" || status=1
phase "tests: fuzz targets (bounded)"
"$TOV_ROOT/scripts/fuzz.sh" || status=1
phase "tests: valgrind memcheck"
"$TOV_ROOT/scripts/valgrind.sh" || status=1
phase "done"
exit $status
