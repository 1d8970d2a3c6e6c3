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
        if (!digest) return std::nullopt;
        return Stamp{info.absoluteFilePath(), info.size(), info.lastModified(), *digest};
    } catch (const TavolineError&) {
        return std::nullopt;
    }
}

bool changed(const Stamp& seen) {
    const QFileInfo info(seen.path);
    if (!info.exists()) return false;
    // The same size and time: untouched. Otherwise the bytes decide, so that a file merely
    // touched or copied back asks nothing.
    if (info.isFile() && info.size() == seen.size && info.lastModified() == seen.modified) return false;
    const std::optional<Stamp> now = take(seen.path);
    return !now || now->sha256 != seen.sha256;
}

}  // namespace tavoline::disk_stamp
