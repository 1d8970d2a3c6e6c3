// The GUI thread's time for what a user waits on in the window with a whole year open: the
// first show of every page after the file opens, and, after one re-analysis on the comfort
// page, the drawing of each of its result tabs. CPU time of the GUI thread, in milliseconds,
// one counter per page and per tab. The year is chicago.epw when TAVOLINE_TEST_DATA names the
// real files, otherwise a synthetic year of the same length.

#include "smoke.h"
#include "window_benchmark.h"


#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>

#include <array>
#include <string>
#include <utility>

namespace {

using namespace tavoline;
using bench::cpu_ms;
using bench::year_file;

// A window with the year open and everything the open started finished.
std::unique_ptr<MainWindow> window_with_year(const QString& path, int& boxes) {
    auto window = std::make_unique<MainWindow>();
    bench::acknowledge_every_box(*window, boxes);
    window->resize(1366, 768);
    window->show();
    QApplication::processEvents();
    window->load_file(path);
    bench::wait_for_report(*window, window->epw->n_rows);
    QApplication::processEvents();
    return window;
}

// The GUI thread's time from a change to the window having answered it, painting included.
template <class Change>
double answered_ms(Change&& change) {
    const double start = cpu_ms();
    change();
    QApplication::processEvents();
    QApplication::processEvents();
    return cpu_ms() - start;
}

void BM_FirstShowOfEveryPage(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = year_file(dir);
    int boxes = 0;
    std::array<double, 10> ms{};
    for (auto _ : state) {
        state.PauseTiming();
        auto window = window_with_year(path, boxes);
        const std::array<TabPage*, 10> pages = window->pages();
        state.ResumeTiming();
        // The first page is current when the file opens; the others are shown for the first
        // time, in the tab bar's order, and the first once more after them.
        for (std::size_t i = 1; i < pages.size(); ++i)
            ms[i] += answered_ms([&] { window->tabs->setCurrentWidget(pages[i]); });
        ms[0] += answered_ms([&] { window->tabs->setCurrentWidget(pages[0]); });
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    constexpr std::array<const char*, 10> names{"overview", "windrose", "psychro", "comfort", "air",
                                                "timeseries", "editor", "quality", "design", "export"};
    for (std::size_t i = 0; i < ms.size(); ++i)
        state.counters[std::string("page_") + names[i] + "_ms"] = ms[i] / double(state.iterations());
}
BENCHMARK(BM_FirstShowOfEveryPage)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(2));

// The user's steps: with one result tab shown, 强制同步并重新分析, then a click on another
// result tab. Each tab is drawn once per analysis, when it is first shown after it; the tab
// shown during the analysis is drawn as the result arrives, which `reanalysis_ms` includes
// (the analysis itself runs here on the GUI thread too).
void BM_ComfortResultTabsAfterReanalysis(benchmark::State& state) {
    QTemporaryDir dir;
    int boxes = 0;
    auto window = window_with_year(year_file(dir), boxes);
    window->tabs->setCurrentWidget(window->comfort);
    auto* tabs = window->comfort->findChild<QTabWidget*>(QStringLiteral("result_tabs"));
    constexpr int GIVONI = 1;
    constexpr std::array<const char*, 5> names{"utci", "givoni", "indoor", "hourly", "method"};
    std::array<double, 5> ms{};
    double reanalysis = 0.0;
    for (auto _ : state) {
        for (int tab = 0; tab < tabs->count(); ++tab) {
            // The tab before it is shown during the analysis; Givoni's turn comes after UTCI's.
            tabs->setCurrentIndex(tab == GIVONI ? 0 : GIVONI);
            QApplication::processEvents();
            reanalysis += answered_ms([&] { window->comfort->refresh_analysis(false, true); });
            ms[std::size_t(tab)] += answered_ms([&] { tabs->setCurrentIndex(tab); });
        }
    }
    const auto n = double(state.iterations());
    for (std::size_t i = 0; i < ms.size(); ++i) state.counters[std::string("tab_") + names[i] + "_ms"] = ms[i] / n;
    state.counters["reanalysis_ms"] = reanalysis / (n * double(tabs->count()));
}
BENCHMARK(BM_ComfortResultTabsAfterReanalysis)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(2));

}  // namespace

TAVOLINE_WINDOW_BENCHMARK_MAIN()
