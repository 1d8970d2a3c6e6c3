#pragma once
// What a file on disk held when this window last read or wrote it, to tell whether another
// window or program has written it since.

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace tavoline::disk_stamp {

struct Stamp {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QString sha256;  // upper-case hexadecimal
};

// The file as it is now; none when it is no regular file or cannot be read.
std::optional<Stamp> take(const QString& path);

// Whether the file now holds other bytes than it did. A file that is gone holds nothing a
// write could destroy; one that cannot be read any more counts as changed.
bool changed(const Stamp& seen);

// A stamp as a recovery file keeps it, so that recovered work still knows the file it began
// from; none for a record that is no complete stamp.
nlohmann::json to_json(const Stamp& stamp);
std::optional<Stamp> from_json(const nlohmann::json& record);

}  // namespace tavoline::disk_stamp
