// The climate report of one hourly year in both forms, as the export job runs it: a fresh
// immutable copy of the data (so the snapshot is computed, not taken from the cache), the five
// charts and the document.

#include "charts/climate_report.h"
#include "core/epw_io.h"
#include "support/epw_builder.h"
#include "support/test_data.h"

#include "gui_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

using tavoline::EPWData;
namespace climate_report = tavoline::climate_report;

// The real Chicago year when the test data are configured, else a synthetic year.
const EPWData& year() {
    static const EPWData data = [] {
        if (const auto path = tavoline::test::test_data_file(QStringLiteral("chicago.epw")))
            return tavoline::epw_io::parse(*path);
        QTemporaryDir dir;
        return tavoline::epw_io::parse(tavoline::test::EpwBuilder::common_year().write(dir));
    }();
    return data;
}

const nlohmann::ordered_json& classification() {
    static const nlohmann::ordered_json c = {
        {"china", {{"code", "2"}, {"name", "寒冷地区"}}},
        {"ashrae", {{"code", 5}, {"letter", "A"}, {"zone", "5A"}, {"name", "Cool (5)"}}}};
    return c;
}

void BM_HtmlReportYear(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_shared<const EPWData>(year());
        state.ResumeTiming();
        benchmark::DoNotOptimize(climate_report::build_html_report(data, classification()));
    }
}
BENCHMARK(BM_HtmlReportYear)->Unit(benchmark::kMillisecond);

void BM_PdfReportYear(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("climate_report.pdf"));
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_shared<const EPWData>(year());
        state.ResumeTiming();
        benchmark::DoNotOptimize(climate_report::write_pdf_report(path, data, classification()));
    }
}
BENCHMARK(BM_PdfReportYear)->Unit(benchmark::kMillisecond);

}  // namespace

TAVOLINE_GUI_BENCHMARK_MAIN()
