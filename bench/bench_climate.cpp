// The climate engines over one hourly year: the design conditions as the design page and the
// reports compute them on a cache miss (after every edit) and on a hit, and the wind rose the
// wind-rose page redraws on every control change.

#include "core/design_conditions.h"
#include "core/epw_io.h"
#include "core/windrose.h"
#include "support/epw_builder.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

using tavoline::EPWData;
using tavoline::test::EpwBuilder;
namespace design_conditions = tavoline::design_conditions;
namespace windrose = tavoline::windrose;

const EPWData& year() {
    static const EPWData data = [] {
        QTemporaryDir dir;
        return tavoline::epw_io::parse(EpwBuilder::common_year().write(dir));
    }();
    return data;
}

// A fresh dataset object misses the cache, as the first call after an edit does.
void BM_DesignConditionsYear(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_shared<const EPWData>(year());
        state.ResumeTiming();
        benchmark::DoNotOptimize(design_conditions::compute_design(data));
    }
    state.SetItemsProcessed(state.iterations() * year().n_rows);
}
BENCHMARK(BM_DesignConditionsYear)->Unit(benchmark::kMillisecond);

void BM_DesignConditionsCachedYear(benchmark::State& state) {
    const auto data = std::make_shared<const EPWData>(year());
    design_conditions::compute_design(data);
    for (auto _ : state) benchmark::DoNotOptimize(design_conditions::compute_design(data));
}
BENCHMARK(BM_DesignConditionsCachedYear)->Unit(benchmark::kMillisecond);

// The reports and the design page ask for the degree days again and again on unchanged data.
void BM_DegreeDaysCachedYear(benchmark::State& state) {
    const auto data = std::make_shared<const EPWData>(year());
    design_conditions::degree_days(data, 18.3);
    for (auto _ : state) benchmark::DoNotOptimize(design_conditions::degree_days(data, 18.3));
}
BENCHMARK(BM_DegreeDaysCachedYear)->Unit(benchmark::kMicrosecond);

void BM_WindroseYear(benchmark::State& state) {
    const Eigen::ArrayXd directions = year().get("wind_dir");
    const Eigen::ArrayXd speeds = year().get("wind_speed");
    for (auto _ : state) benchmark::DoNotOptimize(windrose::compute_windrose(directions, speeds));
    state.SetItemsProcessed(state.iterations() * year().n_rows);
}
BENCHMARK(BM_WindroseYear)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
