#!/usr/bin/env bash
# Builds both flavours and runs every test: the DLLs under wine, the ELF objects natively.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$TOV_ROOT/scripts/setup.sh"
tov_configure_and_build win
tov_configure_and_build linux
status=0
for platform in linux win; do
  echo "== tests: $platform"
  (cd "$TOV_BUILD/$platform" && ctest -j "$TOV_JOBS" --output-on-failure) || status=1
done
wineserver -k 2>/dev/null || true
# The reliability configurations: sanitizers over the native suite, bounded fuzz runs, memcheck.
echo "== tests: sanitizers"
"$TOV_ROOT/scripts/sanitize.sh" || status=1
echo "== tests: fuzz targets (bounded)"
"$TOV_ROOT/scripts/fuzz.sh" || status=1
echo "== tests: valgrind memcheck"
"$TOV_ROOT/scripts/valgrind.sh" || status=1
exit $status
