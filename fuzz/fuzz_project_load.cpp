// libFuzzer target of the project reader. Every input must either load or be refused with a
// ValueError; any other exception, a crash, a sanitizer report, a hang or memory beyond the
// reader's limits is a finding. A project that loads is saved and loaded again and must give
// the same working digest.

#include "sample_project.h"

#include "core/errors.h"
#include "core/json_text.h"

#include <QFile>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace tavoline;

const fuzz::SampleParts& sample() {
    static const fuzz::SampleParts parts = fuzz::sample_parts();
    return parts;
}

QByteArray manifest_without_digest() {
    nlohmann::json m = sample().manifest_json;
    m["working_data"].erase("sha256");
    return QByteArray::fromStdString(json_text::dump(m, {.layout = json_text::Layout::Indented}));
}

QByteArray container(const QByteArray& manifest, const QByteArray& snapshot) {
    return npy_io::zip_archive({{project_io::MANIFEST_NAME, manifest}, {project_io::SNAPSHOT_NAME, snapshot}});
}

QByteArray input_file(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % fuzz::MODE_COUNT) {
    case fuzz::WHOLE_FILE: return body;
    case fuzz::MANIFEST: return container(body, sample().snapshot);
    case fuzz::SNAPSHOT: {
        static const QByteArray manifest = manifest_without_digest();
        return container(manifest, body);
    }
    default: {
        if (body.isEmpty()) return {};
        static const QByteArray manifest = manifest_without_digest();
        const std::string which = fuzz::MEMBER_NAMES[std::uint8_t(body[0]) % 7];
        std::vector<npy_io::ZipMember> members;
        for (const auto& [name, npy] : sample().members)
            members.push_back({name, name == which ? body.mid(1) : npy});
        return container(manifest, npy_io::npz_archive(members));
    }
    }
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
}

// The scratch files of this process, removed when it ends normally.
struct Scratch {
    QString input = fuzz::scratch_path("input");
    QString resaved = fuzz::scratch_path("resaved");
    ~Scratch() {
        QFile::remove(input);
        QFile::remove(resaved);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const Scratch scratch;
    const QString& input = scratch.input;
    const QString& resaved = scratch.resaved;
    write(input, input_file(data, size));

    ProjectLoadResult loaded;
    try {
        loaded = project_io::load(input);
    } catch (const ValueError&) {
        return 0;  // a refusal with its message is the expected outcome
    }
    if (loaded.working_sha256 != project_io::working_sha256(*loaded.epw)) std::abort();

    // What the reader accepts the writer can write, unless the writer refuses it outright
    // (a value the snapshot types cannot hold), and reading it back changes nothing.
    project_io::SaveOptions options;
    options.state = loaded.manifest.value("state", nlohmann::json::object());
    options.change_log = loaded.manifest.value("change_log", nlohmann::json::array());
    options.analysis_snapshot = loaded.manifest.value("analysis_snapshot", nlohmann::json::object());
    options.source_sha256 = QStringLiteral("0");  // never hash a path named by the input
    try {
        project_io::save(resaved, loaded.epw.get(), options);
    } catch (const ValueError&) {
        return 0;
    }
    const ProjectLoadResult again = project_io::load(resaved);
    const auto text = [](const nlohmann::json& v) {
        return json_text::dump(v, {.non_finite = json_text::NonFinite::Tokens});  // NaN != NaN
    };
    const auto check = [](bool ok, const char* what) {
        if (ok) return;
        std::fprintf(stderr, "round trip changed the %s\n", what);
        std::abort();
    };
    check(again.working_sha256 == loaded.working_sha256, "working digest");
    check(again.epw->flags == loaded.epw->flags, "flags");
    check(text(again.manifest["state"]) == text(options.state), "state");
    return 0;
}
