#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it, with an optional
# EPW or .tvl file to open.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVOLINE_BUILD_TESTS=OFF -DTAVOLINE_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"

if [[ -x "$build/tavoline" ]]; then
  exec "$build/tavoline" "$@"
fi
echo "已构建核心库与基准程序；主窗口尚未实现，暂无可启动的程序。"
