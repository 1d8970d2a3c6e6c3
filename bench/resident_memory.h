#pragma once
// Resident memory of this process, for benchmarks that report what a step costs in memory.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>

#include <malloc.h>

namespace tavoline::bench {

// Resident memory in MiB from /proc/self/status ("VmRSS" now, "VmHWM" the peak); 0 elsewhere.
inline double resident_mib(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0.0;
}

// What is resident now, once freed memory has gone back to the system; from here on the
// peak of resident memory (Linux) starts again.
inline double restart_peak() {
    malloc_trim(0);
    const double now = resident_mib("VmRSS");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return now;
}

}  // namespace tavoline::bench
