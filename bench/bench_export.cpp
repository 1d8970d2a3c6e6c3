// The export page's writers over one hourly year: the quick CSVs on the GUI thread, and the
// background ones (read-back check, all-variables CSV, workbook).

#include "charts/export_xlsx.h"
#include "core/epw_io.h"
#include "core/export_writers.h"
#include "support/epw_builder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tavoline;

struct Year {
    QTemporaryDir dir;
    std::shared_ptr<const EPWData> data;
    QString epw;

    Year() {
        const QString source = test::EpwBuilder::common_year().write(dir, QStringLiteral("year.epw"));
        data = std::make_shared<const EPWData>(epw_io::parse(source));
        epw = out(QStringLiteral("written.epw"));
        epw_io::write(epw, *data);
    }
    QString out(const QString& name) const { return QDir(dir.path()).filePath(name); }
};

const Year& year() {
    static const Year y;
    return y;
}

void BM_HourlyCsv(benchmark::State& state) {
    for (auto _ : state) export_writers::write_hourly_csv(year().out(QStringLiteral("h.csv")), *year().data);
}
BENCHMARK(BM_HourlyCsv)->Unit(benchmark::kMillisecond);

void BM_SummaryCsv(benchmark::State& state) {
    for (auto _ : state) export_writers::write_summary_csv(year().out(QStringLiteral("s.csv")), *year().data);
}
BENCHMARK(BM_SummaryCsv)->Unit(benchmark::kMillisecond);

void BM_AllVariablesCsv(benchmark::State& state) {
    for (auto _ : state) export_writers::write_all_variables_csv(year().out(QStringLiteral("a.csv")), *year().data);
}
BENCHMARK(BM_AllVariablesCsv)->Unit(benchmark::kMillisecond);

void BM_RoundtripCheck(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(export_writers::verify_epw_roundtrip(year().epw, *year().data).passed);
}
BENCHMARK(BM_RoundtripCheck)->Unit(benchmark::kMillisecond);

// The climate snapshot is cached by data digest, so this measures the workbook itself.
void BM_Workbook(benchmark::State& state) {
    for (auto _ : state) export_xlsx::write_xlsx(year().out(QStringLiteral("w.xlsx")), year().data);
}
BENCHMARK(BM_Workbook)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
