#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it, with an optional
# EPW or .tvl file to open.
set -euo pipefail

# A file named relative to the caller's folder keeps its meaning after the cd below.
args=()
for arg in "$@"; do
  if [[ "$arg" != /* && -e "$arg" ]]; then
    args+=("$PWD/$arg")
  else
    args+=("$arg")
  fi
done
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVOLINE_BUILD_TESTS=OFF -DTAVOLINE_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"

exec "$build/tavoline" "${args[@]}"
