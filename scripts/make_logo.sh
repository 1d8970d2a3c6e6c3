#!/usr/bin/env bash
# Redraws the logo and the window icons into logos/ (a small Qt program of ours; nothing is
# downloaded). The outputs are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/logo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVOLINE_BUILD_TESTS=OFF -DTAVOLINE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target tavoline_make_logo
"$build/tavoline_make_logo" logos
ls -l logos
