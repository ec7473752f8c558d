# Sourced by the scripts: build directories and a quiet, self-contained wine.
TOV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOV_BUILD=${TOV_BUILD:-$TOV_ROOT/build}
export WINEPREFIX=${WINEPREFIX:-$TOV_BUILD/win/wineprefix}
export WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
TOV_JOBS=${TOV_JOBS:-$(nproc)}

tov_configure_and_build() {  # tov_configure_and_build win|linux [cmake args...]
  local platform=$1
  shift
  local toolchain=$TOV_ROOT/cmake/toolchain-mingw-i686.cmake
  [ "$platform" = linux ] && toolchain=$TOV_ROOT/cmake/toolchain-linux-i386.cmake
  cmake -S "$TOV_ROOT" -B "$TOV_BUILD/$platform" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "$@" >/dev/null
  cmake --build "$TOV_BUILD/$platform" -j "$TOV_JOBS"
}
