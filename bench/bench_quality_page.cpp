// The data-quality page's issue table over a fully damaged leap year (254,772 rows): giving
// the model a new report, and sorting it by a text and by a number column.

#include "core/data_quality.h"
#include "core/epw_io.h"
#include "core/project_io.h"
#include "core/result_cache.h"
#include "support/epw_builder.h"
#include "tabs/quality/quality_issue_model.h"
#include "tabs/quality/quality_view.h"

#include "gui_benchmark_main.h"

#include <QTemporaryDir>

#include <memory>

namespace {

using tavoline::QualityIssueModel;
using tavoline::QualityReport;
namespace quality_view = tavoline::quality_view;

std::shared_ptr<const QualityReport> damaged_report() {
    static const std::shared_ptr<const QualityReport> report = [] {
        QTemporaryDir dir;
        const tavoline::EPWData data = tavoline::epw_io::parse(
            tavoline::test::EpwBuilder::leap_year()
                .edit([](int, QStringList& cells) { cells = cells.mid(0, 6); })
                .write(dir, QStringLiteral("damaged.epw")));
        return std::make_shared<const QualityReport>(tavoline::data_quality::inspect(&data));
    }();
    return report;
}

// A new report, then the cells of the first screen of rows, as a shown table asks for them.
void BM_QualityModelFill(benchmark::State& state) {
    const auto report = damaged_report();
    QualityIssueModel model;
    for (auto _ : state) {
        model.set_report(report);
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < quality_view::ISSUE_COLUMNS; ++column)
                benchmark::DoNotOptimize(model.index(row, column).data());
    }
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_QualityModelFill)->Unit(benchmark::kMillisecond);

void BM_QualityModelSort(benchmark::State& state) {
    const int column = int(state.range(0));
    QualityIssueModel model;
    model.set_report(damaged_report());
    for (auto _ : state) {
        model.sort(column, Qt::DescendingOrder);
        model.sort(-1);
    }
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_QualityModelSort)
    ->Arg(quality_view::VARIABLE)
    ->Arg(quality_view::COUNT)
    ->Arg(quality_view::RECORDS)
    ->ArgName("column")
    ->Unit(benchmark::kMillisecond);

// What the page's staleness checks pay on a real-sized year: a fresh hash of the data (arg 0)
// or the digest the result cache keeps until an edit is noted (arg 1).
void BM_QualityStalenessDigest(benchmark::State& state) {
    static const std::shared_ptr<const tavoline::EPWData> year = [] {
        QTemporaryDir dir;
        return std::make_shared<const tavoline::EPWData>(
            tavoline::epw_io::parse(tavoline::test::EpwBuilder::common_year().write(dir)));
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(state.range(0) ? tavoline::result_cache::working_digest(year)
                                                : tavoline::project_io::working_sha256(*year));
}
BENCHMARK(BM_QualityStalenessDigest)->Arg(0)->Arg(1)->ArgName("kept")->Unit(benchmark::kMicrosecond);

}  // namespace

TAVOLINE_GUI_BENCHMARK_MAIN();
