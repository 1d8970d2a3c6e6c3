#!/usr/bin/env bash
# Installs what is missing, builds the program (Release, nothing else) and starts it, with an
# optional EPW or .tvl file to open.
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
./scripts/build.sh release

exec build/release/tavoline "${args[@]}"
