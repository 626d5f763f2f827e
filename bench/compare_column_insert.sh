#!/usr/bin/env bash
# Builds the column insertion benchmark (Release, its own build folder) and
# runs it: every mode of the command in the offscreen window against awk on
# the same 1,000,000-line file, with the side-by-side table at the end.
#   bench/compare_column_insert.sh [--lines=N] [google benchmark flags]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TESSALINE_BENCH_BUILD:-/tmp/tessaline-bench-column-insert}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_column_insert
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$build/bench/bench_column_insert" "$@"
