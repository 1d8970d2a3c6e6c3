// The comfort page's background analysis of an hourly year, and how long a cancellation can
// wait: the longest stretch between two of its cancellation points (a progress report or a
// check) is the longest a press of 取消分析 goes unanswered.

#include "core/epw_io.h"
#include "core/errors.h"
#include "core/progress.h"
#include "support/epw_builder.h"
#include "core/comfort_calculation.h"
#include "core/comfort_inputs.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace tavoline;

// Notes the longest time between two cancellation points; never cancels.
class GapSink final : public ProgressSink {
public:
    void report(int, const QString&) override { check_cancelled(); }
    void check_cancelled() override {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    void restart() { last = std::chrono::steady_clock::now(); }

    double longest = 0.0;

private:
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

AnalysisRequest year_request(ProgressSink* sink) {
    static const std::shared_ptr<const EPWData> year = [] {
        QTemporaryDir dir;
        return epw_io::immutable_snapshot(
            std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::common_year().write(dir))));
    }();
    AnalysisRequest r;
    r.epw = year;
    r.period_mask = BoolMask::Constant(year->n_rows, true);
    r.period = QStringLiteral("全年");
    r.pressure_kpa = 101.325;
    r.pressure_source = QStringLiteral("EPW 全年有效站压中位数");
    r.scenario_inputs = comfort_inputs::default_specs();
    r.scenarios = comfort_inputs::scenarios_from_specs(r.scenario_inputs);
    r._task_context = sink;
    return r;
}

void BM_ComfortAnalysisYear(benchmark::State& state) {
    GapSink sink;
    const AnalysisRequest request = year_request(&sink);
    for (auto _ : state) {
        sink.restart();
        benchmark::DoNotOptimize(comfort_calculation::calculate_analysis_request(request));
    }
    state.counters["longest_between_checks_ms"] = sink.longest;
}
BENCHMARK(BM_ComfortAnalysisYear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
