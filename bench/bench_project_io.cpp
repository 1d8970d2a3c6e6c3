// Saving and loading a project of one hourly year: what every manual save, every autosave and
// every project opening cost, with the working digest they both compute.

#include "resident_memory.h"

#include "core/npy_io.h"
#include "core/project_io.h"
#include "support/epw_builder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QtGlobal>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tavoline::DataMatrix;
using tavoline::bench::resident_mib;
using tavoline::bench::restart_peak;
using tavoline::EPWData;
using tavoline::IntColumn;
namespace epw_io = tavoline::epw_io;
namespace npy_io = tavoline::npy_io;
namespace project_io = tavoline::project_io;

// One synthetic year and a project of it on disk, shared by all runs.
struct YearProject {
    QTemporaryDir dir;
    QString epw_path;
    EPWData data;
    QString project_path;

    YearProject() {
        epw_path = tavoline::test::EpwBuilder::common_year().write(dir, QStringLiteral("year.epw"));
        data = epw_io::parse(epw_path);
        project_path = project_io::save(QDir(dir.path()).filePath(QStringLiteral("year.tvl")), &data).path;
    }
};

const YearProject& year() {
    static const YearProject project;
    return project;
}

void BM_WorkingDigestYear(benchmark::State& state) {
    const EPWData& data = year().data;
    for (auto _ : state) benchmark::DoNotOptimize(project_io::working_sha256(data));
    state.SetBytesProcessed(state.iterations() * data.n_rows * (5 + 29) * 8);
}
BENCHMARK(BM_WorkingDigestYear)->Unit(benchmark::kMillisecond);

