// Start-up: the one-time chart set-up (the font database's first scan), and building and first
// showing the main window, with the time each page's constructor takes reported beside the
// whole, so that a slow start names its cause.

#include "smoke.h"
#include "window_benchmark.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace tavoline;
using bench::cpu_ms;

// Wraps each page's construction in a timer; CPU milliseconds by page.
struct TimedPages {
    std::map<std::string, double> ms;

    template <class T>
    std::function<T*(PageHost&)> timed(const char* name) {
        return [this, name](PageHost& host) {
            const double start = cpu_ms();
            T* page = new T(host);
            ms[name] += cpu_ms() - start;
            return page;
        };
    }

    PageFactory factory() {
        return {timed<OverviewTab>("overview"),    timed<WindroseTab>("windrose"),
                timed<PsychroTab>("psychro"),      timed<ComfortTab>("comfort"),
                timed<AirHandlingTab>("air"),      timed<TimeseriesTab>("timeseries"),
                timed<EditorTab>("editor"),        timed<QualityTab>("quality"),
                timed<DesignTab>("design"),        timed<ExportTab>("export")};
    }
};

// The window as start-up builds it (pages counted apart), and its first show: polishing the
// style sheet and laying out the visible page.
void BM_MainWindow(benchmark::State& state) {
    TimedPages pages;
    double build_ms = 0.0, show_ms = 0.0;
    std::map<std::string, double> widgets;
    for (auto _ : state) {
        double start = cpu_ms();
        auto window = std::make_unique<MainWindow>(pages.factory());
        build_ms += cpu_ms() - start;
        start = cpu_ms();
        window->show();
        QApplication::processEvents();
        show_ms += cpu_ms() - start;
        state.PauseTiming();
        for (TabPage* page : window->pages()) {
            widgets[page->metaObject()->className()] = double(page->findChildren<QWidget*>().size());
        }
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    const auto n = double(state.iterations());
    double in_pages = 0.0;
    for (const auto& [name, ms] : pages.ms) {
        state.counters["page_" + name + "_ms"] = ms / n;
        in_pages += ms / n;
    }
    for (const auto& [name, count] : widgets) state.counters[std::string("widgets_") + name] = count;
    state.counters["build_ms"] = build_ms / n;
    state.counters["pages_ms"] = in_pages;
    state.counters["show_ms"] = show_ms / n;
}
BENCHMARK(BM_MainWindow)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(5));

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TAVOLINE_SETTINGS_FILE", QByteArray("/tmp/tavoline_bench_startup.ini"));
    QApplication app(argc, argv);
    // The first use of the font database scans the system's fonts: measured once, apart.
    const double start = cpu_ms();
    plot::init_plot_defaults();
    const double first_init_ms = cpu_ms() - start;
    theme::apply_theme(app, QStringLiteral("dark"));
    benchmark::AddCustomContext("first_init_plot_defaults_ms", std::to_string(first_init_ms));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
