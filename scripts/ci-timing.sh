#!/usr/bin/env bash
# Times .ci/run as CI runs it: a fresh clone of COMMIT (default HEAD), two cores, no compiler
# cache. Prints the wall time, the tests run, the time of each phase and the ten slowest build
# steps and tests. Run it on a quiet machine: other work on cores 0 and 1 counts in the figure.
#   scripts/ci-timing.sh [COMMIT]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$here" rev-parse "${1:-HEAD}")

# Beside this checkout, so that the clone finds ../shared/data/weather as this one does.
clone=$(mktemp -d "$(dirname "$here")/ci-timing.XXXXXX")
log="$here/build/ci-timing.log"
mkdir -p "$here/build"
trap 'rm -rf "$clone"' EXIT
git clone -q --no-checkout "$here" "$clone"
git -C "$clone" checkout -q --detach "$commit"

echo "提交 $commit，克隆于 $clone，输出记录于 $log"
start=$SECONDS
status=0
(cd "$clone" && CCACHE_DISABLE=1 taskset -c 0,1 .ci/run) >"$log" 2>&1 || status=$?
total=$((SECONDS - start))

# Ninja's log: start and end in milliseconds, then the output's mtime and path (v5 and later).
steps() {
  [[ -f "$clone/build/$1/.ninja_log" ]] || return 0
  awk -v preset="$1" '!/^#/ { printf "%8.1f s  %-8s %s\n", ($2 - $1) / 1000, preset, $4 }' "$clone/build/$1/.ninja_log"
}
build_wall() {
  [[ -f "$clone/build/$1/.ninja_log" ]] || { echo 0; return; }
  awk '!/^#/ && $2 > m { m = $2 } END { printf "%.0f", m / 1000 }' "$clone/build/$1/.ninja_log"
}
# The asan build's tests, then the benchmarks' smoke runs in the release build.
tests_wall=$(sed -nE 's/^Total Test time \(real\) = *([0-9.]+) sec/\1/p' "$log" | awk '{ s += $1 } END { if (NR) printf "%.0f", s }')

printf '\n总时长 %d 分 %02d 秒（退出码 %d）\n' $((total / 60)) $((total % 60)) "$status"
grep -E '^[0-9]+% tests passed' "$log" || true
grep -E 'tests? skipped|Not Run' "$log" | head -3 || true
printf '阶段：asan 构建 %s 秒，测试 %s 秒，release 构建（含基准程序）%s 秒，其余（安装检查、配置、启动）%s 秒\n' \
  "$(build_wall asan)" "${tests_wall:-?}" "$(build_wall release)" \
  "$(awk -v t="$total" -v a="$(build_wall asan)" -v b="${tests_wall:-0}" -v c="$(build_wall release)" \
     'BEGIN { printf "%.0f", t - a - b - c }')"
echo
echo "最慢的十个构建步骤："
{ steps asan; steps release; } | sort -rn | head -10
echo
echo "最慢的十个测试："
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *([A-Za-z*]+.*[^ ]) +([0-9.]+) sec$/\3 s  \1  \2/p' "$log" |
  sort -rn | head -10 | awk '{ printf "%8.1f s  %s  %s\n", $1, $3, $4 }'
exit "$status"
