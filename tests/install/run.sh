#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and builds a small consumer project against
# the installed tree, through find_package(tov) and through pkg-config, then runs it.
# Usage: run.sh linux|win BUILD_DIR TOOLCHAIN_FILE
set -euo pipefail
platform=$1
build=$2
toolchain=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tov-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
echo "== installed"
(cd "$prefix" && find . -type f | sort)

config=$(cd "$prefix" && find . -name tovConfig.cmake -printf "%P\n")
[ -n "$config" ] || fail "no tovConfig.cmake"
libdir=$(dirname "$(dirname "$(dirname "$config")")")   # <libdir>/cmake/tov/tovConfig.cmake
expect=("include/tov.h" "$libdir/cmake/tov/tovConfigVersion.cmake" "$libdir/pkgconfig/tov.pc")
for code in k2 m3 n4 q5 r6; do
  if [ "$platform" = win ]; then
    expect+=("bin/tove$code.dll" "$libdir/libtove$code.dll.a")
  else
    expect+=("$libdir/libtove$code.so")
  fi
  expect+=("$libdir/pkgconfig/tove$code.pc")
done
if [ "$platform" = win ]; then expect+=("bin/tovcore.dll" "$libdir/libtovcore.dll.a"); else expect+=("$libdir/libtovcore.so"); fi
for f in "${expect[@]}"; do [ -f "$prefix/${f#./}" ] || fail "missing $f"; done

runtime=$prefix/$libdir
run=()
if [ "$platform" = win ]; then
  runtime=$prefix/bin
  export WINEPATH
  WINEPATH=$(winepath -w "$runtime" 2>/dev/null)
  run=(wine)
fi

echo "== find_package(tov)"
cmake -S "$here/consumer" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$prefix" -Dtov_DIR="$prefix/$libdir/cmake/tov" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "consumer configure"; }
cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "consumer build"; }
ext=""
[ "$platform" = win ] && ext=.exe
for code in k2 m3 n4 q5 r6; do
  "${run[@]}" "$work/build/linked_tove$code$ext" || fail "linked_tove$code"
done
"${run[@]}" "$work/build/loaded$ext" "$runtime" || fail "loaded"

echo "== pkg-config"
if ! command -v pkg-config >/dev/null; then
  echo "pkg-config not found: that part skipped"
  echo "install test passed"
  exit 0
fi
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig
version=$(pkg-config --modversion tov)
[ "$version" = "$(pkg-config --modversion tovek2)" ] || fail "versions of tov.pc and tovek2.pc differ"
echo "tov $version: $(pkg-config --cflags --libs tovek2)"
if [ "$platform" = win ]; then
  # shellcheck disable=SC2046
  i686-w64-mingw32-gcc "$here/consumer/pkgconfig.c" $(pkg-config --cflags --libs tovek2) -o "$work/pc.exe" ||
    fail "pkg-config build"
  wine "$work/pc.exe" || fail "pkg-config program"
else
  # shellcheck disable=SC2046
  gcc -m32 "$here/consumer/pkgconfig.c" $(pkg-config --cflags --libs tovek2) -Wl,-rpath,"$runtime" -o "$work/pc" ||
    fail "pkg-config build"
  "$work/pc" || fail "pkg-config program"

  echo "== a 64-bit consumer is refused"
  if cmake -S "$here/consumer" -B "$work/build64" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/b64.log" 2>&1; then
    fail "find_package(tov) accepted a 64-bit project"
  fi
  grep -q "32bit" "$work/b64.log" || { cat "$work/b64.log"; fail "64-bit refusal without the reason"; }
fi
echo "install test passed"
