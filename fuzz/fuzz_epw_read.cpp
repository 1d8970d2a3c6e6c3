// libFuzzer target of the EPW reader, the road every user's file takes. The bytes are a file:
// it opens or is refused with a ValueError. A file that opened must be kept: saved as a
// project and loaded back with every value as it was, then written as EPW with its read-back
// check passed. Any other exception, a crash, a sanitizer report, a hang, or a file that opened
// and cannot be kept is a finding.

#include "core/epw_io.h"
#include "core/errors.h"
#include "core/export_writers.h"
#include "core/project_io.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

#include <unistd.h>

namespace {

using namespace tavoline;

QString scratch_path(const char* name) {
    const QString folder = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/tavoline_fuzz_epw_%2_%3").arg(folder).arg(::getpid()).arg(QString::fromLatin1(name));
}

// The scratch files of this process, removed when it ends normally.
struct Scratch {
    QString input = scratch_path("input.epw");
    QString project = scratch_path("kept.tvl");
    QString written = scratch_path("written.epw");
    ~Scratch() {
        for (const QString& path : {input, project, written}) QFile::remove(path);
    }
};

[[noreturn]] void finding(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "a file that opened was not kept: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) finding(what);
}

// The same double: NaN for NaN, and zero's sign kept.
bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

void compare(const EPWData& was, const EPWData& now) {
    check(now.n_rows == was.n_rows, "record count");
    const IntColumn* was_time[] = {&was.year, &was.month, &was.day, &was.hour, &was.minute};
    const IntColumn* now_time[] = {&now.year, &now.month, &now.day, &now.hour, &now.minute};
    for (int c = 0; c < 5; ++c)
        check(now_time[c]->size() == was_time[c]->size() && (*now_time[c] == *was_time[c]).all(), "time column");
    check(now.data.rows() == was.data.rows() && now.data.cols() == was.data.cols(), "data shape");
    for (Eigen::Index r = 0; r < was.data.rows(); ++r)
        for (Eigen::Index k = 0; k < was.data.cols(); ++k) check(same(now.data(r, k), was.data(r, k)), "data value");
    check(now.flags == was.flags, "flags");
    check(now.header_raw == was.header_raw, "header lines");
    check(now.location.has_value() == was.location.has_value(), "location");
    if (was.location) {
        const Location& a = *was.location;
        const Location& b = *now.location;
        check(a.city == b.city && a.state == b.state && a.country == b.country && a.source == b.source && a.wmo == b.wmo,
              "location texts");
        check(same(a.latitude, b.latitude) && same(a.longitude, b.longitude) && same(a.timezone, b.timezone) &&
                  same(a.elevation, b.elevation),
              "location numbers");
    }
    check(now.encoding == was.encoding, "text encoding");
    check(now.source_decimals == was.source_decimals, "source decimals");
    check(now.import_issues == was.import_issues, "import issues");
    check(epw_io::unusual_weather_code_texts(now) == epw_io::unusual_weather_code_texts(was), "weather code texts");
    check(project_io::working_sha256(now) == project_io::working_sha256(was), "working digest");
}

void write(const QString& path, const std::uint8_t* data, std::size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
}

// Runs a step that must not fail; a failure is a finding with its message.
void must(const char* step, const std::function<void()>& run) {
    try {
        run();
    } catch (const TavolineError& e) {
        finding(step, e.message());
    } catch (const std::exception& e) {
        finding(step, QString::fromUtf8(e.what()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    write(scratch.input, data, size);

    EPWData parsed;
    try {
        parsed = epw_io::parse(scratch.input);
    } catch (const ValueError&) {
        return 0;  // a refusal with its message is the expected outcome
    }

    project_io::SaveOptions options;
    options.source_sha256 = QStringLiteral("0");  // the input's own digest is of no matter here
    must("project save", [&] { project_io::save(scratch.project, &parsed, options); });
    ProjectLoadResult loaded;
    must("project load", [&] { loaded = project_io::load(scratch.project); });
    compare(parsed, *loaded.epw);

    export_writers::CheckedEpwWrite written;
    must("EPW write", [&] { written = export_writers::write_checked_epw(scratch.written, *loaded.epw, true); });
    if (!written.replaced) finding("EPW read-back check", written.check.message);
    return 0;
}
