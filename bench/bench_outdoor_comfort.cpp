// Comfort engines over one hourly year: the UTCI kernel and the PMV/PPD of the indoor engine,
// and the whole outdoor analysis in both MRT modes.

#include "core/comfort_analysis.h"
#include "core/epw_fields.h"
#include "core/epw_io.h"
#include "core/outdoor_comfort.h"
#include "support/test_data.h"

#include <benchmark/benchmark.h>

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oc = tavoline::outdoor_comfort;
using Eigen::ArrayXd;

namespace {

// 365 × 24, which must equal the number of passes of the constructor's loops, as they fill arrays
// of this size by a running index.
constexpr Eigen::Index kHours = 8760;

// A temperate synthetic year with a daily sun: every record inside the UTCI domain, so the
// kernel does all of its work.
struct SyntheticYear {
    // Sized but not initialised here; the constructor writes every element of every column.
    ArrayXd tdb = ArrayXd(kHours), rh = ArrayXd(kHours), wind = ArrayXd(kHours), tr = ArrayXd(kHours);
    ArrayXd ir = ArrayXd(kHours), ghi = ArrayXd(kHours), dni = ArrayXd(kHours), dhi = ArrayXd(kHours);
    tavoline::IntColumn months = tavoline::IntColumn(kHours), days = tavoline::IntColumn(kHours),
                        hours = tavoline::IntColumn(kHours);

    SyntheticYear() {
        constexpr double two_pi = 2.0 * std::numbers::pi;
        // A common year: the lengths add up to 365, so i ends exactly at kHours.
        constexpr int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        Eigen::Index i = 0;
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= month_days[m - 1]; ++d)
                for (int h = 1; h <= 24; ++h, ++i) {
                    // Days since the start of the year, with fractions: hour 1 of 1 January is
                    // 0.0, hour 13 is 0.5.
                    const double day = double(i) / 24.0;
                    // Highest a quarter year after day 110, near day 201 in late July.
                    const double season = std::sin(two_pi * (day - 110.0) / 365.0);
                    // Highest at hour 15 and lowest at hour 3.
                    const double daily = std::sin(two_pi * (h - 9.0) / 24.0);
                    // Half a sine wave, 1 at hour 13; the night hours give a negative sine and are
                    // cut to 0.
                    const double sun = std::max(0.0, std::sin(std::numbers::pi * (h - 6.5) / 13.0));  // 06:30 to 19:30
                    months[i] = m;
                    days[i] = d;
                    hours[i] = h;
                    // Stays between 11 - 19 = -8 and 11 + 19 = 30 °C.
                    tdb[i] = 11.0 + 14.0 * season + 5.0 * daily;
                    rh[i] = std::clamp(68.0 - 18.0 * daily - 5.0 * season, 12.0, 100.0);
                    // From 0.6 to 6.6 m/s, above the 0.5 m/s where the UTCI domain starts. The
                    // 4.7-day period keeps the wind from following the daily cycle.
                    wind[i] = 0.6 + 3.0 * (1.0 + std::sin(two_pi * day / 4.7));
                    ir[i] = 300.0 + 60.0 * season;
                    ghi[i] = 700.0 * sun;
                    dni[i] = 550.0 * sun;
                    dhi[i] = 150.0 * sun;
                    // Equal to the air temperature at night and up to 25 K above it at hour 13.
                    // Only the direct kernel benchmarks use it; request() does not pass it on.
                    tr[i] = tdb[i] + 25.0 * sun;
                }
    }

    // Both modes get the same columns and place and differ only in the mode string, so their times
    // can be compared.
    tavoline::UtciRequest request(const char16_t* mode) const {
        tavoline::UtciRequest rq;
        rq.tdb = tdb;
        rq.rh_pct = rh;
        rq.wind_speed = wind;
        rq.horiz_ir = ir;
        rq.ghi = ghi;
        rq.dni = dni;
        rq.dhi = dhi;
        rq.calculation_mode = QString::fromUtf16(mode);
        rq.months = months;
        rq.days = days;
        rq.hours = hours;
        rq.scenario.latitude = 39.93;
        // East is positive, in line with the time zone: 116.28 / 15 = 7.75 hours, close to 8.
        rq.scenario.longitude = 116.28;
        rq.scenario.timezone = 8.0;
        return rq;
    }
};

