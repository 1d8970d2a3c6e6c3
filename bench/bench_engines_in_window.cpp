// The engines as the window runs them: on the GUI thread of a QApplication, right after Qt's own
// code has run, next to the same call with clean vector registers. Argument registers:
//   0  a QString-keyed hash insert, then the upper halves of the 256-bit registers cleared;
//   1  a QString-keyed hash insert alone, as the window's calls meet them (on some processors Qt's
//      hashing returns with the upper halves in use);
//   2  the upper halves written, as any 256-bit routine that returns without clearing them leaves.
// The times of one engine should be alike: its cost must not depend on what ran before it.
// Counter upper_in_use: 1 when the halves were in use as the call began, 0 when clean, -1 when
// the processor cannot tell.

#include "core/comfort_analysis.h"
#include "core/comfort_calculation.h"
#include "core/comfort_inputs.h"
#include "core/data_quality.h"
#include "core/design_conditions.h"
#include "core/epw_fields.h"
#include "core/epw_io.h"
#include "core/outdoor_comfort.h"
#include "core/psychrometrics.h"
#include "vector_state.h"

#include "shared_year.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QString>

#include <cstdlib>
#include <memory>

namespace {

using namespace tavoline;
using Eigen::ArrayXd;
namespace psy = psychrometrics;


ArrayXd cleaned(const char16_t* field) { return epw_io::clean_values(field, bench::shared_year()->get(field)); }

// Sets the registers as the argument asks; returns what the call will start with.
int prepare_registers(const benchmark::State& state) {
    QHash<QString, int> names;
    names.insert(QStringLiteral("drybulb"), 1);
    benchmark::DoNotOptimize(names);
    if (state.range(0) == 0) bench::clear_upper_halves();
    if (state.range(0) == 2) bench::fill_upper_halves();
    return bench::upper_halves_in_use();
}

// Times `call` alone, each iteration starting from the registers the argument asks for.
template <typename Setup, typename Call>
void measure(benchmark::State& state, Setup setup, Call call) {
    int in_use = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto input = setup();
        in_use = prepare_registers(state);
        state.ResumeTiming();
        benchmark::DoNotOptimize(call(input));
    }
    state.counters["upper_in_use"] = in_use;
}

// A fresh dataset object misses the result cache, as the design page's first call after an edit.
void BM_DesignConditions(benchmark::State& state) {
    measure(
        state, [] { return std::make_shared<const EPWData>(*bench::shared_year()); },
        [](const std::shared_ptr<const EPWData>& data) { return design_conditions::compute_design(data); });
}

AnalysisRequest comfort_request() {
    AnalysisRequest r;
    r.epw = bench::shared_year();
    r.period_mask = BoolMask::Constant(bench::shared_year()->n_rows, true);
    r.period = QStringLiteral("全年");
    r.pressure_kpa = 101.325;
    r.pressure_source = QStringLiteral("EPW 全年有效站压中位数");
    r.scenario_inputs = comfort_inputs::default_specs();
    r.scenarios = comfort_inputs::scenarios_from_specs(r.scenario_inputs);
    return r;
}

void BM_ComfortAnalysis(benchmark::State& state) {
    const AnalysisRequest request = comfort_request();
    measure(
        state, [] { return 0; },
        [&](int) { return comfort_calculation::calculate_analysis_request(request); });
}

void BM_QualityInspect(benchmark::State& state) {
    measure(
        state, [] { return 0; }, [](int) { return data_quality::inspect(bench::shared_year().get()); });
}

// The chart's states of every hour, on the calling thread: the pool's threads keep registers
// of their own.
void BM_PsychrometricArrays(benchmark::State& state) {
    const ArrayXd tdb = cleaned(u"drybulb");
    const ArrayXd rh = cleaned(u"rh") / 100.0;
    const ArrayXd p = cleaned(u"pressure") / 1000.0;
    const Eigen::Index previous = psy::detail::set_parallel_min_size(tdb.size() + 1);
    measure(
        state, [] { return 0; }, [&](int) { return psy::from_Tdb_p_RH(tdb, p, rh); });
    psy::detail::set_parallel_min_size(previous);
}

void BM_Utci(benchmark::State& state) {
    const ArrayXd tdb = cleaned(u"drybulb");
    const ArrayXd rh = cleaned(u"rh");
    const ArrayXd wind = cleaned(u"wind_speed").max(0.5).min(17.0);
    const ArrayXd tr = tdb + 5.0;
    measure(
        state, [] { return 0; }, [&](int) { return outdoor_comfort::utci(tdb, tr, wind, rh); });
}

}  // namespace

BENCHMARK(BM_DesignConditions)->ArgName("registers")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComfortAnalysis)->ArgName("registers")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QualityInspect)->ArgName("registers")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsychrometricArrays)->ArgName("registers")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utci)->ArgName("registers")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The window's process: a QApplication, without a display.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
