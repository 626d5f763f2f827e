#!/usr/bin/env bash
# Installs what is missing, builds Tessaline (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALINE_BUILD_BENCH=OFF
cmake --build build --target tessaline
exec ./build/src/app/tessaline "$@"