const SyntheticYear& year() {
    static const SyntheticYear y;
    return y;
}

// For benchmarks on the synthetic year only; the real-year one counts its own records.
void finish(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kHours); }

// Argument 0: the calling thread alone; 1: the global pool as the program has it.
class PoolForRun {
public:
    // The old limit is saved before the body changes it. This reads argument 0, so a benchmark
    // using it must be registered with Arg.
    explicit PoolForRun(const benchmark::State& state) : previous_(pool()->maxThreadCount()) {
        if (!state.range(0)) pool()->setMaxThreadCount(1);
    }
    // The pool is shared by the whole process, so without this a run with argument 0 would slow
    // the benchmarks after it.
    ~PoolForRun() { pool()->setMaxThreadCount(previous_); }
    // A copy would restore the limit a second time, at the end of its own life.
    PoolForRun(const PoolForRun&) = delete;
    PoolForRun& operator=(const PoolForRun&) = delete;

private:
    static QThreadPool* pool() { return QThreadPool::globalInstance(); }
    int previous_;
};

void BM_utci(benchmark::State& state) {
    const SyntheticYear& y = year();
    // All four are arrays of the same type, so the compiler would not notice a swap: air, radiant
    // temperature, wind, humidity.
    for (auto _ : state) benchmark::DoNotOptimize(oc::utci(y.tdb, y.tr, y.wind, y.rh));
    finish(state);
}
BENCHMARK(BM_utci)->Unit(benchmark::kMicrosecond);

void BM_pmv_ppd(benchmark::State& state) {
    const PoolForRun threads(state);
    const SyntheticYear& y = year();
    namespace ca = tavoline::comfort_analysis;
    for (auto _ : state) {
        // One air speed, 0.1, serves every hour here, where the real-year benchmark passes an
        // array.
        const ArrayXd pmv = ca::pmv_fanger(y.tdb, y.rh, 101.325, 1.1, 0.5, 0.1, y.tr);
        benchmark::DoNotOptimize(ca::ppd_from_pmv(pmv));
    }
    finish(state);
}
// Real time, because the default CPU time covers the calling thread only and would miss work done
// on the pool's threads.
BENCHMARK(BM_pmv_ppd)->Arg(0)->Arg(1)->ArgName("pooled")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The inputs of the usual published comparison, on a real year: radiant temperature 5 K above
// the air and the station's wind speed, clipped to 0.5-17 m/s, as the air speed of each hour.
void BM_pmv_ppd_real_year(benchmark::State& state) {
    const auto path = tavoline::test::test_data_file(QStringLiteral("chicago.epw"));
    if (!path) return state.SkipWithError("TAVOLINE_TEST_DATA not set or chicago.epw missing");
    const tavoline::EPWData data = tavoline::epw_io::parse(*path);
    namespace epw_io = tavoline::epw_io;
    const ArrayXd tdb = epw_io::clean_values(u"drybulb", data.get(u"drybulb"));
    const ArrayXd rh = epw_io::clean_values(u"rh", data.get(u"rh"));
    const ArrayXd tr = tdb + 5.0;
    // 0.2 becomes 0.5 and 20 becomes 17, while speeds between the limits stay as they are.
    const ArrayXd speed = epw_io::clean_values(u"wind_speed", data.get(u"wind_speed")).max(0.5).min(17.0);
    namespace ca = tavoline::comfort_analysis;
    // Made after the file is parsed and cleaned, so the limit applies to the measured engine
    // alone.
    const PoolForRun threads(state);
    for (auto _ : state) {
        const ArrayXd pmv = ca::pmv_fanger(tdb, rh, 101.325, 1.1, 0.5, speed, tr);
        benchmark::DoNotOptimize(ca::ppd_from_pmv(pmv));
    }
    state.SetItemsProcessed(state.iterations() * tdb.size());
}
BENCHMARK(BM_pmv_ppd_real_year)->Arg(0)->Arg(1)->ArgName("pooled")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_analyze_utci(benchmark::State& state) {
    // Built once before the loop, so filling the request is not part of the time.
    const tavoline::UtciRequest rq = year().request(state.range(0) ? u"solar" : u"quick");
    for (auto _ : state) benchmark::DoNotOptimize(oc::analyze_utci(rq));
    finish(state);
}
BENCHMARK(BM_analyze_utci)->Arg(0)->Arg(1)->ArgNames({"solar"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
