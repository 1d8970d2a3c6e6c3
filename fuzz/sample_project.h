#pragma once
// A small valid project, the starting point of every fuzz input mode.

#include "core/json_text.h"
#include "core/npy_io.h"
#include "core/project_io.h"

#include <QDir>
#include <QString>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <map>
#include <string>

namespace tavoline::fuzz {

// The input modes: the first byte of an input chooses what the rest of it is.
enum Mode : unsigned char {
    WHOLE_FILE = 0,  // the .tvl file itself
    MANIFEST = 1,    // project.json, beside a valid snapshot
    SNAPSHOT = 2,    // epw_snapshot.npz, beside a valid manifest without digest
    MEMBER = 3,      // one NPY member (second byte: which) inside an otherwise valid snapshot
    MODE_COUNT = 4,
};

inline const char* const MEMBER_NAMES[] = {"year", "month", "day", "hour", "minute", "flags", "data"};

// A scratch file of this process on a memory file system when there is one.
inline QString scratch_path(const char* tag) {
    const QString folder = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/tavoline_fuzz_%2_%3.tvl").arg(folder).arg(::getpid()).arg(QString::fromLatin1(tag));
}

// Four plausible records with a location, a header and one import issue: small enough that
// the fuzzer mutates every member whole.
inline EPWData sample_dataset() {
    EPWData d;
    const Eigen::Index n = 4;
    d.n_rows = n;
    d.year = IntColumn::Constant(n, 2001);
    d.month = IntColumn::Constant(n, 1);
    d.day.resize(n);
    d.hour.resize(n);
    d.minute = IntColumn::Zero(n);
    d.data = DataMatrix::Zero(n, epw_io::N_DATA);
    for (Eigen::Index i = 0; i < n; ++i) {
        d.day[i] = 1 + i / 24;
        d.hour[i] = 1 + i % 24;
        d.flags.push_back(QStringLiteral("?9?9E0"));
        d.data(i, 0) = -5.0 + 0.25 * double(i);
        d.data(i, 2) = 60.0;
        d.data(i, 3) = 101325.0;
    }
    d.location = Location{QStringLiteral("北京"), {}, QStringLiteral("CHN"), QStringLiteral("TMY"),
                          QStringLiteral("545110"), 39.8, 116.47, 8.0, 31.3};
    d.header_raw.location = QStringLiteral("LOCATION,北京,,CHN,TMY,545110,39.80,116.47,8.0,31.3");
    d.header_raw.data_periods = QStringLiteral("DATA PERIODS,1,1,Data,Monday,1/1,1/1");
    d.import_issues.add(3, {QStringLiteral("rh"), QStringLiteral("非数值"), QStringLiteral("填充 999")});
    d.source_file = QStringLiteral("/nonexistent/source.epw");
    d.year0 = 2001;
    return d;
}

// The sample's container and its parts.
struct SampleParts {
    QByteArray file;
    QByteArray manifest;
    QByteArray snapshot;
    nlohmann::json manifest_json;
    std::map<std::string, QByteArray> members;  // NPY bytes by array name
};

inline SampleParts sample_parts() {
    const EPWData data = sample_dataset();
    project_io::SaveOptions options;
    options.state = {{"main", {{"theme", "dark"}, {"active_tab", 2}}}, {"x", {1.5, nullptr, "文字"}}};
    options.change_log = nlohmann::json::array({{{"time", "2026-03-01T14:05:09+08:00"}, {"action", "编辑"}}});
    const QString path = project_io::save(scratch_path("sample"), &data, options).path;
    SampleParts parts;
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        parts.file = f.readAll();
    }
    QFile::remove(path);
    npy_io::ZipReader zip = npy_io::ZipReader::open_bytes(parts.file);
    parts.manifest = zip.read(project_io::MANIFEST_NAME, 1 << 26).data;
    parts.snapshot = zip.read(project_io::SNAPSHOT_NAME, 1 << 26).data;
    parts.manifest_json = json_text::parse(parts.manifest.toStdString());
    npy_io::ZipReader npz = npy_io::ZipReader::open_bytes(parts.snapshot);
    for (const char* name : MEMBER_NAMES) parts.members[name] = npz.read(std::string(name) + ".npy", 1 << 26).data;
    return parts;
}

}  // namespace tavoline::fuzz
