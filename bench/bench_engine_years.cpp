// The engines that opening, the quality check, the design figures and the project file run,
// on 1, 4 and 12 consecutive years of one year (shared_year.h): each should cost the same per
// record however many years there are (items_per_second: records).

#include "core/data_quality.h"
#include "core/design_conditions.h"
#include "core/epw_io.h"
#include "core/project_io.h"

#include "shared_year.h"
#include "smoke.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

namespace {

using namespace tavoline;

// The years as a file and as read, made once for each count.
struct Years {
    QTemporaryDir dir;
    QString path;
    EPWData data;
};

const Years& years(int count) {
    static std::map<int, std::unique_ptr<Years>> made;
    std::unique_ptr<Years>& slot = made[count];
    if (!slot) {
        slot = std::make_unique<Years>();
        slot->path = bench::years_file(slot->dir, count);
        slot->data = epw_io::parse(slot->path);
    }
    return *slot;
}

void years_of_file(benchmark::internal::Benchmark* b) {
    b->ArgName("years");
    b->Arg(1);
    if (!bench::smoke_run()) b->Arg(4)->Arg(12);
    b->Unit(benchmark::kMillisecond);
}

void per_record(benchmark::State& state, const EPWData& data) {
    state.SetItemsProcessed(state.iterations() * data.n_rows);
}

void BM_ParseYears(benchmark::State& state) {
    const Years& y = years(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(epw_io::parse(y.path));
    per_record(state, y.data);
}
BENCHMARK(BM_ParseYears)->Apply(years_of_file);

void BM_InspectYears(benchmark::State& state) {
    const EPWData& data = years(int(state.range(0))).data;
    for (auto _ : state) benchmark::DoNotOptimize(data_quality::inspect(&data));
    per_record(state, data);
}
BENCHMARK(BM_InspectYears)->Apply(years_of_file);

void BM_AnalysisQualityYears(benchmark::State& state) {
    const EPWData& data = years(int(state.range(0))).data;
    for (auto _ : state) benchmark::DoNotOptimize(data_quality::analysis_quality(data, QStringLiteral("psychrometric")));
    per_record(state, data);
}
BENCHMARK(BM_AnalysisQualityYears)->Apply(years_of_file);

// As above, each call starting with the records out of the cache, as after other work: the
// year alone fits in the cache and stays there from one call to the next, twelve years do not,
// so the warm figures compare a cached year with twelve read from memory.
void BM_AnalysisQualityYearsFromMemory(benchmark::State& state) {
    const EPWData& data = years(int(state.range(0))).data;
    std::vector<char> other(std::size_t(128) << 20);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < other.size(); i += 64) ++other[i];
        benchmark::ClobberMemory();
        state.ResumeTiming();
        benchmark::DoNotOptimize(data_quality::analysis_quality(data, QStringLiteral("psychrometric")));
    }
    per_record(state, data);
}
BENCHMARK(BM_AnalysisQualityYearsFromMemory)->Apply(years_of_file);

// A fresh dataset object misses the result cache, as the first call after an edit or an
// opening does.
void BM_DesignYears(benchmark::State& state) {
    const EPWData& data = years(int(state.range(0))).data;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_shared<const EPWData>(data);
        state.ResumeTiming();
        benchmark::DoNotOptimize(design_conditions::compute_design(fresh));
    }
    per_record(state, data);
}
BENCHMARK(BM_DesignYears)->Apply(years_of_file);

void BM_WorkingDigestYears(benchmark::State& state) {
    const EPWData& data = years(int(state.range(0))).data;
    for (auto _ : state) benchmark::DoNotOptimize(project_io::working_sha256(data));
    per_record(state, data);
}
BENCHMARK(BM_WorkingDigestYears)->Apply(years_of_file);

// The first save of a dataset (`again` 0: a fresh copy each time) and a save of the same
// data again, as every autosave of an unchanged revision is.
void BM_SaveProjectYears(benchmark::State& state) {
    const EPWData& data = years(int(state.range(0))).data;
    const bool again = state.range(1) != 0;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("years.tvl"));
    auto kept = std::make_shared<EPWData>(data);
    project_io::SaveOptions options;
    options.source_sha256 = QStringLiteral("0");
    if (again) project_io::save(path, kept.get(), options);
    for (auto _ : state) {
        if (!again) {
            state.PauseTiming();
            kept = std::make_shared<EPWData>(data);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(project_io::save(path, kept.get(), options));
    }
    per_record(state, data);
}
BENCHMARK(BM_SaveProjectYears)
    ->ArgNames({"years", "again"})
    ->ArgsProduct({bench::smoke_run() ? std::vector<std::int64_t>{1} : std::vector<std::int64_t>{1, 4, 12}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_LoadProjectYears(benchmark::State& state) {
    const EPWData& data = years(int(state.range(0))).data;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("years.tvl"));
    project_io::save(path, &data);
    for (auto _ : state) benchmark::DoNotOptimize(project_io::load(path));
    per_record(state, data);
}
BENCHMARK(BM_LoadProjectYears)->Apply(years_of_file);

}  // namespace

BENCHMARK_MAIN();
