#pragma once
// What benchmarks of the whole main window share: the GUI thread's own CPU time, boxes that
// answer themselves, and a main with the window's application, chart defaults and theme.

#include "charts/plot/style.h"
#include "main/main_window.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/design/design_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/editor/editor_table.h"
#include "tabs/export/export_tab.h"
#include "tabs/overview/overview_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/timeseries/timeseries_tab.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/prompts.h"
#include "ui/theme.h"

#include "shared_year.h"

#include "support/find_named.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QSize>
#include <QTabWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <stdexcept>

namespace tavoline::bench {

// CPU time of this thread: other builds on the machine do not count.
inline double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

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
inline void acknowledge_every_box(MainWindow& window, int& boxes) {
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

// Runs the event loop until the quality page shows a report of `records` records: the last
// of the work that opening a file starts.
inline void wait_for_report(const MainWindow& window, std::int64_t records) {
    while (window.quality->report().summary.total != records)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// The editor's table column of `field`, chosen as the field to edit.
inline int edit_column(EditorTab& editor, const QString& field) {
    auto* var = test::find_named<QComboBox>(editor, "var");
    var->setCurrentIndex(var->findData(field));
    const EPWTableModel& model = *editor.model();
    for (int c = EPWTableModel::BASE_COLUMNS; c < model.columnCount(); ++c) {
        if (model._var_of(c) == field) return c;
    }
    throw std::runtime_error("no editor column of the field");
}

// Runs the event loop until the window's background work has ended and for longer than any
// debounced redraw waits.
inline void settle(const MainWindow& window) {
    do {
        QEventLoop loop;
        QTimer::singleShot(400, &loop, &QEventLoop::quit);
        loop.exec();
    } while (window.background_tasks_active());
}

// The file open at the given size, every page shown once, then the last page left in sight.
inline std::unique_ptr<MainWindow> window_with_every_page(const QString& path, QSize size, int& boxes) {
    auto window = std::make_unique<MainWindow>();
    acknowledge_every_box(*window, boxes);
    window->resize(size);
    window->show();
    QApplication::processEvents();
    window->load_file(path);
    wait_for_report(*window, window->epw->n_rows);
    for (TabPage* page : window->pages()) {
        window->tabs->setCurrentWidget(page);
        settle(*window);
    }
    return window;
}

}  // namespace tavoline::bench

#define TAVOLINE_WINDOW_BENCHMARK_MAIN()                                  \
    int main(int argc, char** argv) {                                     \
        qputenv("QT_QPA_PLATFORM", "offscreen");                          \
        QApplication app(argc, argv);                                     \
        tavoline::plot::init_plot_defaults();                             \
        tavoline::theme::apply_theme(app, QStringLiteral("dark"));        \
        benchmark::Initialize(&argc, argv);                               \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        benchmark::RunSpecifiedBenchmarks();                              \
        benchmark::Shutdown();                                            \
        return 0;                                                         \
    }
