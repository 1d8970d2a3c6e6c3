#!/usr/bin/env bash
# Installs what is missing, builds the tests and the benchmarks with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

./scripts/build.sh asan
ctest --preset asan -j "$(nproc 2>/dev/null || echo 2)"
