// Opening the largest file the reader accepts, every cell of it repaired, in the real window:
// from the open until the window answers again (the load returns), and until the quality page
// shows its report of the file (its recheck runs on the thread pool meanwhile). Wall time, as
// the user waits it.

#include "charts/plot/style.h"
#include "core/epw_io.h"
#include "main/main_window.h"
#include "support/epw_builder.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/design/design_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/export/export_tab.h"
#include "tabs/overview/overview_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/timeseries/timeseries_tab.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/prompts.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tavoline;

// Every box is acknowledged at once with its default answer, and counted; every file dialog
// is cancelled.
class AcknowledgingPrompts final : public Prompts {
public:
    explicit AcknowledgingPrompts(int& boxes) : boxes_(boxes) {}
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override {
        ++boxes_;
        return default_button != QMessageBox::NoButton ? default_button : QMessageBox::StandardButton(int(buttons));
    }
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }

private:
    int& boxes_;
};

// The window's prompts and every page's (the window's own pages, of these types).
void acknowledge_every_box(MainWindow& window, int& boxes) {
    const auto prompts = [&boxes] { return std::make_unique<AcknowledgingPrompts>(boxes); };
    window.set_prompts(prompts());
    static_cast<OverviewTab*>(window.overview)->set_prompts(prompts());
    static_cast<WindroseTab*>(window.windrose)->set_prompts(prompts());
    static_cast<PsychroTab*>(window.psychro)->set_prompts(prompts());
    window.comfort->set_prompts(prompts());
    static_cast<AirHandlingTab*>(window.air_handling)->set_prompts(prompts());
    static_cast<TimeseriesTab*>(window.timeseries)->set_prompts(prompts());
    static_cast<EditorTab*>(window.editor)->set_prompts(prompts());
    window.quality->set_prompts(prompts());
    static_cast<DesignTab*>(window.design)->set_prompts(prompts());
    static_cast<ExportTab*>(window.export_tab)->set_prompts(prompts());
}

// Runs the event loop until the quality page shows a report of `records` records.
void wait_for_report(const MainWindow& window, std::int64_t records) {
    while (window.quality->report().summary.total != records)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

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

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    plot::init_plot_defaults();
    theme::apply_theme(app, QStringLiteral("dark"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
