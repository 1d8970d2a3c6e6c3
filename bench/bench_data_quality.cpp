// The quality report and the analysis masks over one hourly year: what the quality page's
// recheck and every analysis pay after each data change. The damaged year is the worst
// case of the report: every record holds only its time and flag columns, so each of its
// 8,784 x 29 cells is an import repair and a report row.

#include "core/data_quality.h"
#include "core/epw_io.h"
#include "support/epw_builder.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using tavoline::EPWData;
using tavoline::test::EpwBuilder;
namespace data_quality = tavoline::data_quality;

struct Years {
    EPWData year;
    EPWData damaged;

    Years() {
        QTemporaryDir dir;
        year = tavoline::epw_io::parse(EpwBuilder::common_year().write(dir, QStringLiteral("year.epw")));
        damaged = tavoline::epw_io::parse(EpwBuilder::leap_year()
                                              .edit([](int, QStringList& cells) { cells = cells.mid(0, 6); })
                                              .write(dir, QStringLiteral("damaged.epw")));
    }
};

const Years& years() {
    static const Years data;
    return data;
}

void BM_InspectYear(benchmark::State& state) {
    const EPWData& data = years().year;
    for (auto _ : state) benchmark::DoNotOptimize(data_quality::inspect(&data));
    state.SetItemsProcessed(state.iterations() * data.n_rows);
}
BENCHMARK(BM_InspectYear)->Unit(benchmark::kMillisecond);

// The whole report of `data`, counting its rows.
void inspect_counting_rows(benchmark::State& state, const EPWData& data) {
    std::size_t rows = 0;
    for (auto _ : state) {
        const tavoline::QualityReport report = data_quality::inspect(&data);
        rows = report.issues.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}

void BM_InspectDamagedYear(benchmark::State& state) {
    inspect_counting_rows(state, years().damaged);
    state.SetItemsProcessed(state.iterations() * std::int64_t(state.counters["rows"]));
}
BENCHMARK(BM_InspectDamagedYear)->Unit(benchmark::kMillisecond);

// The report on the largest file the reader accepts, every cell of it repaired (3.06 M rows).
void BM_InspectWorstAcceptedFile(benchmark::State& state) {
    static const EPWData data = [] {
        QTemporaryDir dir;
        return tavoline::epw_io::parse(tavoline::test::write_worst_accepted_file(dir, false));
    }();
    inspect_counting_rows(state, data);
}
BENCHMARK(BM_InspectWorstAcceptedFile)->Unit(benchmark::kMillisecond);

void BM_AnalysisQualityYear(benchmark::State& state) {
    const EPWData& data = years().year;
    const QString key = state.range(0) ? QStringLiteral("utci") : QStringLiteral("psychrometric");
    for (auto _ : state) benchmark::DoNotOptimize(data_quality::analysis_quality(data, key));
    state.SetItemsProcessed(state.iterations() * data.n_rows);
}
BENCHMARK(BM_AnalysisQualityYear)->Arg(0)->Arg(1)->ArgName("utci")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
