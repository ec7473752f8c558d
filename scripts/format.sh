#!/usr/bin/env bash
# The C++ sources in the tree's one style (.clang-format). Without arguments it checks and
# fails on any difference, as CI does; with --fix it rewrites the files in place.
# Assembly, CMake and shell files are not formatted by it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files in style"
fi
