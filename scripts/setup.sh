#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test every deliverable:
# the mingw-w64 i686 cross toolchain and wine for the Windows DLLs, and the i386
# multiarch libraries for the native Linux build; clang, llvm-dlltool and lld-link for the
# fuzzers and the MSVC import libraries; clang-format and python3 for the style and binary
# checks. Quick when everything is there.
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

packages=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386
  g++-multilib
  googletest libgtest-dev:i386 libbenchmark-dev:i386
  cmake ninja-build pkgconf
  clang libclang-rt-14-dev llvm lld clang-format
  valgrind libc6-dbg:i386
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
