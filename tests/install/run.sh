#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and builds small consumers against the
# installed tree the way README.md ("Using it from a project") says, then runs them:
# find_package(tov) with the configure line given there, pkg-config, and on Windows the MSVC
# import library (clang for i686-pc-windows-msvc and lld-link); on Linux a 64-bit consumer
# and a 64-bit compile of tov.h are refused with the reason.
# Usage: run.sh linux|win BUILD_DIR
set -euo pipefail
platform=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tov-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
echo "== installed"
(cd "$prefix" && find . \( -type f -o -type l \) | sort)

config=$(cd "$prefix" && find . -name tovConfig.cmake -printf "%P\n")
[ -n "$config" ] || fail "no tovConfig.cmake"
libdir=$(dirname "$(dirname "$(dirname "$config")")")   # <libdir>/cmake/tov/tovConfig.cmake
cmakedir=$prefix/$libdir/cmake/tov
expect=("include/tov.h" "$libdir/cmake/tov/tovConfigVersion.cmake" "$libdir/pkgconfig/tov.pc"
  "$libdir/cmake/tov/toolchain-linux-i386.cmake" "$libdir/cmake/tov/toolchain-mingw-i686.cmake")
soversion=$(sed -nE 's/^Version: ([0-9]+)\..*/\1/p' "$prefix/$libdir/pkgconfig/tov.pc")
for name in tovek2 tovem3 toven4 toveq5 tover6 tovcore; do
  if [ "$platform" = win ]; then
    expect+=("bin/$name.dll" "$libdir/lib$name.dll.a")
    [ "$name" = tovcore ] || expect+=("$libdir/$name.lib" "$libdir/tov_stdcall.def")
  else
    # The link-time name and the SONAME are links to the one versioned file.
    expect+=("$libdir/lib$name.so" "$libdir/lib$name.so.$soversion")
    [ -L "$prefix/$libdir/lib$name.so" ] && [ -L "$prefix/$libdir/lib$name.so.$soversion" ] ||
      fail "lib$name.so and lib$name.so.$soversion are not links"
    soname=$(readelf -d -W "$prefix/$libdir/lib$name.so" | sed -nE 's/.*\(SONAME\).*\[(.*)\]/\1/p')
    [ "$soname" = "lib$name.so.$soversion" ] || fail "lib$name.so has SONAME '$soname'"
  fi
  [ "$name" = tovcore ] || expect+=("$libdir/pkgconfig/$name.pc")
done
for f in "${expect[@]}"; do [ -e "$prefix/${f#./}" ] || fail "missing $f"; done

ext=""
runtime=$prefix/$libdir
run=()
if [ "$platform" = win ]; then
  ext=.exe
  runtime=$prefix/bin
  run=(wine)
  export WINEPATH=""
fi
# Nothing but what the README gives: no loader path, run from elsewhere.
unset LD_LIBRARY_PATH
cd "$work"

echo "== find_package(tov)"
if [ "$platform" = win ]; then
  configure=(-DCMAKE_TOOLCHAIN_FILE="$cmakedir/toolchain-mingw-i686.cmake" -Dtov_DIR="$cmakedir")
else
  configure=(-DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_PREFIX_PATH="$prefix")
fi
echo "cmake ${configure[*]}"
cmake -S "$here/consumer" -B "$work/build" -G Ninja "${configure[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "consumer configure"; }
cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "consumer build"; }
if [ "$platform" = win ]; then
  # Without the DLL folder on the search path the program cannot start: wine's exit code 53.
  rc=0
  wine "$work/build/linked_tovek2.exe" >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq 53 ] || fail "linked_tovek2.exe without WINEPATH exited $rc, expected 53"
  WINEPATH=$(winepath -w "$runtime" 2>/dev/null)
else
  needed=$(readelf -d -W "$work/build/linked_tovek2" | sed -nE 's/.*\(NEEDED\).*\[(libtov.*)\]/\1/p')
  [ "$needed" = "libtovek2.so.$soversion" ] || fail "linked_tovek2 needs '$needed'"
fi
for code in k2 m3 n4 q5 r6; do
  "${run[@]}" "$work/build/linked_tove$code$ext" || fail "linked_tove$code"
done
"${run[@]}" "$work/build/loaded$ext" "$runtime" || fail "loaded"

echo "== pkg-config"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig
version=$(pkg-config --modversion tov)
[ "$version" = "$(pkg-config --modversion tovek2)" ] || fail "versions of tov.pc and tovek2.pc differ"
echo "tov $version: $(pkg-config --cflags --libs tovek2)"
if [ "$platform" = win ]; then
  # shellcheck disable=SC2046
  i686-w64-mingw32-gcc -Wall -Wextra -Werror "$here/consumer/pkgconfig.c" $(pkg-config --cflags --libs tovek2) \
    -o "$work/pc.exe" || fail "pkg-config build"
  wine "$work/pc.exe" || fail "pkg-config program"

  echo "== MSVC import library"
  clang --target=i686-pc-windows-msvc -ffreestanding -O1 -Wall -Wextra -Werror -I"$prefix/include" \
    -c "$here/consumer/msvc.c" -o "$work/msvc.obj" || fail "MSVC-style compile"
  # The installed import library, and one made from the installed .def as the README says.
  llvm-dlltool -m i386 --kill-at -d "$prefix/$libdir/tov_stdcall.def" -D tovek2.dll -l "$work/own.lib" ||
    fail "llvm-dlltool with the installed .def"
  for implib in "$prefix/$libdir/tovek2.lib" "$work/own.lib"; do
    lld-link /nologo /nodefaultlib /entry:start /subsystem:console /machine:x86 "$work/msvc.obj" "$implib" \
      /out:"$work/msvc.exe" || fail "lld-link with $implib"
    wine "$work/msvc.exe" || fail "MSVC-linked program with $implib (exit $?)"
  done
else
  # shellcheck disable=SC2046
  gcc -m32 -Wall -Wextra -Werror "$here/consumer/pkgconfig.c" $(pkg-config --cflags --libs tovek2) -o "$work/pc" ||
    fail "pkg-config build"
  "$work/pc" || fail "pkg-config program (no run path?)"

  echo "== a 64-bit consumer is refused"
  if cmake -S "$here/consumer" -B "$work/build64" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/b64.log" 2>&1; then
    fail "find_package(tov) accepted a 64-bit project"
  fi
  grep -q "32bit" "$work/b64.log" || { cat "$work/b64.log"; fail "64-bit refusal without the reason"; }

  echo "== a 64-bit compile of tov.h stops with one error"
  if gcc -m64 -fsyntax-only -Wall -Wextra -I"$prefix/include" "$here/consumer/pkgconfig.c" 2>"$work/h64.log"; then
    fail "tov.h compiled for x86-64"
  fi
  [ "$(grep -c ': error:' "$work/h64.log")" -eq 1 ] && grep -q "32-bit x86 only" "$work/h64.log" &&
    ! grep -q warning "$work/h64.log" || { cat "$work/h64.log"; fail "not one clear error"; }
fi
echo "install test passed"
