// Opening a project whose air-handling page holds many states in the real window: the wall
// time from the open until the window has shown it, and the memory that stays resident above
// the empty window (and its peak on the way), at sizes that must grow linearly.

#include "air_states.h"
#include "resident_memory.h"
#include "window_benchmark.h"

#include "core/epw_io.h"
#include "core/project_io.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using namespace tavoline;
using bench::acknowledge_every_box;
using bench::resident_mib;
using bench::restart_peak;

void BM_OpenAirProject(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString year = bench::year_file(dir);
    QString project;
    {
        const EPWData data = epw_io::parse(year);
        project_io::SaveOptions options;
        // One process for every fourth state: 60,000 states then fit the manifest's size limit.
        options.state = {{"air_handling", bench::many_air_states(count, 4)}};
        project = project_io::save(QDir(dir.path()).filePath(QStringLiteral("air.tvl")), &data, options).path;
    }
    double seconds = 0.0, kept = 0.0, peak = 0.0;
    for (auto _ : state) {
        // A fresh window each time, so that every run starts from the empty one.
        auto window = std::make_unique<MainWindow>();
        int boxes = 0;
        acknowledge_every_box(*window, boxes);
        window->show();
        QApplication::processEvents();
        const double empty = restart_peak();
        QElapsedTimer clock;
        clock.start();
        window->load_project(project);
        bench::wait_for_report(*window, window->epw->n_rows);
        QApplication::processEvents();  // the page painted, as the user waits for it
        seconds = std::max(seconds, double(clock.nsecsElapsed()) / 1e9);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        peak = std::max(peak, resident_mib("VmHWM") - empty);
        malloc_trim(0);
        kept = std::max(kept, resident_mib("VmRSS") - empty);
        const auto* air = static_cast<const AirHandlingTab*>(window->air_handling);
        state.counters["states"] = double(air->model().states().size());
        state.counters["boxes"] = double(boxes);
        window.reset();
        QApplication::processEvents();
    }
    state.counters["kept_MiB"] = kept;
    state.counters["peak_rise_MiB"] = peak;
}
BENCHMARK(BM_OpenAirProject)
    ->Arg(0)->Arg(5000)->Arg(20000)->Arg(60000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

TAVOLINE_WINDOW_BENCHMARK_MAIN()
