#pragma once
// What a file on disk held when this window last read or wrote it, to tell whether another
// window or program has written it since.

#include <QDateTime>
#include <QString>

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

}  // namespace tavoline::disk_stamp