void BM_SaveProjectYear(benchmark::State& state) {
    const YearProject& p = year();
    const QString target = QDir(p.dir.path()).filePath(QStringLiteral("saved.tvl"));
    project_io::SaveOptions options;
    // The window passes the source digest it holds; the file is not hashed again.
    options.source_sha256 = project_io::sha256_file_upper(p.epw_path);
    for (auto _ : state) project_io::save(target, &p.data, options);
    state.counters["file_kB"] = double(QFileInfo(target).size()) / 1024.0;
}
BENCHMARK(BM_SaveProjectYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadProjectYear(benchmark::State& state) {
    const QString path = year().project_path;
    for (auto _ : state) {
        const tavoline::ProjectLoadResult loaded = project_io::load(path);
        benchmark::DoNotOptimize(loaded.epw->data.data());
    }
    state.SetItemsProcessed(state.iterations() * 8760);
}
BENCHMARK(BM_LoadProjectYear)->Unit(benchmark::kMillisecond);

// A project at the reader's limits stored as narrowly as the format allows: as many records
// as any dataset may have, every time and data column in 1-byte integers and the flags in
// 1-byte text of `flag_width` characters, the same in every record or `distinct`. Loading it
// widens each column into the dataset's 8-byte values and its texts into UTF-16. The widest
// flags fill the snapshot's size limit.
struct NarrowProject {
    QTemporaryDir dir;
    QString path;

    NarrowProject(int flag_width, bool distinct) {
        const Eigen::Index n = epw_io::MAX_RECORDS;
        EPWData d;
        d.n_rows = n;
        d.year = IntColumn::NullaryExpr(n, [](Eigen::Index i) { return 100 + i / 8784; });
        d.month = IntColumn::NullaryExpr(n, [](Eigen::Index i) { return 1 + i / 732 % 12; });
        d.day = IntColumn::NullaryExpr(n, [](Eigen::Index i) { return 1 + i / 24 % 28; });
        d.hour = IntColumn::NullaryExpr(n, [](Eigen::Index i) { return 1 + i % 24; });
        d.minute = IntColumn::Zero(n);
        // Values that do not deflate: the snapshot is as large as its columns.
        std::uint64_t state = 88172645463325252u;
        d.data = DataMatrix::NullaryExpr(n, epw_io::N_DATA, [&state](Eigen::Index, Eigen::Index) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            return double(std::int8_t(state >> 56));
        });
        // The flags are no part of the digest: the manifest of short ones serves the wide ones.
        const QByteArray flag = QByteArray("?9?9?9?9E0?9?9?9?9?9?9?9?9?9?9?9?9?9?9*_*9*9*9*9*9").leftJustified(flag_width, 'F');
        d.flags.fill(QString::fromLatin1(flag.left(50)), n);
        const QString saved = project_io::save(QDir(dir.path()).filePath(QStringLiteral("wide.tvl")), &d).path;

        QByteArray data(qsizetype(d.data.size()), Qt::Uninitialized);
        for (Eigen::Index i = 0; i < d.data.size(); ++i) data[qsizetype(i)] = char(std::int8_t(d.data.data()[i]));
        std::vector<npy_io::ZipMember> members;
        for (const auto& [name, column] : {std::pair{"year", &d.year}, {"month", &d.month}, {"day", &d.day},
                                           {"hour", &d.hour}, {"minute", &d.minute}})
            members.push_back({name, npy_io::npy_ints(*column, 1)});
        QByteArray flags = flag.repeated(n);
        if (distinct)
            for (Eigen::Index i = 0; i < n; ++i) flags.replace(qsizetype(i) * flag_width, 6, QByteArray::number(qlonglong(i)).rightJustified(6, '0'));
        members.push_back({"flags", npy_io::npy_array("|S" + std::to_string(flag_width), {n}, flags)});
        members.push_back({"data", npy_io::npy_array("|i1", {n, epw_io::N_DATA}, data)});
        const QByteArray snapshot = npy_io::npz_archive(members, 1);

        const QByteArray manifest =
            npy_io::ZipReader::open_file(saved).read(project_io::MANIFEST_NAME, project_io::MAX_MANIFEST_BYTES).data;
        path = QDir(dir.path()).filePath(QStringLiteral("narrow.tvl"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(npy_io::zip_archive({{project_io::MANIFEST_NAME, manifest},
                                            {project_io::SNAPSHOT_NAME, snapshot, npy_io::STORED}})) < 0)
            path.clear();
    }
};

const NarrowProject& narrow_project(int flag_width, bool distinct) {
    static std::map<std::pair<int, bool>, std::unique_ptr<NarrowProject>> projects;
    std::unique_ptr<NarrowProject>& project = projects[{flag_width, distinct}];
    if (!project) project = std::make_unique<NarrowProject>(flag_width, distinct);
    return *project;
}

// The peak counter is the most memory resident during one load above what was resident before
// it, the largest over the runs. The arguments: the flags' width in characters, and whether
// they differ from record to record.
void BM_LoadNarrowProjectAtTheRecordLimit(benchmark::State& state) {
    const NarrowProject& project = narrow_project(int(state.range(0)), state.range(1) != 0);
    if (project.path.isEmpty()) {
        state.SkipWithError("the project could not be written");
        return;
    }
    double peak_rise = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = restart_peak();
        state.ResumeTiming();
        {
            const tavoline::ProjectLoadResult loaded = project_io::load(project.path);
            benchmark::DoNotOptimize(loaded.epw->data.data());
        }
        state.PauseTiming();
        peak_rise = std::max(peak_rise, resident_mib("VmHWM") - before);
        state.ResumeTiming();
    }
    state.counters["peak_rise_MiB"] = peak_rise;
    state.counters["file_MiB"] = double(QFileInfo(project.path).size()) / (1 << 20);
    state.SetItemsProcessed(state.iterations() * epw_io::MAX_RECORDS);
}
// Flags as long as a real file's.
BENCHMARK(BM_LoadNarrowProjectAtTheRecordLimit)->Args({50, 0})->Args({50, 1})->Unit(benchmark::kMillisecond);

// Flags as long as the snapshot's size limit lets them be. These take some 1.5 GB and half a
// minute under the sanitizers, too much for every test run: they run with
// TAVOLINE_BENCH_AT_SIZE_LIMIT set.
const bool at_size_limit = [] {
    if (qEnvironmentVariableIsEmpty("TAVOLINE_BENCH_AT_SIZE_LIMIT")) return false;
    constexpr int widest = int(project_io::MAX_SNAPSHOT_BYTES / epw_io::MAX_RECORDS) - 5 - epw_io::N_DATA;
    benchmark::RegisterBenchmark("BM_LoadNarrowProjectAtTheRecordLimit", BM_LoadNarrowProjectAtTheRecordLimit)
        ->Args({widest, 0})
        ->Args({widest, 1})
        ->Unit(benchmark::kMillisecond);
    return true;
}();

void BM_SourceFileDigest(benchmark::State& state) {
    const QString path = year().epw_path;
    for (auto _ : state) benchmark::DoNotOptimize(project_io::sha256_file_upper(path));
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_SourceFileDigest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
