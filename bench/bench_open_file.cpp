// Opening the largest file the reader accepts, every cell of it repaired, in the real window:
// from the open until the window answers again (the load returns), and until the quality page
// shows its report of the file (its recheck runs on the thread pool meanwhile). Wall time, as
// the user waits it.

#include "window_benchmark.h"

#include "core/epw_io.h"
#include "support/epw_builder.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

using namespace tavoline;
using bench::acknowledge_every_box;
using bench::wait_for_report;

void BM_OpenWorstAcceptedFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString worst = test::write_worst_accepted_file(dir, false);
    const QString small = test::EpwBuilder::days(QDate(2001, 6, 1), 1).write(dir, QStringLiteral("day.epw"));
    MainWindow window;
    int boxes = 0;
    acknowledge_every_box(window, boxes);
    window.show();
    QApplication::processEvents();
    double answered_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        window.load_file(small);
        wait_for_report(window, 24);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        window.load_file(worst);
        answered_ms += double(clock.nsecsElapsed()) / 1e6;
        wait_for_report(window, epw_io::MAX_RECORDS);
    }
    state.counters["answered_ms"] = answered_ms / double(state.iterations());
    state.counters["boxes"] = double(boxes) / double(state.iterations() + 1);
    state.counters["rows"] = double(window.quality->report().issues.size());
}
BENCHMARK(BM_OpenWorstAcceptedFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

TAVOLINE_WINDOW_BENCHMARK_MAIN()
