#!/usr/bin/env bash
# The Windows build: cross-compiles Tessaline with MinGW-w64 into
# build-windows/ (static x86-64 programs that need nothing installed) and runs
# its test programs under Wine, in a Wine prefix of its own inside
# build-windows/, with the system code page 936 and a virtual X display.
#
#   bash scripts/build-windows.sh            build and test
#   TESSALINE_JOBS=2 bash scripts/build-windows.sh
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${TESSALINE_WINDOWS_BUILD:-build-windows}
jobs=${TESSALINE_JOBS:-$(nproc)}

bash scripts/install-deps.sh --only cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 \
  xvfb xauth imagemagick fonts-noto-cjk fonts-wine libgtest-dev libgmock-dev locales

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f s", b - a }'; }

start=$(seconds)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTESSALINE_WERROR=$werror -DTESSALINE_BUILD_APP=ON "$@"
cmake --build "$build" -j "$jobs"
echo "== Windows build: $(elapsed "$start")"

# Wine: a private prefix, no debug output, code page 936 (Wine takes the
# system code page from the locale variables), no Mono or Gecko installer.
# Wine also hands file names to Linux in the locale's character set, so the
# locale must exist, or every Chinese file name fails: it is made here, in
# build-windows/ (LOCPATH), without touching the system's locales.
export LOCPATH="$root/$build/locale"
if [ ! -f "$LOCPATH/zh_CN.UTF-8/LC_CTYPE" ]; then
  mkdir -p "$LOCPATH"
  localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8"
fi
export WINEPREFIX="$root/$build/wineprefix"
export WINEARCH=win64 WINEDEBUG=-all LC_ALL=zh_CN.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  start=$(seconds)
  wineboot --init
  wineserver --wait
  echo "== wineboot (first start of the prefix): $(elapsed "$start")"
fi
bash scripts/wine-setup.sh

start=$(seconds)
# One wineserver for the whole run (each test program would otherwise start
# its own), and one virtual display for the windows the tests open.
# Wine's own background processes (services, explorer) are started first
# with their output to /dev/null: started by a test, they would hold its
# output pipe open and ctest would wait for them.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  wineserver --persistent=60
  trap "wineserver --kill >/dev/null 2>&1 || true" EXIT
  wineboot </dev/null >/dev/null 2>&1
  ctest --test-dir "$1" --output-on-failure -j "$2"
' bash "$build" "$jobs"
echo "== Windows tests under Wine: $(elapsed "$start")"
