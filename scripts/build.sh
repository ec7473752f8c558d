#!/usr/bin/env bash
# Builds everything (the five DLLs and the five i386 Linux shared objects) and runs the
# example under wine with the deliverable that suits this processor. Arguments go to the
# example: --lib=tovek2 (any deliverable), --svg=FILE (constellation picture), --snr=DB,
# --seed=N; --help lists them.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$TOV_ROOT/scripts/setup.sh"
tov_configure_and_build win
tov_configure_and_build linux
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1
status=0
wine "$TOV_BUILD/win/examples/tov_demo.exe" "$@" || status=$?
wineserver -k 2>/dev/null || true
exit $status
