#!/usr/bin/env bash
# Configures and builds one preset of CMakePresets.json, the one place that says how each
# command builds: "release" for ./run.sh, "asan" for ./test.sh (and both for .ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."

preset=$1
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
