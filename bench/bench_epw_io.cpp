// Reading and writing one hourly year of EPW data: what opening a file and every EPW export cost.

#include "core/epw_io.h"
#include "support/epw_builder.h"
#include "support/test_data.h"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using tavoline::EPWData;
namespace epw_io = tavoline::epw_io;

// One synthetic year on disk, shared by all runs.
struct YearFile {
    // Owns the folder and deletes it with its files when this object is destroyed, so the two
    // paths stay valid only as long as the YearFile lives.
    QTemporaryDir dir;
    QString path;
    QString leap_path;

    // Both years are written up front, so either argument of BM_ParseYear finds its file ready.
    YearFile() {
        path = tavoline::test::EpwBuilder::common_year().write(dir, QStringLiteral("year.epw"));
        leap_path = tavoline::test::EpwBuilder::leap_year().write(dir, QStringLiteral("leap.epw"));
    }
    // Gives only a name inside the same folder; nothing is created until a caller writes there,
    // and the file then goes away with the folder.
    QString out() const { return QDir(dir.path()).filePath(QStringLiteral("out.epw")); }
};

// Built on the first call and kept until the program exits. Benchmarks call it before their loop,
// so writing the files stays out of the measured time.
const YearFile& year_file() {
    static const YearFile file;
    return file;
}

void BM_ParseYear(benchmark::State& state) {
    const QString path = state.range(0) ? year_file().leap_path : year_file().path;
    for (auto _ : state) {
        // The dataset is created and destroyed inside the loop, so each run pays for freeing it as
        // well as for parsing.
        EPWData data = epw_io::parse(path);
        benchmark::DoNotOptimize(data.data.data());
    }
    // Records per second: 366 × 24 = 8784 for the leap file, 365 × 24 = 8760 for the other.
    state.SetItemsProcessed(state.iterations() * (state.range(0) ? 8784 : 8760));
}
BENCHMARK(BM_ParseYear)->Arg(0)->Arg(1)->ArgName("leap")->Unit(benchmark::kMillisecond);

// The reference for the parser: the least any reader does with a real file, reading its bytes
// and converting each of the 29 data cells of every record with memchr and from_chars.
void BM_BareLoopRealFile(benchmark::State& state) {
    const auto path = tavoline::test::test_data_file(QStringLiteral("chicago.epw"));
    if (!path) return state.SkipWithError("TAVOLINE_TEST_DATA not set or chicago.epw missing");
    std::vector<double> values;
    for (auto _ : state) {
        // Opened and read anew in each pass, because the parser it is compared with is also handed
        // a path, not bytes in memory.
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) return state.SkipWithError("chicago.epw unreadable");
        const QByteArray bytes = file.readAll();
        const char* p = bytes.constData();
        const char* const end = p + bytes.size();
        // Passes over the eight header lines. A file with fewer leaves p at end, and the record
        // loop then does nothing.
        for (int skip = 0; skip < 8 && p < end; ++skip) {
            const void* eol = std::memchr(p, '\n', std::size_t(end - p));
            p = eol ? static_cast<const char*>(eol) + 1 : end;
        }
        // Keeps the capacity, so after the first pass the vector no longer has to grow.
        values.clear();
        while (p < end) {
            // A last line without a newline runs to the end of the bytes.
            const void* found = std::memchr(p, '\n', std::size_t(end - p));
            const char* const eol = found ? static_cast<const char*>(found) : end;
            // The first six cells are stepped over without conversion. A short record stops at its
            // eol instead of running into the next line.
            for (int field = 0; field < 6 + epw_io::N_DATA && p < eol; ++field) {
                const void* comma = std::memchr(p, ',', std::size_t(eol - p));
                const char* const cell_end = comma ? static_cast<const char*>(comma) : eol;
                if (field >= 6) {
                    double value = 0.0;
                    // The result is not checked: an empty or non-numeric cell leaves value at 0.0
                    // and is still pushed, so a full record adds N_DATA values whatever its text.
                    std::from_chars(p, cell_end, value);
                    values.push_back(value);
                }
                p = cell_end + 1;
            }
            // After an unterminated last line this is past end, which ends the loop too.
            p = eol + 1;
        }
        benchmark::DoNotOptimize(values.data());
    }
    // values holds the last pass only, so 254,040 values / 29 give 8,760 records.
    state.SetItemsProcessed(state.iterations() * qint64(values.size() / epw_io::N_DATA));
}
BENCHMARK(BM_BareLoopRealFile)->Unit(benchmark::kMillisecond);

void BM_ParseRealFile(benchmark::State& state) {
    const auto path = tavoline::test::test_data_file(QStringLiteral("chicago.epw"));
    if (!path) return state.SkipWithError("TAVOLINE_TEST_DATA not set or chicago.epw missing");
    for (auto _ : state) {
        EPWData data = epw_io::parse(*path);
        benchmark::DoNotOptimize(data.data.data());
    }
    // A fixed count, while BM_BareLoopRealFile counts the records it read; the two rates compare
    // directly when the file holds 8,760 hours.
    state.SetItemsProcessed(state.iterations() * 8760);
}
BENCHMARK(BM_ParseRealFile)->Unit(benchmark::kMillisecond);

void BM_WriteYear(benchmark::State& state) {
    // Parsed once outside the loop, so only the writing is timed; each pass writes to the same
    // path.
    const EPWData data = epw_io::parse(year_file().path);
    const QString out = year_file().out();
    for (auto _ : state) epw_io::write(out, data);
    state.SetItemsProcessed(state.iterations() * data.n_rows);
}
BENCHMARK(BM_WriteYear)->Unit(benchmark::kMillisecond);

// The costliest file the reader accepts: every cell empty (arg 0) or a short non-number (arg 1).
const QString& worst_accepted_file(bool garbage) {
    // The first call writes both files, whichever is asked for. Index 0 has the empty cells, index
    // 1 the non-numbers, matching the benchmark's argument.
    static const std::array<QString, 2> paths{tavoline::test::write_worst_accepted_file(year_file().dir, false),
                                              tavoline::test::write_worst_accepted_file(year_file().dir, true)};
    return paths[garbage ? 1 : 0];
}

void BM_ParseWorstAcceptedFile(benchmark::State& state) {
    const QString& path = worst_accepted_file(state.range(0) != 0);
    for (auto _ : state) {
        EPWData data = epw_io::parse(path);
        // Uses the list of import issues as the result to keep, rather than the data as the other
        // parse benchmarks do.
        benchmark::DoNotOptimize(data.import_issues.begin());
    }
}
BENCHMARK(BM_ParseWorstAcceptedFile)->Arg(0)->Arg(1)->ArgName("garbage")->Unit(benchmark::kMillisecond);

void BM_CoverageIssuesYear(benchmark::State& state) {
    const EPWData data = epw_io::parse(year_file().path);
    for (auto _ : state) benchmark::DoNotOptimize(epw_io::coverage_issues(data));
}
BENCHMARK(BM_CoverageIssuesYear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
