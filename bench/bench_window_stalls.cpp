// The longest stall of the GUI thread (gui_stall.h) during what a user waits on, in the real
// window on 1, 4 and 12 consecutive years (chicago.epw repeated when TAVOLINE_TEST_DATA names
// the real files, else a synthetic year): a one-cell edit and its undo with every page built,
// opening the file, loading a project saved from it, the autosave of the unsaved project
// (again at the same data, and after an edit), the psychrometric chart switched between its
// points and its frequency grid; and with the year, the theme switch with
// the comfort page in sight, a result tab of it shown after the switch and the comfort page's
// first show, at two window sizes. Each counter is the mean of the iterations' longest stalls,
// `worst_stall_ms` the longest of all, `gui_cpu_ms` the mean CPU time of the GUI thread.

#include "gui_stall.h"
#include "smoke.h"
#include "window_benchmark.h"

#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

using namespace tavoline;
using bench::settle;
using bench::StallMeter;
using bench::window_with_every_page;
using bench::years_file;

// The stalls of the iterations, reported as their mean and their largest, and the GUI thread's
// CPU time from the action until the window is idle again: what the action costs the thread
// apart from waits on the disk, which the stalls include.
struct Stalls {
    double sum = 0.0;
    double worst = 0.0;
    double cpu_sum = 0.0;
    int count = 0;
    template <class Action>
    void measure(StallMeter& meter, const MainWindow& window, Action&& action) {
        meter.start();
        const double cpu_start = bench::cpu_ms();
        action();
        settle(window);
        cpu_sum += bench::cpu_ms() - cpu_start;
        const double ms = meter.stop();
        sum += ms;
        worst = std::max(worst, ms);
        ++count;
    }
    void report(benchmark::State& state, const char* name) const {
        state.counters[name] = count ? sum / count : 0.0;
        state.counters["worst_stall_ms"] = worst;
        state.counters["gui_cpu_ms"] = count ? cpu_sum / count : 0.0;
    }
};

std::unique_ptr<MainWindow> empty_window(QSize size, int& boxes) {
    auto window = std::make_unique<MainWindow>();
    bench::acknowledge_every_box(*window, boxes);
    window->resize(size);
    window->show();
    QApplication::processEvents();
    return window;
}

// Every page built, the editor in sight, and the wind-speed column's model index of a row.
struct EditedWindow {
    EditedWindow(const QString& path) : window(window_with_every_page(path, QSize(1366, 768), boxes)) {
        editor = static_cast<EditorTab*>(window->editor);
        window->tabs->setCurrentWidget(editor);
        settle(*window);
        column = bench::edit_column(*editor, QStringLiteral("wind_speed"));
        settle(*window);
    }
    // A new value in another row each time, as the view's delegate commits it.
    void edit() {
        EPWTableModel& m = *editor->model();
        m.setData(m.index(row, column), QString::number(1 + row % 7) + QStringLiteral(".5"));
        row = (row + 97) % m.rowCount();
    }
    int boxes = 0;
    std::unique_ptr<MainWindow> window;
    EditorTab* editor = nullptr;
    int column = -1;
    int row = 0;
};

// One, four and twelve years; a smoke run shows that each case still runs on the year alone.
void years_of_file(benchmark::internal::Benchmark* b) {
    b->ArgName("years");
    b->Arg(1);
    if (!tavoline::bench::smoke_run()) b->Arg(4)->Arg(12);
}

void BM_EditStall(benchmark::State& state) {
    QTemporaryDir dir;
    EditedWindow w(years_file(dir, int(state.range(0))));
    StallMeter meter;
    Stalls stalls;
    for (auto _ : state) stalls.measure(meter, *w.window, [&] { w.edit(); });
    stalls.report(state, "edit_stall_ms");
}
BENCHMARK(BM_EditStall)->Apply(years_of_file)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(5));

void BM_UndoStall(benchmark::State& state) {
    QTemporaryDir dir;
    EditedWindow w(years_file(dir, int(state.range(0))));
    StallMeter meter;
    Stalls stalls;
    for (auto _ : state) {
        state.PauseTiming();
        w.edit();
        settle(*w.window);
        state.ResumeTiming();
        stalls.measure(meter, *w.window, [&] { w.editor->undo(); });
    }
    stalls.report(state, "undo_stall_ms");
}
BENCHMARK(BM_UndoStall)->Apply(years_of_file)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(5));

// A fresh window each time, the overview in sight as at start-up: `open` opens the file or
// project, and the stall lasts until the quality page shows its report.
template <class Open>
void stalls_of_opening(benchmark::State& state, const char* name, Open&& open) {
    StallMeter meter;
    Stalls stalls;
    for (auto _ : state) {
        state.PauseTiming();
        int boxes = 0;
        auto window = empty_window(QSize(1366, 768), boxes);
        state.ResumeTiming();
        stalls.measure(meter, *window, [&] {
            open(*window);
            bench::wait_for_report(*window, window->epw->n_rows);
        });
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    stalls.report(state, name);
}

void BM_OpenFileStall(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = years_file(dir, int(state.range(0)));
    stalls_of_opening(state, "open_stall_ms", [&](MainWindow& window) { window.load_file(path); });
}
BENCHMARK(BM_OpenFileStall)->Apply(years_of_file)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(3));

