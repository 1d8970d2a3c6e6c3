#pragma once
// The autosave's interval, and the names under which a damaged recovery file is set aside.
// Where each window keeps its recovery file: main/recovery_files.h.

#include "core/project_io.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavoline::autosave {

inline constexpr int INTERVAL_MS = 60'000;

// The name beside `recovery_file` for a damaged copy: its stem, ".corrupt-", the local time
// "%Y%m%d-%H%M%S", "-%02d" for a counter above 0, then ".tvl".
QString quarantine_name(const QString& recovery_file, const QDateTime& stamp, int counter);

// What a recovery file holds, told so that the user can tell whose work it is: the project or
// source file, the station, the time of the autosave and the number of unsaved changes, then
// the recovery file itself. `manifest` is none when the file cannot be read (`reason`).
QString recovery_description(const QString& recovery_file, const std::optional<ProjectManifest>& manifest,
                             const QString& reason, const QDateTime& saved);

// The lines that open the recovery question in a window that holds a file already: what a yes
// does to it (replaces it, the file on disk untouched) and what a no keeps.
QString replacing_open_file(const QString& file_path, const QString& project_path);

// Whether two paths name the same existing file.
bool same_file(const QString& a, const QString& b);

}  // namespace tavoline::autosave
