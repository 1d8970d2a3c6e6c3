// A one-cell edit of a year in the real window, every page built, on a disk whose every flush
// (fsync, fdatasync) takes 300 ms, as a busy or network disk may: the longest stall of the GUI
// thread during the edit, and how many flushes the edit waited for. The edit must not wait for
// the disk; the settings file is flushed when a setting changes, never inside an edit.

#include "gui_stall.h"
#include "smoke.h"
#include "window_benchmark.h"

#include <QTemporaryDir>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

std::atomic<bool> slow_disk{false};
std::atomic<int> flushes{0};

template <class Real>
Real real_function(const char* name) {
    return reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name));
}

void slow_flush() {
    if (!slow_disk) return;
    ++flushes;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

}  // namespace

// The program's and Qt's flushes come here before the C library's.
extern "C" int fsync(int fd) {
    static const auto real = real_function<int (*)(int)>("fsync");
    slow_flush();
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = real_function<int (*)(int)>("fdatasync");
    slow_flush();
    return real(fd);
}

namespace {

using namespace tavoline;
using bench::settle;

void BM_OneCellEditOnSlowDisk(benchmark::State& state) {
    QTemporaryDir dir;
    int boxes = 0;
    auto window = bench::window_with_every_page(bench::year_file(dir), QSize(1366, 768), boxes);
    // The psychrometric page out of sight, as when the user edits in the data editor.
    auto* editor = static_cast<EditorTab*>(window->editor);
    window->tabs->setCurrentWidget(editor);
    settle(*window);
    EPWTableModel& model = *editor->model();
    const int column = bench::edit_column(*editor, QStringLiteral("wind_speed"));
    settle(*window);
    bench::StallMeter meter;
    double sum = 0.0, worst = 0.0;
    int row = 0;
    flushes = 0;
    for (auto _ : state) {
        meter.start();
        slow_disk = true;
        model.setData(model.index(row, column), QString::number(1 + row % 7) + QStringLiteral(".5"));
        // What the edit posted runs too: a store that flushed on its next turn would show here.
        QApplication::processEvents();
        QApplication::processEvents();
        slow_disk = false;
        const double ms = meter.stop();
        sum += ms;
        worst = std::max(worst, ms);
        settle(*window);
        row += 97;
    }
    state.counters["edit_stall_ms"] = sum / double(state.iterations());
    state.counters["worst_stall_ms"] = worst;
    state.counters["flushes_per_edit"] = double(flushes) / double(state.iterations());
}
BENCHMARK(BM_OneCellEditOnSlowDisk)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(6));

}  // namespace

TAVOLINE_WINDOW_BENCHMARK_MAIN()