// A project the window saved with the file open and every page built.
void BM_LoadProjectStall(benchmark::State& state) {
    QTemporaryDir dir;
    const QString project = QDir(dir.path()).filePath(QStringLiteral("years.tvl"));
    {
        int boxes = 0;
        auto window = window_with_every_page(years_file(dir, int(state.range(0))), QSize(1366, 768), boxes);
        if (!window->session().save_to(project)) throw std::runtime_error("the project was not saved");
    }
    stalls_of_opening(state, "load_stall_ms", [&](MainWindow& window) { window.load_project(project); });
}
BENCHMARK(BM_LoadProjectStall)->Apply(years_of_file)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(3));

// The autosave of a project never saved, made dirty by an edit: each tick again at the same
// data (`edited` 0), or after another edit each time (`edited` 1).
void BM_AutosaveStall(benchmark::State& state) {
    QTemporaryDir dir;
    EditedWindow w(years_file(dir, int(state.range(0))));
    const bool edit_each_time = state.range(1) != 0;
    w.edit();
    settle(*w.window);
    StallMeter meter;
    Stalls stalls;
    for (auto _ : state) {
        if (edit_each_time) {
            state.PauseTiming();
            w.edit();
            settle(*w.window);
            state.ResumeTiming();
        }
        stalls.measure(meter, *w.window, [&] { w.window->session().autosave(); });
    }
    if (!QFileInfo::exists(w.window->session().recovery_path())) throw std::runtime_error("no recovery file was written");
    stalls.report(state, "autosave_stall_ms");
}
BENCHMARK(BM_AutosaveStall)
    ->ArgNames({"years", "edited"})
    ->ArgsProduct({tavoline::bench::smoke_run() ? std::vector<std::int64_t>{1} : std::vector<std::int64_t>{1, 4, 12}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavoline::bench::iterations(5));

// The psychrometric chart in sight, switched from its points to its frequency grid and back,
// as a click on either button does.
void BM_PsychroRedrawStall(benchmark::State& state) {
    QTemporaryDir dir;
    int boxes = 0;
    auto window = window_with_every_page(years_file(dir, int(state.range(0))), QSize(1366, 768), boxes);
    window->tabs->setCurrentWidget(window->psychro);
    settle(*window);
    auto* scatter = test::find_named<QRadioButton>(*window->psychro, "rb_scatter");
    auto* density = test::find_named<QRadioButton>(*window->psychro, "rb_density");
    StallMeter meter;
    Stalls stalls;
    bool grid = false;
    for (auto _ : state) {
        QRadioButton* button = (grid = !grid) ? density : scatter;
        stalls.measure(meter, *window, [&] { button->click(); });
    }
    stalls.report(state, "redraw_stall_ms");
}
BENCHMARK(BM_PsychroRedrawStall)->Apply(years_of_file)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(6));

// The two common screen sizes.
void window_sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height"});
    b->Args({1366, 768});
    b->Args({1920, 1080});
}

void BM_ComfortThemeSwitchStall(benchmark::State& state) {
    QTemporaryDir dir;
    int boxes = 0;
    auto window = window_with_every_page(years_file(dir, 1), QSize(int(state.range(0)), int(state.range(1))), boxes);
    window->tabs->setCurrentWidget(window->comfort);
    settle(*window);
    StallMeter meter;
    Stalls stalls;
    for (auto _ : state) stalls.measure(meter, *window, [&] { window->toggle_theme(); });
    stalls.report(state, "switch_stall_ms");
}
BENCHMARK(BM_ComfortThemeSwitchStall)
    ->Apply(window_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavoline::bench::iterations(4));

// After a switch with the comfort page in sight, one of its other result tabs shown: the tabs a
// switch leaves out of sight take on the theme then. Each tab was shown once before.
void BM_ComfortTabAfterSwitchStall(benchmark::State& state) {
    QTemporaryDir dir;
    int boxes = 0;
    auto window = window_with_every_page(years_file(dir, 1), QSize(int(state.range(0)), int(state.range(1))), boxes);
    window->tabs->setCurrentWidget(window->comfort);
    auto* results = window->comfort->findChild<QTabWidget*>(QStringLiteral("result_tabs"));
    if (!results || results->count() < 2) throw std::runtime_error("the comfort page has no result tabs");
    for (int i = results->count() - 1; i >= 0; --i) {
        results->setCurrentIndex(i);
        settle(*window);
    }
    StallMeter meter;
    Stalls stalls;
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        results->setCurrentIndex(0);
        window->toggle_theme();
        settle(*window);
        state.ResumeTiming();
        stalls.measure(meter, *window, [&] { results->setCurrentIndex(1 + shown++ % (results->count() - 1)); });
    }
    stalls.report(state, "tab_stall_ms");
}
BENCHMARK(BM_ComfortTabAfterSwitchStall)
    ->Apply(window_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavoline::bench::iterations(4));

// The comfort page shown for the first time with the year open.
void BM_ComfortFirstShowStall(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = years_file(dir, 1);
    StallMeter meter;
    Stalls stalls;
    for (auto _ : state) {
        state.PauseTiming();
        int boxes = 0;
        auto window = empty_window(QSize(int(state.range(0)), int(state.range(1))), boxes);
        window->load_file(path);
        bench::wait_for_report(*window, window->epw->n_rows);
        settle(*window);
        state.ResumeTiming();
        stalls.measure(meter, *window, [&] { window->tabs->setCurrentWidget(window->comfort); });
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    stalls.report(state, "first_show_stall_ms");
}
BENCHMARK(BM_ComfortFirstShowStall)
    ->Apply(window_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavoline::bench::iterations(3));

}  // namespace

TAVOLINE_WINDOW_BENCHMARK_MAIN()
