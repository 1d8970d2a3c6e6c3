#pragma once
// Where the autosave keeps its recovery file, and the names under which a damaged one is
// set aside.

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavoline::autosave {

inline constexpr int INTERVAL_MS = 60'000;

// "Recovery/last_session.autosave.tvl" in the per-user folder.
QString recovery_path();

// The name beside `recovery_file` for a damaged copy: its stem, ".corrupt-", the local time
// "%Y%m%d-%H%M%S", "-%02d" for a counter above 0, then ".tvl".
QString quarantine_name(const QString& recovery_file, const QDateTime& stamp, int counter);

// Whether two paths name the same existing file.
bool same_file(const QString& a, const QString& b);

}  // namespace tavoline::autosave
