// The psychrometric engine over one hourly year: the calls the chart, the design conditions and the
// consistency transform make on every file.

#include "core/psychrometrics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace psy = tavoline::psychrometrics;
using Eigen::ArrayXd;

namespace {

constexpr Eigen::Index kHours = 8760;

// A temperate synthetic year: annual and daily temperature swings, relative humidity highest before
// dawn, station pressure drifting with passing weather systems.
struct SyntheticYear {
    ArrayXd dry_bulb = ArrayXd(kHours);
    ArrayXd rh_fraction = ArrayXd(kHours);
    ArrayXd pressure_kPa = ArrayXd(kHours);
    ArrayXd vapour_pressure_kPa;

    SyntheticYear() {
        constexpr double two_pi = 2.0 * std::numbers::pi;
        for (Eigen::Index i = 0; i < kHours; ++i) {
            const double day = double(i) / 24.0;
            const double season = std::sin(two_pi * (day - 110.0) / 365.0);
            const double daily = std::sin(two_pi * (double(i % 24) - 9.0) / 24.0);
            const double weather = std::sin(two_pi * day / 5.3) + 0.5 * std::sin(two_pi * day / 2.1);
            dry_bulb[i] = 11.0 + 14.0 * season + 5.0 * daily + 2.5 * weather;
            rh_fraction[i] = std::clamp(0.68 - 0.18 * daily + 0.08 * weather - 0.05 * season, 0.12, 1.0);
            pressure_kPa[i] = 100.8 + 0.9 * weather;
        }
        vapour_pressure_kPa = psy::vapour_pressure_from_relative_humidity_kPa(dry_bulb, rh_fraction);
    }
};

const SyntheticYear& year() {
    static const SyntheticYear y;
    return y;
}

void finish(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kHours); }

// Arg 1 keeps the iterative kernels on the calling thread: their cost without the pool.
struct SerialWhen {
    explicit SerialWhen(const benchmark::State& state) : previous(psy::detail::set_parallel_min_size(0)) {
        psy::detail::set_parallel_min_size(state.range(0) ? kHours + 1 : previous);
    }
    ~SerialWhen() { psy::detail::set_parallel_min_size(previous); }
    Eigen::Index previous;
};

void BM_sat_pressure_kPa(benchmark::State& state) {
    const SyntheticYear& y = year();
    for (auto _ : state) benchmark::DoNotOptimize(psy::sat_pressure_kPa(y.dry_bulb));
    finish(state);
}

void BM_humidity_ratio_from_relative_humidity(benchmark::State& state) {
    const SyntheticYear& y = year();
    for (auto _ : state)
        benchmark::DoNotOptimize(psy::humidity_ratio_from_relative_humidity(y.dry_bulb, y.pressure_kPa, y.rh_fraction));
    finish(state);
}

void BM_dew_point_from_vapour_pressure_kPa(benchmark::State& state) {
    const SerialWhen serial(state);
    const SyntheticYear& y = year();
    for (auto _ : state) benchmark::DoNotOptimize(psy::dew_point_from_vapour_pressure_kPa(y.vapour_pressure_kPa));
    finish(state);
}

void BM_solve_twb_RH(benchmark::State& state) {
    const SerialWhen serial(state);
    const SyntheticYear& y = year();
    for (auto _ : state) benchmark::DoNotOptimize(psy::solve_twb(y.dry_bulb, y.pressure_kPa, "RH", y.rh_fraction));
    finish(state);
}

void BM_from_Tdb_p_RH(benchmark::State& state) {
    const SerialWhen serial(state);
    const SyntheticYear& y = year();
    for (auto _ : state) benchmark::DoNotOptimize(psy::from_Tdb_p_RH(y.dry_bulb, y.pressure_kPa, y.rh_fraction));
    finish(state);
}

}  // namespace

BENCHMARK(BM_sat_pressure_kPa)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_humidity_ratio_from_relative_humidity)->Unit(benchmark::kMicrosecond);
// These run in chunks on the thread pool: the time that counts is the wall clock's.
BENCHMARK(BM_dew_point_from_vapour_pressure_kPa)->Arg(0)->Arg(1)->ArgName("serial")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_solve_twb_RH)->Arg(0)->Arg(1)->ArgName("serial")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_from_Tdb_p_RH)->Arg(0)->Arg(1)->ArgName("serial")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
