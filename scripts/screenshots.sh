#!/usr/bin/env bash
# Writes the pictures and files for review into DIR: the cases named Screenshots… of every test
# program of the asan build, which ctest leaves out (tests/mains/run_all_tests.h), on the real
# weather files in ../shared/data/weather (or TAVOLINE_TEST_DATA).
#   scripts/screenshots.sh DIR
set -euo pipefail
if (($# != 1)); then
  echo "用法：scripts/screenshots.sh 输出文件夹" >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

./scripts/build.sh asan
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 TAVOLINE_SCREENSHOT_DIR="$out"
status=0
for program in build/asan/tests/tavoline_*_tests; do
  # 77: a case skipped, for a real weather file that is missing.
  "$program" --gtest_filter='*.Screenshots*' || { code=$?; ((code == 77)) || status=$code; }
done
echo "截图与文件：$out"
exit "$status"
