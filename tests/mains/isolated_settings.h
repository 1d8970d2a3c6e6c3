#pragma once
// Tests run in parallel and on developers' machines: each program keeps its settings in a file
// of its own, never in the user's store, and starts from none.

#include <QTemporaryDir>

#include <cstdlib>

inline void isolate_settings(const QTemporaryDir& dir) {
    setenv("TAVOLINE_SETTINGS_FILE", dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit().constData(), 0);
}
