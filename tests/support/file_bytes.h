#pragma once
// What a test wrote, read back whole.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tavoline::test {

// The file's bytes; empty when it cannot be read.
inline QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace tavoline::test
