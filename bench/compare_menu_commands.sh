#!/usr/bin/env bash
# Builds the editing menu benchmark (Release, its own build folder) and runs
# it: find and replace, every whole-document menu command and the identity
# check in the offscreen window against awk, sed or tr on the same
# 1,000,000-line file, and the selection-matched clean-ups with 100,000
# selected lines, with the side-by-side table at the end.
#   bench/compare_menu_commands.sh [--lines=N] [google benchmark flags]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TESSALINE_BENCH_BUILD:-/tmp/tessaline-bench-menu-commands}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_menu_commands
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$build/bench/bench_menu_commands" "$@"
