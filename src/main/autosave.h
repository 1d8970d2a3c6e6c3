#pragma once
// The autosave's interval, and the names under which a damaged recovery file is set aside.
// Where each window keeps its recovery file: main/recovery_files.h.

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavoline::autosave {

inline constexpr int INTERVAL_MS = 60'000;

// The name beside `recovery_file` for a damaged copy: its stem, ".corrupt-", the local time
// "%Y%m%d-%H%M%S", "-%02d" for a counter above 0, then ".tvl".
QString quarantine_name(const QString& recovery_file, const QDateTime& stamp, int counter);

// Whether two paths name the same existing file.
bool same_file(const QString& a, const QString& b);

}  // namespace tavoline::autosave
