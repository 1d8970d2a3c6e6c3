// Saving and loading a project of one hourly year: what every manual save, every autosave and
// every project opening cost, with the working digest they both compute.

#include "core/project_io.h"
#include "support/epw_builder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using tavoline::EPWData;
namespace epw_io = tavoline::epw_io;
namespace project_io = tavoline::project_io;

// One synthetic year and a project of it on disk, shared by all runs.
struct YearProject {
    QTemporaryDir dir;
    QString epw_path;
    EPWData data;
    QString project_path;

    YearProject() {
        epw_path = tavoline::test::EpwBuilder::common_year().write(dir, QStringLiteral("year.epw"));
        data = epw_io::parse(epw_path);
        project_path = project_io::save(QDir(dir.path()).filePath(QStringLiteral("year.tvl")), &data).path;
    }
};

const YearProject& year() {
    static const YearProject project;
    return project;
}

void BM_WorkingDigestYear(benchmark::State& state) {
    const EPWData& data = year().data;
    for (auto _ : state) benchmark::DoNotOptimize(project_io::working_sha256(data));
    state.SetBytesProcessed(state.iterations() * data.n_rows * (5 + 29) * 8);
}
BENCHMARK(BM_WorkingDigestYear)->Unit(benchmark::kMillisecond);

void BM_SaveProjectYear(benchmark::State& state) {
    const YearProject& p = year();
    const QString target = QDir(p.dir.path()).filePath(QStringLiteral("saved.tvl"));
    project_io::SaveOptions options;
    // The window passes the source digest it holds; the file is not hashed again.
    options.source_sha256 = project_io::sha256_file_upper(p.epw_path);
    for (auto _ : state) project_io::save(target, &p.data, options);
    state.counters["file_kB"] = double(QFileInfo(target).size()) / 1024.0;
}
BENCHMARK(BM_SaveProjectYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadProjectYear(benchmark::State& state) {
    const QString path = year().project_path;
    for (auto _ : state) {
        const tavoline::ProjectLoadResult loaded = project_io::load(path);
        benchmark::DoNotOptimize(loaded.epw->data.data());
    }
    state.SetItemsProcessed(state.iterations() * 8760);
}
BENCHMARK(BM_LoadProjectYear)->Unit(benchmark::kMillisecond);

void BM_SourceFileDigest(benchmark::State& state) {
    const QString path = year().epw_path;
    for (auto _ : state) benchmark::DoNotOptimize(project_io::sha256_file_upper(path));
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_SourceFileDigest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
