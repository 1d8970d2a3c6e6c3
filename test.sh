#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# and the benchmarks optimised, beside the program, and runs every test and each benchmark once.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/build.sh asan
ctest --preset asan -j "$jobs"

./scripts/build.sh bench
ctest --preset bench -j "$jobs"
