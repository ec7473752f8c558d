#!/usr/bin/env bash
# Builds the native i386 deliverables and runs the benchmarks; extra arguments go to Google
# Benchmark (e.g. --benchmark_filter=Crc24a).
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$TOV_ROOT/scripts/setup.sh"
tov_configure_and_build linux
exec "$TOV_BUILD/linux/bench/tov_bench" "$@"
