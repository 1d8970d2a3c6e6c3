#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

if [[ -z "${TAVOLINE_TEST_DATA:-}" && -d ../shared/data/weather ]]; then
  export TAVOLINE_TEST_DATA="$(cd ../shared/data/weather && pwd)"
fi

jobs=$(nproc 2>/dev/null || echo 2)
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTAVOLINE_SANITIZE=ON -DTAVOLINE_WERROR=ON -DTAVOLINE_BUILD_TESTS=ON -DTAVOLINE_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
# Qt and fontconfig keep caches until exit; leaks are not what these runs look for.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
