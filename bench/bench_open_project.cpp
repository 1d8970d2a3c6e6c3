// Opening a project of one hourly year in the real window while its recorded source path now
// names a sparse 20 GiB file: the source check must not read it. Wall time from the open
// until the load returns, with the source's size recorded in the project and without it (as
// older projects were saved). A project whose source is the year itself is the reference.

#include "window_benchmark.h"

#include "core/epw_io.h"
#include "core/project_io.h"
#include "support/epw_builder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

using namespace tavoline;
using bench::acknowledge_every_box;

enum class Source { Year, SparseSized, SparseUnsized };

void BM_OpenProject(benchmark::State& state, Source kind) {
    QTemporaryDir dir;
    const QString year = test::EpwBuilder::common_year().write(dir, QStringLiteral("year.epw"));
    const EPWData data = epw_io::parse(year);
    const QString source = kind == Source::Year ? year : QDir(dir.path()).filePath(QStringLiteral("huge.epw"));
    constexpr qint64 HUGE_BYTES = qint64(20) << 30;
    if (kind != Source::Year) {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(HUGE_BYTES)) {
            state.SkipWithError("cannot make a sparse file");
            return;
        }
    }
    project_io::SaveOptions options;
    options.source_path = source;
    // The digest of the file the data came from, and, where recorded, the size the path now has.
    options.source_sha256 = *project_io::sha256_file_upper(year);
    if (kind == Source::SparseSized) options.source_size = HUGE_BYTES;
    const QString project = project_io::save(QDir(dir.path()).filePath(QStringLiteral("p.tvl")), &data, options).path;

    MainWindow window;
    int boxes = 0;
    acknowledge_every_box(window, boxes);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        window.load_project(project);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["boxes"] = double(boxes) / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_OpenProject, year_source, Source::Year)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenProject, sparse_20GiB_size_recorded, Source::SparseSized)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenProject, sparse_20GiB_no_size, Source::SparseUnsized)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

TAVOLINE_WINDOW_BENCHMARK_MAIN()
