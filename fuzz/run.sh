#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs the container reader's target, or
# with TARGET=epw the EPW reader's.
#   fuzz/run.sh [seconds=300] [extra libFuzzer options...]
# BUILD names the build folder (default build/fuzz); CORPUS the corpus folder (default
# $BUILD/corpus, $BUILD/corpus_epw for the EPW target, seeded from the heads of the EPW files
# in $TAVOLINE_TEST_DATA). Findings land in $BUILD/findings.
set -euo pipefail
cd "$(dirname "$0")/.."

TAVOLINE_WITH_FUZZ=1 ./scripts/install-deps.sh

seconds="${1:-300}"
shift || true
build="${BUILD:-build/fuzz}"
corpus="${CORPUS:-$build/corpus}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVOLINE_FUZZ=ON \
  -DTAVOLINE_BUILD_TESTS=OFF -DTAVOLINE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_COMPILER_LAUNCHER=
cmake --build "$build" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

if [ "${TARGET:-project}" = epw ]; then
  corpus="${CORPUS:-$build/corpus_epw}"
  mkdir -p "$corpus" "$build/findings"
  # The header and the first day, and the first week, of every real file: small enough for the
  # fuzzer to mutate whole, real in every field.
  for file in "${TAVOLINE_TEST_DATA:?names the folder of the real EPW files}"/*.epw; do
    name="$(basename "$file" .epw)"
    head -n 32 "$file" >"$corpus/${name}_day.epw"
    head -n 176 "$file" >"$corpus/${name}_week.epw"
  done
  exec "$build/fuzz/fuzz_epw_read" "$corpus" -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 -artifact_prefix="$build/findings/" -print_final_stats=1 "$@"
fi

mkdir -p "$corpus" "$build/findings"
"$build/fuzz/fuzz_make_seeds" "$corpus"

# rss_limit_mb bounds the process: the reader must stay within its size limits.
"$build/fuzz/fuzz_project_load" "$corpus" -max_total_time="$seconds" -max_len=65536 \
  -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 -artifact_prefix="$build/findings/" -print_final_stats=1 "$@"
