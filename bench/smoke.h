#pragma once
// ctest's smoke run of a benchmark (TAVOLINE_BENCH_SMOKE set, bench/CMakeLists.txt) only shows
// that it still runs: a benchmark that fixes its own number of iterations runs once there.

#include <benchmark/benchmark.h>

#include <QtGlobal>

namespace tavoline::bench {

inline bool smoke_run() { return qEnvironmentVariableIsSet("TAVOLINE_BENCH_SMOKE"); }

inline benchmark::IterationCount iterations(benchmark::IterationCount measured) { return smoke_run() ? 1 : measured; }

}  // namespace tavoline::bench
