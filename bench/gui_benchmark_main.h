#pragma once
// The main of benchmark programs that paint: text needs the GUI application's font database.
// No display is used.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>

#define TAVOLINE_GUI_BENCHMARK_MAIN()                                        \
    int main(int argc, char** argv) {                                        \
        setenv("QT_QPA_PLATFORM", "offscreen", 0);                           \
        QGuiApplication app(argc, argv);                                     \
        benchmark::Initialize(&argc, argv);                                  \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;    \
        benchmark::RunSpecifiedBenchmarks();                                 \
        benchmark::Shutdown();                                               \
        return 0;                                                            \
    }
