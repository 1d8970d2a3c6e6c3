/*
 * Remembers a file's path, size, modification time and SHA-256, and tells later whether the file
 * on disk still holds the same bytes. take makes the stamp and changed compares the disk with it,
 * while to_json and from_json carry it through a JSON record.
 */
#include "main/disk_stamp.h"

#include "core/errors.h"
#include "core/project_io.h"

#include <QFileInfo>

namespace tavoline::disk_stamp {

std::optional<Stamp> take(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    try {
        const std::optional<QString> digest = project_io::sha256_file_upper(path);
        // A file that cannot be hashed gets no stamp at all rather than one without a digest.
        if (!digest) return std::nullopt;
        return Stamp{info.absoluteFilePath(), info.size(), info.lastModified(), *digest};
    } catch (const TavolineError&) {
        return std::nullopt;
    }
}

bool changed(const Stamp& seen) {
    const QFileInfo info(seen.path);
    // A file that is gone does not count as changed.
    if (!info.exists()) return false;
    // The same size and time: untouched. Otherwise the bytes decide, so that a file merely
    // touched or copied back asks nothing.
    if (info.isFile() && info.size() == seen.size && info.lastModified() == seen.modified) return false;
    const std::optional<Stamp> now = take(seen.path);
    // A file that exists but can no longer be read as one counts as changed.
    return !now || now->sha256 != seen.sha256;
}

nlohmann::json to_json(const Stamp& stamp) {
    return {{"path", stamp.path.toStdString()},
            {"size", stamp.size},
            {"modified_ms", stamp.modified.toMSecsSinceEpoch()},
            {"sha256", stamp.sha256.toStdString()}};
}

std::optional<Stamp> from_json(const nlohmann::json& record) {
    if (!record.is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = record.find(key);
        // An empty string is treated like a missing member.
        if (it == record.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
        return QString::fromStdString(it->get_ref<const std::string&>());
    };
    const auto whole = [&](const char* key) -> std::optional<qint64> {
        const auto it = record.find(key);
        if (it == record.end() || !it->is_number_integer()) return std::nullopt;
        return it->get<qint64>();
    };
    const auto path = text("path");
    const auto digest = text("sha256");
    const auto size = whole("size");
    const auto modified = whole("modified_ms");
    // One missing or mistyped member rejects the whole record.
    if (!path || !digest || !size || !modified) return std::nullopt;
    return Stamp{*path, *size, QDateTime::fromMSecsSinceEpoch(*modified), *digest};
}

}  // namespace tavoline::disk_stamp
