// Reading and writing one hourly year of EPW data: what opening a file and every EPW export cost.

#include "core/epw_io.h"
#include "support/epw_builder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

using tavoline::EPWData;
namespace epw_io = tavoline::epw_io;

// One synthetic year on disk, shared by all runs.
struct YearFile {
    QTemporaryDir dir;
    QString path;
    QString leap_path;

    YearFile() {
        path = tavoline::test::EpwBuilder::common_year().write(dir, QStringLiteral("year.epw"));
        leap_path = tavoline::test::EpwBuilder::leap_year().write(dir, QStringLiteral("leap.epw"));
    }
    QString out() const { return QDir(dir.path()).filePath(QStringLiteral("out.epw")); }
};

const YearFile& year_file() {
    static const YearFile file;
    return file;
}

void BM_ParseYear(benchmark::State& state) {
    const QString path = state.range(0) ? year_file().leap_path : year_file().path;
    for (auto _ : state) {
        EPWData data = epw_io::parse(path);
        benchmark::DoNotOptimize(data.data.data());
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) ? 8784 : 8760));
}
BENCHMARK(BM_ParseYear)->Arg(0)->Arg(1)->ArgName("leap")->Unit(benchmark::kMillisecond);

void BM_WriteYear(benchmark::State& state) {
    const EPWData data = epw_io::parse(year_file().path);
    const QString out = year_file().out();
    for (auto _ : state) epw_io::write(out, data);
    state.SetItemsProcessed(state.iterations() * data.n_rows);
}
BENCHMARK(BM_WriteYear)->Unit(benchmark::kMillisecond);

void BM_CoverageIssuesYear(benchmark::State& state) {
    const EPWData data = epw_io::parse(year_file().path);
    for (auto _ : state) benchmark::DoNotOptimize(epw_io::coverage_issues(data));
}
BENCHMARK(BM_CoverageIssuesYear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
