#!/usr/bin/env bash
# Builds everything (the five DLLs and the five i386 Linux shared objects) and runs the
# example under wine.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$TOV_ROOT/scripts/setup.sh"
tov_configure_and_build win
tov_configure_and_build linux
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1
wine "$TOV_BUILD/win/examples/tov_versions.exe" "$@"
wineserver -k 2>/dev/null || true
